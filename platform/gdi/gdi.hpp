// Software GDI: device contexts, bitmaps, copies, pixels, pictures and text.
//
// A device context draws into pixels: a memory context into the bitmap
// selected in it, a window's context into that window's pixels (the desktop
// window's is the screen), a surface's context into the surface (see
// display.hpp). Every call accepts null handles and then fails (false, 0 or
// kInvalidColour) instead of crashing. Texts are CP932 bytes; they are turned
// into UTF-8 here, at the text renderer, and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/pixels.hpp"
#include "platform/types.hpp"

namespace plat::gdi {

class Dc;
class Bitmap;
class Font;

// Window contexts (GetDC/ReleaseDC). BitsPerPixel of a window's context is the
// display's current depth: the full-screen mode's while one is set, else the
// desktop's.
Dc* GetWindowDC(WindowId window);
void ReleaseWindowDC(WindowId window, Dc* dc);

// Memory contexts. A new one holds a 1 x 1 bitmap of its own until another is
// selected; it takes the pixel layout of `like` (the screen's when null).
Dc* CreateCompatibleDC(Dc* like);
bool DeleteDC(Dc* dc);

Bitmap* CreateCompatibleBitmap(Dc* like, int width, int height);  // null for sizes outside 1..kMaxSide
Bitmap* CreateDibSection(int width, int height, const PixelLayout& layout);
Bitmap* SelectBitmap(Dc* dc, Bitmap* bitmap);  // returns the bitmap it replaced
bool DeleteBitmap(Bitmap* bitmap);             // refused while selected in a context
bool GetBitmapSize(const Bitmap* bitmap, int& width, int& height);
PixelBuffer* BitmapPixels(Bitmap* bitmap);

int BitsPerPixel(Dc* dc);  // GetDeviceCaps(BITSPIXEL)

// Copies between contexts, converted to the destination's format and clipped
// to both. StretchBlt scales: Plain takes the nearest source pixel; Halftone
// averages the source area of each destination pixel (exact at 1:1).
bool BitBlt(Dc* dst, int x, int y, int width, int height, Dc* src, int sx, int sy);
bool StretchBlt(Dc* dst, int x, int y, int width, int height, Dc* src, int sx, int sy, int sw, int sh);
enum class StretchMode { Failed = 0, Plain = 1, Halftone = 4 };
StretchMode SetStretchBltMode(Dc* dc, StretchMode mode);  // returns the previous mode

Colour GetPixel(Dc* dc, int x, int y);                  // kInvalidColour outside
Colour SetPixel(Dc* dc, int x, int y, Colour colour);   // the colour actually set
bool SetPixelV(Dc* dc, int x, int y, Colour colour);

Colour SetTextColor(Dc* dc, Colour colour);  // returns the previous one
Colour GetTextColor(Dc* dc);
Colour SetBkColor(Dc* dc, Colour colour);
enum class BkMode { Opaque = 2, Transparent = 1 };
BkMode SetBkMode(Dc* dc, BkMode mode);  // a fresh context is Opaque

// A LOGFONT-like record: 60 bytes, all zero means "default".
struct LogFont {
    int32_t height = 0;      // > 0 cell height, < 0 character height, 0 default, in pixels
    int32_t width = 0;
    int32_t escapement = 0;  // tenths of a degree, counter-clockwise
    int32_t orientation = 0;
    int32_t weight = 0;      // 400 normal, 700 bold, 0 don't care
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;     // 0 ANSI, 128 Shift-JIS
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char faceName[32] = {};  // CP932
};
static_assert(sizeof(LogFont) == 60);

Font* CreateFont(const LogFont& logFont);
bool DeleteFont(Font* font);
Font* SelectFont(Dc* dc, Font* font);  // returns the font it replaced (null: the default font)

// Text (CP932 bytes). TextOut draws one line with its top-left at (x, y).
bool TextOut(Dc* dc, int x, int y, const char* text, int length);
namespace dt {
constexpr uint32_t Left = 0, Center = 1, Right = 2, WordBreak = 0x10, CalcRect = 0x400, NoPrefix = 0x800;
}
// Draws `text` (length -1: NUL-terminated) into `rect`, wrapped at word breaks
// with WordBreak; with CalcRect nothing is drawn and rect's bottom is set.
// Returns the height of the text in pixels, 0 on failure.
int DrawText(Dc* dc, const char* text, int length, Rect& rect, uint32_t format);
// Loads the program's face aliases into fontconfig. Text calls do it on
// first use; a back end that starts Pango itself (GTK) calls it before.
void PrepareFonts();
// Alphanumeric in CP932's single-byte range (ASCII letters and digits; also
// half-width katakana are not letters here).
bool IsCharAlphaNumeric(char c);

// Pictures. Files of BMP (every depth, top-down or bottom-up), PNG or JPEG;
// a broken, truncated or huge (> kMaxSide) picture fails with null.
// Every picture loads as a 32-bit DIB section. Only BMP, PNG and JPEG are read.
// A picture beside an installed program may be the user's copy (user_store.hpp).
Bitmap* LoadBitmapFile(const char* path);
// The program's built-in bitmaps, matched by name without regard to case.
struct BuiltinResource {
    const char* name;
    const unsigned char* data;
    size_t size;
};
void SetBuiltinResources(const BuiltinResource* table);  // ends at an entry with a null name
Bitmap* LoadBitmapResource(const char* name);

// For the platform's own use: a context that draws straight into `pixels`
// (a display surface's memory). The buffer must outlive the context.
Dc* CreateBufferDC(PixelBuffer* pixels);

}  // namespace plat::gdi
