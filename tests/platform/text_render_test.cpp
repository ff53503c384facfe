/*
 * Draws and measures text through the gdi layer and judges the result by the pixels and rectangles
 * that come back, not by comparing with stored pictures. Most tests build a canvas that owns a
 * selected font, measure the text for its expected box, draw it, and scan the buffer for ink.
 * Sizes are exact where the font height fixes them and loose where they depend on glyph shapes.
 * The window test scans the shared desktop buffer instead, and the last test follows fonts through
 * selection and deletion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gdi_support.hpp"
#include "platform/gdi/internal.hpp"
#include "platform/system/encoding.hpp"

namespace plat::testing {
namespace {

// Drawing calls take CP932 bytes, not UTF-8. This line has 11 characters of two bytes each, so the
// length passed to TextOut is 22.
const std::string kSnow = Utf8ToCp932("雪が静かに降っています");
const std::string kGothic = Utf8ToCp932("ＭＳ ゴシック");

gdi::LogFont Face(const std::string& faceCp932, int height, int weight = 400) {
    gdi::LogFont lf;
    lf.height = height;
    lf.weight = weight;
    lf.charSet = 128;
    std::strncpy(lf.faceName, faceCp932.c_str(), sizeof lf.faceName - 1);
    return lf;
}

// A canvas with a font selected and white-on-black, transparent text.
struct TextCanvas : MemoryCanvas {
    gdi::Font* font;
    gdi::Font* previous;
    TextCanvas(int w, int h, const PixelLayout& layout, const gdi::LogFont& lf) : MemoryCanvas(w, h, layout) {
        font = gdi::CreateFont(lf);
        previous = gdi::SelectFont(dc, font);
        gdi::SetTextColor(dc, Rgb(255, 255, 255));
        gdi::SetBkMode(dc, gdi::BkMode::Transparent);
    }
    // The old font goes back first, so the context is not left holding a deleted one. The base
    // class is destroyed after this body, so dc can still be used here.
    ~TextCanvas() {
        gdi::SelectFont(dc, previous);
        gdi::DeleteFont(font);
    }
    void Fill(Colour c) {
        for (int y = 0; y < Pixels().height; ++y)
            for (int x = 0; x < Pixels().width; ++x) Pixels().SetColour(x, y, c);
    }
    // Columns and rows holding a pixel of exactly `c`.
    Rect Extent(Colour c) {
        // The rectangle starts inside out, and right and bottom are exclusive: a single match at
        // (3, 4) gives {3, 4, 4, 5}. With no match left stays greater than right, which is how
        // callers can tell that nothing was drawn.
        Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = 0; y < Pixels().height; ++y) {
            for (int x = 0; x < Pixels().width; ++x) {
                if (Pixels().ColourAt(x, y) != c) continue;
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
            }
        }
        return r;
    }
    int Count(Colour c) {
        int n = 0;
        for (int y = 0; y < Pixels().height; ++y)
            for (int x = 0; x < Pixels().width; ++x) n += Pixels().ColourAt(x, y) == c;
        return n;
    }
    // The box is taken by value, so the caller's rectangle stays as it was and the copy returns
    // with the measured size. CalcRect makes DrawText measure without drawing, and -1 means the
    // text runs to its terminating zero.
    Rect Measure(const std::string& text, Rect box, uint32_t format) {
        gdi::DrawText(dc, text.c_str(), -1, box, format | gdi::dt::CalcRect);
        return box;
    }
};

// The face names here are passed as UTF-8 straight from the source, unlike the CP932 names that go
// into a LogFont.
struct AliasCase {
    const char* face;
    const char* family;
};

class FaceAliasTest : public GfxTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(FaceAliasTest, TheSaversFacesResolveToTheIpaFonts) {
    gdi::PrepareFonts();
    // The sample mixes Latin, digits, kanji and kana, so a fallback to another family for just one
    // of these scripts would show up in the list.
    EXPECT_EQ(gdi::ResolvedFamily(GetParam().face), GetParam().family);
    // Latin letters and digits come from the same face as the Japanese ones.
    for (const std::string& used : gdi::FamiliesUsed(GetParam().face, "Snow 2005 雪が降る ABC"))
        EXPECT_EQ(used, GetParam().family);
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceAliasTest,
                         ::testing::Values(AliasCase{"ＭＳ ゴシック", "IPAGothic"}, AliasCase{"MS Gothic", "IPAGothic"},
                                           AliasCase{"標準ゴシック", "IPAGothic"},
                                           AliasCase{"ＭＳ Ｐゴシック", "IPAPGothic"},
                                           AliasCase{"MS PGothic", "IPAPGothic"},
                                           AliasCase{"ＭＳ 明朝", "IPAMincho"}, AliasCase{"MS Mincho", "IPAMincho"},
                                           AliasCase{"標準明朝", "IPAMincho"}));

TEST_F(GfxTest, FacesWithoutAnAliasAreLeftToFontconfig) {
    EXPECT_EQ(gdi::ResolvedFamily("DejaVu Sans"), "DejaVu Sans");
}

TEST_F(GfxTest, JapaneseTextLandsInsideItsBoxOnly) {
    TextCanvas canvas(320, 60, kLayoutX8R8G8B8, Face(kGothic, 16));
    // An empty rectangle at the drawing position grows right and down from that corner, so the
    // result is also the area in which TextOut may leave ink.
    const Rect box = canvas.Measure(kSnow, Rect{10, 20, 10, 20}, 0);
    EXPECT_EQ(box.Height(), 16);
    // Eleven characters must average more than 10 pixels each, which fails if they are measured as
    // narrow or missing glyphs.
    EXPECT_GT(box.Width(), 11 * 10);
    ASSERT_TRUE(gdi::TextOut(canvas.dc, 10, 20, kSnow.c_str(), static_cast<int>(kSnow.size())));
    EXPECT_GT(canvas.Count(Rgb(255, 255, 255)), 50);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            if (!inside) {
                // The raw value is compared, so a write that changes only the padding byte outside
                // the box is caught too.
                ASSERT_EQ(canvas.Pixels().RawAt(x, y), 0u) << x << "," << y;
            }
        }
    }
}

TEST_F(GfxTest, APositiveHeightIsTheWholeCell) {
    for (int height : {8, 12, 16, 20, 24, 32, 48}) {
        // Measuring does not depend on the size of the canvas, so 8 by 8 pixels will do even for a
        // 48-pixel font.
        TextCanvas canvas(8, 8, kLayoutX8R8G8B8, Face(kGothic, height));
        EXPECT_EQ(canvas.Measure("Ag", Rect{0, 0, 0, 0}, 0).Height(), height) << height;
    }
    // A default LogFont measures 12 pixels high. The fallback for a deleted font, tested further
    // down, gives the same 12.
    TextCanvas standard(8, 8, kLayoutX8R8G8B8, gdi::LogFont{});
    EXPECT_EQ(standard.Measure("Ag", Rect{0, 0, 0, 0}, 0).Height(), 12);
    // A negative height is the character's own height: the cell is taller.
    TextCanvas character(8, 8, kLayoutX8R8G8B8, Face(kGothic, -20));
    EXPECT_GT(character.Measure("Ag", Rect{0, 0, 0, 0}, 0).Height(), 20);
}

TEST_F(GfxTest, WrappingGrowsTheMeasuredHeightByWholeLines) {
    TextCanvas canvas(8, 8, kLayoutX8R8G8B8, Face(kGothic, 12));
    const uint32_t flags = gdi::dt::NoPrefix | gdi::dt::WordBreak;
    const std::string latin = "snow falls quietly over the sleeping town tonight";
    // A box 2000 pixels wide holds the whole sentence, which gives the height of one line to
    // compare with.
    const int one = canvas.Measure(latin, Rect{0, 0, 2000, 0}, flags).Height();
    EXPECT_EQ(one, 12);
    // With WordBreak the left, top and right edges are kept and only the bottom moves. The box is
    // 100 pixels wide, so the sentence needs at least three lines, and its height must be a
    // multiple of 12.
    const Rect narrow = canvas.Measure(latin, Rect{5, 7, 105, 7}, flags);
    EXPECT_EQ(narrow.top, 7);
    EXPECT_EQ(narrow.left, 5);
    EXPECT_EQ(narrow.right, 105);
    EXPECT_GE(narrow.Height(), 3 * 12);
    EXPECT_EQ(narrow.Height() % 12, 0);
    // Japanese has no spaces and still wraps.
    const int japanese = canvas.Measure(kSnow, Rect{0, 0, 60, 0}, flags).Height();
    EXPECT_GE(japanese, 2 * 12);
    Rect r{0, 0, 60, 0};
    // The return value is the text height, the same number that CalcRect puts into the rectangle.
    EXPECT_EQ(gdi::DrawText(canvas.dc, kSnow.c_str(), -1, r, flags | gdi::dt::CalcRect), japanese);
    for (uint8_t byte : canvas.Pixels().bytes) EXPECT_EQ(byte, 0);  // measuring draws nothing
}

TEST_F(GfxTest, AlignmentMovesTheTextAcrossTheBox) {
    int lefts[3] = {0, 0, 0};
    int textWidth = 0;
    const uint32_t aligns[3] = {gdi::dt::Left, gdi::dt::Center, gdi::dt::Right};
    // The alignments are checked first without and then with WordBreak, since both kinds of layout
    // have to honour them.
    for (int wrap = 0; wrap < 2; ++wrap) {
        for (int i = 0; i < 3; ++i) {
            TextCanvas canvas(300, 30, kLayoutX8R8G8B8, Face(kGothic, 16));
            textWidth = canvas.Measure("II", Rect{0, 0, 0, 0}, 0).Width();
            Rect box{10, 5, 290, 25};
            const uint32_t format = aligns[i] | gdi::dt::NoPrefix | (wrap ? gdi::dt::WordBreak : 0);
            EXPECT_EQ(gdi::DrawText(canvas.dc, "II", -1, box, format), 16);
            const Rect ink = canvas.Extent(Rgb(255, 255, 255));
            ASSERT_LT(ink.left, ink.right) << "nothing drawn";
            lefts[i] = ink.left;
        }
        // The box runs from 10 to 290. If the text were 16 pixels wide, the centred cell would
        // start at 10 + (280 - 16) / 2 = 142 and the right-aligned one at 274. Ink need not begin
        // exactly at the edge of its cell, so the limits leave some room.
        EXPECT_LT(lefts[0], 10 + textWidth);
        EXPECT_NEAR(lefts[1], 10 + (280 - textWidth) / 2, textWidth);
        EXPECT_GT(lefts[2], 290 - textWidth - 3);
    }
}

TEST_F(GfxTest, OpaqueTextFillsItsCellTransparentTextDoesNot) {
    const Colour red = Rgb(200, 0, 0), blue = Rgb(0, 0, 128);
    for (bool opaque : {true, false}) {
        TextCanvas canvas(200, 40, kLayout565, Face(kGothic, 12));
        // The red ground differs from both the text and the background colour, so each pixel shows
        // who wrote it.
        canvas.Fill(red);
        gdi::SetTextColor(canvas.dc, Rgb(255, 255, 255));
        gdi::SetBkColor(canvas.dc, blue);
        gdi::SetBkMode(canvas.dc, opaque ? gdi::BkMode::Opaque : gdi::BkMode::Transparent);
        const Rect box = canvas.Measure("CPU = 25%", Rect{4, 6, 4, 6}, gdi::dt::NoPrefix);
        ASSERT_TRUE(gdi::TextOut(canvas.dc, 4, 6, "CPU = 25%", 9));
        // A 5-6-5 pixel may not give back the exact blue that was asked for, so the expected
        // colour takes the same round trip through encoding and decoding.
        const Colour shownBlue = DecodeColour(kLayout565, EncodeColour(kLayout565, blue));
        if (opaque) {
            // The background has to reach all four edges of the measured cell and go no further.
            EXPECT_EQ(canvas.Extent(shownBlue), box);
        } else {
            EXPECT_EQ(canvas.Count(shownBlue), 0);
        }
        EXPECT_GT(canvas.Count(Rgb(255, 255, 255)), 10);  // 0xFFFF in 5-6-5
        EXPECT_EQ(canvas.Pixels().RawAt(0, 0), EncodeColour(kLayout565, red));
    }
}

TEST_F(GfxTest, TextLeavesEveryUntouchedPixelBitForBit) {
    // The padding byte of a 32-bit pixel is nobody's business but the owner's.
    TextCanvas canvas(100, 30, kLayoutX8R8G8B8, Face(kGothic, 16));
    // Each column gets its own value, so a pixel moved sideways is noticed as well as one whose
    // top byte is cleared.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) canvas.Pixels().SetRaw(x, y, 0xA5000000u | static_cast<uint32_t>(x * 2));
    const std::vector<uint8_t> before = canvas.Pixels().bytes;
    ASSERT_TRUE(gdi::TextOut(canvas.dc, 2, 2, "snow", 4));
    int changed = 0, padded = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            const uint32_t now = canvas.Pixels().RawAt(x, y);
            // A pixel counts as untouched only if all 32 bits match: column 10 must still read
            // 0xA5000014.
            if (now == (0xA5000000u | static_cast<uint32_t>(x * 2))) ++padded;
            else ++changed;
        }
    }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(padded + changed, 3000);
    EXPECT_NE(canvas.Pixels().bytes, before);
}

TEST_F(GfxTest, TextIsClippedToItsRectangleAndToTheBuffer) {
    TextCanvas canvas(60, 40, kLayoutX8R8G8B8, Face(kGothic, 24));
    // The box is 20 by 10 pixels, smaller than a 24-pixel line, so glyphs have to be cut at its
    // edges.
    Rect box{10, 10, 30, 20};
    gdi::DrawText(canvas.dc, kSnow.c_str(), -1, box, gdi::dt::NoPrefix | gdi::dt::WordBreak);
    const Rect ink = canvas.Extent(Rgb(255, 255, 255));
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 30);
    EXPECT_LE(ink.bottom, 20);
    // Hanging off every edge of the buffer, and far outside it.
    for (auto [x, y] : {std::pair{-20, -10}, {50, 30}, {-1000000, 5}, {INT32_MAX - 5, INT32_MIN + 5}})
        EXPECT_TRUE(gdi::TextOut(canvas.dc, x, y, kSnow.c_str(), static_cast<int>(kSnow.size())));
    // The width of this box is 4294967295, so a plain int subtraction while centring would
    // overflow.
    Rect far{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_GT(gdi::DrawText(canvas.dc, "snow", -1, far, gdi::dt::WordBreak | gdi::dt::Center), 0);
}

TEST_F(GfxTest, TextInAProgramWindowStaysInItsClientArea) {
    // The client area covers desktop columns 50 to 79 and rows 40 to 51. Text placed at (-5, -3)
    // in the window would start at (45, 37) on the desktop, so it must be clipped at the left and
    // top, and it is also too long for the right edge.
    const WindowId window = Popup(50, 40, 30, 12);
    gdi::Dc* dc = gdi::GetWindowDC(window);
    gdi::Font* font = gdi::CreateFont(Face(kGothic, 16));
    gdi::SelectFont(dc, font);
    gdi::SetTextColor(dc, Rgb(255, 255, 255));
    gdi::SetBkMode(dc, gdi::BkMode::Transparent);
    ASSERT_TRUE(gdi::TextOut(dc, -5, -3, kSnow.c_str(), static_cast<int>(kSnow.size())));
    int inside = 0;
    const PixelBuffer& desktop = Screen().desktop;
    for (int y = 0; y < desktop.height; ++y) {
        for (int x = 0; x < desktop.width; ++x) {
            // The scan relies on the desktop being all zero before the text is drawn.
            if (desktop.RawAt(x, y) == 0) continue;
            ASSERT_TRUE(x >= 50 && x < 80 && y >= 40 && y < 52) << x << "," << y;
            ++inside;
        }
    }
    EXPECT_GT(inside, 10);
    Rect everywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_GT(gdi::DrawText(dc, "snow", -1, everywhere, gdi::dt::WordBreak | gdi::dt::Right), 0);
    // Adding a line height to this top would wrap round to a negative number; the bottom has to
    // stop at INT32_MAX instead.
    Rect measured{INT32_MAX - 2, INT32_MAX - 2, INT32_MAX, INT32_MAX};
    gdi::DrawText(dc, "snow", -1, measured, gdi::dt::CalcRect);
    EXPECT_EQ(measured.bottom, INT32_MAX);
    // The font is deselected before it is deleted, and the context is released last because
    // deselecting still needs it.
    gdi::SelectFont(dc, nullptr);
    gdi::DeleteFont(font);
    gdi::ReleaseWindowDC(window, dc);
}

TEST_F(GfxTest, EscapementTurnsTheLine) {
    gdi::LogFont lf = Face(kGothic, 16);
    // Escapement is in tenths of a degree, so 900 is a quarter turn. The text starts at row 190 of
    // 200 to leave it room to climb.
    lf.escapement = 900;
    TextCanvas canvas(80, 200, kLayoutX8R8G8B8, lf);
    ASSERT_TRUE(gdi::TextOut(canvas.dc, 20, 190, "snow falls", 10));
    const Rect ink = canvas.Extent(Rgb(255, 255, 255));
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GT(ink.Height(), 3 * ink.Width());
    EXPECT_LE(ink.bottom, 191);  // counter-clockwise: the line rises from its start
}

TEST_F(GfxTest, WeightItalicAndUnderlineChangeTheInk) {
    // Returns both the number of lit pixels and the raw bytes. Bold and underline must add ink,
    // but a slant may only move it, so italic is compared by bytes.
    auto inkOf = [](const gdi::LogFont& lf) {
        TextCanvas canvas(200, 30, kLayoutX8R8G8B8, lf);
        gdi::TextOut(canvas.dc, 2, 2, "Snow Snow", 9);
        int lit = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x) lit += canvas.Pixels().ColourAt(x, y) != 0;
        return std::pair{lit, canvas.Pixels().bytes};
    };
    const gdi::LogFont normal = Face(kGothic, 16);
    gdi::LogFont bold = normal, italic = normal, underline = normal;
    bold.weight = 700;
    italic.italic = 1;
    underline.underline = 1;
    const auto plain = inkOf(normal);
    EXPECT_GT(inkOf(bold).first, plain.first);
    EXPECT_GT(inkOf(underline).first, plain.first);
    EXPECT_NE(inkOf(italic).second, plain.second);
}

TEST_F(GfxTest, AmpersandsAreMarksUnlessNoPrefixIsGiven) {
    TextCanvas canvas(8, 8, kLayoutX8R8G8B8, Face(kGothic, 16));
    // Without NoPrefix a doubled ampersand takes the width of one, and a single one takes no width
    // because it only marks the next letter. With NoPrefix each ampersand is an ordinary
    // character.
    EXPECT_EQ(canvas.Measure("a&&b", Rect{}, 0).Width(), canvas.Measure("a&b", Rect{}, gdi::dt::NoPrefix).Width());
    EXPECT_EQ(canvas.Measure("&ab", Rect{}, 0).Width(), canvas.Measure("ab", Rect{}, gdi::dt::NoPrefix).Width());
    EXPECT_GT(canvas.Measure("&ab", Rect{}, gdi::dt::NoPrefix).Width(), canvas.Measure("ab", Rect{}, 0).Width());
}

TEST_F(GfxTest, FontsAreSelectedAndDeletedLikeOtherObjects) {
    // A plain canvas is used because no font has been selected into it, which makes the first
    // SelectFont return null.
    MemoryCanvas canvas(4, 4, kLayout565);
    gdi::Font* a = gdi::CreateFont(Face(kGothic, 12));
    gdi::Font* b = gdi::CreateFont(Face("MS Mincho", 12));
    EXPECT_EQ(gdi::SelectFont(canvas.dc, a), nullptr);
    EXPECT_EQ(gdi::SelectFont(canvas.dc, b), a);
    EXPECT_TRUE(gdi::DeleteFont(a));
    // Deleting a second time must report failure and do nothing else; the font is no longer
    // selected here, as b took its place.
    EXPECT_FALSE(gdi::DeleteFont(a));
    EXPECT_EQ(gdi::SelectFont(canvas.dc, a), nullptr);  // a deleted font is refused
    // Getting b back shows that the refused selection before it left the current font alone.
    EXPECT_EQ(gdi::SelectFont(canvas.dc, nullptr), b);
    EXPECT_TRUE(gdi::DeleteFont(b));
    // Text after the selected font was deleted falls back to the default.
    gdi::Font* c = gdi::CreateFont(Face(kGothic, 30));
    gdi::SelectFont(canvas.dc, c);
    gdi::DeleteFont(c);
    Rect r{};
    // The height is the default 12 and not the 30 of the deleted font.
    EXPECT_EQ(gdi::DrawText(canvas.dc, "a", -1, r, gdi::dt::CalcRect), 12);
    // TextOut needs real text and an explicit length; unlike DrawText it does not take -1 for
    // zero-terminated text.
    EXPECT_FALSE(gdi::TextOut(canvas.dc, 0, 0, nullptr, 3));
    EXPECT_FALSE(gdi::TextOut(canvas.dc, 0, 0, "abc", -1));
}

}  // namespace
}  // namespace plat::testing
