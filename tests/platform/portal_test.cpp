// The desktop picture of Wayland sessions: a stand-in portal (a Python
// service of the test's own) on a private session bus, answering Screenshot
// in the ways a real one may; and the wallpaper or black when it does not.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gdi/pixels.hpp"
#include "platform/portal/portal_screenshot.hpp"
#include "platform/portal/wayland_desktop.hpp"
#include "platform/system/profile.hpp"
#include "tests/support/files.hpp"

namespace plat::portal {
namespace {

namespace fs = std::filesystem;
using testsupport::PutFile;
using testsupport::ScopedEnv;

// The halves meet at x = 32 on this 64 x 32 picture. Both sizes are even, so the test below can
// also halve the screen without a remainder.
constexpr int kW = 64, kH = 32;
const Colour kLeft = Rgb(200, 30, 40), kRight = Rgb(20, 60, 220);

// Left half one colour, right half another.
void SavePicture(const std::string& path, int w, int h) {
    // Three bytes per pixel and no alpha. Rows are found by the rowstride, since gdk-pixbuf may
    // pad them beyond w * 3 bytes.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division sets the seam: a width of 4 gives columns 0 and 1 the left colour,
            // 2 and 3 the right one.
            const Colour c = x < w / 2 ? kLeft : kRight;
            guchar* p = data + y * stride + x * 3;
            p[0] = static_cast<guchar>(RedOf(c));
            p[1] = static_cast<guchar>(GreenOf(c));
            p[2] = static_cast<guchar>(BlueOf(c));
        }
    // ASSERT_TRUE returns from this function only, so it has to be void, and the caller runs on
    // after a failure.
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

// The files of a kind in a folder.
int Count(const std::string& folder, const std::string& extension) {
    // Looks at the folder itself, not below it. The extension is compared with its dot and in its
    // exact case, as in ".png".
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension) ++n;
    return n;
}

class Portal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tolvi_portal_XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/shots");
        fs::create_directories(dir_ + "/runtime");
        SavePicture(dir_ + "/shots/desktop.png", kW, kH);
        PutFile(dir_ + "/shots/broken.png", "\x89PNG\r\n\x1a\nno more");
        // Pictures that were there before the request: older than it.
        for (const char* name : {"desktop.png", "broken.png"}) {
            // The one value is set as both access and modification time.
            utimbuf old{1000000000, 1000000000};
            ::utime((dir_ + "/shots/" + name).c_str(), &old);
        }
        // A bus of our own that can start nothing.
        PutFile(dir_ + "/bus.conf",
                "<busconfig><type>session</type><listen>unix:dir=" + dir_ +
                    "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                    "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // With --fork the started process exits once the daemon runs in the background, so pclose
        // does not wait for the bus itself. The address and the pid arrive as two lines on the
        // pipe, read in that order.
        FILE* bus = ::popen(("dbus-daemon --config-file='" + dir_ + "/bus.conf' --fork --print-address=1 --print-pid=1")
                                .c_str(),
                            "r");
        ASSERT_NE(bus, nullptr);
        char address[512] = {}, pid[64] = {};
        const bool read = std::fgets(address, sizeof address, bus) && std::fgets(pid, sizeof pid, bus);
        ::pclose(bus);
        // Asserted only after pclose, so that the pipe is closed on failure too.
        ASSERT_TRUE(read) << "dbus-daemon did not start";
        // fgets keeps the line break, which would otherwise become part of the address and of the
        // shell command built from it.
        address_ = address;
        while (!address_.empty() && address_.back() == '\n') address_.pop_back();
        busPid_ = std::atoi(pid);
    }
    static void TearDownTestSuite() {
        // The pid must be positive, as kill with 0 would signal the test's own process group. The
        // loop then probes with signal 0, at most 100 times 10 ms, so the folder is removed after
        // about a second even if the bus lingers.
        if (busPid_ > 0) ::kill(busPid_, SIGTERM);
        // The bus removes its socket as it goes.
        for (int i = 0; i < 100 && busPid_ > 0 && ::kill(busPid_, 0) == 0; ++i) ::usleep(10000);
        // With an error code remove_all reports trouble instead of throwing, for example when an
        // entry vanishes while it is being deleted.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void SetUp() override {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // Settings come from the scratch folder, so the user's own win.ini cannot change a result.
        SetWinIniPath(dir_ + "/win.ini");
        // Drops what an earlier test wrote. A file that is not there is no error for fs::remove.
        fs::remove(dir_ + "/win.ini");
    }
    void TearDown() override {
        StopStandIn();
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        SetWinIniPath("");
    }

    // Starts the stand-in portal and waits until it owns the portal's name.
    void StartStandIn(const char* mode, const std::string& picture) {
        // The shell prints its own pid and then exec turns it into Python under the same pid.
        // Without exec the SIGTERM in StopStandIn could reach the shell and leave Python running.
        const std::string command = "echo $$; DBUS_SESSION_BUS_ADDRESS='" + address_ + "' exec /usr/bin/python3 '" +
                                    TOLVI_SOURCE_DIR "/tests/support/portal_standin.py' " + mode + " '" + picture + "'";
        standIn_ = ::popen(command.c_str(), "r");
        ASSERT_NE(standIn_, nullptr);
        char line[64] = {};
        // The first line is the pid echoed by the shell, there before Python has begun.
        ASSERT_NE(std::fgets(line, sizeof line, standIn_), nullptr);
        standInPid_ = std::atoi(line);
        // Blocks until the script prints its next line. A script that dies first closes the pipe,
        // and fgets then returns null instead of hanging.
        ASSERT_NE(std::fgets(line, sizeof line, standIn_), nullptr) << "the stand-in portal did not start";
        ASSERT_EQ(std::string(line), "ready\n");
    }
    void StopStandIn() {
        if (standIn_ == nullptr) return;
        ::kill(standInPid_, SIGTERM);
        ::pclose(standIn_);
        standIn_ = nullptr;
    }

    // Static because SetUpTestSuite runs without a fixture object and its results must outlive
    // each test.
    static std::string dir_, address_;
    static int busPid_;
    FILE* standIn_ = nullptr;
    int standInPid_ = 0;
};

std::string Portal::dir_, Portal::address_;
int Portal::busPid_ = 0;

TEST_F(Portal, TheScreenshotBecomesTheDesktopPicture) {
    struct Case {
        const char* what;
        int w, h;
        PixelLayout layout;
    };
    // The screens are 64 x 32, 32 x 16 and 128 x 96. The last one scales width by 2 and height by
    // 3, so the proportions are not kept.
    const Case cases[] = {
        {"at the screen's size", kW, kH, kLayoutX8R8G8B8},
        {"scaled to a smaller 16-bit screen", kW / 2, kH / 2, kLayout565},
        {"scaled to a larger screen", kW * 2, kH * 3, kLayoutX8R8G8B8},
    };
    StartStandIn("copy", dir_ + "/shots/desktop.png");
    for (const Case& c : cases) {
        PixelBuffer screen;
        ASSERT_TRUE(screen.Allocate(c.w, c.h, c.layout));
        std::string why;
        ASSERT_EQ(PortalScreenshot(screen, why), PortalAnswer::Picture) << c.what << ": " << why;
        // The expected colour is read back from a one-pixel buffer of the same layout, so both
        // sides lose the same bits. In 565 a green of 30 cannot survive its six bits exactly, and
        // comparing with kLeft itself would fail.
        const PixelBuffer expected = [&] {
            PixelBuffer e;
            e.Allocate(1, 1, c.layout);
            e.SetColour(0, 0, kLeft);
            return e;
        }();
        EXPECT_EQ(screen.ColourAt(1, 1), expected.ColourAt(0, 0)) << c.what;
        // The probes stay clear of the seam, where scaling may mix the colours: on the 32-pixel
        // screen they are at x = 1, 8 and 30, with the seam at 16.
        EXPECT_EQ(screen.ColourAt(c.w / 4, c.h - 1), expected.ColourAt(0, 0)) << c.what;
        PixelBuffer right;
        right.Allocate(1, 1, c.layout);
        right.SetColour(0, 0, kRight);
        EXPECT_EQ(screen.ColourAt(c.w - 2, c.h / 2), right.ColourAt(0, 0)) << c.what;
        // The two are desktop.png and broken.png from SetUpTestSuite.
        EXPECT_EQ(Count(dir_ + "/shots", ".png"), 2) << c.what << ": the file made for us is deleted, no other";
    }
}

TEST_F(Portal, AnswersWithoutAPictureLeaveTheScreenAlone) {
    struct Case {
        const char* mode;  // nullptr: no portal on the bus
        std::string picture;
        PortalAnswer answer;
    };
    // In the "existing" case the file has a PNG signature followed by junk, so it is found but
    // cannot be decoded.
    const Case cases[] = {
        {"refuse", "", PortalAnswer::Refused},
        {"silent", "", PortalAnswer::TimedOut},
        {"nouri", "", PortalAnswer::Unusable},
        {"existing", dir_ + "/shots/broken.png", PortalAnswer::Unusable},
        {nullptr, "", PortalAnswer::Missing},
    };
    for (const Case& c : cases) {
        if (c.mode) StartStandIn(c.mode, c.picture);
        PixelBuffer screen;
        ASSERT_TRUE(screen.Allocate(8, 4, kLayoutX8R8G8B8));
        // A marked pixel, to show that a failed request writes nothing into the buffer.
        screen.SetColour(3, 2, Rgb(1, 2, 3));
        std::string why;
        EXPECT_EQ(PortalScreenshot(screen, why, 300), c.answer) << (c.mode ? c.mode : "no portal") << ": " << why;
        // Each failure has to give a reason, whichever answer it is.
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(screen.ColourAt(3, 2), Rgb(1, 2, 3));
        StopStandIn();
    }
    EXPECT_TRUE(fs::exists(dir_ + "/shots/broken.png")) << "a file that was there before is not ours to delete";

    // No session bus at all: none is started for us.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // D-Bus clients may look for a socket named bus in XDG_RUNTIME_DIR when no address is set. An
    // empty folder keeps them from finding the user's real session bus.
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str());
    PixelBuffer screen;
    ASSERT_TRUE(screen.Allocate(8, 4, kLayoutX8R8G8B8));
    std::string why;
    EXPECT_EQ(PortalScreenshot(screen, why, 300), PortalAnswer::Missing);
}

// A file older than the request is still used as the picture, but it is not deleted.
TEST_F(Portal, APictureThatWasThereBeforeStays) {
    StartStandIn("existing", dir_ + "/shots/desktop.png");
    PixelBuffer screen;
    ASSERT_TRUE(screen.Allocate(kW, kH, kLayoutX8R8G8B8));
    std::string why;
    ASSERT_EQ(PortalScreenshot(screen, why), PortalAnswer::Picture) << why;
    EXPECT_EQ(screen.ColourAt(0, 0), kLeft);
    EXPECT_TRUE(fs::exists(dir_ + "/shots/desktop.png"));
}

TEST_F(Portal, WithoutThePortalTheWallpaperElseBlack) {
    SavePicture(dir_ + "/wall.png", 4, 2);
    struct Case {
        const char* what;
        const char* standIn;
        std::string winIni;
        WaylandPicture picture;
        // A piece of the line expected on stderr.
        const char* said;
    };
    const Case cases[] = {
        {"the portal answers", "copy", "[Desktop]\nWallpaper=" + dir_ + "/wall.png\n", WaylandPicture::Screenshot,
         "desktop portal"},
        {"the portal refuses", "refuse", "[Desktop]\nWallpaper=" + dir_ + "/wall.png\n", WaylandPicture::Wallpaper,
         "is the wallpaper"},
        {"no portal", nullptr, "[Desktop]\nWallpaper=" + dir_ + "/wall.png\n", WaylandPicture::Wallpaper,
         "is the wallpaper"},
        {"no portal and a wallpaper that cannot be loaded", nullptr, "[Desktop]\nWallpaper=" + dir_ + "/none.png\n",
         WaylandPicture::Black, "is black"},
        {"no portal and no wallpaper", nullptr, "", WaylandPicture::Black, "is black"},
    };
    for (const Case& c : cases) {
        if (c.standIn) StartStandIn(c.standIn, dir_ + "/shots/desktop.png");
        PutFile(dir_ + "/win.ini", c.winIni);
        PixelBuffer screen;
        ASSERT_TRUE(screen.Allocate(kW, kH, kLayoutX8R8G8B8));
        // Marks the top row, so that a black corner proves the screen was painted over and not
        // merely left as allocated.
        for (int x = 0; x < kW; ++x) screen.SetColour(x, 0, Rgb(9, 9, 9));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(CaptureWaylandDesktop(screen, 300), c.picture) << c.what;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        // The first line break must be the last character. Empty output would pass here, as npos
        // equals 0 - 1, but the search above already fails on it.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << c.what << ": one line";
        // The 4 x 2 wallpaper sits in the middle of 64 x 32, so the corner shows the background,
        // black as no colour is set.
        const Colour corner = c.picture == WaylandPicture::Screenshot ? kLeft : Rgb(0, 0, 0);
        EXPECT_EQ(screen.ColourAt(0, 0), corner) << c.what;
        // The cases without a portal need the name to be free on the bus again.
        StopStandIn();
    }
}

// A 4 x 2 picture (left half, right half) on a 10 x 6 screen.
TEST_F(Portal, TheWallpaperIsPaintedAsTheDesktopPaintsIt) {
    SavePicture(dir_ + "/wall.png", 4, 2);
    // The same teal as the Background value written to win.ini below.
    const Colour teal = Rgb(0, 128, 128), black = Rgb(0, 0, 0);
    struct Probe {
        int x, y;
        Colour colour;
    };
    struct Case {
        const char* what;
        std::string desktop;
        std::vector<Probe> probes;
    };
    const std::string wall = "Wallpaper=" + dir_ + "/wall.png\n";
    // Centred, the picture starts at (10 - 4) / 2 = 3 and (6 - 2) / 2 = 2 and covers x 3 to 6, y 2
    // to 3, so (2,2) and (7,3) lie just outside. Pattern row 170 is 10101010 in binary: a set bit
    // is black, the highest bit leftmost; 85 is the reverse. Tiles start at the corner, so x = 7
    // shows column 3. Stretched, the seam moves to x = 5, and this style wins over
    // TileWallpaper=1.
    const Case cases[] = {
        {"centred on the colour", wall, {{0, 0, teal}, {2, 2, teal}, {3, 2, kLeft}, {6, 3, kRight}, {7, 3, teal}}},
        {"centred on the pattern", wall + "Pattern=170 85 170 85 170 85 170 85\n",
         {{0, 0, black}, {1, 0, teal}, {0, 1, teal}, {3, 2, kLeft}}},
        {"tiled", wall + "TileWallpaper=1\n", {{0, 0, kLeft}, {2, 0, kRight}, {4, 1, kLeft}, {7, 5, kRight}}},
        {"stretched", wall + "WallpaperStyle=1\nTileWallpaper=1\n", {{0, 0, kLeft}, {3, 5, kLeft}, {9, 5, kRight}}},
    };
    for (const Case& c : cases) {
        PutFile(dir_ + "/win.ini", "[Desktop]\n" + c.desktop + "[colors]\nBackground=0 128 128\n");
        PixelBuffer screen;
        ASSERT_TRUE(screen.Allocate(10, 6, kLayoutX8R8G8B8));
        ASSERT_TRUE(PaintUserWallpaper(screen)) << c.what;
        for (const Probe& p : c.probes) EXPECT_EQ(screen.ColourAt(p.x, p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST_F(Portal, WaylandSessionsAreKnownByTheirEnvironment) {
    struct Case {
        const char* display;
        const char* type;
        bool wayland;
    };
    // Either variable alone is enough to make a Wayland session. An empty WAYLAND_DISPLAY does not
    // count when the type says x11.
    const Case cases[] = {
        {"wayland-0", nullptr, true}, {nullptr, "wayland", true}, {"", "x11", false},
        {nullptr, "x11", false},      {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        ScopedEnv display("WAYLAND_DISPLAY", c.display);
        ScopedEnv type("XDG_SESSION_TYPE", c.type);
        EXPECT_EQ(WaylandSession(), c.wayland) << (c.display ? c.display : "-") << " " << (c.type ? c.type : "-");
    }
}

}  // namespace
}  // namespace plat::portal
