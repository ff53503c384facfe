/*
 * Checks surfaces and clippers of the software display: creation, locks, copies, fills, device
 * contexts, loss and release. The fixture starts each test with a windowed display, and Make and
 * Primary record the surfaces they create so that TearDown can release them. Most checks write
 * known raw pixels through a lock, run one operation and read the pixels back the same way, which
 * means no lock or device context may be out at that moment. Tests of full-screen behaviour raise
 * the cooperative level and set a mode before they create surfaces. Screen() and LastPresented()
 * show what reached the simulated screen.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "gdi_support.hpp"
#include "platform/display/display.hpp"
#include "platform/display/faults.hpp"

namespace plat::testing {
namespace {

using dd::Result;

class SurfaceTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        display = dd::CreateDisplay(-1);
        ASSERT_NE(display, nullptr);
        ASSERT_EQ(display->SetCooperativeLevel(1, false), Result::Ok);
    }
    void TearDown() override {
        // Surfaces are released before the display that created them.
        for (dd::Surface* s : made) s->Release();
        display->Release();
        GfxTest::TearDown();
    }
    // An all-zero layout asks for the default one, which is that of the desktop or of the
    // full-screen mode in force. The surface is owned by the made list, so a test that wants it
    // gone early must use Drop instead of calling Release itself.
    dd::Surface* Make(int w, int h, const PixelLayout& layout = PixelLayout{0, 0, 0, 0}) {
        dd::SurfaceDesc desc;
        desc.width = w;
        desc.height = h;
        desc.layout = layout;
        dd::Surface* s = nullptr;
        EXPECT_EQ(display->CreateSurface(desc, &s), Result::Ok);
        if (s) made.push_back(s);
        return s;
    }
    // No size is given, because a primary takes its size from the desktop or from the mode that is
    // set.
    dd::Surface* Primary() {
        dd::SurfaceDesc desc;
        desc.primary = true;
        dd::Surface* s = nullptr;
        EXPECT_EQ(display->CreateSurface(desc, &s), Result::Ok);
        if (s) made.push_back(s);
        return s;
    }
    // Takes the surface out of the list first, so that TearDown does not release it again. The
    // surface must be in the list, since erasing the end iterator is undefined.
    void Drop(dd::Surface* s) {
        made.erase(std::find(made.begin(), made.end(), s));
        s->Release();
    }
    // Raw pixel values through a lock.
    static uint32_t At(dd::Surface* s, int x, int y) {
        dd::LockInfo info;
        EXPECT_EQ(s->Lock(&info, true), Result::Ok);
        uint32_t v = 0;
        // The byte offset is row times pitch plus column times pixel size: in a 16-bit surface
        // with pitch 8, pixel (3, 1) starts at byte 14. Just the pixel's own bytes are copied, so
        // a 16-bit value fills the low half of v on a little-endian machine and the rest stays 0.
        std::memcpy(&v, info.bits + y * info.pitch + x * (info.bitsPerPixel / 8), info.bitsPerPixel / 8);
        s->Unlock();
        return v;
    }
    static void Put(dd::Surface* s, int x, int y, uint32_t v) {
        dd::LockInfo info;
        ASSERT_EQ(s->Lock(&info, true), Result::Ok);
        std::memcpy(info.bits + y * info.pitch + x * (info.bitsPerPixel / 8), &v, info.bitsPerPixel / 8);
        s->Unlock();
    }
    // Gives each pixel the value 10 * y + x + 1, so (0, 0) holds 1 and (3, 3) holds 34. No pixel
    // is 0, which tells copied pixels from untouched ones, and values stay distinct for surfaces
    // up to ten pixels wide.
    static void Number(dd::Surface* s) {
        int w = 0, h = 0;
        s->GetSurfaceDesc(&w, &h, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Put(s, x, y, static_cast<uint32_t>(10 * y + x + 1));
    }

    dd::Display* display = nullptr;
    std::vector<dd::Surface*> made;
};

TEST_F(SurfaceTest, OffscreenSurfacesTakeTheDesktopsLayoutOrTheOneAskedFor) {
    // The screen is reset under the same display, so the default layout has to be looked up when a
    // surface is created and not when the display is.
    ASSERT_TRUE(ResetScreen(320, 240, 16));
    PixelLayout layout;
    Make(8, 8)->GetPixelFormat(&layout);
    EXPECT_EQ(layout, kLayout565);
    ASSERT_TRUE(ResetScreen(320, 240, 24));
    dd::Surface* deep = Make(7, 3);
    deep->GetPixelFormat(&layout);
    // A 24-bit desktop still yields 32-bit surfaces, which is why the 7 pixel row below has a
    // pitch of 7 x 4 = 28 bytes.
    EXPECT_EQ(layout, kLayoutX8R8G8B8);
    dd::LockInfo info;
    ASSERT_EQ(deep->Lock(&info, false), Result::Ok);
    EXPECT_EQ(info.bitsPerPixel, 32);
    EXPECT_EQ(info.pitch, 28);
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 3);
    deep->Unlock();
    Make(4, 4, kLayout555)->GetPixelFormat(&layout);
    EXPECT_EQ(layout, kLayout555);

    dd::SurfaceDesc desc;
    desc.width = 5;
    desc.height = 6;
    desc.systemMemory = true;
    dd::Surface* s = nullptr;
    ASSERT_EQ(display->CreateSurface(desc, &s), Result::Ok);
    made.push_back(s);
    int w = 0, h = 0;
    bool system = false;
    s->GetSurfaceDesc(&w, &h, &system);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);
    EXPECT_TRUE(system);
}

TEST_F(SurfaceTest, UnusableSizesAreRefusedWithoutASurface) {
    const int live = dd::LiveSurfaces();
    // The limits are probed one side at a time; the INT_MAX pair would overflow an int if width
    // and height were multiplied before being checked.
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {10, -5}, {kMaxSide + 1, 1}, {1, kMaxSide + 1},
                        {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}}) {
        dd::SurfaceDesc desc;
        desc.width = w;
        desc.height = h;
        // Starts as a non-null value so that the null check below proves that a failed creation
        // clears the pointer.
        dd::Surface* s = reinterpret_cast<dd::Surface*>(1);
        EXPECT_EQ(display->CreateSurface(desc, &s), Result::Failed) << w << "x" << h;
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(dd::LiveSurfaces(), live);
    EXPECT_EQ(display->CreateSurface(dd::SurfaceDesc{}, nullptr), Result::Failed);
}

TEST_F(SurfaceTest, TheNthCreationFailsByFaultAndCallsAreCounted) {
    // The number counts creation calls: the first Make succeeds, the direct call is the second and
    // fails, and the last Make is the third. The failed call is counted as a call but leaves no
    // surface, hence 3 calls and 2 live surfaces.
    dd::InjectedFaults().failCreateSurfaceAt = 2;
    EXPECT_NE(Make(2, 2), nullptr);
    dd::SurfaceDesc desc;
    desc.width = desc.height = 2;
    dd::Surface* s = nullptr;
    EXPECT_EQ(display->CreateSurface(desc, &s), Result::Failed);
    EXPECT_NE(Make(2, 2), nullptr);
    EXPECT_EQ(dd::CreateSurfaceCalls(), 3);
    EXPECT_EQ(dd::LiveSurfaces(), 2);
    // Resetting the faults also sets the call counter back to 0.
    dd::ResetFaults();
    EXPECT_EQ(dd::CreateSurfaceCalls(), 0);
}

TEST_F(SurfaceTest, AWindowPrimaryIsTheDesktopItself) {
    dd::Surface* primary = Primary();
    dd::LockInfo info;
    ASSERT_EQ(primary->Lock(&info, true), Result::Ok);
    // The lock hands out the desktop's own memory, so drawing through it changes the screen
    // without a further copy.
    EXPECT_EQ(info.bits, Screen().desktop.bytes.data());
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.pitch, Screen().desktop.pitch);
    primary->Unlock();
    // A palettized desktop cannot be drawn on this way.
    ASSERT_TRUE(ResetScreen(320, 240, 8));
    dd::SurfaceDesc desc;
    desc.primary = true;
    dd::Surface* s = nullptr;
    EXPECT_EQ(display->CreateSurface(desc, &s), Result::Failed);
}

TEST_F(SurfaceTest, AFullScreenPrimaryHasTheModesSizeAndLayout) {
    // Depths 24 and 32 share one layout of four bytes per pixel, and only depth 16 gives 565.
    for (auto [depth, layout] : {std::pair{16, kLayout565}, {24, kLayoutX8R8G8B8}, {32, kLayoutX8R8G8B8}}) {
        ASSERT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
        ASSERT_EQ(display->SetDisplayMode(640, 480, depth), Result::Ok);
        dd::Surface* primary = Primary();
        PixelLayout got;
        primary->GetPixelFormat(&got);
        EXPECT_EQ(got, layout);
        int w = 0, h = 0;
        primary->GetSurfaceDesc(&w, &h, nullptr);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        dd::Surface* back = Make(640, 480);
        back->GetPixelFormat(&got);
        EXPECT_EQ(got, layout);
        // Both surfaces are dropped before the mode is given back, so the next round starts with
        // new ones made for its own depth.
        Drop(back);
        Drop(primary);
        display->RestoreDisplayMode();
    }
}

TEST_F(SurfaceTest, LocksAreExclusiveAndFailByFault) {
    dd::Surface* s = Make(4, 4, kLayout565);
    dd::LockInfo info;
    EXPECT_EQ(s->Lock(nullptr, true), Result::Failed);
    ASSERT_EQ(s->Lock(&info, false), Result::Ok);  // software never answers still drawing
    EXPECT_EQ(info.bitsPerPixel, 16);
    EXPECT_EQ(info.pitch, 8);
    EXPECT_EQ(s->Lock(&info, true), Result::Locked);
    dd::Surface* other = Make(4, 4, kLayout565);
    // A locked source blocks a copy just as a locked destination would, even though the copy would
    // merely read from it.
    EXPECT_EQ(other->BltFast(0, 0, s, nullptr, dd::blt::NoColorKey), Result::Locked);
    EXPECT_EQ(s->Unlock(), Result::Ok);
    // An unlock must match a lock, so the second one in a row fails.
    EXPECT_EQ(s->Unlock(), Result::Failed);
    dd::InjectedFaults().failLocks = true;
    EXPECT_EQ(s->Lock(&info, true), Result::Failed);
}

TEST_F(SurfaceTest, BltFastCopiesKeyedOrOpaque) {
    dd::Surface* src = Make(3, 1, kLayout565);
    Put(src, 0, 0, 0x1111);
    Put(src, 1, 0, 0x0000);
    Put(src, 2, 0, 0x3333);
    // In a 16-bit surface 0x10000 is cut to 0x0000, which makes the middle pixel the transparent
    // one.
    ASSERT_EQ(src->SetColorKey(0x10000), Result::Ok);  // only the low 16 bits count
    // The key stays set on the source in both rounds, but is applied only when the SrcColorKey
    // flag is passed. The three source pixels land on columns 1 to 3, so column 2 keeps 0x7777 in
    // the keyed round and becomes 0 in the opaque one.
    for (uint32_t flags : {dd::blt::SrcColorKey, dd::blt::NoColorKey}) {
        dd::Surface* dst = Make(4, 2, kLayout565);
        for (int x = 0; x < 4; ++x) Put(dst, x, 1, 0x7777);
        EXPECT_EQ(dst->BltFast(1, 1, src, nullptr, flags | dd::blt::Wait), Result::Ok);
        EXPECT_EQ(At(dst, 0, 1), 0x7777u);
        EXPECT_EQ(At(dst, 1, 1), 0x1111u);
        EXPECT_EQ(At(dst, 2, 1), flags == dd::blt::SrcColorKey ? 0x7777u : 0u);
        EXPECT_EQ(At(dst, 3, 1), 0x3333u);
    }
}

TEST_F(SurfaceTest, BltFastRefusesRectanglesOutsideEitherSurface) {
    dd::Surface* src = Make(4, 4, kLayoutX8R8G8B8);
    dd::Surface* dst = Make(4, 4, kLayoutX8R8G8B8);
    Number(src);
    struct Case {
        int x, y;
        Rect from;
    };
    // The first three rectangles are wrong for the source: too wide, starting at -1, and inverted.
    // The others overrun the destination: 3 + 2 = 5 is past its 4 columns or rows, and -1 lies
    // before it. With x at INT_MAX, adding the width of 2 in plain int arithmetic would overflow.
    for (const Case& c : {Case{0, 0, {0, 0, 5, 4}}, Case{0, 0, {-1, 0, 2, 2}}, Case{0, 0, {2, 2, 1, 3}},
                          Case{3, 0, {0, 0, 2, 2}}, Case{0, -1, {0, 0, 2, 2}}, Case{INT_MAX, 0, {0, 0, 2, 2}},
                          Case{0, 3, {0, 0, 4, 2}}}) {
        EXPECT_EQ(dst->BltFast(c.x, c.y, src, &c.from, dd::blt::NoColorKey), Result::InvalidRect)
            << c.x << "," << c.y;
    }
    // A refused copy must not write the part that would have fitted either.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(At(dst, x, y), 0u);
    // Left equals right, so the rectangle is empty. That is accepted, whereas an inverted
    // rectangle is an error.
    const Rect empty{2, 2, 2, 3};
    EXPECT_EQ(dst->BltFast(0, 0, src, &empty, dd::blt::NoColorKey), Result::Ok);
    // Right and bottom are exclusive: this is one row of two pixels, and it fits exactly at (2,
    // 3). Its last pixel is source (3, 3), numbered 34.
    const Rect corner{2, 3, 4, 4};
    EXPECT_EQ(dst->BltFast(2, 3, src, &corner, dd::blt::NoColorKey), Result::Ok);
    EXPECT_EQ(At(dst, 3, 3), 34u);
    EXPECT_EQ(dst->BltFast(0, 0, nullptr, nullptr, 0), Result::Failed);
}

TEST_F(SurfaceTest, BlitsConvertBetweenLayouts) {
    dd::Surface* deep = Make(2, 1, kLayoutX8R8G8B8);
    dd::Surface* shallow = Make(2, 1, kLayout565);
    Put(deep, 0, 0, 0x00FFFFFF);
    // Low bits are cut off, not rounded: red 0x84 >> 3 is 0x10, green 0x7F >> 2 is 0x1F and blue
    // 0x3A >> 3 is 0x07, which pack to 0x8000 + 0x03E0 + 0x0007 = 0x83E7. Rounding would have
    // raised green to 0x20.
    Put(deep, 1, 0, 0x00847F3A);
    ASSERT_EQ(shallow->BltFast(0, 0, deep, nullptr, 0), Result::Ok);
    EXPECT_EQ(At(shallow, 0, 0), 0xFFFFu);
    EXPECT_EQ(At(shallow, 1, 0), 0x83E7u);
    dd::Surface* back = Make(2, 1, kLayout555);
    ASSERT_EQ(back->Blt(nullptr, shallow, nullptr, 0), Result::Ok);
    EXPECT_EQ(At(back, 0, 0), 0x7FFFu);
}

TEST_F(SurfaceTest, BltStretchesByTheNearestSourcePixel) {
    dd::Surface* src = Make(2, 2, kLayoutX8R8G8B8);
    Number(src);
    dd::Surface* dst = Make(6, 6, kLayoutX8R8G8B8);
    // The 2 x 2 source is doubled into 4 x 4 pixels, so each of its values 1, 2, 11 and 12 fills a
    // 2 x 2 block. The one pixel border lies outside the rectangle and must stay 0.
    const Rect to{1, 1, 5, 5};
    ASSERT_EQ(dst->Blt(&to, src, nullptr, dd::blt::Wait), Result::Ok);
    const uint32_t expected[6][6] = {{0, 0, 0, 0, 0, 0},   {0, 1, 1, 2, 2, 0},   {0, 1, 1, 2, 2, 0},
                                     {0, 11, 11, 12, 12, 0}, {0, 11, 11, 12, 12, 0}, {0, 0, 0, 0, 0, 0}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(At(dst, x, y), expected[y][x]) << x << "," << y;
    // Shrinking a part of the source.
    dd::Surface* big = Make(4, 4, kLayoutX8R8G8B8);
    Number(big);
    const Rect part{0, 0, 4, 2}, one{0, 0, 2, 1};
    ASSERT_EQ(dst->Blt(&one, big, &part, 0), Result::Ok);
    // Each target column covers two source columns, so the centres are at 0.5 x 2 = 1 and 1.5 x 2
    // = 3. With Number's values, row 1 holds 10 + 1 + 1 = 12 and 10 + 3 + 1 = 14 there.
    EXPECT_EQ(At(dst, 0, 0), 12u);  // the centres of the 2 x 2 blocks fall on row 1, columns 1 and 3
    EXPECT_EQ(At(dst, 1, 0), 14u);
    // Without a clipper the destination must lie inside.
    const Rect outside{4, 4, 8, 8}, inverted{3, 3, 1, 1};
    EXPECT_EQ(dst->Blt(&outside, src, nullptr, 0), Result::InvalidRect);
    EXPECT_EQ(dst->Blt(&inverted, src, nullptr, 0), Result::InvalidRect);
    // The source rectangle is checked as well: 3 x 3 does not fit in the 2 x 2 surface.
    const Rect badSource{0, 0, 3, 3};
    EXPECT_EQ(dst->Blt(nullptr, src, &badSource, 0), Result::InvalidRect);
}

TEST_F(SurfaceTest, AClipperKeepsBlitsOntoThePrimaryInsideTheVisibleWindow) {
    const WindowId window = Popup(100, 50, 40, 30);
    dd::Surface* primary = Primary();
    dd::Clipper* clipper = nullptr;
    ASSERT_EQ(display->CreateClipper(&clipper), Result::Ok);
    ASSERT_EQ(clipper->SetWindow(window), Result::Ok);
    // The clipper is attached to the destination of the blits, and it is the window given to it
    // that limits where they may draw.
    ASSERT_EQ(primary->SetClipper(clipper), Result::Ok);
    dd::Surface* white = Make(80, 80, kLayoutX8R8G8B8);
    ASSERT_EQ(white->ColorFill(nullptr, 0x00FFFFFF, 0), Result::Ok);

    // Overlaps the window on all four sides, so each edge of the clip is tested. The window spans
    // columns 100 to 139 and rows 50 to 79, which is 40 x 30 = 1200 lit pixels.
    const Rect over{80, 30, 160, 110};
    ASSERT_EQ(primary->Blt(&over, white, nullptr, dd::blt::Wait), Result::Ok);
    const PixelBuffer& desktop = Screen().desktop;
    int lit = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 100 && x < 140 && y >= 50 && y < 80;
            ASSERT_EQ(desktop.RawAt(x, y) != 0, inside) << x << "," << y;
            lit += inside;
        }
    }
    EXPECT_EQ(lit, 1200);
    EXPECT_EQ(LastPresented(), &Screen().desktop);

    // Hanging off the screen: clipped to the primary, no error.
    SetWindowPos(window, 0, 300, 230, 40, 30, swp::NoSize);
    // Runs past the right and bottom edges of the 320 x 240 desktop. What is left after clipping
    // to window and screen is columns 300 to 319 and rows 230 to 239, so (319, 239) turns white
    // and (299, 239), just left of the window, stays black.
    const Rect far{290, 220, 400, 300};
    EXPECT_EQ(primary->Blt(&far, white, nullptr, 0), Result::Ok);
    EXPECT_EQ(desktop.RawAt(319, 239), 0x00FFFFFFu);
    EXPECT_EQ(desktop.RawAt(299, 239), 0u);

    // A hidden window shows nothing.
    ShowWindow(window, ShowCommand::Hide);
    // A fresh desktop removes the white drawn earlier, so a nonzero byte below could come only
    // from the blit or the fill. Both report Ok although nothing is visible to draw on.
    ASSERT_TRUE(ResetScreen(320, 240, 32));
    EXPECT_EQ(primary->Blt(&far, white, nullptr, 0), Result::Ok);
    EXPECT_EQ(primary->ColorFill(nullptr, 0xFFFFFF, 0), Result::Ok);
    for (uint8_t byte : Screen().desktop.bytes) ASSERT_EQ(byte, 0);
    // Releasing the clipper while it is still attached ends the clipping: the rectangle that was
    // accepted just above is refused afterwards.
    clipper->Release();
    // Without its clipper the primary takes whole-surface rectangles again.
    EXPECT_EQ(primary->Blt(&far, white, nullptr, 0), Result::InvalidRect);
}

TEST_F(SurfaceTest, ClipperSetUpAndPixelFormatFailByFault) {
    const WindowId window = Popup(100, 50, 40, 30);
    dd::Surface* primary = Primary();
    dd::Surface* white = Make(80, 80, kLayoutX8R8G8B8);
    ASSERT_EQ(white->ColorFill(nullptr, 0x00FFFFFF, 0), Result::Ok);

    dd::InjectedFaults().failCreateClipper = true;
    // A non-null start value shows that a failed creation sets the pointer to null.
    dd::Clipper* clipper = reinterpret_cast<dd::Clipper*>(1);
    EXPECT_EQ(display->CreateClipper(&clipper), Result::Failed);
    EXPECT_EQ(clipper, nullptr);
    dd::ResetFaults();
    ASSERT_EQ(display->CreateClipper(&clipper), Result::Ok);
    ASSERT_NE(clipper, nullptr);

    // A refused window or attachment leaves the primary unclipped: a
    // rectangle beyond the surface is still an error, not cut to the window.
    const Rect far{290, 220, 400, 300};
    dd::InjectedFaults().failClipperSetWindow = true;
    EXPECT_EQ(clipper->SetWindow(window), Result::Failed);
    // Both faults are on at this point, so neither the window nor the attachment takes effect.
    dd::InjectedFaults().failSetClipper = true;
    EXPECT_EQ(primary->SetClipper(clipper), Result::Failed);
    EXPECT_EQ(primary->Blt(&far, white, nullptr, 0), Result::InvalidRect);

    // The window was not taken either: once attached, the clipper clips to
    // the whole surface only, so nothing outside the window stays black.
    dd::InjectedFaults().failSetClipper = false;
    ASSERT_EQ(primary->SetClipper(clipper), Result::Ok);
    const Rect over{80, 30, 160, 110};
    ASSERT_EQ(primary->Blt(&over, white, nullptr, 0), Result::Ok);
    // This is the first corner of the target, 20 pixels left of and above the window, so it could
    // not be white if the window were in use.
    EXPECT_EQ(Screen().desktop.RawAt(80, 30), 0x00FFFFFFu);

    dd::InjectedFaults().failGetPixelFormat = true;
    // Neither surface has this layout, so a write made in spite of the failure would be noticed.
    PixelLayout layout = kLayout555;
    EXPECT_EQ(white->GetPixelFormat(&layout), Result::Failed);
    EXPECT_EQ(primary->GetPixelFormat(&layout), Result::Failed);
    EXPECT_EQ(layout, kLayout555) << "nothing is written on failure";

    dd::ResetFaults();
    EXPECT_EQ(clipper->SetWindow(window), Result::Ok);
    EXPECT_EQ(white->GetPixelFormat(&layout), Result::Ok);
    EXPECT_EQ(layout, kLayoutX8R8G8B8);
    clipper->Release();
}

TEST_F(SurfaceTest, AFullScreenPresentationIsWhatIsShownEvenAfterRelease) {
    ASSERT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
    ASSERT_EQ(display->SetDisplayMode(640, 480, 16), Result::Ok);
    dd::Surface* primary = Primary();
    dd::Surface* back = Make(640, 480);
    ASSERT_EQ(back->ColorFill(nullptr, 0xF800, 0), Result::Ok);
    // Creating surfaces and filling the back one present nothing; it is the blit onto the primary
    // that does.
    EXPECT_EQ(LastPresented(), nullptr);
    ASSERT_EQ(primary->Blt(nullptr, back, nullptr, dd::blt::Wait), Result::Ok);
    ASSERT_NE(LastPresented(), nullptr);
    EXPECT_EQ(LastPresented()->width, 640);
    // The presented picture has to stay readable after the primary is gone, so it cannot depend on
    // that surface's lifetime.
    Drop(primary);
    ASSERT_NE(LastPresented(), nullptr);
    EXPECT_EQ(LastPresented()->ColourAt(639, 479), Rgb(255, 0, 0));
}

// The whole of a surface shown without a copy: the pixels change places,
// an object's spare rows come back as 0, and every case an unscaled copy
// could not stand for is refused with nothing changed.
TEST_F(SurfaceTest, ExchangingPixelsShowsTheSourceOrChangesNothing) {
    ASSERT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
    ASSERT_EQ(display->SetDisplayMode(640, 480, 16), Result::Ok);
    dd::Surface* primary = Primary();
    dd::Surface* work = Make(640, 481);  // one spare row, as objects have
    // The primary is blue, the work surface red with one green pixel, so the origin of any pixel
    // can be told after the exchange.
    ASSERT_EQ(primary->ColorFill(nullptr, 0x001F, 0), Result::Ok);
    ASSERT_EQ(work->ColorFill(nullptr, 0xF800, 0), Result::Ok);
    Put(work, 5, 7, 0x07E0);
    EXPECT_EQ(LastPresented(), nullptr);
    ASSERT_EQ(primary->ExchangePixels(work), Result::Ok);
    EXPECT_EQ(At(primary, 5, 7), 0x07E0u);
    EXPECT_EQ(At(primary, 639, 479), 0xF800u);
    EXPECT_EQ(At(work, 0, 0), 0x001Fu);
    EXPECT_EQ(At(work, 639, 479), 0x001Fu);
    // Row 480 has no counterpart in the 480 rows of the primary, so it comes back cleared and does
    // not keep its red.
    EXPECT_EQ(At(work, 3, 480), 0u) << "the spare row";
    ASSERT_NE(LastPresented(), nullptr);
    EXPECT_EQ(LastPresented()->ColourAt(5, 7), Rgb(0, 255, 0));
    // Back again: each side keeps its size.
    ASSERT_EQ(primary->ExchangePixels(work), Result::Ok);
    EXPECT_EQ(At(primary, 639, 479), 0x001Fu);
    EXPECT_EQ(At(work, 5, 7), 0x07E0u);
    // The spare row does not get its old contents back after the second exchange, since they were
    // given up in the first.
    EXPECT_EQ(At(work, 3, 480), 0u);

    dd::Surface* narrow = Make(639, 480);
    dd::Surface* shorter = Make(640, 479);
    dd::Surface* other = Make(640, 480, kLayout555);
    dd::Surface* locked = Make(640, 480);
    dd::LockInfo info;
    ASSERT_EQ(locked->Lock(&info, true), Result::Ok);
    // Each one breaks a single condition: a column short, a row short, another layout, a lock
    // held, and the primary paired with itself. A taller partner is allowed, but a smaller one is
    // not.
    for (dd::Surface* refused : {narrow, shorter, other, locked, primary}) {
        ASSERT_NE(primary->ExchangePixels(refused), Result::Ok);
    }
    locked->Unlock();
    EXPECT_EQ(At(primary, 639, 479), 0x001Fu) << "nothing changed";
    EXPECT_EQ(primary->ExchangePixels(nullptr), Result::Failed);
    dd::LoseAllSurfaces();
    EXPECT_EQ(primary->ExchangePixels(work), Result::SurfaceLost);
}

TEST_F(SurfaceTest, AWindowPrimaryTakesNoExchange) {
    dd::Surface* primary = Primary();  // the desktop itself
    // Size and default layout match the desktop's, so the refusal comes from the primary being the
    // desktop itself and not from a mismatch.
    dd::Surface* back = Make(320, 240);
    ASSERT_EQ(back->ColorFill(nullptr, 0x00FF0000, 0), Result::Ok);
    const uint32_t before = At(primary, 0, 0);
    EXPECT_EQ(primary->ExchangePixels(back), Result::Failed);
    EXPECT_EQ(At(primary, 0, 0), before);
}

TEST_F(SurfaceTest, ColorFillWritesTheRawValueInsideOnly) {
    dd::Surface* s = Make(4, 3, kLayout565);
    const Rect part{1, 1, 3, 3};
    // The colour is a raw pixel value and is not converted: 0xABCDEF is cut to its low 16 bits,
    // 0xCDEF. The fill covers columns and rows 1 and 2, as right and bottom are exclusive.
    ASSERT_EQ(s->ColorFill(&part, 0xABCDEF, 0), Result::Ok);
    EXPECT_EQ(At(s, 0, 0), 0u);
    EXPECT_EQ(At(s, 1, 1), 0xCDEFu);
    EXPECT_EQ(At(s, 2, 2), 0xCDEFu);
    EXPECT_EQ(At(s, 3, 2), 0u);
    // The last rectangle spans the whole int range, so computing its width as right minus left
    // would overflow.
    for (const Rect& bad : {Rect{-1, 0, 2, 2}, Rect{0, 0, 5, 3}, Rect{2, 2, 1, 1}, Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}})
        EXPECT_EQ(s->ColorFill(&bad, 0xFFFF, 0), Result::InvalidRect);
    EXPECT_EQ(At(s, 0, 0), 0u);
}

TEST_F(SurfaceTest, ADeviceContextOutBlocksBlitsAndLocks) {
    dd::Surface* s = Make(8, 8, kLayout565);
    dd::Surface* other = Make(8, 8, kLayout565);
    gdi::Dc* dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), Result::Ok);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(gdi::BitsPerPixel(dc), 16);
    // Drawn through the context and read back as a raw value after the context is returned; white
    // in 565 is 0xFFFF.
    EXPECT_EQ(gdi::SetPixel(dc, 2, 3, Rgb(255, 255, 255)), Rgb(255, 255, 255));
    gdi::Dc* second = nullptr;
    EXPECT_EQ(s->GetDC(&second), Result::DcHeld);
    dd::LockInfo info;
    EXPECT_EQ(s->Lock(&info, true), Result::DcHeld);
    EXPECT_EQ(s->BltFast(0, 0, other, nullptr, 0), Result::DcHeld);
    // As with locks, a context held on the source blocks the copy too, so both directions are
    // tried.
    EXPECT_EQ(other->BltFast(0, 0, s, nullptr, 0), Result::DcHeld);
    EXPECT_EQ(other->Blt(nullptr, s, nullptr, 0), Result::DcHeld);
    EXPECT_EQ(s->ColorFill(nullptr, 0, 0), Result::DcHeld);
    // The failed GetDC left this pointer null. Only the context that was handed out can be
    // returned, and only once.
    EXPECT_EQ(s->ReleaseDC(second), Result::Failed);
    EXPECT_EQ(s->ReleaseDC(dc), Result::Ok);
    EXPECT_EQ(s->ReleaseDC(dc), Result::Failed);
    EXPECT_EQ(At(s, 2, 3), 0xFFFFu);
    ASSERT_EQ(s->Lock(&info, true), Result::Ok);
    // The exclusion works both ways: a lock keeps a context from being handed out, just as a
    // context keeps out locks.
    EXPECT_EQ(s->GetDC(&dc), Result::Locked);
    s->Unlock();
    // Releasing a surface whose context is still out cleans it up.
    ASSERT_EQ(other->GetDC(&dc), Result::Ok);
    Drop(other);
    // The context goes away with its surface, and asking for its depth afterwards gives 0.
    EXPECT_EQ(gdi::BitsPerPixel(dc), 0);
}

TEST_F(SurfaceTest, LostSurfacesRefuseWorkUntilRestoredWithUndefinedContents) {
    dd::Surface* primary = Primary();
    // A mark on the desktop that must survive the loss and the restoring of the primary.
    Screen().desktop.SetRaw(5, 5, 0x123456);
    dd::Surface* a = Make(16, 16, kLayout565);
    dd::Surface* b = Make(16, 16, kLayout565);
    dd::LoseAllSurfaces();
    EXPECT_TRUE(a->IsLost());
    EXPECT_TRUE(primary->IsLost());
    dd::LockInfo info;
    gdi::Dc* dc = nullptr;
    EXPECT_EQ(a->Lock(&info, true), Result::SurfaceLost);
    EXPECT_EQ(a->GetDC(&dc), Result::SurfaceLost);
    EXPECT_EQ(a->BltFast(0, 0, b, nullptr, 0), Result::SurfaceLost);
    EXPECT_EQ(primary->Blt(nullptr, a, nullptr, 0), Result::SurfaceLost);
    EXPECT_EQ(a->ColorFill(nullptr, 0, 0), Result::SurfaceLost);
    // Restoring works on one surface at a time, so b stays lost and still cannot be a source.
    EXPECT_EQ(a->Restore(), Result::Ok);
    EXPECT_FALSE(a->IsLost());
    EXPECT_TRUE(b->IsLost());
    EXPECT_EQ(a->BltFast(0, 0, b, nullptr, 0), Result::SurfaceLost);  // the source is still lost
    bool junk = false;
    // Restored contents are undefined, and a nonzero pixel somewhere on the diagonal is enough to
    // show it. Callers must redraw after Restore and cannot count on a cleared surface.
    for (int i = 0; i < 16; ++i) junk = junk || At(a, i, i) != 0;
    EXPECT_TRUE(junk);
    // The desktop under a window primary keeps its picture.
    EXPECT_EQ(primary->Restore(), Result::Ok);
    EXPECT_EQ(Screen().desktop.RawAt(5, 5), 0x123456u);
    // Restoring a surface that is not lost changes nothing.
    Put(a, 0, 0, 0x4321);
    EXPECT_EQ(a->Restore(), Result::Ok);
    EXPECT_EQ(At(a, 0, 0), 0x4321u);
}

TEST_F(SurfaceTest, AModeChangeLosesTheSurfaces) {
    ASSERT_EQ(display->SetCooperativeLevel(1, true), Result::Ok);
    ASSERT_EQ(display->SetDisplayMode(640, 480, 16), Result::Ok);
    dd::Surface* s = Make(8, 8);
    EXPECT_FALSE(s->IsLost());
    // Setting the mode that is already in force loses nothing; the change to 800 x 600 below does,
    // even though the depth stays at 16.
    ASSERT_EQ(display->SetDisplayMode(640, 480, 16), Result::Ok);
    EXPECT_FALSE(s->IsLost());
    ASSERT_EQ(display->SetDisplayMode(800, 600, 16), Result::Ok);
    EXPECT_TRUE(s->IsLost());
}

TEST_F(SurfaceTest, ReleaseCountsDown) {
    // Counts are compared with the value at the start, so the test does not depend on how many
    // surfaces exist already.
    const int before = dd::LiveSurfaces();
    dd::Surface* s = Make(2, 2);
    EXPECT_EQ(dd::LiveSurfaces(), before + 1);
    Drop(s);
    EXPECT_EQ(dd::LiveSurfaces(), before);
    dd::Clipper* clipper = nullptr;
    ASSERT_EQ(display->CreateClipper(&clipper), Result::Ok);
    dd::Surface* t = Make(2, 2);
    ASSERT_EQ(t->SetClipper(clipper), Result::Ok);
    // The clipper is released while still attached. The surface must then go on working without
    // it, both for the fill and for detaching with null.
    clipper->Release();
    const Rect whole{0, 0, 2, 2};
    EXPECT_EQ(t->ColorFill(&whole, 1, 0), Result::Ok);
    EXPECT_EQ(t->SetClipper(nullptr), Result::Ok);
}

}  // namespace
}  // namespace plat::testing
