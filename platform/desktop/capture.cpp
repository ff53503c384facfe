// The desktop's picture: the root window as it is before any window of the
// program is mapped, through MIT-SHM where the server has it.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "platform/desktop/x11.hpp"
#include "platform/portal/wayland_desktop.hpp"

namespace plat::desktop {
namespace {

// Reads `area` of the root into a shared memory segment. On success the image's pixels lie in that
// segment, and the caller has to detach it after use. On failure everything is undone and null
// returned, so the caller can fall back to XGetImage.
XImage* ShmCapture(XShmSegmentInfo& segment, const Rect& area) {
    XState& x = X();
    XImage* image = XShmCreateImage(x.x, x.visual, x.depth, ZPixmap, nullptr, &segment, area.Width(), area.Height());
    if (!image) return nullptr;
    // Sized by the image's own line length, which may include padding, not by width times pixel
    // size.
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Marked for removal at once: the kernel keeps the segment until the last detach, so a crash
    // leaves none behind. Linux still lets the X server attach to a segment marked this way.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
        XDestroyImage(image);
        return nullptr;
    }
    image->data = segment.shmaddr;
    segment.readOnly = False;
    Trap();
    // The server may refuse, for instance when it runs on another machine, and X reports that only
    // as an asynchronous error, hence the trap.
    XShmAttach(x.x, &segment);
    bool ok = !Untrap();
    if (ok) {
        Trap();
        XShmGetImage(x.x, x.root, image, area.left, area.top, AllPlanes);
        ok = !Untrap();
        XShmDetach(x.x, &segment);
        XSync(x.x, False);
    }
    if (!ok) {
        shmdt(segment.shmaddr);
        // The pixels belong to the segment just detached, so the image must not keep pointing at
        // them when it is destroyed.
        image->data = nullptr;
        XDestroyImage(image);
        // Later captures go straight to XGetImage instead of failing here again.
        X().shm = false;
        return nullptr;
    }
    return image;
}

}  // namespace

// Tries its sources in order: the portal under Wayland, an image already grabbed, shared memory,
// then plain XGetImage. True does not promise a picture: a palette screen, or a screen wholly off
// the root, leaves the buffer as Allocate made it.
bool CaptureRoot(PixelBuffer& into, int& depth, std::string& error) {
    XState& x = X();
    // A 24-bit screen keeps four bytes a pixel, as the program's 32-bit desktop does.
    depth = x.depth == 24 ? 32 : x.depth <= 8 ? 8 : x.depth <= 16 ? 16 : 32;
    const PixelLayout target = depth == 16 ? kLayout565 : kLayoutX8R8G8B8;
    if (!into.Allocate(x.screenWidth, x.screenHeight, target)) {
        error = "the desktop is too large";
        return false;
    }
    if (depth == 8) return true;  // a palette screen: the program refuses it anyway
    // Under XWayland the root holds no picture of the desktop.
    if (portal::WaylandSession()) {
        portal::CaptureWaylandDesktop(into);
        return true;
    }
    // The part of the root under the program's screen (all of it, but for a
    // hack's window reaching past the root).
    const Rect area{std::max(0, x.screenX), std::max(0, x.screenY), std::min(x.rootWidth, x.screenX + x.screenWidth),
                    std::min(x.rootHeight, x.screenY + x.screenHeight)};
    if (area.Width() <= 0 || area.Height() <= 0) return true;
    // Where the area lands in the buffer. With screenX at -100, area.left is 0 and offsetX 100, so
    // the first 100 columns receive no pixels.
    const int offsetX = area.left - x.screenX, offsetY = area.top - x.screenY;

    XShmSegmentInfo segment{};
    XImage* image = GrabbedDesktopImage(area);
    // True only when ShmCapture supplied the image; the cleanup at the end must detach the segment
    // in that case and no other.
    const bool shared = image == nullptr && x.shm && (image = ShmCapture(segment, area)) != nullptr;
    if (!image) {
        Trap();
        image = XGetImage(x.x, x.root, area.left, area.top, area.Width(), area.Height(), AllPlanes, ZPixmap);
        // Untrap stands first so that the trap is closed even when no image came back.
        if (Untrap() && image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image) {
        error = "the desktop's picture cannot be read";
        return false;
    }
    PixelBuffer source;  // the image's layout, for the converter
    if (x.layoutUsable) source.layout = x.layout;
    const PixelConverter convert(source, into);
    const int bytes = into.BytesPerPixel();
    for (int y = 0; y < area.Height(); ++y) {
        uint8_t* out = into.Row(y + offsetY) + static_cast<size_t>(offsetX) * bytes;
        const uint8_t* in = reinterpret_cast<const uint8_t*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
        // Same layout on both sides: whole rows are copied without touching single pixels.
        if (x.layoutUsable && convert.Identity()) {
            std::memcpy(out, in, static_cast<size_t>(area.Width()) * bytes);
            continue;
        }
        for (int px = 0; px < area.Width(); ++px) {
            uint32_t value;
            if (x.layoutUsable) {
                uint32_t raw = 0;
                if (x.layout.bitsPerPixel == 32) std::memcpy(&raw, in + px * 4, 4);
                else { uint16_t v; std::memcpy(&v, in + px * 2, 2); raw = v; }
                value = convert(raw);
            } else {
                // For visuals the converter cannot describe. XGetPixel deals with the image's byte
                // order and pixel size, and the visual's masks pick out the colours.
                const unsigned long pixel = XGetPixel(image, px, y);
                auto field = [pixel](unsigned long mask) -> uint32_t {
                    if (mask == 0) return 0;
                    // Brings a channel of any width to 8 bits. Ten bits lose the lowest two: 1023
                    // gives 255. Five bits are widened: 22 becomes 176, and 176 | 176 >> 5 gives
                    // 181, so that 31 reaches the full 255 rather than 248.
                    const int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
                    const uint32_t v = static_cast<uint32_t>((pixel & mask) >> shift);
                    if (bits >= 8) return v >> (bits - 8);
                    const uint32_t wide = v << (8 - bits);  // the top bits repeated below
                    return (wide | wide >> bits) & 0xFF;
                };
                value = EncodeColour(into.layout, Rgb(field(x.visual->red_mask), field(x.visual->green_mask),
                                                      field(x.visual->blue_mask)));
            }
            if (into.BytesPerPixel() == 4) std::memcpy(out + px * 4, &value, 4);
            else { const uint16_t v = static_cast<uint16_t>(value); std::memcpy(out + px * 2, &v, 2); }
        }
    }
    if (shared) {
        shmdt(segment.shmaddr);
        image->data = nullptr;
    }
    XDestroyImage(image);
    return true;
}

}  // namespace plat::desktop
