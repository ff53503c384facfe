// The object table: loading pictures into entries, empty entries, colour
// keys, the rebuild after surface loss, and the library's error box.
#include "draw/objects.hpp"

#include <cstring>
#include <string>

#include "draw/display_state.hpp"
#include "platform/window/window.hpp"
#include "settings/settings.hpp"
#include "shell/shell_state.hpp"

namespace tolvi {

namespace {

// Fills, rebuilds and frees the entries of gObjects. A load finds a free entry and stores the name
// there; LoadIntoEntry then turns that name into a surface, from a file or a resource, and keys it
// with gKeyColor. A caller that wants another key must therefore call SetKeyColor before loading.
// The name and key stay in the entry because RestoreSurfaces uses them to load the same picture
// again after surface loss.
constexpr size_t kMaxNameLength = 30;
constexpr size_t kPathBufferSize = 256;
constexpr size_t kErrorTextSize = 256;
constexpr int kCopyFailed = static_cast<int>(0x80004005u);

constexpr const char* kTooLong = "ファイル名またはリソース名が長すぎます";
constexpr const char* kTooMany = "オブジェクト数が多過ぎます";
constexpr const char* kUnreadable = "BMPファイルを読み込めません";

bool ValidId(ObjectId id) { return id >= 0 && id < kObjectCount; }

// Takes long long so that a sum or an unchecked int can be tested before it is narrowed to an
// entry's 16-bit sides.
bool ValidSize(long long width, long long height) {
    return width > 0 && height > 0 && width <= plat::kMaxSide && height <= plat::kMaxSide;
}

// Memory kind 2 lets the display place the surface; any other asks for system memory.
plat::dd::Surface* CreateSurfaceOfKind(int width, int height, int memoryKind) {
    if (!gDisplay.display || !ValidSize(width, height)) return nullptr;
    plat::dd::SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.systemMemory = memoryKind != 2;
    desc.layout = plat::PixelLayout{0, 0, 0, 0};  // the display's own format
    plat::dd::Surface* surface = nullptr;
    if (gDisplay.display->CreateSurface(desc, &surface) != plat::dd::Result::Ok) return nullptr;
    return surface;
}

// An entry is free when its name is empty, whatever its surface. Nothing is reserved here: the
// caller must store a name before the next search, or the same entry is found again.
int FindFreeEntry() {
    for (int id = kFirstFreeObject; id < kObjectCount; ++id)
        if (gObjects[id].name[0] == '\0') return id;
    return -1;
}

void StoreName(DrawObject& entry, const char* name) {
    // strncpy must not copy a buffer onto itself.
    if (entry.name == name) return;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.name[sizeof entry.name - 1] = '\0';
}

// A CP932 lead byte: the byte after it belongs to the same character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Cuts `text` to at most `limit` bytes without splitting a double-byte character.
void CutToBytes(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    // With a limit of 255 and a lead byte at index 254, the step of 2 would reach 256, so the text
    // is cut to 254 bytes and the whole character goes.
    size_t end = 0;
    while (end < limit) {
        const size_t step = IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + step > limit) break;
        end += step;
    }
    text.resize(end);
}

// The file beside the program first, then the built-in resource of that
// name. The entry's name must already be set. True when the entry has a
// surface holding the picture.
bool LoadIntoEntry(ObjectId id, int memoryKind) {
    DrawObject& entry = gObjects[id];
    const std::string path = ProgramDir() + entry.name;
    // A path the 256-byte buffer cannot hold names no file we could open.
    if (path.size() < kPathBufferSize) {
        // LoadPicture writes the size straight into the entry. A null result falls through to the
        // resource lookup, which uses the bare name instead of the path.
        if (plat::dd::Surface* surface = LoadPicture(path.c_str(), entry.width, entry.height, memoryKind)) {
            entry.surface = surface;
            ApplyColorKey(surface, gKeyColor);
            entry.colorKey = gKeyColor;
            return true;
        }
    }

    plat::gdi::Bitmap* bitmap = plat::gdi::LoadBitmapResource(entry.name);
    if (!bitmap) return false;
    int width = 0;
    int height = 0;
    plat::gdi::GetBitmapSize(bitmap, width, height);
    bool loaded = false;
    if (ValidSize(width, height)) {
        entry.width = static_cast<uint16_t>(width);
        entry.height = static_cast<uint16_t>(height);
        if (plat::dd::Surface* surface = CreateSurfaceOfKind(width, height, memoryKind)) {
            // The entry takes the surface only once the pixels have arrived; after a failed copy
            // nothing else holds it, so it is released here.
            if (CopyPicture(surface, bitmap, 0, 0, 0, 0) == 0) {
                entry.surface = surface;
                ApplyColorKey(surface, gKeyColor);
                entry.colorKey = gKeyColor;
                loaded = true;
            } else {
                surface->Release();
            }
        }
    }
    plat::gdi::DeleteBitmap(bitmap);
    return loaded;
}

}  // namespace

// Errors return 0, which cannot be mistaken for a loaded picture because the ids handed out start
// at 2.
ObjectId voDraw::LoadObject(const char* name, int memoryKind) {
    constexpr const char* where = "voDraw::LoadObject";
    if (!name) return ReportError(where, kUnreadable);
    // Counted in bytes, so a double-byte character uses two of the 30.
    if (std::strlen(name) > kMaxNameLength) return ReportError(where, kTooLong);
    const int id = FindFreeEntry();
    if (id < 0) return ReportError(where, kTooMany);
    StoreName(gObjects[id], name);
    if (!LoadIntoEntry(id, memoryKind)) return ReportError(where, kUnreadable);
    return id;
}

ObjectId voDraw::CreateObject(int width, int height, int memoryKind) {
    constexpr const char* where = "voDraw::CreateObject";
    const int id = FindFreeEntry();
    if (id < 0) return ReportError(where, kTooMany);
    DrawObject& entry = gObjects[id];
    // The star marks an entry with no picture to reload, which RestoreSurfaces checks for.
    StoreName(entry, "*");
    // Summed in long long, so the largest int height is rejected by ValidSize instead of
    // overflowing. Asking for 480 rows gives a surface and an entry height of 481.
    const long long rows = static_cast<long long>(height) + 1;
    if (!ValidSize(width, rows)) return ReportError(where, "スプライトを作成できません");
    entry.width = static_cast<uint16_t>(width);
    entry.height = static_cast<uint16_t>(rows);
    entry.surface = CreateSurfaceOfKind(width, static_cast<int>(rows), memoryKind);
    if (!entry.surface) return ReportError(where, "スプライトを作成できません");
    ApplyColorKey(entry.surface, gKeyColor);
    entry.colorKey = gKeyColor;
    return id;
}

// Puts another picture behind an existing id. The id stays valid but the surface pointer changes,
// so code holding the old pointer must read it again from the table. The old surface is released
// before the new picture loads. An id out of range returns 0 without a message box.
int voDraw::SwapObject(const char* name, ObjectId id, int memoryKind) {
    constexpr const char* where = "voDraw::SwapObject";
    if (!ValidId(id)) return 0;
    if (!name) return ReportError(where, kUnreadable);
    if (std::strlen(name) > kMaxNameLength) return ReportError(where, kTooLong);
    DrawObject& entry = gObjects[id];
    if (entry.surface) {
        entry.surface->Release();
        entry.surface = nullptr;
    }
    StoreName(entry, name);
    if (!LoadIntoEntry(id, memoryKind)) return ReportError(where, kUnreadable);
    return 1;
}

void ReleaseObject(ObjectId id) {
    if (!ValidId(id) || !gObjects[id].surface) return;
    gObjects[id].surface->Release();
    // Resetting the entry also empties its name, which is what lets FindFreeEntry offer it again.
    gObjects[id] = DrawObject{};
}

plat::dd::Result ClearObject(ObjectId id) {
    if (!ValidId(id) || !gObjects[id].surface) return plat::dd::Result::Failed;
    const DrawObject& entry = gObjects[id];
    // The recorded height includes the extra row of a CreateObject entry, so that row is cleared
    // too.
    const plat::Rect rect{0, 0, entry.width, entry.height};
    return entry.surface->ColorFill(&rect, 0, plat::dd::blt::Wait);
}

plat::dd::Result ClearTargetRect(int left, int top, int right, int bottom) {
    if (!gDisplay.TargetSurface) return plat::dd::Result::Failed;
    const plat::Rect rect{left, top, right, bottom};
    return gDisplay.TargetSurface->ColorFill(&rect, 0, plat::dd::blt::Wait);
}

// Affects later loads and creations; a surface already keyed keeps its key.
void SetKeyColor(int32_t colour) { gKeyColor = colour; }

void RestoreSurfaces() {
    ++gDisplay.Restores;
    if (gDisplay.primary) gDisplay.primary->Restore();
    if (gDisplay.back && gDisplay.back->IsLost()) gDisplay.back->Restore();
    for (ObjectId id : {kBuffer, kScreen}) {
        plat::dd::Surface* surface = gObjects[id].surface;
        if (surface && surface->IsLost()) surface->Restore();
    }
    for (int id = kFirstFreeObject; id < kObjectCount; ++id) {
        DrawObject& entry = gObjects[id];
        if (entry.name[0] == '\0' || !entry.surface) continue;
        // Restoring brings back the memory but not the pixels, so a named picture is loaded again
        // below even if it was not lost. A star entry keeps undefined contents after a loss until
        // its owner redraws it.
        if (entry.surface->IsLost()) entry.surface->Restore();
        if (entry.name[0] == '*') continue;
        char name[sizeof entry.name];
        // SwapObject rewrites the entry's name, so it is given a copy to read from.
        std::memcpy(name, entry.name, sizeof name);
        // LoadIntoEntry takes its key from gKeyColor, so the entry's own key must be put there
        // first.
        SetKeyColor(entry.colorKey);
        voDraw::SwapObject(name, id, 2);
    }
}

int ReportError(const char* where, const char* what) {
    std::string text = std::string(where ? where : "") + " : " + (what ? what : "");
    // 255 bytes of text plus the terminating zero make up the 256.
    CutToBytes(text, kErrorTextSize - 1);
    // The box is drawn through GDI, so the surface GDI draws on has to be the one on show, or the
    // message could stay hidden.
    if (gDisplay.display) gDisplay.display->FlipToGDISurface();
    plat::MessageBeep(0xFFFFFFFF);
    plat::MessageBox(gShell.MainWindow, text.c_str(), "エラー発生", plat::mb::SystemModal | plat::mb::IconWarning);
    return 0;
}

// Tries the path as a resource name before opening it as a file. Width and height are left
// untouched unless the bitmap has a valid size. The caller owns the surface returned.
plat::dd::Surface* LoadPicture(const char* path, uint16_t& width, uint16_t& height, int memoryKind) {
    if (!path) return nullptr;
    plat::gdi::Bitmap* bitmap = plat::gdi::LoadBitmapResource(path);
    if (!bitmap) bitmap = plat::gdi::LoadBitmapFile(path);
    if (!bitmap) return nullptr;
    int w = 0;
    int h = 0;
    plat::gdi::GetBitmapSize(bitmap, w, h);
    plat::dd::Surface* surface = nullptr;
    if (ValidSize(w, h)) {
        width = static_cast<uint16_t>(w);
        height = static_cast<uint16_t>(h);
        surface = CreateSurfaceOfKind(w, h, memoryKind);
        if (surface) CopyPicture(surface, bitmap, 0, 0, 0, 0);
    }
    plat::gdi::DeleteBitmap(bitmap);
    return surface;
}

int CopyPicture(plat::dd::Surface* surface, plat::gdi::Bitmap* bitmap, int x, int y, int w, int h) {
    if (!surface || !bitmap) return kCopyFailed;
    // A lost surface cannot give a device context.
    surface->Restore();
    plat::gdi::Dc* memoryDc = plat::gdi::CreateCompatibleDC(nullptr);
    plat::gdi::Bitmap* previous = plat::gdi::SelectBitmap(memoryDc, bitmap);
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    plat::gdi::GetBitmapSize(bitmap, bitmapWidth, bitmapHeight);
    if (w == 0) w = bitmapWidth;
    if (h == 0) h = bitmapHeight;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    bool systemMemory = false;
    surface->GetSurfaceDesc(&surfaceWidth, &surfaceHeight, &systemMemory);
    plat::gdi::Dc* surfaceDc = nullptr;
    const plat::dd::Result result = surface->GetDC(&surfaceDc);
    if (result == plat::dd::Result::Ok) {
        // The destination is the whole surface, so a source rectangle of another size is scaled.
        // The loaders here make the surface as large as the bitmap and pass zeros, which gives a
        // one-to-one copy.
        plat::gdi::StretchBlt(surfaceDc, 0, 0, surfaceWidth, surfaceHeight, memoryDc, x, y, w, h);
        surface->ReleaseDC(surfaceDc);
    }
    // The bitmap must leave the context before the caller can delete it.
    plat::gdi::SelectBitmap(memoryDc, previous);
    plat::gdi::DeleteDC(memoryDc);
    return result == plat::dd::Result::Ok ? 0 : kCopyFailed;
}

// Finds the raw value a colour has in the surface's own format: GDI writes the colour to the
// top-left pixel and the bits are read back under a lock. With -1 nothing is written, and the
// pixel already there supplies the value. A null surface or a failed lock gives 0xFFFFFFFF.
uint32_t MatchColor(plat::dd::Surface* surface, int32_t colour) {
    uint32_t value = 0xFFFFFFFF;
    if (!surface) return value;
    const bool write = colour != -1;
    plat::Colour saved = plat::kInvalidColour;
    plat::gdi::Dc* dc = nullptr;
    if (write && surface->GetDC(&dc) == plat::dd::Result::Ok) {
        saved = plat::gdi::GetPixel(dc, 0, 0);
        plat::gdi::SetPixel(dc, 0, 0, static_cast<plat::Colour>(colour));
        // The context must be given back before the lock, as a surface cannot be locked while its
        // context is out.
        surface->ReleaseDC(dc);
    }
    plat::dd::LockInfo info;
    plat::dd::Result locked;
    do {
        locked = surface->Lock(&info, false);
    } while (locked == plat::dd::Result::StillDrawing);
    if (locked == plat::dd::Result::Ok) {
        if (info.bits) {
            std::memcpy(&value, info.bits, sizeof value);
            // Four bytes were copied, which at 16 bits per pixel is two pixels; the mask 0xFFFF
            // keeps the first. At 32 bits the shift would be undefined, so no mask is made.
            if (info.bitsPerPixel > 0 && info.bitsPerPixel < 32) value &= (1u << info.bitsPerPixel) - 1;
        }
        surface->Unlock();
    }
    if (write && saved != plat::kInvalidColour && surface->GetDC(&dc) == plat::dd::Result::Ok) {
        plat::gdi::SetPixel(dc, 0, 0, saved);
        surface->ReleaseDC(dc);
    }
    return value;
}

plat::dd::Result ApplyColorKey(plat::dd::Surface* surface, int32_t colour) {
    if (!surface) return plat::dd::Result::Failed;
    return surface->SetColorKey(MatchColor(surface, colour));
}

}  // namespace tolvi
