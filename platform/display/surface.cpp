// Surfaces in memory: locks, unscaled and scaled copies, colour keys, fills,
// device contexts, loss and restore, and the clipper that keeps copies onto
// the display inside a window.
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "platform/display/display.hpp"
#include "platform/display/faults.hpp"
#include "platform/display/internal.hpp"
#include "platform/gdi/screen.hpp"
#include "platform/window/window.hpp"

namespace plat::dd {
namespace {

class SoftClipper;
class SoftSurface;

// The surfaces now alive: MakeSurface adds, Release removes. Live checks caller pointers against
// it, and loss and clipper release walk through it.
std::unordered_set<SoftSurface*>& Surfaces() {
    static std::unordered_set<SoftSurface*> live;
    return live;
}

std::unordered_set<SoftClipper*>& Clippers() {
    static std::unordered_set<SoftClipper*> live;
    return live;
}

class SoftClipper final : public Clipper {
public:
    // 0 means no window; Area then limits a copy to the surface alone.
    WindowId window = 0;
    Result SetWindow(WindowId w) override {
        if (InjectedFaults().failClipperSetWindow) return Result::Failed;
        window = w;
        return Result::Ok;
    }
    void Release() override;
};

// Right and bottom are exclusive, so on a 640x480 surface {0, 0, 640, 480} fits and a right edge
// of 641 does not. Empty rectangles pass, inverted ones fail.
bool Inside(const Rect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
           r.bottom <= height;
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Pixels are reached through pixels_, which points at own_ or at a shared buffer, so the same code
// serves both. The object must stay where it was made, because a copy's pixels_ would still point
// into the first one. Three states gate access: lost_, locked_ and a context held in dc_.
class SoftSurface final : public Surface {
public:
    SoftSurface(PixelBuffer* shared, bool primary, bool systemMemory)
        : pixels_(shared ? shared : &own_), primary_(primary), shared_(shared != nullptr),
          systemMemory_(systemMemory) {}

    // An 8-bit surface takes the desktop's palette. On false the caller has to drop the surface,
    // as MakeSurface does.
    bool AllocateOwn(int width, int height, const PixelLayout& layout) {
        if (layout.bitsPerPixel == 8) own_.palette = Screen().desktop.palette;
        return own_.Allocate(width, height, layout);
    }

    Result Lock(LockInfo* info, bool /*wait*/) override {
        // In software nothing is ever still drawing, so `wait` changes nothing.
        if (!info) return Result::Failed;
        if (lost_) return Result::SurfaceLost;
        // The call is counted here, so a Lock on a lost surface uses up no number, while one
        // refused below for a held context or an earlier lock does.
        if (LockFails()) return Result::Failed;
        if (dc_) return Result::DcHeld;
        if (locked_) return Result::Locked;
        // The pointer handed out leads straight into the pixel memory. While this flag is set,
        // Ready refuses copies, fills and exchanges, so that memory is not swapped away under the
        // caller.
        locked_ = true;
        info->bits = pixels_->bytes.data();
        info->pitch = pixels_->pitch;
        info->bitsPerPixel = pixels_->layout.bitsPerPixel;
        info->width = pixels_->width;
        info->height = pixels_->height;
        return Result::Ok;
    }

    Result Unlock() override {
        if (!locked_) return Result::Failed;
        locked_ = false;
        return Result::Ok;
    }

    Result BltFast(int x, int y, Surface* source, const Rect* srcRect, uint32_t flags) override {
        SoftSurface* src = Live(source);
        if (!src) return Result::Failed;
        if (const Result r = Ready(src); r != Result::Ok) return r;
        const Rect from = srcRect ? *srcRect : src->Whole();
        if (!Inside(from, src->pixels_->width, src->pixels_->height)) return Result::InvalidRect;
        // Added in 64 bits so that a far-off position cannot wrap: x 2147483647 with width 10
        // gives 2147483657, which is beyond the surface and refused.
        const int64_t right = int64_t{x} + from.Width(), bottom = int64_t{y} + from.Height();
        if (x < 0 || y < 0 || right > pixels_->width || bottom > pixels_->height) return Result::InvalidRect;
        // The key is the source's, not this surface's. The flag without a key set copies every
        // pixel.
        const uint32_t* key = (flags & blt::SrcColorKey) && src->hasKey_ ? &src->key_ : nullptr;
        // No clip is passed: the target was checked to lie inside the surface, and the clipper's
        // window plays no part in this copy.
        CopyPixels(*pixels_, x, y, *src->pixels_, from.left, from.top, from.Width(), from.Height(), nullptr, key);
        Shown();
        return Result::Ok;
    }

    Result Blt(const Rect* dstRect, Surface* source, const Rect* srcRect, uint32_t flags) override {
        SoftSurface* src = Live(source);
        if (!src) return Result::Failed;
        if (const Result r = Ready(src); r != Result::Ok) return r;
        const Rect from = srcRect ? *srcRect : src->Whole();
        if (!Inside(from, src->pixels_->width, src->pixels_->height)) return Result::InvalidRect;
        const Rect to = dstRect ? *dstRect : Whole();
        Rect area;
        if (const Result r = Area(to, area); r != Result::Ok) return r;
        // An empty target, such as a hidden window's, or an empty source copies nothing and still
        // succeeds.
        if (area.right > area.left && area.bottom > area.top && from.Width() > 0 && from.Height() > 0) {
            const uint32_t* key = (flags & blt::SrcColorKey) && src->hasKey_ ? &src->key_ : nullptr;
            // The scale comes from the whole of `to`, and `area` only limits what is written. With
            // 100 source pixels stretched over 0..200 and an area of 50..200, target 100 still
            // shows the source's middle.
            StretchPixels(*pixels_, to.left, to.top, to.Width(), to.Height(), *src->pixels_, from.left, from.top,
                          from.Width(), from.Height(), Sampling::Nearest, &area, key);
        }
        Shown();
        return Result::Ok;
    }

    Result ExchangePixels(Surface* source) override {
        SoftSurface* src = Live(source);
        if (!src || src == this) return Result::Failed;
        if (const Result r = Ready(src); r != Result::Ok) return r;
        // A shared buffer is the desktop's and must keep its memory, and a swap replaces the whole
        // picture, which a clipper would not allow.
        if (shared_ || src->shared_ || clipper_ || src->clipper_) return Result::Failed;
        PixelBuffer& mine = *pixels_;
        PixelBuffer& theirs = *src->pixels_;
        // Only the source may be the taller. Equal pitch keeps each row at the same offset after
        // the swap.
        if (mine.width != theirs.width || mine.height > theirs.height || mine.pitch != theirs.pitch ||
            !(mine.layout == theirs.layout) || mine.palette != theirs.palette)
            return Result::Failed;
        // Sizes are noted before the swap because each side must get its own back. At a pitch of
        // 1280 with 480 rows here and 481 there, this side shrinks from 615680 bytes to 614400 and
        // the source grows by one zero row of 1280.
        const size_t myBytes = mine.bytes.size(), theirBytes = theirs.bytes.size();
        mine.bytes.swap(theirs.bytes);
        // Shrinking keeps the memory, so after the first two exchanges
        // neither side allocates again; the rows src gains are zeros.
        mine.bytes.resize(myBytes);
        theirs.bytes.resize(theirBytes);
        Shown();
        return Result::Ok;
    }

    Result ColorFill(const Rect* dstRect, uint32_t rawValue, uint32_t /*flags*/) override {
        // There is no source, so only this surface's state counts. Area then limits the fill just
        // as it limits Blt.
        if (const Result r = Ready(nullptr); r != Result::Ok) return r;
        const Rect to = dstRect ? *dstRect : Whole();
        Rect area;
        if (const Result r = Area(to, area); r != Result::Ok) return r;
        FillPixels(*pixels_, area, rawValue);
        return Result::Ok;
    }

    Result SetColorKey(uint32_t rawValue) override {
        // Bits outside the layout's mask are dropped, so they take no part when pixels are
        // compared with the key.
        key_ = rawValue & RawMask(pixels_->layout);
        hasKey_ = true;
        return Result::Ok;
    }

    Result GetDC(gdi::Dc** out) override {
        if (!out) return Result::Failed;
        *out = nullptr;
        if (lost_) return Result::SurfaceLost;
        if (locked_) return Result::Locked;
        if (dc_) return Result::DcHeld;
        // Counted last, so a GetDC refused for loss, a lock or a context already out uses up no
        // number.
        if (SurfaceDcFails()) return Result::Failed;
        dc_ = gdi::CreateBufferDC(pixels_);
        if (!dc_) return Result::Failed;
        *out = dc_;
        return Result::Ok;
    }

    Result ReleaseDC(gdi::Dc* dc) override {
        // Only the context GetDC handed out is taken back, and only once. Clearing dc_ afterwards
        // lets locks and copies through again.
        if (!dc_ || dc != dc_) return Result::Failed;
        gdi::DeleteDC(dc_);
        dc_ = nullptr;
        return Result::Ok;
    }

    bool IsLost() override { return lost_; }

    Result Restore() override {
        // A surface that was not lost keeps its contents.
        if (!lost_) return Result::Ok;
        lost_ = false;
        // The desktop under a window-mode primary belongs to the system and
        // keeps its picture; anything else comes back with leftover junk.
        if (!shared_) Scribble();
        return Result::Ok;
    }

    Result GetPixelFormat(PixelLayout* out) override {
        if (!out || InjectedFaults().failGetPixelFormat) return Result::Failed;
        *out = pixels_->layout;
        return Result::Ok;
    }

    Result GetSurfaceDesc(int* width, int* height, bool* systemMemory) override {
        if (width) *width = pixels_->width;
        if (height) *height = pixels_->height;
        if (systemMemory) *systemMemory = systemMemory_;
        return Result::Ok;
    }

    Result SetClipper(Clipper* clipper) override {
        // The cast reads nothing from the object; the lookup below decides whether it is a live
        // clipper. Null detaches the current one. The surface does not own its clipper.
        auto* soft = static_cast<SoftClipper*>(clipper);
        if (InjectedFaults().failSetClipper || (clipper && !Clippers().count(soft))) return Result::Failed;
        clipper_ = soft;
        return Result::Ok;
    }

    void Release() override {
        // The context goes first because it draws on these pixels. The buffer is retired and the
        // surface leaves the live set before the delete, so neither record keeps a pointer to
        // freed memory.
        if (dc_) gdi::DeleteDC(dc_);
        RetirePresented(pixels_);
        Surfaces().erase(this);
        delete this;
    }

    void MarkLost() { lost_ = true; }
    void Forget(SoftClipper* clipper) {
        if (clipper_ == clipper) clipper_ = nullptr;
    }

private:
    // Looks the address up without reading the object, so null or a pointer that is not in the
    // live set gives null.
    static SoftSurface* Live(Surface* s) {
        auto* soft = static_cast<SoftSurface*>(s);
        return s && Surfaces().count(soft) ? soft : nullptr;
    }

    Rect Whole() const { return Rect{0, 0, pixels_->width, pixels_->height}; }

    // Blits and fills need both surfaces present, without a context out
    // and unlocked.
    Result Ready(const SoftSurface* src) const {
        // Loss is answered first: a surface both lost and locked reports SurfaceLost, which tells
        // the caller to restore it.
        if (lost_ || (src && src->lost_)) return Result::SurfaceLost;
        if (dc_ || (src && src->dc_)) return Result::DcHeld;
        if (locked_ || (src && src->locked_)) return Result::Locked;
        return Result::Ok;
    }

    // The part of `to` a copy or fill may write: with a clipper, what lies
    // inside its window's client area on the screen (nothing while the window
    // is hidden) and inside the surface; without one `to` itself, which must
    // lie inside the surface.
    Result Area(const Rect& to, Rect& area) const {
        if (to.right < to.left || to.bottom < to.top) return Result::InvalidRect;
        // Keeps width and height within an int. Edges of -2000000000 and 2000000000 are each
        // valid, but lie 4000000000 apart.
        if (int64_t{to.right} - to.left > INT32_MAX || int64_t{to.bottom} - to.top > INT32_MAX)
            return Result::InvalidRect;
        if (!clipper_) {
            if (!Inside(to, pixels_->width, pixels_->height)) return Result::InvalidRect;
            area = to;
            return Result::Ok;
        }
        // With a clipper `to` may reach outside the surface and is cut instead of refused: -10..50
        // becomes 0..50.
        area = Intersect(to, Whole());
        if (const WindowId window = clipper_->window; window != 0) {
            if (!IsWindowVisible(window)) {
                area = Rect{};
                return Result::Ok;
            }
            const Point origin = ClientOrigin(window);
            const Rect client = GetClientRect(window);
            // Moves the client rectangle to screen positions: origin (100, 50) and a 320x240
            // client area give {100, 50, 420, 290}.
            area = Intersect(area, Rect{origin.x + client.left, origin.y + client.top, origin.x + client.right,
                                        origin.y + client.bottom});
        }
        return Result::Ok;
    }

    // Copies between off-screen surfaces change nothing visible, so only a primary is reported.
    void Shown() const {
        if (primary_) NotePresented(pixels_);
    }

    void Scribble() {
        // The seed depends only on the buffer's size, so surfaces of equal size get the same junk
        // on every run.
        uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(pixels_->bytes.size());
        for (uint8_t& byte : pixels_->bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<uint8_t>(state);
        }
    }

    PixelBuffer own_;
    PixelBuffer* pixels_;
    bool primary_;
    bool shared_;
    bool systemMemory_;
    bool lost_ = false;
    bool locked_ = false;
    // Kept apart from key_ because 0 is a valid key.
    bool hasKey_ = false;
    uint32_t key_ = 0;
    gdi::Dc* dc_ = nullptr;
    SoftClipper* clipper_ = nullptr;
};

void SoftClipper::Release() {
    // Surfaces hold plain pointers to their clipper, so each must drop this one before it is
    // deleted. They are unclipped from then on, and rectangles reaching outside them are refused
    // again.
    for (SoftSurface* surface : Surfaces()) surface->Forget(this);
    Clippers().erase(this);
    delete this;
}

}  // namespace

Surface* MakeSurface(PixelBuffer* shared, int width, int height, const PixelLayout& layout, bool primary,
                     bool systemMemory) {
    auto* surface = new SoftSurface(shared, primary, systemMemory);
    // With a shared buffer the size and layout arguments are ignored. A surface that fails to
    // allocate was never in the live set, so a plain delete is enough.
    if (!shared && !surface->AllocateOwn(width, height, layout)) {
        delete surface;
        return nullptr;
    }
    Surfaces().insert(surface);
    return surface;
}

Clipper* MakeClipper() {
    auto* clipper = new SoftClipper;
    Clippers().insert(clipper);
    return clipper;
}

// Reaches window-mode primaries too. Pixels stay as they are until each surface's own Restore
// clears the flag.
void LoseAllSurfaces() {
    for (SoftSurface* surface : Surfaces()) surface->MarkLost();
}

int LiveSurfaces() { return static_cast<int>(Surfaces().size()); }

}  // namespace plat::dd
