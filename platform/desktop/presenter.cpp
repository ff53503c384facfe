#include "platform/desktop/presenter.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/desktop/geometry.hpp"
#include "platform/desktop/x11.hpp"

namespace plat::desktop {
namespace {

int BitsPerPixelAt(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

Bool IsCompletion(Display*, XEvent* event, XPointer segment) {
    return event->type == X().shmCompletion &&
           reinterpret_cast<XShmCompletionEvent*>(event)->shmseg == *reinterpret_cast<ShmSeg*>(segment);
}

// The tiles in which a changed picture is compared and put: a few flakes'
// size, so that little around them goes again, and few enough puts a frame.
constexpr int kTileWidth = 64;
constexpr int kTileRows = 16;
constexpr size_t kMostCopies = 4;  // unscaled blocks remembered (one a monitor)
// After a frame that changed more than half of the picture, this many are put
// whole without comparing.
constexpr int kWholeFrames = 60;

// Nearest source pixel under each destination pixel's centre.
int NearestSource(int d, int destination, int source) {
    return static_cast<int>((int64_t{2} * d + 1) * source / (int64_t{2} * destination));
}

}  // namespace

bool LayoutOfVisual(Display* display, Visual* visual, int depth, PixelLayout& layout) {
    const int bits = BitsPerPixelAt(display, depth);
    const bool littleEndian = std::endian::native == std::endian::little;
    const bool serverLittle = ImageByteOrder(display) == LSBFirst;
    if ((bits != 16 && bits != 32) || littleEndian != serverLittle || visual == nullptr) return false;
    layout = PixelLayout{bits, static_cast<uint32_t>(visual->red_mask), static_cast<uint32_t>(visual->green_mask),
                         static_cast<uint32_t>(visual->blue_mask)};
    return true;
}

Presenter::Presenter(Display* display, Drawable target, Visual* visual, int depth, bool foreign)
    : display_(display), target_(target), visual_(visual), depth_(depth), foreign_(foreign) {
    XGCValues values{};
    values.graphics_exposures = False;
    if (foreign_) Trap();
    gc_ = XCreateGC(display_, target_, GCGraphicsExposures, &values);
    if (foreign_) Untrap();
    layoutUsable_ = LayoutOfVisual(display_, visual_, depth_, layoutOnly_.layout);
}

Presenter::~Presenter() {
    FreeImages();
    FreeRender();
    if (gc_) XFreeGC(display_, gc_);
}

void Presenter::FreeImages() {
    for (Image& image : images_) {
        if (!image.image) continue;
        WaitFor(image);
        if (image.isShm) {
            XShmDetach(display_, &image.shm);
            XSync(display_, False);
            shmdt(image.shm.shmaddr);
            image.image->data = nullptr;
        }
        XDestroyImage(image.image);
        image = Image{};
    }
    imageWidth_ = imageHeight_ = 0;
}

// Once the server has answered a round trip it has done with every put
// before it; its completion event, if one comes at all (a put into a window
// that vanished sends none), is then already here to be taken.
void Presenter::WaitFor(Image& image) {
    if (!image.pending) return;
    XEvent event;
    // Put a frame ago, it is mostly done and its event here: no round trip.
    if (XCheckIfEvent(display_, &event, IsCompletion, reinterpret_cast<XPointer>(&image.shm.shmseg))) {
        image.pending = false;
        return;
    }
    XSync(display_, False);
    while (XCheckIfEvent(display_, &event, IsCompletion, reinterpret_cast<XPointer>(&image.shm.shmseg))) {
    }
    image.pending = false;
}

void Presenter::Completed(ShmSeg segment) {
    for (Image& image : images_)
        if (image.isShm && image.shm.shmseg == segment) image.pending = false;
}

// The images are at least `width` x `height`; a smaller block uses their
// top-left part, so monitors of different sizes share them.
Presenter::Image* Presenter::ImageFor(int requestedWidth, int requestedHeight) {
    if (requestedWidth > imageWidth_ || requestedHeight > imageHeight_) {
        const int width = std::max(requestedWidth, imageWidth_), height = std::max(requestedHeight, imageHeight_);
        FreeImages();
        for (Image& image : images_) {
            if (X().shm) {
                image.image = XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &image.shm, width, height);
                if (image.image) {
                    const size_t bytes = static_cast<size_t>(image.image->bytes_per_line) * height;
                    image.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
                    image.shm.shmaddr = image.shm.shmid >= 0 ? static_cast<char*>(shmat(image.shm.shmid, nullptr, 0))
                                                             : reinterpret_cast<char*>(-1);
                    bool attached = false;
                    if (image.shm.shmaddr != reinterpret_cast<char*>(-1)) {
                        image.image->data = image.shm.shmaddr;
                        image.shm.readOnly = False;
                        Trap();
                        XShmAttach(display_, &image.shm);
                        attached = !Untrap();
                    }
                    // Marked for removal now, it goes when both sides let go.
                    if (image.shm.shmid >= 0) shmctl(image.shm.shmid, IPC_RMID, nullptr);
                    if (attached) {
                        image.isShm = true;
                        continue;
                    }
                    if (image.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(image.shm.shmaddr);
                    image.image->data = nullptr;
                    XDestroyImage(image.image);
                    image = Image{};
                    X().shm = false;  // a server on another machine, or no rights: plain images from now on
                }
            }
            const int bits = BitsPerPixelAt(display_, depth_);
            const int pad = bits > 16 ? 32 : bits > 8 ? 16 : 8;
            image.image = XCreateImage(display_, visual_, depth_, ZPixmap, 0, nullptr, width, height, pad, 0);
            if (!image.image) {
                FreeImages();
                return nullptr;
            }
            image.image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image.image->bytes_per_line), height));
            if (!image.image->data) {
                XDestroyImage(image.image);
                image = Image{};
                FreeImages();
                return nullptr;
            }
        }
        imageWidth_ = width;
        imageHeight_ = height;
    }
    Image& image = images_[next_];
    next_ = 1 - next_;
    WaitFor(image);
    return &image;
}

// Puts the block `part` of the image at (x, y). Of several puts from one
// image, only the `last` asks for the completion event: it comes after the
// server has read them all.
void Presenter::Put(Image& image, Drawable target, const Rect& part, int x, int y, bool last) {
    const unsigned width = static_cast<unsigned>(part.Width()), height = static_cast<unsigned>(part.Height());
    if (image.isShm) {
        XShmPutImage(display_, target, gc_, image.image, part.left, part.top, x, y, width, height, last ? True : False);
        image.pending = true;
    } else {
        XPutImage(display_, target, gc_, image.image, part.left, part.top, x, y, width, height);
    }
    usedShm_ = image.isShm;
}

// Converts `from` of the picture into the image's top-left `width` x `height`
// pixels, taking the nearest source pixel when the sizes differ; of these,
// only the blocks `parts`.
void Presenter::Convert(const PixelBuffer& picture, const Rect& from, XImage* image, int width, int height,
                        std::span<const Rect> parts) {
    const int fw = from.Width(), fh = from.Height();
    const bool scaled = fw != width || fh != height;
    std::vector<int> columns;
    if (scaled) {
        columns.resize(width);
        for (int x = 0; x < width; ++x) columns[x] = from.left + NearestSource(x, width, fw);
    }
    const int sourceBytes = picture.BytesPerPixel();
    if (!layoutUsable_) {
        for (const Rect& part : parts) {
            for (int y = part.top; y < part.bottom; ++y) {
                const int sy = from.top + (scaled ? NearestSource(y, height, fh) : y);
                for (int x = part.left; x < part.right; ++x) {
                    const Colour c = picture.ColourAt(scaled ? columns[x] : from.left + x, sy);
                    XColor colour{};
                    colour.red = static_cast<unsigned short>(RedOf(c) * 257);
                    colour.green = static_cast<unsigned short>(GreenOf(c) * 257);
                    colour.blue = static_cast<unsigned short>(BlueOf(c) * 257);
                    const unsigned long r = visual_->red_mask, g = visual_->green_mask, b = visual_->blue_mask;
                    auto place = [](unsigned long mask, unsigned value16) {
                        if (mask == 0) return 0UL;
                        const int shift = std::countr_zero(mask);
                        const int bits = std::popcount(mask);
                        return (static_cast<unsigned long>(value16 >> (16 - bits)) << shift) & mask;
                    };
                    XPutPixel(image, x, y, place(r, colour.red) | place(g, colour.green) | place(b, colour.blue));
                }
            }
        }
        return;
    }
    const PixelConverter convert(picture, layoutOnly_);
    const int targetBytes = layoutOnly_.layout.bitsPerPixel / 8;
    if (sourceBytes == 2 && targetBytes == 4) {
        // Every 16-bit value once in a table: one load a pixel.
        if (wide_.empty() || !(wideFrom_ == picture.layout)) {
            wide_.resize(65536);
            expands565_ = true;
            for (uint32_t v = 0; v < 65536; ++v) {
                wide_[v] = convert(v);
                expands565_ = expands565_ && wide_[v] == Expand565(v);
            }
            wideFrom_ = picture.layout;
        }
        for (const Rect& part : parts) {
            for (int y = part.top; y < part.bottom; ++y) {
                const int sy = from.top + (scaled ? NearestSource(y, height, fh) : y);
                const uint16_t* in = reinterpret_cast<const uint16_t*>(picture.Row(sy));
                uint32_t* out = reinterpret_cast<uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
                if (scaled) {
                    for (int x = part.left; x < part.right; ++x) out[x] = wide_[in[columns[x]]];
                } else if (expands565_) {
                    Expand565Row(in + from.left + part.left, out + part.left, part.Width());
                } else {
                    for (int x = part.left; x < part.right; ++x) out[x] = wide_[in[from.left + x]];
                }
            }
        }
        return;
    }
    for (const Rect& part : parts) {
        for (int y = part.top; y < part.bottom; ++y) {
            const int sy = from.top + (scaled ? NearestSource(y, height, fh) : y);
            const uint8_t* in = picture.Row(sy);
            uint8_t* out = reinterpret_cast<uint8_t*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
            if (!scaled && convert.Identity()) {
                std::memcpy(out + static_cast<size_t>(part.left) * sourceBytes,
                            in + static_cast<size_t>(from.left + part.left) * sourceBytes,
                            static_cast<size_t>(part.Width()) * sourceBytes);
                continue;
            }
            for (int x = part.left; x < part.right; ++x) {
                const int sx = scaled ? columns[x] : from.left + x;
                uint32_t raw = 0;
                if (sourceBytes == 4) std::memcpy(&raw, in + static_cast<size_t>(sx) * 4, 4);
                else if (sourceBytes == 2) { uint16_t v; std::memcpy(&v, in + static_cast<size_t>(sx) * 2, 2); raw = v; }
                else raw = in[sx];
                const uint32_t value = convert(raw);
                if (targetBytes == 4) std::memcpy(out + static_cast<size_t>(x) * 4, &value, 4);
                else { const uint16_t v = static_cast<uint16_t>(value); std::memcpy(out + static_cast<size_t>(x) * 2, &v, 2); }
            }
        }
    }
}

// Puts `from` of the picture unscaled onto `target`'s block `to`, comparing
// it with what was put there last, in tiles: only the tiles that differ are
// converted and put (their blocks, relative to `from`, left in parts_), and
// nothing at all when none does. The first picture, a new block or layout,
// and an exposure put everything, as does a picture that changed nearly all
// over (thousands of flakes) for a while, without comparing. Returns whether
// all was put.
bool Presenter::PutChanged(const PixelBuffer& picture, const Rect& from, Drawable target, const Rect& to) {
    const int width = from.Width(), height = from.Height(), bytes = picture.BytesPerPixel();
    const size_t rowBytes = static_cast<size_t>(width) * bytes;
    auto source = [&](int y) { return picture.Row(from.top + y) + static_cast<size_t>(from.left) * bytes; };
    parts_.clear();
    ShownCopy* copy = nullptr;
    for (ShownCopy& candidate : copies_)
        if (candidate.target == target && candidate.to == to) copy = &candidate;
    if (copy == nullptr) {
        if (copies_.size() >= kMostCopies) copies_.clear();
        copy = &copies_.emplace_back();
        copy->target = target;
        copy->to = to;
    }
    if (!copy->current || copy->from != from || !(copy->layout == picture.layout) || copy->wholeFor > 0) {
        Image* image = ImageFor(width, height);
        if (!image) {
            copies_.clear();
            return false;
        }
        if (copy->wholeFor > 0) --copy->wholeFor;
        // The last of the whole frames keeps a copy for the next to compare with.
        copy->current = copy->wholeFor == 0;
        if (copy->current) {
            copy->from = from;
            copy->layout = picture.layout;
            copy->pixels.resize(rowBytes * height);
            for (int y = 0; y < height; ++y) std::memcpy(copy->pixels.data() + y * rowBytes, source(y), rowBytes);
        }
        const Rect all{0, 0, width, height};
        Convert(picture, from, image->image, width, height, std::span<const Rect>(&all, 1));
        Put(*image, target, all, to.left, to.top, true);
        return true;
    }
    const int columns = (width + kTileWidth - 1) / kTileWidth;
    dirty_.resize(columns);
    Image* image = nullptr;
    for (int top = 0; top < height; top += kTileRows) {
        const int bottom = std::min(height, top + kTileRows);
        std::fill(dirty_.begin(), dirty_.end(), 0);
        bool any = false;
        for (int y = top; y < bottom; ++y) {
            const uint8_t* now = source(y);
            const uint8_t* was = copy->pixels.data() + y * rowBytes;
            if (std::memcmp(now, was, rowBytes) == 0) continue;
            for (int column = 0; column < columns; ++column) {
                if (dirty_[column]) continue;
                const size_t left = static_cast<size_t>(column) * kTileWidth * bytes;
                const size_t length = std::min(rowBytes - left, static_cast<size_t>(kTileWidth) * bytes);
                if (std::memcmp(now + left, was + left, length) != 0) dirty_[column] = any = true;
            }
        }
        if (!any) continue;
        if (image == nullptr && (image = ImageFor(width, height)) == nullptr) {
            copies_.clear();
            parts_.clear();
            return false;
        }
        // Each run of changed tiles is one block.
        for (int column = 0; column < columns;) {
            if (!dirty_[column]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < columns && dirty_[end]) ++end;
            const Rect part{column * kTileWidth, top, std::min(width, end * kTileWidth), bottom};
            const size_t left = static_cast<size_t>(part.left) * bytes;
            const size_t length = static_cast<size_t>(part.Width()) * bytes;
            for (int y = top; y < bottom; ++y)
                std::memcpy(copy->pixels.data() + y * rowBytes + left, source(y) + left, length);
            parts_.push_back(part);
            column = end;
        }
    }
    // The changed blocks converted together: the converter is set up once.
    if (!parts_.empty()) Convert(picture, from, image->image, width, height, parts_);
    int64_t changed = 0;
    for (size_t i = 0; i < parts_.size(); ++i) {
        Put(*image, target, parts_[i], to.left + parts_[i].left, to.top + parts_[i].top, i + 1 == parts_.size());
        changed += int64_t{parts_[i].Width()} * parts_[i].Height();
    }
    if (changed * 2 > int64_t{width} * height) copy->wholeFor = kWholeFrames;
    return false;
}

bool Presenter::RenderReady(int width, int height) {
    if (!X().render || renderBroken_ || foreign_) return false;
    XRenderPictFormat* format = XRenderFindVisualFormat(display_, visual_);
    if (!format) {
        renderBroken_ = true;
        return false;
    }
    if (!targetPicture_) targetPicture_ = XRenderCreatePicture(display_, target_, format, 0, nullptr);
    if (sourceWidth_ != width || sourceHeight_ != height) {
        if (sourcePicture_) XRenderFreePicture(display_, sourcePicture_);
        if (sourcePixmap_) XFreePixmap(display_, sourcePixmap_);
        Invalidate();  // a new pixmap holds nothing yet
        sourcePixmap_ = XCreatePixmap(display_, target_, width, height, depth_);
        sourcePicture_ = XRenderCreatePicture(display_, sourcePixmap_, format, 0, nullptr);
        XRenderSetPictureFilter(display_, sourcePicture_, const_cast<char*>(FilterNearest), nullptr, 0);
        sourceWidth_ = width;
        sourceHeight_ = height;
        scaledWidth_ = scaledHeight_ = 0;
    }
    return true;
}

void Presenter::FreeRender() {
    if (sourcePicture_) XRenderFreePicture(display_, sourcePicture_);
    if (targetPicture_) XRenderFreePicture(display_, targetPicture_);
    if (sourcePixmap_) XFreePixmap(display_, sourcePixmap_);
    sourcePicture_ = targetPicture_ = 0;
    sourcePixmap_ = 0;
}

void Presenter::Show(const PixelBuffer& picture, const Rect& from, const Rect& to) {
    Show(picture, from, std::span<const Rect>(&to, 1));
}

void Presenter::Show(const PixelBuffer& picture, const Rect& from, std::span<const Rect> to) {
    const int fw = from.Width(), fh = from.Height();
    if (fw <= 0 || fh <= 0 || !gc_) return;
    if (from.left < 0 || from.top < 0 || from.right > picture.width || from.bottom > picture.height) return;
    if (foreign_) Trap();
    usedRender_ = false;
    bool sent = false;  // what changed of the picture is in the source pixmap
    bool sentWhole = false;
    for (const Rect& block : to) {
        const int tw = block.Width(), th = block.Height();
        if (tw <= 0 || th <= 0) continue;
        const bool scaled = fw != tw || fh != th;
        if (scaled && RenderReady(fw, fh)) {
            if (!sent) {
                sentWhole = PutChanged(picture, from, sourcePixmap_, {0, 0, fw, fh});
                sentParts_ = parts_;
                sent = true;
            }
            if (scaledWidth_ != tw || scaledHeight_ != th) {
                // Destination pixels map back onto the source by this matrix.
                XTransform transform{{{XDoubleToFixed(static_cast<double>(fw) / tw), 0, 0},
                                      {0, XDoubleToFixed(static_cast<double>(fh) / th), 0},
                                      {0, 0, XDoubleToFixed(1)}}};
                XRenderSetPictureTransform(display_, sourcePicture_, &transform);
                scaledWidth_ = tw;
                scaledHeight_ = th;
            }
            if (sentWhole) {
                XRenderComposite(display_, PictOpSrc, sourcePicture_, None, targetPicture_, 0, 0, 0, 0, block.left,
                                 block.top, tw, th);
            }
            // A changed block of the source shows on the pixels whose nearest
            // source pixel lies in it: those of its scaled block, a pixel
            // more on each side for the rounding (the pixmap holds all of the
            // picture, so they show what they showed).
            for (const Rect& part : sentWhole ? std::span<const Rect>() : std::span<const Rect>(sentParts_)) {
                const int left = std::max(0, static_cast<int>(int64_t{part.left} * tw / fw) - 1);
                const int top = std::max(0, static_cast<int>(int64_t{part.top} * th / fh) - 1);
                const int right = std::min(tw, static_cast<int>((int64_t{part.right} * tw + fw - 1) / fw) + 1);
                const int bottom = std::min(th, static_cast<int>((int64_t{part.bottom} * th + fh - 1) / fh) + 1);
                XRenderComposite(display_, PictOpSrc, sourcePicture_, None, targetPicture_, left, top, 0, 0,
                                 block.left + left, block.top + top, static_cast<unsigned>(right - left),
                                 static_cast<unsigned>(bottom - top));
            }
            usedRender_ = true;
        } else if (!scaled && !foreign_) {
            PutChanged(picture, from, target_, block);
        } else if (Image* image = ImageFor(tw, th)) {
            const Rect all{0, 0, tw, th};
            Convert(picture, from, image->image, tw, th, std::span<const Rect>(&all, 1));
            Put(*image, target_, all, block.left, block.top, true);
        }
    }
    if (foreign_) Untrap();
}

void Presenter::Fill(const Rect& area) {
    if (!gc_ || area.Width() <= 0 || area.Height() <= 0) return;
    Invalidate();  // the bars may lie where a picture was shown before
    if (foreign_) Trap();
    XSetForeground(display_, gc_, 0);
    XFillRectangle(display_, target_, gc_, area.left, area.top, static_cast<unsigned>(area.Width()),
                   static_cast<unsigned>(area.Height()));
    if (foreign_) Untrap();
}

}  // namespace plat::desktop
