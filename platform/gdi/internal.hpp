// The software GDI's own objects, shared by its source files (and by tests
// that look inside). Not for the system's code.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.hpp"
#include "platform/gdi/pixels.hpp"
#include "platform/types.hpp"

namespace plat::gdi {

class Bitmap {
public:
    PixelBuffer pixels;
    Dc* selectedIn = nullptr;
};

class Font {
public:
    LogFont logFont{};
    std::string family;  // UTF-8 face name as asked for
    double pixelSize = 0;  // the absolute size handed to the renderer, worked out on first use
};

enum class DcKind { Window, Memory, Buffer };

class Dc {
public:
    DcKind kind = DcKind::Memory;
    WindowId window = 0;               // window contexts
    Bitmap* selected = nullptr;        // memory contexts
    Bitmap* ownDefault = nullptr;      // the 1 x 1 bitmap a memory context starts with
    PixelBuffer* buffer = nullptr;     // buffer contexts
    int depth = 32;                    // what BitsPerPixel reports for memory and buffer contexts
    Colour textColour = 0;
    Colour bkColour = 0xFFFFFF;
    BkMode bkMode = BkMode::Opaque;
    StretchMode stretchMode = StretchMode::Plain;
    Font* font = nullptr;
};

// Where a context's drawing lands: `pixels` at an origin (the context's
// (0, 0)), limited to `clip` in buffer coordinates.
struct View {
    PixelBuffer* pixels = nullptr;
    int originX = 0;
    int originY = 0;
    Rect clip{};
};

bool IsLive(const Dc* dc);
bool IsLive(const Bitmap* bitmap);
bool IsLive(const Font* font);
void RegisterFont(Font* font);
void UnregisterFont(Font* font);
// False for a dead context or one with nothing to draw into.
bool ResolveView(Dc* dc, View& view);
// A bitmap for the picture loaders, registered like CreateDibSection's.
Bitmap* AdoptBitmap(PixelBuffer&& pixels);
// Count a GetWindowDC / CreateCompatibleDC call; true when an injected fault refuses it.
bool WindowDcFails();
bool CreateDcFails();

// The family a face name (UTF-8) resolves to once the aliases are in, for checks.
std::string ResolvedFamily(const char* faceUtf8);
// The family of every run Pango makes of `utf8` in that face.
std::vector<std::string> FamiliesUsed(const char* faceUtf8, const std::string& utf8);

}  // namespace plat::gdi
