// Fonts and text: Pango lays the text out, Cairo draws it into a copy of the
// affected pixels, and only the pixels the text changed are written back, in
// the context's own format. The faces the saver asks for are mapped to the IPA
// fonts by aliases of our own, so the result is the same on any machine.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "platform/gdi/gdi.hpp"
#include "platform/gdi/internal.hpp"
#include "platform/system/encoding.hpp"

namespace plat::gdi {
namespace {

// Strong bindings put the IPA face in front of the whole family list, so
// it wins over the language and generic fallbacks for Latin letters too.
struct FaceAlias {
    // This is matched against the first family of a request, in UTF-8, the form CreateFont gives a
    // face name after converting it from code page 932.
    const char* name;
    const char* target;
};
constexpr FaceAlias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},   {"MS Gothic", "IPAGothic"},    {"標準ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},  {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},      {"標準明朝", "IPAMincho"},      {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
};
// This name is itself a key of kAliases, so a request without a face goes through the same rule
// and lands on IPAGothic.
constexpr const char* kDefaultFace = "MS Gothic";
constexpr int kDefaultCellHeight = 12;

// Builds one fontconfig rule per alias: if the first family of a pattern is the name, the target
// is put before the whole list. The names go into the XML unescaped, so a new entry must not
// contain characters such as & or <.
std::string AliasConfig() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const FaceAlias& alias : kAliases) {
        xml += "<match target=\"pattern\"><test name=\"family\" qual=\"first\"><string>";
        xml += alias.name;
        xml += "</string></test><edit name=\"family\" mode=\"prepend_first\" binding=\"strong\"><string>";
        xml += alias.target;
        xml += "</string></edit></match>\n";
    }
    xml += "</fontconfig>\n";
    return xml;
}

// Set before the loading starts and never cleared, so the rules are added to the process-wide
// configuration at most once, whatever the outcome of that attempt.
bool gAliasesLoaded = false;

struct TextEngine {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
};

// Builds the font map and context on first use and keeps them for the life of the process.
// PrepareFonts has to come first, because a font looked up before the rules are loaded would be
// chosen without them.
TextEngine& Engine() {
    static TextEngine engine = [] {
        PrepareFonts();
        TextEngine e;
        e.map = pango_cairo_font_map_new();
        e.context = pango_font_map_create_context(e.map);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without antialiasing a glyph pixel is either set or not, so no blended edge colours
        // arise that a palette would have to approximate. Hinted metrics keep advances and line
        // heights on whole pixels.
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(e.context, options);
        cairo_font_options_destroy(options);
        return e;
    }();
    return engine;
}

// The caller owns the returned description and must free it. A weight of 0 or less leaves Pango's
// normal weight, and other weights are held to 100..1000.
PangoFontDescription* Describe(const LogFont& lf, const std::string& family, double pixelSize) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.empty() ? kDefaultFace : family.c_str());
    if (lf.weight > 0) {
        pango_font_description_set_weight(desc, static_cast<PangoWeight>(std::clamp(lf.weight, 100, 1000)));
    }
    if (lf.italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    // An absolute size is in device units, not points, so the screen resolution plays no part.
    // Pango counts in 1024ths: 12.5 pixels become 12800.
    pango_font_description_set_absolute_size(desc, pixelSize * PANGO_SCALE);
    return desc;
}

// Measures the logical height of one line, which follows from the font's ascent and descent and
// not from the ink of these two letters. SearchPixelSize calls it with trial sizes.
int LineHeight(const LogFont& lf, const std::string& family, double pixelSize) {
    PangoLayout* layout = pango_layout_new(Engine().context);
    PangoFontDescription* desc = Describe(lf, family, pixelSize);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, "Ag", -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(desc);
    g_object_unref(layout);
    return height;
}

// A positive height is the whole cell (ascent plus descent): the size is
// searched so that a line of the face is exactly that tall.
double SearchPixelSize(Font& font);

// Fonts are made afresh for every text run, so the sizes found are kept.
double PixelSizeFor(Font& font) {
    // A size above 0 has already been settled for this object. Otherwise the table shared by all
    // fonts is tried before the costly search, and a hit is stored in the font as well.
    if (font.pixelSize > 0) return font.pixelSize;
    const LogFont& lf = font.logFont;
    static std::map<std::tuple<std::string, int32_t, int32_t, uint8_t>, double> known;
    // The key holds the requested height and each property Describe uses. Underline, strike-out
    // and escapement are left out because they do not enter the measurement.
    const auto key = std::tuple{font.family, lf.height, lf.weight, lf.italic};
    if (const auto it = known.find(key); it != known.end()) return font.pixelSize = it->second;
    const double size = SearchPixelSize(font);
    // A full table takes no new entries and evicts none. Further sizes are still found, but are
    // then remembered only in their own Font.
    if (known.size() < 256) known.emplace(key, size);
    return size;
}

// Stores the size in the font and returns it. A negative height is already the character size, so
// -16 gives 16 pixels without measuring; zero and positive heights go through the search.
double SearchPixelSize(Font& font) {
    const LogFont& lf = font.logFont;
    if (lf.height < 0) {
        // The conversion to double comes before the sign change, since negating the smallest
        // int32_t would overflow.
        font.pixelSize = std::min<double>(-static_cast<double>(lf.height), kMaxSide);
        return font.pixelSize;
    }
    const int cell = std::min(lf.height == 0 ? kDefaultCellHeight : lf.height, kMaxSide);
    double size = cell, best = cell;
    int bestError = INT32_MAX;
    // Each try scales the size by wanted over measured height. With a cell of 16, a first try at
    // 16 that measures 20 leads to 16 * 16 / 20 = 12.8; if that measures 16, the error is 0 and
    // the loop ends.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const int height = LineHeight(lf, font.family, size);
        // A height of zero would be divided by below. Leaving here keeps the best size so far,
        // which is the cell height itself if nothing was measured.
        if (height <= 0) break;
        const int error = std::abs(height - cell);
        // On equal errors the shorter line wins: for a cell of 16, a size measuring 15 replaces
        // one measuring 17, so the text does not spill out of its cell.
        if (error < bestError || (error == bestError && height < cell)) {
            bestError = error;
            best = size;
        }
        if (error == 0) break;
        size = size * cell / height;
        // Measured heights are whole pixels, so pure scaling can swing between the same two sizes.
        // From the fourth try a quarter pixel is added or taken off to reach sizes in between.
        if (attempt >= 3) size += height > cell ? -0.25 : 0.25;
    }
    font.pixelSize = best;
    return best;
}

// One shared object, so the size found for it on first use serves all later text drawn without a
// font of its own.
Font& DefaultFont() {
    static Font font;
    return font;
}

// The check is made at each use because DeleteFont does not refuse a font that a context still has
// selected. Such a context falls back to the default font.
Font& FontOf(Dc* dc) { return IsLive(dc->font) ? *dc->font : DefaultFont(); }

// Drops single ampersands and turns a pair into one: "&File" becomes "File" and "A&&B" becomes
// "A&B". An ampersand at the very end is dropped. Searching bytes is sound in UTF-8, where no
// multi-byte character contains this value.
std::string StripPrefixes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Returns a new layout that the caller must release with g_object_unref. The layout copies the
// description and takes its own reference to the attributes, so both can be given up here.
PangoLayout* MakeLayout(Font& font, const std::string& utf8) {
    PangoLayout* layout = pango_layout_new(Engine().context);
    PangoFontDescription* desc = Describe(font.logFont, font.family, PixelSizeFor(font));
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    PangoAttrList* attrs = pango_attr_list_new();
    // A new attribute covers the whole text by default, so it needs no range and can be set before
    // the text is.
    if (font.logFont.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.logFont.strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    return layout;
}

// Saturates instead of wrapping, so a rectangle reaching to the largest int32_t stays huge after
// an origin is added and does not turn negative.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct Box {
    // Edges are kept as doubles so that text placed far outside the int range can still be
    // compared with the clip before anything is converted.
    double left, top, right, bottom;
};

// Draws `layout` with its top-left at (x, y) in context coordinates, turned
// by the font's escapement, into the view, touching nothing outside `clip`
// (buffer coordinates).
void Render(Dc* dc, const View& view, Rect clip, PangoLayout* layout, double x, double y) {
    PixelBuffer& pixels = *view.pixels;
    // The clip is a copy, narrowed here to the buffer. After this, each pixel read or written
    // below lies inside both.
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    clip.right = std::min(clip.right, pixels.width);
    clip.bottom = std::min(clip.bottom, pixels.height);
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;

    // Escapement is in tenths of a degree, so 900 is a quarter turn. Cairo's y axis points down
    // and its positive angles turn clockwise, hence the minus sign below for a counter-clockwise
    // turn.
    const double angle = FontOf(dc).logFont.escapement / 10.0 * G_PI / 180.0;
    cairo_matrix_t place;
    // The shift is set before the rotation, so the text turns about its own top-left corner and
    // not about the corner of the buffer.
    cairo_matrix_init_translate(&place, x + view.originX, y + view.originY);
    cairo_matrix_rotate(&place, -angle);

    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Both extents are needed: ink can stick out of the logical box, and an opaque background
    // fills the logical box even where there is no ink. Two spare pixels on each side allow for
    // rounding.
    const Box local{static_cast<double>(std::min(ink.x, logical.x)) - 2, static_cast<double>(std::min(ink.y, logical.y)) - 2,
                    static_cast<double>(std::max(ink.x + ink.width, logical.x + logical.width)) + 2,
                    static_cast<double>(std::max(ink.y + ink.height, logical.y + logical.height)) + 2};
    // Starts inside out so that the first corner replaces all four edges. The extremes of a turned
    // rectangle are at its corners, so transforming those four points is enough.
    Box onBuffer{1e18, 1e18, -1e18, -1e18};
    for (double cx : {local.left, local.right}) {
        for (double cy : {local.top, local.bottom}) {
            double px = cx, py = cy;
            cairo_matrix_transform_point(&place, &px, &py);
            onBuffer = {std::min(onBuffer.left, px), std::min(onBuffer.top, py), std::max(onBuffer.right, px),
                        std::max(onBuffer.bottom, py)};
        }
    }
    const double left = std::max<double>(clip.left, std::floor(onBuffer.left));
    const double top = std::max<double>(clip.top, std::floor(onBuffer.top));
    const double right = std::min<double>(clip.right, std::ceil(onBuffer.right));
    const double bottom = std::min<double>(clip.bottom, std::ceil(onBuffer.bottom));
    if (right <= left || bottom <= top) return;
    // The edges are now within the clip, so the conversions to int cannot overflow, and the early
    // return above ensures that width and height are at least 1.
    const int ax = static_cast<int>(left), ay = static_cast<int>(top);
    const int aw = static_cast<int>(right) - ax, ah = static_cast<int>(bottom) - ay;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, aw, ah);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    // Keeps the colours as they were put into the copy, so that the write-back can tell which
    // pixels the drawing changed.
    std::vector<uint32_t> before(static_cast<size_t>(aw) * ah);
    for (int row = 0; row < ah; ++row) {
        for (int col = 0; col < aw; ++col) {
            const Colour c = pixels.ColourAt(ax + col, ay + row);
            const uint32_t rgb = RedOf(c) << 16 | GreenOf(c) << 8 | BlueOf(c);
            before[static_cast<size_t>(row) * aw + col] = rgb;
            std::memcpy(data + static_cast<size_t>(row) * stride + col * 4, &rgb, 4);
        }
    }
    // Cairo must be told that the pixels were written behind its back, or it may go on using what
    // it had cached for the surface.
    cairo_surface_mark_dirty(surface);

    cairo_t* cr = cairo_create(surface);
    // The last transform added applies first: a layout point is placed in the buffer by `place`,
    // then moved by (-ax, -ay) into the small copy.
    cairo_translate(cr, -ax, -ay);
    cairo_transform(cr, &place);
    // Hinting depends on the transform in force, so the layout is brought up to date after the
    // transform is set and before its lines are measured.
    pango_cairo_update_layout(cr, layout);
    if (dc->bkMode == BkMode::Opaque) {
        const Colour bk = dc->bkColour;
        cairo_set_source_rgb(cr, RedOf(bk) / 255.0, GreenOf(bk) / 255.0, BlueOf(bk) / 255.0);
        // Each line adds a rectangle of its own, so short lines of a centred block leave the old
        // picture visible beside them. The text is drawn afterwards, on top.
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoRectangle line;
            pango_layout_iter_get_line_extents(iter, nullptr, &line);
            // As first argument the rectangle is rounded outwards to whole pixels, so no part of
            // the line is left without background.
            pango_extents_to_pixels(&line, nullptr);
            cairo_rectangle(cr, line.x, line.y, line.width, line.height);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        cairo_fill(cr);
    }
    const Colour fg = dc->textColour;
    cairo_set_source_rgb(cr, RedOf(fg) / 255.0, GreenOf(fg) / 255.0, BlueOf(fg) / 255.0);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    for (int row = 0; row < ah; ++row) {
        for (int col = 0; col < aw; ++col) {
            uint32_t rgb;
            std::memcpy(&rgb, data + static_cast<size_t>(row) * stride + col * 4, 4);
            // The top byte of this format is undefined and has to go before the comparison.
            rgb &= 0xFFFFFF;
            // An unchanged pixel is not encoded again, since in a palette or a low-depth format
            // that could replace its stored value by another one for the same colour.
            if (rgb == before[static_cast<size_t>(row) * aw + col]) continue;
            pixels.SetColour(ax + col, ay + row, Rgb(rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF));
        }
    }
    cairo_surface_destroy(surface);
}

}  // namespace

void PrepareFonts() {
    if (gAliasesLoaded) return;
    gAliasesLoaded = true;
    // The library has to be initialised before its current configuration is fetched and the alias
    // rules are added to it.
    FcInit();
    const std::string xml = AliasConfig();
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue);
}

// Loads the face at 12 pixels and reports the family actually chosen. A null or empty face asks
// for the default one; the result is empty if no font could be loaded.
std::string ResolvedFamily(const char* faceUtf8) {
    TextEngine& engine = Engine();
    LogFont lf;
    PangoFontDescription* desc = Describe(lf, faceUtf8 ? faceUtf8 : "", 12);
    PangoFont* font = pango_font_map_load_font(engine.map, engine.context, desc);
    pango_font_description_free(desc);
    if (!font) return {};
    PangoFontDescription* actual = pango_font_describe(font);
    std::string family = pango_font_description_get_family(actual) ? pango_font_description_get_family(actual) : "";
    pango_font_description_free(actual);
    g_object_unref(font);
    return family;
}

// Gives one family per run in layout order, so a family can appear several times. Mixed text shows
// in this way where a fallback font stepped in.
std::vector<std::string> FamiliesUsed(const char* faceUtf8, const std::string& utf8) {
    Font font;
    font.family = faceUtf8 ? faceUtf8 : "";
    PangoLayout* layout = MakeLayout(font, utf8);
    std::vector<std::string> families;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        // A null run marks the end of a line. In a do-while loop, continue goes on to the
        // condition, so the iterator still advances.
        if (!run) continue;
        PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
        const char* family = pango_font_description_get_family(desc);
        families.emplace_back(family ? family : "");
        pango_font_description_free(desc);
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return families;
}

Font* CreateFont(const LogFont& logFont) {
    auto* font = new Font;
    font->logFont = logFont;
    // A face name that fills the array may lack its terminator. Setting it here bounds the strlen
    // on the next line.
    font->logFont.faceName[sizeof font->logFont.faceName - 1] = '\0';
    font->family = Cp932ToUtf8(std::string_view(font->logFont.faceName, std::strlen(font->logFont.faceName)));
    RegisterFont(font);
    return font;
}

// Takes the font out of the register before freeing it, so IsLive is not asked about freed memory.
// An unknown pointer gives false and is not touched.
bool DeleteFont(Font* font) {
    if (!IsLive(font)) return false;
    UnregisterFont(font);
    delete font;
    return true;
}

// A null font is allowed and puts the context back on the default font. Null is returned both on
// failure and when no live font was selected before, so callers cannot tell the two apart.
Font* SelectFont(Dc* dc, Font* font) {
    if (!IsLive(dc) || (font && !IsLive(font))) return nullptr;
    Font* previous = IsLive(dc->font) ? dc->font : nullptr;
    dc->font = font;
    return previous;
}

// The length counts bytes of code page 932, not characters. The result is true once the arguments
// pass, even if clipping leaves nothing to draw.
bool TextOut(Dc* dc, int x, int y, const char* text, int length) {
    View view;
    if (!text || length < 0 || !ResolveView(dc, view)) return false;
    const std::string utf8 = Cp932ToUtf8(std::string_view(text, static_cast<size_t>(length)));
    PangoLayout* layout = MakeLayout(FontOf(dc), utf8);
    // Line breaks in the text do not start a new line here, unlike in DrawText.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    Render(dc, view, view.clip, layout, x, y);
    g_object_unref(layout);
    return true;
}

int DrawText(Dc* dc, const char* text, int length, Rect& rect, uint32_t format) {
    View view;
    if (!text || !ResolveView(dc, view)) return 0;
    // A negative length means the text ends at its null byte.
    const size_t bytes = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    std::string utf8 = Cp932ToUtf8(std::string_view(text, bytes));
    if (!(format & dt::NoPrefix)) utf8 = StripPrefixes(utf8);

    PangoLayout* layout = MakeLayout(FontOf(dc), utf8);
    // The difference is taken in 64 bits because the sides may lie at opposite ends of the int32_t
    // range. A reversed rectangle counts as width 0.
    const int64_t boxWidth = std::max<int64_t>(0, int64_t{rect.right} - rect.left);
    const PangoAlignment align = (format & dt::Right)    ? PANGO_ALIGN_RIGHT
                                 : (format & dt::Center) ? PANGO_ALIGN_CENTER
                                                         : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout, align);
    if ((format & dt::WordBreak) && boxWidth > 0) {
        // The cap comes before the scaling: with a side limit of 16384, the widest value is 65536
        // * 1024 = 67108864, which fits an int.
        pango_layout_set_width(layout, static_cast<int>(std::min<int64_t>(boxWidth, kMaxSide * 4) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int height = logical.height;

    // Only measures. The bottom always follows the text height; the right edge follows the text
    // width only without word breaking, where the given width was not a limit.
    if (format & dt::CalcRect) {
        rect.bottom = Clamp32(int64_t{rect.top} + height);
        if (!(format & dt::WordBreak)) rect.right = Clamp32(int64_t{rect.left} + logical.width);
        g_object_unref(layout);
        return height;
    }
    // Without a wrapping width the lines are aligned among themselves; the
    // block as a whole is placed in the rectangle here.
    double x = rect.left;
    // A width of -1 means none was set. In a box 100 wide, a centred block 41 wide with logical.x
    // 0 moves by 29.5, and the rounding down puts it on a whole pixel.
    if (pango_layout_get_width(layout) < 0) {
        if (align == PANGO_ALIGN_CENTER) x += (static_cast<double>(boxWidth) - logical.width) / 2.0 - logical.x;
        else if (align == PANGO_ALIGN_RIGHT) x += static_cast<double>(boxWidth) - logical.width - logical.x;
        x = std::floor(x);
    }
    // The rectangle is moved into buffer coordinates for the clip only. Render adds the origin to
    // x and rect.top itself, so those two stay in context coordinates.
    const Rect box{Clamp32(int64_t{rect.left} + view.originX), Clamp32(int64_t{rect.top} + view.originY),
                   Clamp32(int64_t{rect.right} + view.originX), Clamp32(int64_t{rect.bottom} + view.originY)};
    const Rect clip{std::max(box.left, view.clip.left), std::max(box.top, view.clip.top),
                    std::min(box.right, view.clip.right), std::min(box.bottom, view.clip.bottom)};
    Render(dc, view, clip, layout, x, rect.top);
    g_object_unref(layout);
    return height;
}

}  // namespace plat::gdi
