// Keyed, opaque and stretching copies, the grab, and the presentation.
#include "draw/blit.hpp"
#include "tests/system/draw_fixture.hpp"

namespace tolvi::drawtest {
namespace {

// Checks the copying calls by their pixels: the back surface is filled with one sentinel colour,
// an object with colours that encode their own coordinates, and after a copy the target is read
// back to see which source pixel landed where. The first fixture does this for keyed, opaque,
// stretched and grabbing copies, including clipping, bad ids and lost surfaces. The second puts a
// window at a known place on the screen and reads the primary surface after Present. Both set up a
// windowed display before painting, because the surfaces they paint exist only from then on.
constexpr uint32_t kSentinel = 0x00C0FFEE;

// Every pixel of a test object tells where it came from; none is black.
uint32_t Marker(int x, int y) { return 0x00800000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x); }

class Blits : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Windowed();
        // The object must come out 32 x 32 although 31 is passed: the clipping cases below expect
        // 32 rows from it. The first object made after set-up is expected to get id 2.
        object_ = voDraw::CreateObject(32, 31, 1);
        ASSERT_EQ(object_, 2);
        Paint(gObjects[object_].surface, Marker);
        Paint(gDisplay.back, [](int, int) { return kSentinel; });
    }

    // The target holds the object's (sx, sy, w, h) at (dx, dy) and the
    // sentinel everywhere else.
    void ExpectCopied(int dx, int dy, int sx, int sy, int w, int h) {
        // With w or h 0 no pixel counts as inside, so the same check proves that the whole target
        // was left alone. Every mismatch is counted, but only the first five are printed.
        int wrong = 0;
        plat::dd::LockInfo info;
        ASSERT_EQ(gDisplay.back->Lock(&info, true), plat::dd::Result::Ok);
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) {
                uint32_t v = 0;
                // Rows are pitch bytes apart, which need not be width * 4, and each pixel is read
                // as four bytes, so this works only on a 32-bit surface. The top byte carries no
                // colour and is masked off before comparing.
                std::memcpy(&v, info.bits + static_cast<size_t>(y) * info.pitch + x * 4u, 4);
                const bool inside = x >= dx && x < dx + w && y >= dy && y < dy + h;
                const uint32_t want = inside ? Marker(sx + x - dx, sy + y - dy) : kSentinel;
                if ((v & 0xFFFFFF) != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << v << " not " << want;
            }
        gDisplay.back->Unlock();
        EXPECT_EQ(wrong, 0);
    }

    ObjectId object_ = 0;
};

TEST_F(Blits, KeyedAndOpaqueCopiesClipToTheClipRect) {
    struct Case {
        const char* name;
        int x, y, left, top, right, bottom;
        int dx, dy, sx, sy, w, h;  // what lands on the target; w 0: nothing
    };
    // The source's right and bottom are exclusive. For "top-left corner", x -5 with source columns
    // 4 to 20 loses 5 of its 16 columns, leaving 11 that start at source column 9 and land at 0. A
    // source that reaches past the object, 20 to 40 of 32, is expected to draw nothing instead of
    // being trimmed. The last case uses coordinates where adding a width or height to INT32_MAX
    // would overflow.
    const Case cases[] = {
        {"left edge", -10, 5, 0, 0, 32, 32, 0, 5, 10, 0, 22, 32},
        {"bottom-right corner", 630, 470, 0, 0, 32, 32, 630, 470, 0, 0, 10, 10},
        {"top-left corner", -5, -5, 4, 4, 20, 20, 0, 0, 9, 9, 11, 11},
        {"inside", 100, 200, 3, 4, 13, 24, 100, 200, 3, 4, 10, 20},
        {"just right of the clip", 640, 0, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0},
        {"far right of the clip", 700, 10, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0},
        {"above the clip", 5, -40, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0},
        {"below the clip", 5, 480, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0},
        {"far left", -40, 0, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0},
        {"source beyond the object", 0, 0, 20, 20, 40, 40, 0, 0, 0, 0, 0, 0},
        {"wild coordinates", INT32_MIN, INT32_MAX, 0, 0, 32, 32, 0, 0, 0, 0, 0, 0},
    };
    // Both copies share one table because Marker always sets 0x80 in red, so no object pixel
    // equals the black key.
    for (bool keyed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (keyed ? " keyed" : " opaque"));
            Paint(gDisplay.back, [](int, int) { return kSentinel; });
            if (keyed)
                CopyKeyed(c.x, c.y, object_, c.left, c.top, c.right, c.bottom);
            else
                CopyOpaque(c.x, c.y, object_, c.left, c.top, c.right, c.bottom);
            ExpectCopied(c.dx, c.dy, c.sx, c.sy, c.w, c.h);
        }
    }
}

TEST_F(Blits, KeyedCopySkipsTheKeyOpaqueDoesNot) {
    // The object's key is black (KeyColor at start).
    SetRawPixel(gObjects[object_].surface, 1, 1, 0);
    // The keyed copy has to run first: an opaque copy would already have put black at (1,1), and
    // the skipped pixel could no longer be told from a copied one.
    CopyKeyed(0, 0, object_, 0, 0, 4, 4);
    EXPECT_EQ(RawPixel(gDisplay.back, 1, 1), kSentinel);
    EXPECT_EQ(RawPixel(gDisplay.back, 2, 1) & 0xFFFFFF, Marker(2, 1));
    CopyOpaque(0, 0, object_, 0, 0, 4, 4);
    EXPECT_EQ(RawPixel(gDisplay.back, 1, 1) & 0xFFFFFF, 0u);
}

TEST_F(Blits, BadObjectsDrawNothing) {
    // Besides ids outside the range, 50 stands for an id for which this test has created no
    // object.
    for (ObjectId id : {-1, 50, kObjectCount, 1000}) {
        CopyKeyed(0, 0, id, 0, 0, 8, 8);
        CopyOpaque(0, 0, id, 0, 0, 8, 8);
        CopyStretched(0, 0, id, 0, 0, 8, 8, 16, 16);
        GrabTarget(id, 0, 0, 8, 8);
    }
    ExpectCopied(0, 0, 0, 0, 0, 0);
}

TEST_F(Blits, StretchingCopyWithAndWithoutTheBlitter) {
    for (bool blitter : {true, false}) {
        SCOPED_TRACE(blitter ? "blitter" : "through Buffer");
        gDisplay.CanStretch = blitter;
        Paint(gDisplay.back, [](int, int) { return kSentinel; });
        Paint(gObjects[kBuffer].surface, [](int, int) { return kSentinel; });
        // The source is columns 4 to 7 and rows 6 to 9, and the last two arguments are the size on
        // the target, not its far corner. Target column 105 is x = 5, which shows source column 4
        // + 5 / 2 = 6.
        CopyStretched(100, 50, object_, 4, 6, 8, 10, 8, 8);  // 4 x 4 doubled
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t want = Marker(4 + x / 2, 6 + y / 2);
                ASSERT_EQ(RawPixel(gDisplay.back, 100 + x, 50 + y) & 0xFFFFFF, want) << x << "," << y;
                // Without the blitter the enlarged picture is first built at the origin of kBuffer
                // and then copied, so it overwrites whatever was there. With the blitter kBuffer
                // must keep its sentinel.
                const uint32_t inBuffer = RawPixel(gObjects[kBuffer].surface, x, y) & 0xFFFFFF;
                EXPECT_EQ(inBuffer, blitter ? kSentinel : want) << x << "," << y;
            }
        // These pixels lie just outside the 8 x 8 result on either side, so a copy one column too
        // wide is caught.
        EXPECT_EQ(RawPixel(gDisplay.back, 108, 50), kSentinel);
        EXPECT_EQ(RawPixel(gDisplay.back, 99, 50), kSentinel);
        EXPECT_EQ(RawPixel(gObjects[kBuffer].surface, 8, 0), kSentinel);
    }
}

TEST_F(Blits, StretchingThroughBufferIsClippedLikeAnOpaqueCopy) {
    gDisplay.CanStretch = false;
    // The enlarged picture would span columns 636 to 643, but the target ends at 639. That last
    // visible column is number 3 of the picture and shows source column 3 / 2 = 1.
    CopyStretched(636, 0, object_, 0, 0, 4, 4, 8, 8);
    EXPECT_EQ(RawPixel(gDisplay.back, 639, 0) & 0xFFFFFF, Marker(1, 0));
    EXPECT_EQ(RawPixel(gDisplay.back, 635, 0), kSentinel);
}

TEST_F(Blits, GrabCopiesTheTargetToTheObjectOrigin) {
    // The remainder keeps x and y within one byte each; a larger x would spill into the green bits
    // of Marker. The grabbed area lies below 256, so its colours stay unique.
    Paint(gDisplay.back, [](int x, int y) { return Marker(x % 256, y % 256); });
    GrabTarget(object_, 10, 20, 42, 52);
    EXPECT_EQ(RawPixel(gObjects[object_].surface, 0, 0) & 0xFFFFFF, Marker(10, 20));
    EXPECT_EQ(RawPixel(gObjects[object_].surface, 31, 31) & 0xFFFFFF, Marker(41, 51));
}

TEST_F(Blits, EveryCopyThatFindsLossRestores) {
    // Colours are given as 0x00BBGGRR, so 0x0000FF is red and reads back from the 32-bit surface
    // as 0xFF0000 in the check below.
    SetResources({{"pic.bmp", SolidBmp24(4, 4, 0x0000FF)}});
    const ObjectId picture = voDraw::LoadObject("pic.bmp", 1);
    ASSERT_NE(picture, 0);
    struct Case {
        const char* name;
        void (*run)(ObjectId);
    };
    const Case cases[] = {
        {"keyed", [](ObjectId id) { CopyKeyed(0, 0, id, 0, 0, 4, 4); }},
        {"opaque", [](ObjectId id) { CopyOpaque(0, 0, id, 0, 0, 4, 4); }},
        {"stretched", [](ObjectId id) {
             gDisplay.CanStretch = true;
             CopyStretched(0, 0, id, 0, 0, 4, 4, 8, 8);
         }},
        {"grab", [](ObjectId id) { GrabTarget(id, 0, 0, 4, 4); }},
        {"present", [](ObjectId) { Present(); }},
    };
    gDisplay.WaitVBlank = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Surfaces are lost anew for each case, so each call has to notice the loss by itself; the
        // one before it has already restored everything.
        plat::dd::LoseAllSurfaces();
        c.run(picture);
        EXPECT_FALSE(gDisplay.primary->IsLost());
        EXPECT_FALSE(gDisplay.back->IsLost());
        ASSERT_NE(gObjects[picture].surface, nullptr);
        EXPECT_FALSE(gObjects[picture].surface->IsLost());
        EXPECT_EQ(RawPixel(gObjects[picture].surface, 3, 3), 0xFF0000u);
    }
}

class Presentation : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        // The window and the gInput position are both set before Windowed, because the set-up
        // derives the rectangle that Present fills from the gInput values.
        plat::SetWindowPos(gShell.MainWindow, 0, 100, 50, 320, 240, 0);
        gInput.WindowX = 100;
        gInput.WindowY = 50;
        Windowed(320, 240, 2);
        Paint(gDisplay.back, [](int x, int y) { return Marker(x % 256, y % 256); });
    }
    uint32_t OnScreen(int x, int y) { return RawPixel(gDisplay.primary, x, y) & 0xFFFFFF; }
};

TEST_F(Presentation, TargetGoesToTheWindowsPlace) {
    gDisplay.WaitVBlank = false;
    Present();
    EXPECT_EQ(OnScreen(100, 50), Marker(0, 0));
    // A 320 x 240 window at (100,50) ends at column 419 and row 289, so (420,289) is already
    // outside and stays black.
    EXPECT_EQ(OnScreen(419, 289), Marker(319, 239));
    EXPECT_EQ(OnScreen(99, 50), 0u);
    EXPECT_EQ(OnScreen(420, 289), 0u);
}

TEST_F(Presentation, FailedVerticalBlankSkipsTheFrame) {
    plat::dd::InjectedFaults().failVerticalBlank = true;
    SetWaitVBlank(true);
    Present();
    EXPECT_EQ(OnScreen(100, 50), 0u);
    // The injected fault is still on. The second Present gets through only because it no longer
    // waits for the vertical blank.
    SetWaitVBlank(false);
    EXPECT_FALSE(gDisplay.WaitVBlank);
    Present();
    EXPECT_EQ(OnScreen(100, 50), Marker(0, 0));
}

TEST_F(Presentation, AfterLossTheNextPresentShowsTheRestoredTarget) {
    gDisplay.WaitVBlank = false;
    plat::dd::LoseAllSurfaces();
    Present();  // finds the loss and restores
    // The target is painted again after the restore, so what the second Present shows can only be
    // new content, not something left on the screen.
    Paint(gDisplay.back, [](int, int) { return kSentinel; });
    Present();
    EXPECT_EQ(OnScreen(100, 50), kSentinel);
}

TEST_F(Presentation, PresentsWhateverTheTargetIs) {
    gDisplay.WaitVBlank = false;
    const ObjectId frame = voDraw::CreateObject(320, 239, 1);
    Paint(gObjects[frame].surface, [](int, int) { return kSentinel; });
    gDisplay.TargetSurface = gObjects[frame].surface;
    Present();
    // The target is pointed back at the back surface, which is where the set-up had it, before the
    // fixture tears down.
    gDisplay.TargetSurface = gDisplay.back;
    EXPECT_EQ(OnScreen(200, 100), kSentinel);
}

}  // namespace
}  // namespace tolvi::drawtest
