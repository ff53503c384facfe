// Puts pictures of the program's own pixels onto one X drawable: converted to
// the drawable's visual, through MIT-SHM when the server offers it (two
// images in turn, and never one the server is still reading), else through
// XPutImage; scaled by the server (XRender, nearest pixel) when it can, else
// in software with the same nearest-pixel rule as the software stretch.
// Onto one of the program's own windows, only the tiles that differ from the
// picture shown last are converted and put (and, scaled by the server, only
// where they show composited).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/pixels.hpp"
#include "platform/types.hpp"

namespace plat::desktop {

class Presenter {
public:
    // `foreign`: the drawable belongs to another program and may vanish at any
    // moment; its errors are caught and ignored.
    Presenter(Display* display, Drawable target, Visual* visual, int depth, bool foreign);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Shows the block `from` of `picture` on the drawable's block `to`,
    // scaled when their sizes differ. Empty blocks show nothing.
    void Show(const PixelBuffer& picture, const Rect& from, const Rect& to);
    // The same on each of the blocks `to` (one picture on several monitors);
    // when the server scales, the picture is converted and sent once.
    void Show(const PixelBuffer& picture, const Rect& from, std::span<const Rect> to);
    // Paints `area` of the drawable black.
    void Fill(const Rect& area);
    // The drawable lost what was shown (an exposure): the next Show puts all.
    void Invalidate() { copies_.clear(); }

    // What the last Show used, for tests and benchmarks.
    bool UsedShm() const { return usedShm_; }
    bool UsedRender() const { return usedRender_; }

    // A completion event arrived for segment `segment`: the server has done
    // reading it. Called for every presenter.
    void Completed(ShmSeg segment);

private:
    struct Image {
        XImage* image = nullptr;
        XShmSegmentInfo shm{};
        bool isShm = false;
        bool pending = false;  // the server may still be reading it
    };
    Image* ImageFor(int width, int height);
    void FreeImages();
    void WaitFor(Image& image);
    // What a block of the drawable or of the source pixmap holds: the source
    // pixels as they were put last, while `current`.
    struct ShownCopy {
        Drawable target = 0;
        Rect from{};
        Rect to{};
        PixelLayout layout{};
        std::vector<uint8_t> pixels;
        bool current = false;
        int wholeFor = 0;  // frames still to put whole without comparing
    };
    void Put(Image& image, Drawable target, const Rect& part, int x, int y, bool last);
    void Convert(const PixelBuffer& picture, const Rect& from, XImage* image, int width, int height,
                 std::span<const Rect> parts);
    bool PutChanged(const PixelBuffer& picture, const Rect& from, Drawable target, const Rect& to);
    bool RenderReady(int width, int height);
    void FreeRender();

    Display* display_;
    Drawable target_;
    Visual* visual_;
    int depth_;
    bool foreign_;
    GC gc_ = nullptr;
    PixelBuffer layoutOnly_;  // no pixels: only the drawable's layout, for the converter
    bool layoutUsable_ = false;
    std::vector<uint32_t> wide_;  // 16-bit values of `wideFrom_` as the drawable's 32-bit pixels
    PixelLayout wideFrom_{};
    bool expands565_ = false;  // the table is 5-6-5 widened to 8-8-8: computed, not looked up
    Image images_[2];
    std::vector<ShownCopy> copies_;
    std::vector<Rect> parts_;      // the blocks put by one PutChanged
    std::vector<Rect> sentParts_;  // those put into the source pixmap this time
    std::vector<uint8_t> dirty_;   // of one band of tiles
    int next_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;

    Pixmap sourcePixmap_ = 0;
    Picture sourcePicture_ = 0;
    Picture targetPicture_ = 0;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int scaledWidth_ = 0;
    int scaledHeight_ = 0;
    bool renderBroken_ = false;

    bool usedShm_ = false;
    bool usedRender_ = false;
};

// The layout of a visual's pixels when the program's converter can write them
// (16 or 32 bits a pixel, the machine's byte order); false otherwise.
bool LayoutOfVisual(Display* display, Visual* visual, int depth, PixelLayout& layout);

}  // namespace plat::desktop
