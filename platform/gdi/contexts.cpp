// Device contexts and bitmaps: what each context draws into, selection,
// bits per pixel, single pixels and the colour state.
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/gdi/faults.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/gdi/internal.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window.hpp"

namespace plat::gdi {
namespace {

// Every handle handed out is registered, so a stale or foreign pointer is
// refused instead of followed.
template <typename T>
std::unordered_set<const T*>& Registry() {
    // Each T has its own set, built on first use, so contexts, bitmaps and fonts are looked up
    // apart.
    static std::unordered_set<const T*> live;
    return live;
}

PixelBuffer& Desktop() { return Screen().desktop; }

// Returns a reference into a live buffer, not a copy. A null context, or one with nothing to draw
// into, falls back to the desktop.
const PixelBuffer& LayoutSource(Dc* like) {
    View view;
    if (like && ResolveView(like, view)) return *view.pixels;
    return Desktop();
}

Bitmap* NewBitmap(int width, int height, const PixelLayout& layout, const std::vector<Colour>* palette) {
    auto* bitmap = new Bitmap;
    // Only 8-bit layouts carry a palette over from the source.
    if (layout.bitsPerPixel == 8 && palette && !palette->empty()) bitmap->pixels.palette = *palette;
    if (!bitmap->pixels.Allocate(width, height, layout)) {
        delete bitmap;
        return nullptr;
    }
    // Registered only once Allocate has succeeded, so a refused size leaves no handle and no count
    // behind.
    Registry<Bitmap>().insert(bitmap);
    return bitmap;
}

PixelLayout UsableLayout(const PixelBuffer& pixels) {
    return pixels.bytes.empty() ? kLayoutX8R8G8B8 : pixels.layout;
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that don't meet collapse to an empty one instead of a negative size: 0..10
    // against 20..30 gives left 20, right 10, and right is raised to 20.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Tries the window's own pixels first, then the whole desktop for window 0 or the desktop window,
// and last the window's client area on the desktop.
bool WindowView(WindowId window, View& view) {
    if (window != 0 && window != DesktopWindow()) {
        if (PixelBuffer* own = WindowPixels(window)) {
            view = {own, 0, 0, Rect{0, 0, own->width, own->height}};
            return true;
        }
    }
    PixelBuffer& desktop = Desktop();
    const Rect whole{0, 0, desktop.width, desktop.height};
    if (window == 0 || window == DesktopWindow()) {
        view = {&desktop, 0, 0, whole};
        return true;
    }
    // Another window of the program: its client area on the desktop.
    const Point origin = ClientOrigin(window);
    const Rect client = GetClientRect(window);
    const Rect onScreen{origin.x + client.left, origin.y + client.top, origin.x + client.right,
                        origin.y + client.bottom};
    // The origin stays unclipped so coordinates keep their meaning. With the client origin at x =
    // -5 and a client width of 100, the clip runs over 0..95 and the context's x = 5 lands in
    // desktop column 0.
    view = {&desktop, origin.x, origin.y, Intersect(onScreen, whole)};
    return true;
}

}  // namespace

// Only the pointer's value is looked up; it is not followed, so the test works on a pointer whose
// object is already gone.
bool IsLive(const Dc* dc) { return dc && Registry<Dc>().count(dc) != 0; }
bool IsLive(const Bitmap* bitmap) { return bitmap && Registry<Bitmap>().count(bitmap) != 0; }
bool IsLive(const Font* font) { return font && Registry<Font>().count(font) != 0; }

int LiveContexts() { return static_cast<int>(Registry<Dc>().size()); }

int LiveBitmaps() { return static_cast<int>(Registry<Bitmap>().size()); }

void RegisterFont(Font* font) { Registry<Font>().insert(font); }
void UnregisterFont(Font* font) { Registry<Font>().erase(font); }

// A window context fills the view through WindowView, the other kinds from their single buffer
// with origin 0. The view may already be filled when this returns false, so use it only after
// true.
bool ResolveView(Dc* dc, View& view) {
    if (!IsLive(dc)) return false;
    PixelBuffer* pixels = nullptr;
    switch (dc->kind) {
    case DcKind::Window: WindowView(dc->window, view); break;
    case DcKind::Memory: pixels = dc->selected ? &dc->selected->pixels : nullptr; break;
    case DcKind::Buffer: pixels = dc->buffer; break;
    }
    if (dc->kind != DcKind::Window) {
        if (!pixels) return false;
        view = {pixels, 0, 0, Rect{0, 0, pixels->width, pixels->height}};
    }
    return view.pixels != nullptr && !view.pixels->bytes.empty();
}

Bitmap* AdoptBitmap(PixelBuffer&& pixels) {
    auto* bitmap = new Bitmap;
    bitmap->pixels = std::move(pixels);
    Registry<Bitmap>().insert(bitmap);
    return bitmap;
}

// A released window context is kept for the next one, together with its
// registry entry, so that asking the window for a context on every frame
// (the effects ask for the display's depth on every call) allocates nothing.
// It is no handle while kept: a stale pointer to it is refused like any.
struct SpareWindowDc {
    // The extracted set node itself, kept so that putting the context back needs no new node.
    std::unordered_set<const Dc*>::node_type entry;
    Dc* dc = nullptr;
};
SpareWindowDc& Spare() {
    static SpareWindowDc spare;
    return spare;
}

Dc* GetWindowDC(WindowId window) {
    // Asked before anything else, so refused calls are counted too.
    if (WindowDcFails()) return nullptr;
    SpareWindowDc& spare = Spare();
    Dc* dc = nullptr;
    if (spare.dc != nullptr) {
        // Emptying the slot means a second context taken before the first is released gets an
        // object of its own.
        dc = std::exchange(spare.dc, nullptr);
        Registry<Dc>().insert(std::move(spare.entry));
    } else {
        dc = new Dc;
        Registry<Dc>().insert(dc);
    }
    dc->kind = DcKind::Window;
    dc->window = window;
    return dc;
}

void ReleaseWindowDC(WindowId /*window*/, Dc* dc) {
    if (!IsLive(dc) || dc->kind != DcKind::Window) return;
    SpareWindowDc& spare = Spare();
    // There is one slot only; a further released context, or one tied to a bitmap, is deleted in
    // full.
    if (spare.dc != nullptr || dc->selected || dc->ownDefault) {
        DeleteDC(dc);
        return;
    }
    // Taking the entry out makes the handle dead and lowers LiveContexts. The reset then drops
    // colours, modes and font, so the next user starts from the defaults.
    spare.entry = Registry<Dc>().extract(dc);
    *dc = Dc{};
    spare.dc = dc;
}

Dc* CreateCompatibleDC(Dc* like) {
    if (CreateDcFails() || (like && !IsLive(like))) return nullptr;
    const PixelBuffer& source = LayoutSource(like);
    // Made before the context, so a failure here leaves nothing to undo.
    Bitmap* initial = NewBitmap(1, 1, UsableLayout(source), &source.palette);
    if (!initial) return nullptr;
    auto* dc = new Dc;
    dc->kind = DcKind::Memory;
    // Fixed at creation; selecting another bitmap later does not change it.
    dc->depth = like ? BitsPerPixel(like) : CurrentDepth();
    dc->selected = initial;
    dc->ownDefault = initial;
    initial->selectedIn = dc;
    Registry<Dc>().insert(dc);
    return dc;
}

Dc* CreateBufferDC(PixelBuffer* pixels) {
    if (!pixels) return nullptr;
    auto* dc = new Dc;
    dc->kind = DcKind::Buffer;
    dc->buffer = pixels;
    dc->depth = pixels->layout.bitsPerPixel;
    Registry<Dc>().insert(dc);
    return dc;
}

bool DeleteDC(Dc* dc) {
    if (!IsLive(dc)) return false;
    // Unlinked first, because the selected bitmap may be the context's own one, freed just below.
    // A caller's bitmap survives and can then be deleted.
    if (dc->selected) dc->selected->selectedIn = nullptr;
    if (dc->ownDefault && IsLive(dc->ownDefault)) {
        Registry<Bitmap>().erase(dc->ownDefault);
        delete dc->ownDefault;
    }
    Registry<Dc>().erase(dc);
    delete dc;
    return true;
}

Bitmap* CreateCompatibleBitmap(Dc* like, int width, int height) {
    if (like && !IsLive(like)) return nullptr;
    const PixelBuffer& source = LayoutSource(like);
    return NewBitmap(width, height, UsableLayout(source), &source.palette);
}

Bitmap* CreateDibSection(int width, int height, const PixelLayout& layout) {
    return NewBitmap(width, height, layout, nullptr);
}

Bitmap* SelectBitmap(Dc* dc, Bitmap* bitmap) {
    if (!IsLive(dc) || dc->kind != DcKind::Memory || !IsLive(bitmap)) return nullptr;
    // A bitmap belongs to one context at a time; selecting it again into the same one is allowed.
    if (bitmap->selectedIn && bitmap->selectedIn != dc) return nullptr;
    Bitmap* previous = dc->selected;
    // Cleared before the new link is set: when the same bitmap is reselected, the other order
    // would leave it marked as unselected.
    if (previous) previous->selectedIn = nullptr;
    dc->selected = bitmap;
    bitmap->selectedIn = dc;
    return previous;
}

bool DeleteBitmap(Bitmap* bitmap) {
    // The own bitmap of a live context reports success below without being freed, so it can still
    // be selected back.
    if (!IsLive(bitmap) || bitmap->selectedIn) return false;
    // A context's own first bitmap goes with the context.
    for (const Dc* dc : Registry<Dc>())
        if (dc->ownDefault == bitmap) return true;
    Registry<Bitmap>().erase(bitmap);
    delete bitmap;
    return true;
}

bool GetBitmapSize(const Bitmap* bitmap, int& width, int& height) {
    if (!IsLive(bitmap)) return false;
    width = bitmap->pixels.width;
    height = bitmap->pixels.height;
    return true;
}

PixelBuffer* BitmapPixels(Bitmap* bitmap) { return IsLive(bitmap) ? &bitmap->pixels : nullptr; }

int BitsPerPixel(Dc* dc) {
    if (!IsLive(dc)) return 0;
    // Read afresh on each call, so a window context follows a change of display mode.
    if (dc->kind == DcKind::Window) return CurrentDepth();
    return dc->depth;
}

StretchMode SetStretchBltMode(Dc* dc, StretchMode mode) {
    if (!IsLive(dc) || (mode != StretchMode::Plain && mode != StretchMode::Halftone)) return StretchMode::Failed;
    const StretchMode previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

namespace {

bool PixelSpot(Dc* dc, int x, int y, View& view, int& px, int& py) {
    if (!ResolveView(dc, view)) return false;
    // Added in 64 bits so a huge coordinate can't wrap: x = 2147483647 with origin 10 gives
    // 2147483657, which lies past any clip edge.
    const int64_t bx = int64_t{x} + view.originX, by = int64_t{y} + view.originY;
    if (bx < view.clip.left || by < view.clip.top || bx >= view.clip.right || by >= view.clip.bottom) return false;
    if (!view.pixels->Contains(static_cast<int>(bx), static_cast<int>(by))) return false;
    px = static_cast<int>(bx);
    py = static_cast<int>(by);
    return true;
}

}  // namespace

Colour GetPixel(Dc* dc, int x, int y) {
    View view;
    int px = 0, py = 0;
    if (!PixelSpot(dc, x, y, view, px, py)) return kInvalidColour;
    return view.pixels->ColourAt(px, py);
}

Colour SetPixel(Dc* dc, int x, int y, Colour colour) {
    View view;
    int px = 0, py = 0;
    if (!PixelSpot(dc, x, y, view, px, py)) return kInvalidColour;
    view.pixels->SetColour(px, py, colour);
    // Read back after writing, so the caller sees the colour as the buffer's format holds it.
    return view.pixels->ColourAt(px, py);
}

bool SetPixelV(Dc* dc, int x, int y, Colour colour) { return SetPixel(dc, x, y, colour) != kInvalidColour; }

Colour SetTextColor(Dc* dc, Colour colour) {
    if (!IsLive(dc)) return kInvalidColour;
    const Colour previous = dc->textColour;
    // Keeps the low 24 bits: 0x01123456 is stored as 0x123456.
    dc->textColour = colour & 0xFFFFFF;
    return previous;
}

Colour GetTextColor(Dc* dc) { return IsLive(dc) ? dc->textColour : kInvalidColour; }

Colour SetBkColor(Dc* dc, Colour colour) {
    if (!IsLive(dc)) return kInvalidColour;
    const Colour previous = dc->bkColour;
    dc->bkColour = colour & 0xFFFFFF;
    return previous;
}

BkMode SetBkMode(Dc* dc, BkMode mode) {
    if (!IsLive(dc)) return BkMode::Opaque;
    const BkMode previous = dc->bkMode;
    // An unknown mode changes nothing, yet the current mode is still returned.
    if (mode == BkMode::Opaque || mode == BkMode::Transparent) dc->bkMode = mode;
    return previous;
}

bool IsCharAlphaNumeric(char c) {
    // Made unsigned so bytes from 0x80 up compare as large values and fall outside the three
    // ranges.
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

}  // namespace plat::gdi
