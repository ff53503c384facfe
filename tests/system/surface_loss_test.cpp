// Surface loss over a long saver run: the display takes every surface away
// again and again (TOLVI_LOSE_SURFACES), and each time the picture must come
// back as it was.
#include <string>
#include <vector>

#include "platform/gdi/screen.hpp"
#include "tests/system/shell_fixture.hpp"

namespace tolvi::shelltest {
namespace {

// A digest of the picture last shown.
uint64_t PresentedDigest() {
    const plat::PixelBuffer* shown = plat::LastPresented();
    if (shown == nullptr) return 0;
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < shown->height; ++y) {
        const uint8_t* row = shown->Row(y);
        for (int i = 0; i < shown->width * shown->layout.bitsPerPixel / 8; ++i) h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

std::vector<uint64_t> gDigests;

void DigestedSceneFrame() {
    SceneFrame();
    gDigests.push_back(PresentedDigest());
}

class SurfaceLossTest : public ShellTest {};

// Without snow every frame shows the same picture, so after each loss the
// next frames must show exactly what the frames before it showed.
TEST_F(SurfaceLossTest, ThePictureComesBackAfterEveryLoss) {
    constexpr int kEvery = 100, kRunFrames = 10000;
    for (const int depth : {16, 32}) {
        WriteIni("[tolvi]\r\nFORCESIZE=0\r\nSNOWNUM=0\r\nCOLORBIT=" + std::to_string(depth) + "\r\n");
        plat::headless::Start({"TOLVI_SCREEN=80x60x32", "TOLVI_MAX_FRAMES=" + std::to_string(kRunFrames),
                               "TOLVI_LOSE_SURFACES=" + std::to_string(kEvery)});
        plat::gdi::SetBuiltinResources(kBuiltinBitmaps);
        ResetRecords();
        gFrameRoutines[1] = DigestedSceneFrame;
        gDigests.clear();
        EXPECT_EQ(ProcessEntry(nullptr, nullptr, "/s", 1), 0);
        ASSERT_EQ(gDigests.size(), static_cast<size_t>(kRunFrames)) << depth;
        const uint64_t picture = gDigests[kEvery - 1];
        EXPECT_NE(picture, 0u);
        int wrong = 0;
        std::string first;
        for (int f = kEvery; f < kRunFrames; f += kEvery) {
            if (gDigests[f] == picture && gDigests[f + kEvery - 1] == picture) continue;
            if (wrong++ == 0)
                first = "; first after the loss at frame " + std::to_string(f) + ": next frame " +
                        (gDigests[f] == picture ? "right" : "wrong") + ", last before the next loss " +
                        (gDigests[f + kEvery - 1] == picture ? "right" : "wrong");
        }
        EXPECT_EQ(wrong, 0) << depth << " bits: losses after which the picture did not come back, of "
                            << kRunFrames / kEvery - 1 << first;
        EXPECT_TRUE(plat::headless::Recorded().boxes.empty()) << depth;
        EndRun();
    }
}

}  // namespace
}  // namespace tolvi::shelltest
