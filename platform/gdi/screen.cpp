/*
 * Keeps the in-memory desktop, the pixels of individual windows, and a record of which picture was
 * last put on show. That record is a plain pointer into buffers owned elsewhere, so whoever is
 * about to free or replace such a buffer must call RetirePresented first. The functions here do so
 * before they overwrite or erase pixels. The state lives in function-local statics, created on
 * first use.
 */
#include "platform/gdi/screen.hpp"

#include <map>
#include <memory>

#include "platform/window/window.hpp"

namespace plat {
namespace {

// last points either at a live buffer or at kept, and is null before anything is shown.
struct PresentedRecord {
    const PixelBuffer* last = nullptr;
    PixelBuffer kept;  // holds a retired picture so LastPresented stays valid
    uint64_t count = 0;
};

PresentedRecord& Presented() {
    static PresentedRecord record;
    return record;
}

std::map<WindowId, std::unique_ptr<PixelBuffer>>& OwnPixels() {
    static std::map<WindowId, std::unique_ptr<PixelBuffer>> windows;
    return windows;
}

bool IsDesktop(WindowId window) { return window == DesktopWindow(); }

PixelLayout LayoutForDepth(int depth) {
    switch (depth) {
    case 8: return kLayout8;
    case 16: return kLayout565;
    default: return kLayoutX8R8G8B8;
    }
}

}  // namespace

VirtualScreen& Screen() {
    static VirtualScreen screen;
    return screen;
}

bool ResetScreen(int width, int height, int depth) {
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
    PixelBuffer fresh;
    if (depth == 8) fresh.palette = GreyRampPalette();
    // Allocated before the old screen is touched, so a refused size leaves it in force.
    if (!fresh.Allocate(width, height, LayoutForDepth(depth))) return false;
    VirtualScreen& screen = Screen();
    RetirePresented(&screen.desktop);
    // Clears any display mode along with the old picture.
    screen = VirtualScreen{};
    screen.desktop = std::move(fresh);
    screen.desktopDepth = depth;
    return true;
}

int CurrentDepth() {
    const VirtualScreen& screen = Screen();
    return screen.modeSet ? screen.modeDepth : screen.desktopDepth;
}

PixelBuffer* WindowPixels(WindowId window) {
    if (IsDesktop(window)) return &Screen().desktop;
    auto& windows = OwnPixels();
    const auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.get();
}

bool SetWindowPixels(WindowId window, int width, int height) {
    if (window == 0 || IsDesktop(window)) return false;
    auto pixels = std::make_unique<PixelBuffer>();
    const PixelBuffer& desktop = Screen().desktop;
    const PixelLayout layout = desktop.bytes.empty() ? kLayoutX8R8G8B8 : desktop.layout;
    // Must come before Allocate, which fills in a grey ramp only when the palette is empty.
    if (layout.bitsPerPixel == 8) pixels->palette = desktop.palette;
    if (!pixels->Allocate(width, height, layout)) return false;
    auto& slot = OwnPixels()[window];
    // Runs while the old pixels still exist, because they are copied if they were last shown.
    if (slot) RetirePresented(slot.get());
    slot = std::move(pixels);
    return true;
}

void DropWindowPixels(WindowId window) {
    auto& windows = OwnPixels();
    const auto it = windows.find(window);
    if (it == windows.end()) return;
    RetirePresented(it->second.get());
    windows.erase(it);
}

void NotePresented(const PixelBuffer* picture) {
    Presented().last = picture;
    // Passing null forgets the picture without counting as a presentation.
    if (picture != nullptr) ++Presented().count;
}

uint64_t PresentationCount() { return Presented().count; }

const PixelBuffer* LastPresented() { return Presented().last; }

void RetirePresented(const PixelBuffer* picture) {
    PresentedRecord& record = Presented();
    // Pictures that were not last shown need no copy, and kept must not be copied onto itself.
    if (picture == nullptr || record.last != picture || picture == &record.kept) return;
    record.kept = *picture;
    record.last = &record.kept;
}

}  // namespace plat
