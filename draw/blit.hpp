// Copies between objects and the target, and the presentation.
#pragma once

#include "draw/object_table.hpp"

namespace tolvi {

void CopyKeyed(int x, int y, ObjectId id, int left, int top, int right, int bottom);
void CopyOpaque(int x, int y, ObjectId id, int left, int top, int right, int bottom);
void CopyStretched(int x, int y, ObjectId id, int left, int top, int right, int bottom, int width, int height);
void GrabTarget(ObjectId id, int left, int top, int right, int bottom);
void Present();
void SetWaitVBlank(bool wait);

}  // namespace tolvi
