// Whole saver runs in which exactly one platform operation fails: each
// CreateSurface, each Lock, each GetDC of a surface, of a window and of a
// memory context, each file operation, one after the other. No run may crash,
// hang or keep anything; a failure the library reports shows its box; the
// run goes on to its end.
#include <dirent.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/display/display.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/system/encoding.hpp"
#include "platform/system/files.hpp"
#include "tests/support/bmp.hpp"
#include "tests/system/shell_fixture.hpp"

namespace tolvi::shelltest {
namespace {

constexpr int kFrames = 6;
constexpr char kTitle[] = "エラー発生";
// The scene's own word when the display could not be set up at all.
constexpr char kNoDisplay[] = "画面を初期化できません\r\n";

// Every box the library can show when a surface, a context or a file fails.
const std::set<std::string> kLibraryBoxes = {
    "voDraw::Screen : 表画面が生成できません",
    "voDraw::Screen : 裏画面が生成できません",
    "voDraw::Screen : Bufferスプライトが生成できません",
    "voDraw::Screen : Screenスプライトが生成できません",
    "voDraw::CreateObject : スプライトを作成できません",
    "voDraw::LoadObject : BMPファイルを読み込めません",
    "voDraw::SwapObject : BMPファイルを読み込めません",
};

int OpenDescriptors() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++n;
        closedir(dir);
    }
    return n;
}

// The platform's counts of each kind of operation at some point of a run.
struct Counts {
    int createSurfaces = 0, locks = 0, surfaceDcs = 0, windowDcs = 0, createDcs = 0, fileOperations = 0;
};

Counts CountsNow() {
    return {plat::dd::CreateSurfaceCalls(), plat::dd::LockCalls(),    plat::dd::SurfaceDcCalls(),
            plat::gdi::WindowDcCalls(),     plat::gdi::CreateDcCalls(), plat::FileOperations()};
}

// The counts after each frame of the saver's scene.
std::vector<Counts> gAfterFrame;

void CountedSceneFrame() {
    SceneFrame();
    gAfterFrame.push_back(CountsNow());
}

struct Outcome;
std::string BoxesOf(const Outcome& o);

struct Outcome {
    int framePasses = 0;
    std::vector<std::string> boxes;  // texts
    std::vector<std::string> titles;
    int liveSurfaces = 0;
    int liveContexts = 0;
    int liveBitmaps = 0;
    int descriptorsLeft = 0;
    // What the run asked of the platform, in all and up to the end of its
    // second frame (after which each frame asks the same again).
    Counts all;
    Counts twoFrames;
};

std::string BoxesOf(const Outcome& o) {
    std::string out;
    for (const std::string& box : o.boxes) out += " [" + plat::Cp932ToUtf8(box) + "]";
    return out;
}

class FaultSweepTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        // A small screen and little snow keep a run short; the meters, the
        // frame picture and the mascot (the mouse does not end the run) are
        // on, so their contexts and locks are swept too.
        WriteIni("[tolvi]\r\nWIDTH=80\r\nHEIGHT=60\r\nFORCESIZE=0\r\nCOLORBIT=32\r\nSNOWNUM=1\r\nSHOWFPS=1\r\nCHECKMOUSE=0\r\n");
    }

    // One saver run of kFrames frames, with `arm` setting the fault up.
    Outcome Run(const std::function<void()>& arm) {
        const int descriptors = OpenDescriptors();
        plat::headless::Start({"TOLVI_SCREEN=80x60x32", "TOLVI_CLOCK=virtual", "TOLVI_MAX_FRAMES=" + std::to_string(kFrames)});
        plat::gdi::SetBuiltinResources(kBuiltinBitmaps);
        std::srand(1);
        ResetRecords();
        gFrameRoutines[1] = CountedSceneFrame;
        gAfterFrame.clear();
        plat::dd::ResetFaults();
        plat::gdi::ResetGdiFaults();
        plat::ResetFileFaults();
        arm();
        EXPECT_EQ(ProcessEntry(nullptr, nullptr, "/s", 1), 0);

        Outcome out;
        out.framePasses = plat::headless::Recorded().framePasses;
        for (const plat::headless::BoxRecord& box : plat::headless::Recorded().boxes) {
            out.boxes.push_back(box.text);
            out.titles.push_back(box.title);
        }
        out.all = CountsNow();
        out.twoFrames = gAfterFrame.size() >= 2 ? gAfterFrame[1] : out.all;
        plat::dd::ResetFaults();
        plat::gdi::ResetGdiFaults();
        plat::ResetFileFaults();
        EndRun();
        systest::FreeCapture();
        out.liveSurfaces = plat::dd::LiveSurfaces();
        out.liveContexts = plat::gdi::LiveContexts();
        out.liveBitmaps = plat::gdi::LiveBitmaps();
        plat::headless::Reset(80, 60, 32);
        ResetRecords();
        out.descriptorsLeft = OpenDescriptors() - descriptors;
        return out;
    }

    // What every run must give: it ended, released everything, and showed
    // only the library's own boxes.
    static void ExpectSound(const Outcome& o, const std::string& what) {
        EXPECT_EQ(o.liveSurfaces, 0) << what;
        EXPECT_EQ(o.liveContexts, 0) << what;
        EXPECT_EQ(o.liveBitmaps, 0) << what;
        EXPECT_EQ(o.descriptorsLeft, 0) << what;
        for (size_t i = 0; i < o.boxes.size(); ++i) {
            if (o.boxes[i] == kNoDisplay) {
                EXPECT_EQ(o.titles[i], "メッセージ") << what;
                continue;
            }
            EXPECT_TRUE(kLibraryBoxes.count(o.boxes[i])) << what << ": box '" << plat::Cp932ToUtf8(o.boxes[i]) << "'";
            EXPECT_EQ(o.titles[i], kTitle) << what;
        }
    }

    Outcome baseline_;
};

TEST_F(FaultSweepTest, ARunWithoutFaultsShowsNothingAndKeepsNothing) {
    const Outcome o = Run([] {});
    ExpectSound(o, "no fault");
    EXPECT_TRUE(o.boxes.empty()) << (o.boxes.empty() ? "" : plat::Cp932ToUtf8(o.boxes[0]));
    EXPECT_EQ(o.framePasses, kFrames);
    // The sweeps below are only worth something when the run does all this.
    EXPECT_GE(o.twoFrames.createSurfaces, 12);
    EXPECT_GE(o.twoFrames.locks, 20);
    EXPECT_GE(o.twoFrames.surfaceDcs, 10);
    EXPECT_GE(o.twoFrames.windowDcs, 2);
    EXPECT_GE(o.twoFrames.createDcs, 2);
    EXPECT_GE(o.twoFrames.fileOperations, 10);
}

// The display's own surfaces, then the scene's objects, then its pictures,
// in the order the start-up makes them.
TEST_F(FaultSweepTest, EachFailingCreateSurfaceShowsItsBoxAndTheRunGoesOn) {
    const int calls = Run([] {}).twoFrames.createSurfaces;
    const char* const firstBoxes[] = {
        "voDraw::Screen : 表画面が生成できません",          "voDraw::Screen : 裏画面が生成できません",
        "voDraw::Screen : Bufferスプライトが生成できません",  "voDraw::Screen : Screenスプライトが生成できません",
        "voDraw::CreateObject : スプライトを作成できません",  // SceneBackground
        "voDraw::CreateObject : スプライトを作成できません",  // WorkBuffer
        "voDraw::CreateObject : スプライトを作成できません",  // RestoreCopy
        "voDraw::LoadObject : BMPファイルを読み込めません",   // tolvi_L
        "voDraw::LoadObject : BMPファイルを読み込めません",   // tolvi_S
        "voDraw::LoadObject : BMPファイルを読み込めません",   // tolvi_anim_L
        "voDraw::LoadObject : BMPファイルを読み込めません",   // tolvi_anim_S
    };
    for (int k = 1; k <= calls; ++k) {
        const std::string what = "CreateSurface " + std::to_string(k) + " of " + std::to_string(calls);
        const Outcome o = Run([k] { plat::dd::InjectedFaults().failCreateSurfaceAt = k; });
        ExpectSound(o, what);
        ASSERT_FALSE(o.boxes.empty()) << what;
        if (k <= static_cast<int>(std::size(firstBoxes))) {
            EXPECT_EQ(o.boxes[0], firstBoxes[k - 1]) << what;
        }
        // Without a primary or a back surface there is nothing to draw on: the
        // scene says so and the run ends; any other surface is worked around.
        if (k <= 2) {
            EXPECT_EQ(o.boxes, (std::vector<std::string>{firstBoxes[k - 1], kNoDisplay})) << what;
            EXPECT_EQ(o.framePasses, 0) << what;
        } else {
            EXPECT_EQ(o.framePasses, kFrames) << what << BoxesOf(o);
        }
    }
}

TEST_F(FaultSweepTest, EachFailingLockIsSilentAndTheRunGoesOn) {
    const int calls = Run([] {}).twoFrames.locks;
    for (int k = 1; k <= calls; ++k) {
        const std::string what = "Lock " + std::to_string(k) + " of " + std::to_string(calls);
        const Outcome o = Run([k] { plat::dd::InjectedFaults().failLockAt = k; });
        ExpectSound(o, what);
        EXPECT_TRUE(o.boxes.empty()) << what << BoxesOf(o);
        EXPECT_EQ(o.framePasses, kFrames) << what << BoxesOf(o);
    }
}

// A surface context fails silently except where it copies a built-in picture
// into its surface: that load fails with its box.
TEST_F(FaultSweepTest, EachFailingSurfaceContextGoesOnAndAFailedPictureCopyIsReported) {
    const int calls = Run([] {}).twoFrames.surfaceDcs;
    int pictureBoxes = 0;
    for (int k = 1; k <= calls; ++k) {
        const std::string what = "surface GetDC " + std::to_string(k) + " of " + std::to_string(calls);
        const Outcome o = Run([k] { plat::dd::InjectedFaults().failSurfaceDcAt = k; });
        ExpectSound(o, what);
        EXPECT_EQ(o.framePasses, kFrames) << what << BoxesOf(o);
        EXPECT_LE(o.boxes.size(), 1u) << what << BoxesOf(o);
        pictureBoxes += o.boxes.size() == 1 && o.boxes[0] == "voDraw::LoadObject : BMPファイルを読み込めません";
    }
    EXPECT_EQ(pictureBoxes, 10) << "the four flake pictures, the frame and the mascot's five";
}

TEST_F(FaultSweepTest, EachFailingWindowOrMemoryContextEndsOrGoesOnQuietly) {
    const Outcome clean = Run([] {});
    for (int k = 1; k <= clean.twoFrames.windowDcs; ++k) {
        const std::string what = "GetWindowDC " + std::to_string(k) + " of " + std::to_string(clean.twoFrames.windowDcs);
        const Outcome o = Run([k] { plat::gdi::InjectedGdiFaults().failWindowDcAt = k; });
        ExpectSound(o, what);
        EXPECT_TRUE(o.boxes.empty()) << what << BoxesOf(o);
        // Without a copy of the desktop there is nothing to snow on: the run ends at once.
        EXPECT_EQ(o.framePasses, k == 1 ? 0 : kFrames) << what;
    }
    for (int k = 1; k <= clean.twoFrames.createDcs; ++k) {
        const std::string what = "CreateCompatibleDC " + std::to_string(k) + " of " + std::to_string(clean.twoFrames.createDcs);
        const Outcome o = Run([k] { plat::gdi::InjectedGdiFaults().failCreateDcAt = k; });
        ExpectSound(o, what);
        EXPECT_LE(o.boxes.size(), 1u) << what << BoxesOf(o);
        EXPECT_EQ(o.framePasses, k == 1 ? 0 : kFrames) << what;
    }
}

// Settings that cannot be read give the defaults; a picture beside the
// program that cannot be read gives the built-in one after the load's box.
TEST_F(FaultSweepTest, EachFailingFileOperationGoesOn) {
    std::vector<plat::Colour> pixels(36, 0x00FFFFFF);
    WriteFile("tolvi_S.bmp", testsupport::Bmp24(6, 6, pixels));
    const int calls = Run([] {}).twoFrames.fileOperations;
    for (int k = 1; k <= calls; ++k) {
        const std::string what = "file operation " + std::to_string(k) + " of " + std::to_string(calls);
        const Outcome o = Run([k] { plat::InjectedFileFaults().failAt = k; });
        ExpectSound(o, what);
        EXPECT_LE(o.boxes.size(), 1u) << what << BoxesOf(o);
        EXPECT_EQ(o.framePasses, kFrames) << what << BoxesOf(o);
    }
}

}  // namespace
}  // namespace tolvi::shelltest
