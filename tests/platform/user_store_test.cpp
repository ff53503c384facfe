/*
 * Checks where files named beside the program are really read and written, depending on whether
 * the program's folder counts as writable or installed. Each test gets its own program folder and
 * home under a temporary folder, and steers the code through the module name, the folder access
 * override and the environment variables. Later tests go through the profile and file functions as
 * well, to show that they follow the same redirection. All of this state belongs to the whole
 * process, so the teardown has to put it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/files.hpp"
#include "platform/system/profile.hpp"
#include "platform/system/user_store.hpp"
#include "tests/support/files.hpp"

namespace plat {
namespace {

using testsupport::GetFile;
using testsupport::PutFile;

// A program in <dir>/prog and a home of its own in <dir>/home; the
// environment is put back afterwards.
class UserStore : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolvi_store_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        prog_ = dir_ + "/prog";
        home_ = dir_ + "/home";
        ::mkdir(prog_.c_str(), 0755);
        ::mkdir(home_.c_str(), 0755);
        // The old values are saved before anything is changed. The flag keeps an unset variable
        // apart from an empty one, so that teardown restores exactly what was there.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? v : "", v != nullptr});
        }
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        OverrideModuleFileName(prog_ + "/tolvi05.scr");
        // Tests start out as an installed program without touching folder permissions, so the
        // outcome does not depend on the rights of the user running them.
        OverrideProgramFolderAccess(ProgramFolderAccess::ReadOnly);
    }
    void TearDown() override {
        OverrideModuleFileName("");
        OverrideProgramFolderAccess(ProgramFolderAccess::Probe);
        for (const Saved& s : saved_) {
            if (s.set) ::setenv(s.name, s.value.c_str(), 1); else ::unsetenv(s.name);
        }
        // Entries cannot be removed from a folder without write permission, so that is given back
        // first in case a test left one read-only.
        std::system(("chmod -R u+w '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str());
    }
    // Paths are built the way the program asks for them; the code under test decides whether they
    // lead somewhere else.
    std::string Beside(const std::string& name) const { return prog_ + "/" + name; }
    std::string Settings() const { return home_ + "/.config/tolvi"; }
    // Any failure of stat, such as a missing path, counts as no folder.
    static bool IsFolder(const std::string& path) {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
    std::string dir_, prog_, home_;
};

TEST_F(UserStore, AWritableProgramFolderKeepsEveryPath) {
    OverrideProgramFolderAccess(ProgramFolderAccess::Writable);
    // A user's copy is put in place on purpose: with a writable program folder it must be ignored,
    // even for reading.
    std::filesystem::create_directories(Settings());
    PutFile(Settings() + "/tolvi.ini", "[tolvi]\nSNOWNUM=2\n");
    for (const char* name : {"tolvi.ini", "frame.bmp", "tolvi.avi"}) {
        EXPECT_EQ(ReadLocation(Beside(name)), Beside(name)) << name;
        EXPECT_EQ(WriteLocation(Beside(name)), Beside(name)) << name;
    }
    EXPECT_FALSE(IsFolder(home_ + "/Videos")) << "nothing is made for a writable folder";
}

TEST_F(UserStore, AnInstalledProgramWritesIntoTheUsersFolders) {
    struct Case {
        std::string path;
        std::string written;
    };
    // Only names directly in the program's folder are redirected. Movies go to the videos folder
    // whatever the case of their ending, but ".avi" is a bare name without an ending and so goes
    // with the settings.
    const Case cases[] = {
        {Beside("tolvi.ini"), Settings() + "/tolvi.ini"},
        {Beside("tolvi_L.bmp"), Settings() + "/tolvi_L.bmp"},
        {Beside("tolvi.avi"), home_ + "/Videos/tolvi.avi"},
        {Beside("SNOW.AVI"), home_ + "/Videos/SNOW.AVI"},
        {Beside(".avi"), Settings() + "/.avi"},
        {prog_ + "/sub/tolvi.ini", prog_ + "/sub/tolvi.ini"},  // not directly beside the program
        {dir_ + "/tolvi.ini", dir_ + "/tolvi.ini"},
        {"tolvi.ini", "tolvi.ini"},
    };
    for (const Case& c : cases) {
        // Writing is asked first, which may create the user's folders. The read after it shows
        // that an existing but empty folder does not hide the file beside the program.
        EXPECT_EQ(WriteLocation(c.path), c.written) << c.path;
        EXPECT_EQ(ReadLocation(c.path), c.path) << c.path << ": no user copy yet, so the file beside the program";
    }
    struct stat st{};
    ASSERT_EQ(::stat(Settings().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the settings folder is the user's alone";
    EXPECT_TRUE(IsFolder(home_ + "/Videos"));

    ::setenv("XDG_CONFIG_HOME", (dir_ + "/cfg").c_str(), 1);
    // The environment is looked up on each call, so a change takes effect at once, and the new
    // folder is used without being made here first.
    EXPECT_EQ(WriteLocation(Beside("tolvi.ini")), dir_ + "/cfg/tolvi/tolvi.ini");
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(WriteLocation(Beside("tolvi.ini")), Settings() + "/tolvi.ini") << "a relative XDG_CONFIG_HOME is ignored";
}

TEST_F(UserStore, ReadsTakeTheUsersCopyFirst) {
    PutFile(Beside("tolvi.ini"), "[tolvi]\nSNOWNUM=2\n");
    PutFile(Beside("frame.bmp"), "beside");
    // The default 5 differs from both stored numbers, so 2 or 7 proves which file was read.
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, Beside("tolvi.ini")), 2);
    EXPECT_TRUE(FileExists(Beside("frame.bmp")));
    EXPECT_FALSE(FileExists(Beside("tolvi_S.bmp")));

    std::filesystem::create_directories(Settings());
    PutFile(Settings() + "/tolvi.ini", "[tolvi]\nSNOWNUM=7\n");
    PutFile(Settings() + "/tolvi_S.bmp", "mine");
    EXPECT_EQ(ReadLocation(Beside("tolvi.ini")), Settings() + "/tolvi.ini");
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, Beside("tolvi.ini")), 7);
    EXPECT_TRUE(FileExists(Beside("tolvi_S.bmp"))) << "a picture only the user has";
    // The choice is made file by file: a user's folder that lacks this picture does not hide the
    // installed one.
    EXPECT_EQ(ReadLocation(Beside("frame.bmp")), Beside("frame.bmp"));

    // The caller names the path beside the program, but the only copy is in the user's folder, so
    // that is the one deleted.
    EXPECT_TRUE(DeleteFile(Beside("tolvi_S.bmp")));
    EXPECT_FALSE(FileExists(Beside("tolvi_S.bmp")));
}

TEST_F(UserStore, TheFirstWriteStartsFromTheFileBesideTheProgram) {
    // The comment, the CRLF line ends and the unrelated key are there to show that the copy takes
    // over the whole file and changes just the one value.
    const std::string original = "; set up by the administrator\r\n[tolvi]\r\nSNOWNUM=2\r\nLOCAL=keep\r\n";
    PutFile(Beside("tolvi.ini"), original);
    PutFile(Beside("tolvi.avi"), "old movie");
    ASSERT_TRUE(WritePrivateProfileString("tolvi", "SNOWNUM", "9", Beside("tolvi.ini")));
    EXPECT_EQ(GetFile(Beside("tolvi.ini")), original) << "the installed file is never written";
    EXPECT_EQ(GetFile(Settings() + "/tolvi.ini"),
              "; set up by the administrator\r\n[tolvi]\r\nSNOWNUM=9\r\nLOCAL=keep\r\n");
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, Beside("tolvi.ini")), 9);

    // Later writes build on the user's copy, not on the installed file.
    ASSERT_TRUE(WritePrivateProfileString("tolvi", "CPUUSE", "3", Beside("tolvi.ini")));
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, Beside("tolvi.ini")), 9);
    // The default 10 would come back if the second write had not reached the user's copy.
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "CPUUSE", 10, Beside("tolvi.ini")), 3);

    // There is a movie beside the program, yet asking for the place to write must not bring its
    // contents along.
    EXPECT_EQ(WriteLocation(Beside("tolvi.avi")), home_ + "/Videos/tolvi.avi");
    EXPECT_FALSE(FileExists(home_ + "/Videos/tolvi.avi")) << "a movie is written whole, never copied";
}

TEST_F(UserStore, WithoutAUserFolderWritesFailAndReadsStayBesideTheProgram) {
    PutFile(Beside("tolvi.ini"), "[tolvi]\nSNOWNUM=2\n");
    // A regular file stands where a parent folder would be needed, so creating folders below it
    // fails even for root, which a permission bit would not ensure.
    PutFile(dir_ + "/blocker", "x");
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/blocker/cfg").c_str(), 1);
    ::setenv("HOME", (dir_ + "/blocker").c_str(), 1);
    // An empty path reports that there is no place to write, and the profile write then fails.
    // Reading needs no user folder, so the installed value 2 is still found.
    EXPECT_EQ(WriteLocation(Beside("tolvi.ini")), "");
    EXPECT_EQ(WriteLocation(Beside("tolvi.avi")), "");
    EXPECT_FALSE(WritePrivateProfileString("tolvi", "SNOWNUM", "9", Beside("tolvi.ini")));
    EXPECT_EQ(GetPrivateProfileInt("tolvi", "SNOWNUM", 5, Beside("tolvi.ini")), 2);
    EXPECT_EQ(GetFile(dir_ + "/blocker"), "x");
}

TEST_F(UserStore, VideosFolderComesFromUserDirs) {
    struct Case {
        const char* dirs;  // user-dirs.dirs, or null for none
        std::string videos;
    };
    // The value must be in closed quotes and either absolute or begin with $HOME/. A trailing
    // slash is dropped, so "$HOME/" gives the home folder itself, and a backslash before a quote
    // is removed. Lines that break these rules leave the default in place.
    const Case cases[] = {
        {nullptr, home_ + "/Videos"},
        {"XDG_VIDEOS_DIR=\"$HOME/Filme\"\n", home_ + "/Filme"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/M\"\n  XDG_VIDEOS_DIR=\"/media/clips/\"\n", "/media/clips"},
        {"XDG_VIDEOS_DIR=\"$HOME/\"\n", home_},
        {"XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n", home_ + "/My \"Films\""},
        {"XDG_VIDEOS_DIR=\"Films\"\n", home_ + "/Videos"},           // relative: ignored
        {"XDG_VIDEOS_DIR=\"$HOMEFilms\"\n", home_ + "/Videos"},      // not $HOME followed by '/'
        {"XDG_VIDEOS_DIR=\"$HOME/Films\n", home_ + "/Videos"},       // quote not closed
        {"XDG_VIDEOS_DIR=\"/a\"\nXDG_VIDEOS_DIR=\"/b\"\n", "/b"},     // the last line wins
    };
    ::mkdir((home_ + "/.config").c_str(), 0755);
    for (const Case& c : cases) {
        const std::string file = home_ + "/.config/user-dirs.dirs";
        // The file is rewritten or removed for each case, so no case sees the one before. This
        // works only because the folder is worked out anew on each call.
        if (c.dirs) PutFile(file, c.dirs); else ::unlink(file.c_str());
        EXPECT_EQ(UserVideosFolder(), c.videos) << (c.dirs ? c.dirs : "(no file)");
    }
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/cfg").c_str(), 1);
    ::mkdir((dir_ + "/cfg").c_str(), 0755);
    PutFile(dir_ + "/cfg/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Kino\"\n");
    // The file moves with XDG_CONFIG_HOME, but $HOME inside it still stands for the home folder.
    EXPECT_EQ(UserVideosFolder(), home_ + "/Kino") << "user-dirs.dirs is read from $XDG_CONFIG_HOME";
}

TEST_F(UserStore, TheFileSystemSaysWhetherTheFolderIsInstalled) {
    // From here the real state of the folders decides instead of the override set up for the other
    // tests.
    OverrideProgramFolderAccess(ProgramFolderAccess::Probe);
    EXPECT_EQ(WriteLocation(Beside("tolvi.ini")), Beside("tolvi.ini")) << "a folder this user may write";
    // This folder is not the program's own, so the path comes back as given although the folder
    // does not exist.
    EXPECT_EQ(WriteLocation(dir_ + "/missing/tolvi.ini"), dir_ + "/missing/tolvi.ini");

    // A program under /usr uses the user's copies even for root; only reads
    // are tried there, so nothing under /usr is touched.
    OverrideModuleFileName("/usr/bin/tolvi05.scr");
    // Without a user's copy the asked path is returned; the same call gives another answer once
    // the copy exists.
    EXPECT_EQ(ReadLocation("/usr/bin/tolvi.ini"), "/usr/bin/tolvi.ini");
    std::filesystem::create_directories(Settings());
    PutFile(Settings() + "/tolvi.ini", "[tolvi]\n");
    EXPECT_EQ(ReadLocation("/usr/bin/tolvi.ini"), Settings() + "/tolvi.ini");
    EXPECT_EQ(ReadLocation("/usr/bin/other/tolvi.ini"), "/usr/bin/other/tolvi.ini");

    // Root may write to a folder despite mode 0555, so this part would prove nothing when run as
    // root.
    if (::geteuid() != 0) {
        OverrideModuleFileName(prog_ + "/tolvi05.scr");
        ::chmod(prog_.c_str(), 0555);
        EXPECT_EQ(WriteLocation(Beside("frame.bmp")), Settings() + "/frame.bmp");
        ::chmod(prog_.c_str(), 0755);
    }
}

// Which file a read of a picture beside the program finds, for the files each
// folder holds; the names asked for are always "tolvi_L.bmp".
TEST_F(UserStore, PicturesAreFoundWhateverTheCaseOfTheirNames) {
    // One lookup, with the files in both folders given by name. The installed flag decides whether
    // the user's folder is searched at all.
    struct Case {
        const char* what;
        bool installed;
        std::vector<std::string> beside, mine;
        std::string found;  // "beside/NAME", "mine/NAME" or "" for the path as asked
    };
    // An exact name beats other spellings within a folder, but a user's copy in any case beats
    // even an exact name beside the program. In byte order capitals come before small letters, so
    // TOLVI_L.BMP is taken before tolvi_l.bmp.
    const Case cases[] = {
        {"upper case beside", false, {"TOLVI_L.BMP"}, {}, "beside/TOLVI_L.BMP"},
        {"mixed case beside", false, {"Tolvi_l.bmp"}, {}, "beside/Tolvi_l.bmp"},
        {"the exact name wins", false, {"TOLVI_L.BMP", "tolvi_L.bmp", "tolvi_l.bmp"}, {}, "beside/tolvi_L.bmp"},
        {"of two inexact names the first in byte order", false, {"tolvi_l.bmp", "TOLVI_L.BMP"}, {}, "beside/TOLVI_L.BMP"},
        {"none at all", false, {"tolvi_S.bmp", "tolvi_L.bmp.old"}, {}, ""},
        {"installed: the user's copy in any case", true, {"tolvi_L.bmp"}, {"TOLVI_L.BMP"}, "mine/TOLVI_L.BMP"},
        {"installed: the user's exact name wins", true, {}, {"Tolvi_L.bmp", "tolvi_L.bmp"}, "mine/tolvi_L.bmp"},
        {"installed: beside in any case", true, {"TOLVI_L.bmp"}, {"tolvi_S.bmp"}, "beside/TOLVI_L.bmp"},
        {"a writable folder ignores the user's folder", false, {"TOLVI_L.BMP"}, {"tolvi_L.bmp"}, "beside/TOLVI_L.BMP"},
    };
    const std::string mine = Settings();
    for (const Case& c : cases) {
        // Both folders are emptied for each case, since a file left from the previous one could
        // match in another spelling.
        std::filesystem::remove_all(prog_);
        std::filesystem::remove_all(mine);
        std::filesystem::create_directories(prog_);
        std::filesystem::create_directories(mine);
        for (const std::string& n : c.beside) PutFile(Beside(n), "b");
        for (const std::string& n : c.mine) PutFile(mine + "/" + n, "m");
        OverrideProgramFolderAccess(c.installed ? ProgramFolderAccess::ReadOnly : ProgramFolderAccess::Writable);
        // The prefix names the folder and is cut off by its length: "beside/TOLVI_L.BMP" loses 7
        // characters and becomes TOLVI_L.BMP in the program's folder. With neither prefix the path
        // as asked remains.
        std::string expected = Beside("tolvi_L.bmp");
        if (c.found.rfind("beside/", 0) == 0) expected = Beside(c.found.substr(7));
        if (c.found.rfind("mine/", 0) == 0) expected = mine + "/" + c.found.substr(5);
        EXPECT_EQ(ReadLocation(Beside("tolvi_L.bmp")), expected) << c.what;
        // FileExists has to use the same lookup, so it reports a picture that is there only under
        // another spelling.
        EXPECT_EQ(FileExists(Beside("tolvi_L.bmp")), !c.found.empty()) << c.what;
    }
    // The mascot's pictures have no ending.
    PutFile(Beside("fukidashi_waku_l"), "b");
    // The last case left the folder marked writable, so just the program's folder is searched.
    // Here the name asked for is in capitals and the file's is not, the reverse of most cases
    // above.
    EXPECT_EQ(ReadLocation(Beside("FUKIDASHI_WAKU_L")), Beside("fukidashi_waku_l"));
    // Only pictures: settings and movies keep their exact names.
    std::filesystem::remove_all(mine);
    PutFile(Beside("TOLVI.INI"), "[tolvi]\nSNOWNUM=2\n");
    PutFile(Beside("TOLVI.AVI"), "movie");
    // The files exist only in capitals, so getting the small-letter paths back shows that no other
    // spelling was searched for.
    EXPECT_EQ(ReadLocation(Beside("tolvi.ini")), Beside("tolvi.ini"));
    EXPECT_EQ(ReadLocation(Beside("tolvi.avi")), Beside("tolvi.avi"));
    EXPECT_EQ(ReadLocation(prog_ + "/sub/TOLVI_L.BMP"), prog_ + "/sub/TOLVI_L.BMP") << "not beside the program";
}

}  // namespace
}  // namespace plat
