// The wallpaper of users without a win.ini: GNOME's GSettings (a keyfile
// back end and schemas of the test's own) and Xfce's xfconf-query (a stand-in
// script), each case in a fresh process with an environment of its own, so the
// machine's own settings are never seen.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::PutFile;

const char kSchemas[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.desktop.background" path="/org/gnome/desktop/background/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-uri-dark" type="s"><default>''</default></key>
    <key name="picture-options" type="s"><default>'zoom'</default></key>
    <key name="primary-color" type="s"><default>'#102030'</default></key>
  </schema>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="color-scheme" type="s"><default>'default'</default></key>
  </schema>
</schemalist>
)";

// Answers the few questions the saver asks of the xfce4-desktop channel.
const char kXfconf[] = R"(#!/bin/sh
base=/backdrop/screen0/monitor0/workspace0
case "$*" in
  "-c xfce4-desktop -l")
    printf '/backdrop/screen0/monitorVGA-1/workspace0/last-image\n%s/last-image\n%s/image-style\n' $base $base ;;
  "-c xfce4-desktop -p $base/last-image") printf '%s\n' "$XFCE_IMAGE" ;;
  "-c xfce4-desktop -p $base/image-style") printf '%s\n' "$XFCE_STYLE" ;;
  "-c xfce4-desktop -p $base/rgba1")
    printf 'Value is an array with 4 items:\n\n0.200000\n0.400000\n0.600000\n1.000000\n' ;;
  *) exit 1 ;;
esac
)";

// The folder and its pictures are made once for the suite and kept in a static member; only the
// config folder below it belongs to a single test.
class DesktopSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tolvi_desktop_XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a string literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/schemas");
        // Stands in for the system's data folders, and for the schema folder too when a case wants
        // GNOME's schema to be absent.
        fs::create_directories(dir_ + "/empty");
        fs::create_directories(dir_ + "/bin");
        fs::create_directories(dir_ + "/slow");
        PutFile(dir_ + "/schemas/test.gschema.xml", kSchemas);
        // GSettings reads only the compiled form of schemas, so the XML has to go through this
        // tool before the first probe.
        ASSERT_EQ(std::system(("glib-compile-schemas '" + dir_ + "/schemas'").c_str()), 0);
        PutFile(dir_ + "/bin/xfconf-query", kXfconf);
        // With exec the sleep takes over the shell's process, so there is a single process to wait
        // for or to end.
        PutFile(dir_ + "/slow/xfconf-query", "#!/bin/sh\nexec sleep 10\n");
        ::chmod((dir_ + "/bin/xfconf-query").c_str(), 0755);
        ::chmod((dir_ + "/slow/xfconf-query").c_str(), 0755);
        // Each picture has a size of its own, so the size the probe reports also tells which file
        // was decoded.
        Picture("light.png", "png", 32, 16);
        Picture("dark.jpg", "jpeg", 24, 12);
        Picture("debian.webp", "webp", 40, 20);
        PutFile(dir_ + "/drawing.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"30\"><rect width=\"50\" "
                "height=\"30\" fill=\"#00ff00\"/></svg>\n");
        // Starts with a PNG signature but has no image data after it, so the file can be found and
        // opened yet not decoded.
        PutFile(dir_ + "/broken.png", "\x89PNG\r\n\x1a\nnot really");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    // Takes away an earlier test's win.ini, which would otherwise win over the desktop settings
    // under test.
    void SetUp() override {
        fs::remove_all(dir_ + "/config");
        fs::create_directories(dir_ + "/config/glib-2.0/settings");
        fs::create_directories(dir_ + "/config/tolvi");
    }

    // The format comes from type, not from the name's ending. Saving fails where gdk-pixbuf has no
    // writer for it, so the WebP picture needs a loader module that can also save.
    static void Picture(const char* name, const char* type, int w, int h) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
        gdk_pixbuf_fill(pixbuf, 0x808080ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (dir_ + "/" + name).c_str(), type, nullptr, nullptr));
        g_object_unref(pixbuf);
    }

    // The defaults describe a machine with GNOME's schema, no xfconf-query of the test's own, no
    // named session and no win.ini; a case changes only what it is about.
    struct Env {
        bool gnomeSchema = true;
        const char* path = "";       // "bin", "slow" or "" for no xfconf-query
        const char* desktop = "";    // XDG_CURRENT_DESKTOP
        std::string keyfile;         // the GSettings keyfile
        std::string winIni;          // "" for none
        std::string xfceImage, xfceStyle = "2";
    };

    // The probe's answer, key by key.
    static std::map<std::string, std::string> Probe(const Env& e) {
        // The keyfile is replaced on every call, even by an empty one, but win.ini is only ever
        // added here. Within a test, a case that sets winIni must therefore come after those that
        // need none.
        PutFile(dir_ + "/config/glib-2.0/settings/keyfile", e.keyfile);
        if (!e.winIni.empty()) PutFile(dir_ + "/config/tolvi/win.ini", e.winIni);
        std::vector<std::string> env = {
            "HOME=" + dir_,
            "XDG_CONFIG_HOME=" + dir_ + "/config",
            "XDG_DATA_DIRS=" + dir_ + "/empty",
            "XDG_DATA_HOME=" + dir_ + "/empty",
            "GSETTINGS_BACKEND=keyfile",
            "GSETTINGS_SCHEMA_DIR=" + dir_ + (e.gnomeSchema ? "/schemas" : "/empty"),
            "PATH=" + (e.path[0] ? dir_ + "/" + e.path + ":" : std::string()) + "/usr/bin:/bin",
            std::string("XDG_CURRENT_DESKTOP=") + e.desktop,
            "XFCE_IMAGE=" + e.xfceImage,
            "XFCE_STYLE=" + e.xfceStyle,
        };
        // Sanitizer options have to be handed on by name, or a sanitized probe would run with
        // other settings than the test itself.
        if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
        if (const char* lsan = std::getenv("LSAN_OPTIONS")) env.push_back(std::string("LSAN_OPTIONS=") + lsan);
        // Filled only once env has stopped growing: another push_back could move the strings and
        // leave these pointers dangling. The list must end in a null pointer.
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        const std::string out = dir_ + "/probe.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is the probe's standard output. Truncating the file keeps an earlier case's
        // answers from being read as this one's.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The macro must expand to a string literal, the path of the probe; the array gives argv
        // the writable characters its type asks for.
        char program[] = TOLVI_DESKTOP_SETTINGS_PROBE;
        char* argv[] = {program, nullptr};
        pid_t pid = 0;
        std::map<std::string, std::string> values;
        // Uses the path as it stands, without a search through PATH, and returns the error number
        // instead of setting errno.
        const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return values;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A crash or a failing exit gives an empty map even if something was printed, and Check
        // reports that as a probe that did not run.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return values;
        std::istringstream in(testsupport::GetFile(out));
        for (std::string line; std::getline(in, line);) {
            // Splits at the first '=' only, so a value may hold more of them; lines without one
            // are passed over.
            const size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }

    // Keyfile values are in GVariant text form, hence the quotes around strings. What is in more
    // continues the same group until it opens another, so extra background keys must come before
    // any new group header.
    static std::string Background(const std::string& options, const std::string& uri, const std::string& more = "") {
        return "[org/gnome/desktop/background]\npicture-uri='" + uri + "'\npicture-options='" + options + "'\n" + more;
    }
    // Joins the text without escaping anything; a name that needs escapes has to go through
    // g_filename_to_uri instead.
    static std::string Uri(const char* name) { return "file://" + dir_ + "/" + name; }

    static std::string dir_;
};

std::string DesktopSettings::dir_;

// What the probe should print. An empty colour means that none was given, and loaded is the
// decoded size, such as "32x16", or "no".
struct Expected {
    std::string wallpaper;  // a name in the test folder, or "(none)"
    int tile, style;
    std::string colour;
    std::string loaded;
};

void Check(const std::map<std::string, std::string>& got, const Expected& want, const std::string& dir,
           const std::string& what) {
    // Has to stop here: at() throws for a missing key, which would hide the plain reason.
    ASSERT_FALSE(got.empty()) << what << ": the probe did not run";
    EXPECT_EQ(got.at("Wallpaper"), want.wallpaper == "(none)" ? want.wallpaper : dir + "/" + want.wallpaper) << what;
    EXPECT_EQ(got.at("TileWallpaper"), std::to_string(want.tile)) << what;
    EXPECT_EQ(got.at("WallpaperStyle"), std::to_string(want.style)) << what;
    EXPECT_EQ(got.at("Pattern"), "(none)") << what << ": no desktop gives a pattern";
    EXPECT_EQ(got.at("Background"), want.colour) << what;
    EXPECT_EQ(got.at("Loaded"), want.loaded) << what;
}

TEST_F(DesktopSettings, GnomeBackgroundStandsInForWinIni) {
    // A group of its own, so it is appended after all background keys.
    const std::string dark = "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n";
    struct Case {
        const char* what;
        std::string keyfile;
        Expected want;
    };
    // Without a primary-color the schema's #102030 shows through as 16 32 48. Colours may have
    // one, two or four hex digits a channel: #fff gives 255 255 255 and #ffff00000000 gives 255 0
    // 0, while a colour name gives an empty value. A file that is missing or broken still keeps
    // its path as the wallpaper; only Loaded turns to "no".
    const Case cases[] = {
        {"zoom", Background("zoom", Uri("light.png"), "primary-color='#336699'\n"),
         {"light.png", 0, 1, "51 102 153", "32x16"}},
        {"stretched", Background("stretched", Uri("light.png")), {"light.png", 0, 1, "16 32 48", "32x16"}},
        {"scaled", Background("scaled", Uri("light.png")), {"light.png", 0, 1, "16 32 48", "32x16"}},
        {"spanned", Background("spanned", Uri("light.png")), {"light.png", 0, 1, "16 32 48", "32x16"}},
        {"tiled", Background("wallpaper", Uri("light.png"), "primary-color='#fff'\n"),
         {"light.png", 1, 0, "255 255 255", "32x16"}},
        {"centred", Background("centered", Uri("light.png"), "primary-color='#ffff00000000'\n"),
         {"light.png", 0, 0, "255 0 0", "32x16"}},
        {"a dark desktop takes the dark picture",
         Background("zoom", Uri("light.png"), "picture-uri-dark='" + Uri("dark.jpg") + "'\n") + dark,
         {"dark.jpg", 0, 1, "16 32 48", "24x12"}},
        {"a light desktop keeps the light picture",
         Background("zoom", Uri("light.png"), "picture-uri-dark='" + Uri("dark.jpg") + "'\n"),
         {"light.png", 0, 1, "16 32 48", "32x16"}},
        {"dark without a dark picture", Background("zoom", Uri("light.png")) + dark,
         {"light.png", 0, 1, "16 32 48", "32x16"}},
        {"a drawing", Background("zoom", Uri("drawing.svg")), {"drawing.svg", 0, 1, "16 32 48", "50x30"}},
        {"a WebP picture, as GNOME's own", Background("zoom", Uri("debian.webp")),
         {"debian.webp", 0, 1, "16 32 48", "40x20"}},
        {"no picture, the colour alone", Background("none", Uri("light.png"), "primary-color='#0a0b0c'\n"),
         {"(none)", 0, 0, "10 11 12", "no"}},
        {"nothing set: the schema's defaults", "", {"(none)", 0, 1, "16 32 48", "no"}},
        {"a picture that is not there", Background("zoom", Uri("missing.png")), {"missing.png", 0, 1, "16 32 48", "no"}},
        {"a broken picture", Background("zoom", Uri("broken.png")), {"broken.png", 0, 1, "16 32 48", "no"}},
        {"a picture on the web", Background("zoom", "https://example.org/a.png"), {"(none)", 0, 1, "16 32 48", "no"}},
        {"a colour that is not one", Background("zoom", Uri("light.png"), "primary-color='teal'\n"),
         {"light.png", 0, 1, "", "32x16"}},
    };
    for (const Case& c : cases) {
        Env e;
        e.keyfile = c.keyfile;
        Check(Probe(e), c.want, dir_, c.what);
    }
}

// The two sources disagree on picture, layout and colour. The empty colour expected shows that
// GNOME's #336699 is not used to fill what win.ini leaves out.
TEST_F(DesktopSettings, AWinIniWinsOverTheDesktop) {
    Env e;
    e.keyfile = Background("wallpaper", Uri("light.png"), "primary-color='#336699'\n");
    e.winIni = "[Desktop]\nWallpaper=" + dir_ + "/dark.jpg\nWallpaperStyle=0\n";
    Check(Probe(e), {"dark.jpg", 0, 0, "", "24x12"}, dir_, "win.ini without colours");
}

// A wallpaper path from the desktop is kept whole, however long, as the
// file name's bytes: UTF-8 names (percent-escaped in GNOME's URIs, or not)
// reach the file system as they are. A win.ini keeps its own 259 bytes.
TEST_F(DesktopSettings, LongAndNonAsciiWallpaperPathsFromTheDesktopAreKeptWhole) {
    // Two folder names rather than one, since file systems commonly limit a single name to 255
    // bytes: these take 200 and 140, yet the whole path passes 300.
    const std::string folder = std::string(200, 'd') + "/壁紙 フォルダ " + std::string(120, 'e');
    // '#' only in the escaped URI: a URI's own '#' starts a fragment, and a
    // file: URI with one names no file.
    const std::string name = folder + "/冬の景色 #1.png", typed = folder + "/冬の景色.png";
    fs::create_directories(dir_ + "/" + folder);
    fs::copy_file(dir_ + "/light.png", dir_ + "/" + name, fs::copy_options::overwrite_existing);
    fs::copy_file(dir_ + "/light.png", dir_ + "/" + typed, fs::copy_options::overwrite_existing);
    // Makes sure the path is well beyond win.ini's 259 bytes; a shorter one would pass without
    // testing anything.
    ASSERT_GT((dir_ + "/" + name).size(), 300u);
    gchar* escaped = g_filename_to_uri((dir_ + "/" + name).c_str(), nullptr, nullptr);
    ASSERT_NE(escaped, nullptr);
    const std::string escapedUri = escaped;
    g_free(escaped);
    ASSERT_EQ(escapedUri.find("壁"), std::string::npos) << "GNOME's URIs are escaped: " << escapedUri;
    // Longer than Linux's limit of 4096 bytes for a path, so here even the wallpaper's name is
    // expected to be dropped.
    const std::string tooLong = "file://" + dir_ + "/" + std::string(4096, 'x') + ".png";

    struct Case {
        const char* what;
        bool gnomeSchema;
        std::string keyfile, winIni;
        Expected want;
    };
    // The win.ini case stays last, as its file would decide every case after it. Its expected name
    // is the first 259 bytes of the full path less the folder and slash that Check puts back: with
    // a 25-byte folder, 233 bytes from offset 26. That ends among the e's of the second folder
    // name, so nothing can be loaded.
    const Case cases[] = {
        {"an escaped URI", true, Background("zoom", escapedUri), "", {name, 0, 1, "16 32 48", "32x16"}},
        {"a URI as typed", true, Background("centered", "file://" + dir_ + "/" + typed), "",
         {typed, 0, 0, "16 32 48", "32x16"}},
        {"Xfce's plain path", false, "", "", {name, 1, 0, "51 102 153", "32x16"}},
        {"a path no file system opens", true, Background("zoom", tooLong), "", {"(none)", 0, 1, "16 32 48", "no"}},
        {"a win.ini's path is cut", true, Background("zoom", escapedUri),
         "[Desktop]\nWallpaper=" + dir_ + "/" + name + "\n",
         {(dir_ + "/" + name).substr(dir_.size() + 1, 259 - dir_.size() - 1), 0, 0, "", "no"}},
    };
    for (const Case& c : cases) {
        Env e;
        e.gnomeSchema = c.gnomeSchema;
        e.path = "bin";
        e.keyfile = c.keyfile;
        e.winIni = c.winIni;
        e.xfceImage = dir_ + "/" + name;
        e.xfceStyle = "2";
        Check(Probe(e), c.want, dir_, c.what);
    }
}

TEST_F(DesktopSettings, XfceAnswersWhereGnomeHasNoSchema) {
    struct Case {
        const char* what;
        bool gnomeSchema;
        const char* path;
        const char* desktop;
        std::string style;
        Expected want;
    };
    // GNOME's settings name dark.jpg and Xfce's light.png, so the file name shows which one
    // answered. The script's colour shares 0.2, 0.4 and 0.6 of 255 give 51 102 153. Style 0 drops
    // the picture but keeps that colour, whereas a query that hangs gives neither.
    const Case cases[] = {
        {"tiled", false, "bin", "", "2", {"light.png", 1, 0, "51 102 153", "32x16"}},
        {"centred", false, "bin", "", "1", {"light.png", 0, 0, "51 102 153", "32x16"}},
        {"zoomed", false, "bin", "", "5", {"light.png", 0, 1, "51 102 153", "32x16"}},
        {"no picture", false, "bin", "", "0", {"(none)", 0, 0, "51 102 153", "no"}},
        {"an Xfce session asks Xfce first", true, "bin", "XFCE", "3", {"light.png", 0, 1, "51 102 153", "32x16"}},
        {"a GNOME session asks GNOME first", true, "bin", "GNOME", "3", {"dark.jpg", 0, 0, "16 32 48", "24x12"}},
        {"neither desktop", false, "", "", "2", {"(none)", 0, 0, "", "no"}},
        {"a query that does not answer", false, "slow", "XFCE", "2", {"(none)", 0, 0, "", "no"}},
    };
    for (const Case& c : cases) {
        Env e;
        e.gnomeSchema = c.gnomeSchema;
        e.path = c.path;
        e.desktop = c.desktop;
        // Written even for the cases without GNOME's schema, where GSettings has no way to read
        // it, so dark.jpg must not turn up there.
        e.keyfile = Background("centered", Uri("dark.jpg"));
        e.xfceImage = dir_ + "/light.png";
        e.xfceStyle = c.style;
        Check(Probe(e), c.want, dir_, c.what);
    }
}

}  // namespace
