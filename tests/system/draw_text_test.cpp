// Text runs into the target and the two meters.
#include <limits>
#include <string>

#include "draw/blit.hpp"
#include "tests/system/draw_fixture.hpp"

namespace tolvi::drawtest {
namespace {

// Draws text and the two meters into gDisplay.back and checks the font record, the meter lines and
// the pixels that result. A text run goes from BeginText or BeginTextFace, which fills the font
// record and opens gText.dc, through colours and drawing to EndText, which closes it; pixels are
// read after the run has ended. The meters run on the virtual clock, so their windows end on
// exactly known calls.
constexpr uint32_t kRawWhite = 0xFFFFFF;
constexpr uint32_t kRawDarkBlue = 0x000080;  // colour 0x800000

// Each channel has to reach 0xB0, which admits the lighter greys of smoothed edges but not the
// dark blue background, whose red and green are 0.
bool NearWhite(uint32_t raw) { return (raw & 0xFF) >= 0xB0 && (raw >> 8 & 0xFF) >= 0xB0 && (raw >> 16 & 0xFF) >= 0xB0; }

class Text : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Windowed();
        // Starts from black, so any coloured pixel counted later comes from the test's own
        // drawing.
        Paint(gDisplay.back, [](int, int) { return 0u; });
    }
    plat::headless::VirtualClock& Clock() { return plat::headless::VirtualClockInstance(); }

    // Runs `frames` meter calls `stepMs` apart. The counting does not depend
    // on the drawing, so the font record is put aside to keep long runs quick.
    template <typename F>
    void Frames(int frames, uint32_t stepMs, F call) {
        plat::gdi::LogFont* record = gDisplay.fontRecord;
        gDisplay.fontRecord = nullptr;
        for (int i = 0; i < frames; ++i) {
            call();
            // Time moves after the call, so the last of n calls happens n - 1 steps after the
            // first, and the final step is seen by the next call.
            Clock().Advance(stepMs);
        }
        // The record must go back: later drawing needs it, and the tear-down deletes it through
        // this pointer.
        gDisplay.fontRecord = record;
    }

    // Counts pixels of `raw` (for white: near white, as text is smoothed)
    // inside and outside the rectangle.
    std::pair<int, int> Count(uint32_t raw, const plat::Rect& box) {
        int inside = 0, outside = 0;
        plat::dd::LockInfo info;
        EXPECT_EQ(gDisplay.back->Lock(&info, true), plat::dd::Result::Ok);
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x) {
                uint32_t v = 0;
                // Reads four bytes per pixel, so the target has to be a 32-bit surface.
                std::memcpy(&v, info.bits + static_cast<size_t>(y) * info.pitch + x * 4u, 4);
                const bool match = raw == kRawWhite ? NearWhite(v) : (v & 0xFFFFFF) == raw;
                if (!match) continue;
                (x >= box.left && x < box.right && y >= box.top && y < box.bottom ? inside : outside)++;
            }
        gDisplay.back->Unlock();
        return {inside, outside};
    }
};

TEST_F(Text, FaceNameDecidesTheCharacterSet) {
    struct Case {
        const char* face;
        uint8_t charSet;
    };
    // Names made of ASCII letters, digits, spaces and hyphens give 0. An underscore, a dot or a
    // Japanese character is enough to give 128.
    const Case cases[] = {
        {"Arial", 0},        {"Times New Roman", 0}, {"Foo-Bar 12", 0}, {"", 0},
        {"ＭＳ ゴシック", 128}, {"ＭＳ 明朝", 128},      {"Arial_Bold", 128}, {"Sans.", 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        BeginTextFace(c.face, 16, 0, 0, 0, 0);
        EXPECT_EQ(gDisplay.fontRecord->charSet, c.charSet);
        EXPECT_STREQ(gDisplay.fontRecord->faceName, c.face);
        EXPECT_NE(gText.dc, nullptr);
        EndText();
        EXPECT_EQ(gText.dc, nullptr);
    }
}

TEST_F(Text, BuiltInFacesWeightsAndAngles) {
    // Gives the first case below a previous face to keep; without it that expectation would have
    // no basis.
    BeginTextFace("Arial", 10, 0, 0, 0, 0);
    EndText();
    struct Case {
        int fontKind, weightKind, angle;
        const char* face;
        int32_t weight;
    };
    // The order matters, as kinds 2 and 5 take over the face of the run before. Weight kind 0
    // gives 400, 1 gives 700 and anything else 0.
    const Case cases[] = {
        {2, 0, 0, "Arial", 400},       // any other kind keeps the previous face
        {0, 1, 45, "標準明朝", 700},
        {1, 7, 90, "標準ゴシック", 0},
        {5, -1, 359, "標準ゴシック", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        BeginText(c.fontKind, 20, c.angle, c.weightKind, 1, 1);
        const plat::gdi::LogFont& f = *gDisplay.fontRecord;
        EXPECT_STREQ(f.faceName, c.face);
        EXPECT_EQ(f.weight, c.weight);
        // Escapement is in tenths of a degree, so 45 becomes 450.
        EXPECT_EQ(f.escapement, c.angle * 10);
        EXPECT_EQ(f.height, 20);
        EXPECT_EQ(f.width, 0);
        EXPECT_EQ(f.italic, 1);
        EXPECT_EQ(f.underline, 1);
        // BeginText sets 128 even when it keeps Arial, for which BeginTextFace would have chosen
        // 0.
        EXPECT_EQ(f.charSet, 128);
        EXPECT_EQ(f.orientation, 0);
        EXPECT_EQ(f.quality, 0);
        EndText();
    }
}

TEST_F(Text, OverlongFaceNameIsCut) {
    const std::string face(40, 'F');
    BeginTextFace(face.c_str(), 12, 0, 0, 0, 0);
    // The record has room for 32 characters, and the last is needed for the terminator.
    EXPECT_EQ(std::string(gDisplay.fontRecord->faceName), std::string(31, 'F'));
    EndText();
}

TEST_F(Text, JapaneseTextLandsInsideItsBox) {
    const plat::Rect box{20, 30, 220, 130};
    BeginText(1, 24, 0, 0, 0, 0);
    SetTextColors(0xFFFFFF, 0x000000, 1);
    DrawTextBox(box.left, box.top, box.right, box.bottom, "雪が降る夜に", 0);
    EndText();
    const auto [inside, outside] = Count(kRawWhite, box);
    // A low bound, since the exact number of pixels depends on the font in use.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(Text, AlignmentsDrawAndAnyOtherDrawsNothing) {
    const plat::Rect box{0, 0, 400, 60};
    for (int align : {3, -1, 100}) {
        BeginText(1, 16, 0, 0, 0, 0);
        SetTextColors(0xFFFFFF, 0x000000, 1);
        DrawTextBox(box.left, box.top, box.right, box.bottom, "Snow", align);
        EndText();
        EXPECT_EQ(Count(kRawWhite, box).first, 0) << align;
    }
    // Left, centre and right put the text at different places.
    int firstColumn[3] = {};
    for (int align : {0, 1, 2}) {
        // Each alignment needs a black target, or the text of the round before would be found
        // first.
        Paint(gDisplay.back, [](int, int) { return 0u; });
        BeginText(1, 16, 0, 0, 0, 0);
        SetTextColors(0xFFFFFF, 0x000000, 1);
        DrawTextBox(box.left, box.top, box.right, box.bottom, "Snow", align);
        EndText();
        // Stays -1 when no text is found. The check on the left-aligned column below catches that,
        // and the two comparisons then cover the others.
        firstColumn[align] = -1;
        for (int x = 0; x < 400 && firstColumn[align] < 0; ++x)
            for (int y = 0; y < 60; ++y)
                if (NearWhite(RawPixel(gDisplay.back, x, y))) {
                    firstColumn[align] = x;
                    break;
                }
    }
    EXPECT_GE(firstColumn[0], 0);
    EXPECT_LT(firstColumn[0], firstColumn[1]);
    EXPECT_LT(firstColumn[1], firstColumn[2]);
}

TEST_F(Text, MeasureWrapsWithoutDrawing) {
    BeginText(1, 16, 0, 0, 0, 0);
    SetTextColors(0xFFFFFF, 0x000000, 0);
    const int oneLine = MeasureTextBox(0, 0, 600, 400, "snow");
    // At 60 pixels wide the sentence has to break into several lines, so its height exceeds that
    // of the single word.
    const int wrapped = MeasureTextBox(0, 0, 60, 400, "snow falls on the sleeping town tonight");
    EndText();
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(wrapped, oneLine);
    EXPECT_EQ(Count(kRawWhite, plat::Rect{0, 0, 640, 480}).first, 0);
}

TEST_F(Text, OpaqueBackgroundUnlessTransparent) {
    BeginText(1, 12, 0, 0, 0, 0);
    SetTextColors(0xFFFFFF, 0x800000, 0);
    DrawTextAt(10, 10, "fps");
    EndText();
    EXPECT_GT(Count(kRawDarkBlue, plat::Rect{10, 10, 60, 30}).first, 0);

    // Removes the dark blue of the first run, which would otherwise be counted in the second.
    Paint(gDisplay.back, [](int, int) { return 0u; });
    BeginText(1, 12, 0, 0, 0, 0);
    SetTextColors(0xFFFFFF, 0x800000, 1);
    DrawTextAt(10, 10, "fps");
    EndText();
    EXPECT_EQ(Count(kRawDarkBlue, plat::Rect{0, 0, 640, 480}).first, 0);
    EXPECT_GT(Count(kRawWhite, plat::Rect{10, 10, 60, 30}).first, 0);
}

TEST_F(Text, TextRunGivesTheSurfaceBack) {
    // Height 3 gives four rows, enough for the 4x4 copies below.
    const ObjectId id = voDraw::CreateObject(4, 3, 1);
    Paint(gObjects[id].surface, [](int, int) { return 0x123456u; });
    ShowText(0, 0, "x");
    // A DirectDraw surface cannot be copied to while its device context is held, so a correct
    // pixel here shows that ShowText gave it back.
    CopyOpaque(100, 100, id, 0, 0, 4, 4);
    EXPECT_EQ(RawPixel(gDisplay.back, 100, 100) & 0xFFFFFF, 0x123456u);

    ASSERT_EQ(GetTargetDC(), plat::dd::Result::Ok);
    ASSERT_NE(gText.dc, nullptr);
    plat::gdi::SetPixel(gText.dc, 5, 5, 0x0000FF);
    ReleaseTargetDC();
    EXPECT_EQ(gText.dc, nullptr);
    // The pixel was set as a plat::Colour with red in the low byte and reads back with red in the
    // high byte.
    EXPECT_EQ(RawPixel(gDisplay.back, 5, 5) & 0xFFFFFF, 0xFF0000u);
    CopyOpaque(200, 100, id, 0, 0, 4, 4);
    EXPECT_EQ(RawPixel(gDisplay.back, 200, 100) & 0xFFFFFF, 0x123456u);
}

TEST_F(Text, WithoutFontRecordTextCallsDoNothing) {
    delete gDisplay.fontRecord;
    gDisplay.fontRecord = nullptr;
    BeginText(1, 12, 0, 0, 0, 0);
    EXPECT_EQ(gText.dc, nullptr);
    SetTextColors(0xFFFFFF, 0x800000, 0);
    DrawTextAt(0, 0, "nothing");
    DrawTextBox(0, 0, 100, 100, "nothing", 0);
    EXPECT_EQ(MeasureTextBox(0, 0, 100, 100, "nothing"), 0);
    EndText();
    ShowFps();
    ShowCpu(0.5f);
    // The target was painted black in the set-up, so 640 * 480 black pixels mean that none of
    // these calls drew anything.
    EXPECT_EQ(Count(0u, plat::Rect{0, 0, 640, 480}).first, 640 * 480);
}

TEST_F(Text, FrameRateLineBeforeTheFirstWindowEnds) {
    gFpsMeter.nextUpdate = Clock().Now();  // the time at process start
    // The last of the 90 calls comes 89 * 20 = 1780 ms after the first, before a rate has been
    // worked out. The line shows the start values, with the minimum high enough for a real rate to
    // replace it.
    for (int i = 0; i < 90; ++i) {
        ShowFps();
        Clock().Advance(20);
    }
    EXPECT_STREQ(gFpsMeter.line, "0.0 fps ( max 0.0 / min 999.9 )");
    // The meter draws its line: white on dark blue at the top left.
    EXPECT_GT(Count(kRawWhite, plat::Rect{0, 0, 300, 20}).first, 0);
    EXPECT_GT(Count(kRawDarkBlue, plat::Rect{0, 0, 300, 20}).first, 0);
}

TEST_F(Text, FrameRateSettlesAndCaps) {
    struct Case {
        uint32_t stepMs;
        int frames;
        const char* line;
    };
    // The frame counts have one call more than the steps needed, so the last call lands on the end
    // of a window: 300 * 20 = 6000 ms and 1000 * 4 = 4000 ms. At 4 ms two seconds hold 500 frames,
    // giving 250.0; at 1 ms the count stops at 999, giving 499.5.
    const Case cases[] = {
        {20, 301, "50.0 fps ( max 50.0 / min 50.0 )"},
        {4, 1001, "250.0 fps ( max 250.0 / min 250.0 )"},
        {1, 4001, "499.5 fps ( max 499.5 / min 499.5 )"},  // 1000 a second, 999 counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Highest and lowest carry over between windows, so each case needs a fresh meter.
        gFpsMeter = FpsMeter{};
        gFpsMeter.nextUpdate = Clock().Now();
        Frames(c.frames, c.stepMs, ShowFps);
        EXPECT_STREQ(gFpsMeter.line, c.line);
    }
}

TEST_F(Text, FrameRateKeepsHighestAndLowest) {
    gFpsMeter.nextUpdate = Clock().Now();
    // Two stretches of 2000 ms each: 200 frames at 10 ms for 100 fps, then 80 frames at 25 ms for
    // 40 fps.
    for (uint32_t step : {10u, 25u}) Frames(2000 / static_cast<int>(step), step, ShowFps);
    // The clock already stands at the end of the second stretch, but it takes another call to
    // close that window.
    ShowFps();
    EXPECT_STREQ(gFpsMeter.line, "40.0 fps ( max 100.0 / min 40.0 )");
}

TEST_F(Text, CpuLineAveragesOverHalfSeconds) {
    const uint32_t start = Clock().Now();
    // The call at exactly 500 ms is still inside the window; the one after the loop, at 520 ms,
    // ends it.
    while (Clock().Now() - start <= 500) {
        ShowCpu(0.25f);
        EXPECT_STREQ(gCpuMeter.line, "");
        Clock().Advance(20);
    }
    ShowCpu(0.25f);
    EXPECT_STREQ(gCpuMeter.line, "CPU = 25%");
    EXPECT_EQ(gCpuMeter.count, 0);
    EXPECT_EQ(gCpuMeter.sum, 0.0f);

    // The next window averages its own ratios only.
    Clock().Advance(300);
    ShowCpu(0.5f);
    Clock().Advance(300);
    ShowCpu(1.0f);
    // The two ratios average to (0.5 + 1.0) / 2 = 0.75. Had the earlier 0.25 values stayed in the
    // sum, the result would be lower.
    EXPECT_STREQ(gCpuMeter.line, "CPU = 75%");
    EXPECT_GT(Count(kRawWhite, plat::Rect{0, 20, 300, 40}).first, 0);
}

TEST_F(Text, CpuLineSurvivesBrokenRatios) {
    // Opens the window by hand, so that the call 600 ms later is the one that writes the line.
    gCpuMeter.started = true;
    gCpuMeter.windowStart = Clock().Now();
    ShowCpu(std::numeric_limits<float>::quiet_NaN());
    Clock().Advance(600);
    ShowCpu(std::numeric_limits<float>::infinity());
    // NaN plus infinity is NaN, and converting that to an integer is undefined in C++, so the line
    // has to fall back to 0.
    EXPECT_STREQ(gCpuMeter.line, "CPU = 0%");
}

}  // namespace
}  // namespace tolvi::drawtest
