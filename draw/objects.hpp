// Object table operations, picture loading and the library's error box.
#pragma once

#include <cstdint>

#include "draw/object_table.hpp"
#include "platform/display/display.hpp"
#include "platform/gdi/gdi.hpp"

namespace tolvi {

namespace voDraw {
// Fills and manages entries of the object table by id, and offers the surface, colour key and
// error helpers that this work rests on. LoadObject and CreateObject give out ids, which
// SwapObject keeps and ReleaseObject frees.
ObjectId LoadObject(const char* name, int memoryKind);
ObjectId CreateObject(int width, int height, int memoryKind);  // one row more than asked
int SwapObject(const char* name, ObjectId id, int memoryKind);
}  // namespace voDraw

void ReleaseObject(ObjectId id);
plat::dd::Result ClearObject(ObjectId id);
plat::dd::Result ClearTargetRect(int left, int top, int right, int bottom);
void SetKeyColor(int32_t colour);
void RestoreSurfaces();
int ReportError(const char* where, const char* what);

plat::dd::Surface* LoadPicture(const char* path, uint16_t& width, uint16_t& height, int memoryKind);
// Returns 0 on success. A w or h of 0 means the bitmap's full width or height.
int CopyPicture(plat::dd::Surface* surface, plat::gdi::Bitmap* bitmap, int x, int y, int w, int h);
uint32_t MatchColor(plat::dd::Surface* surface, int32_t colour);
plat::dd::Result ApplyColorKey(plat::dd::Surface* surface, int32_t colour);

}  // namespace tolvi
