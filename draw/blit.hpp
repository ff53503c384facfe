// Copies between objects and the target, and the presentation.
#pragma once

#include "draw/object_table.hpp"

namespace tolvi {

void CopyKeyed(int x, int y, ObjectId id, int left, int top, int right, int bottom);
void CopyOpaque(int x, int y, ObjectId id, int left, int top, int right, int bottom);
void CopyStretched(int x, int y, ObjectId id, int left, int top, int right, int bottom, int width, int height);
void GrabTarget(ObjectId id, int left, int top, int right, int bottom);
void Present();
// Present for a caller that needs the target's pixels no more: where the
// display can take them as they stand (the whole target to the whole
// primary, unscaled), the two surfaces exchange their pixels instead of a
// copy, and the target holds the primary's old picture afterwards. What is
// shown is what Present shows; where the display cannot, it is Present.
// True when the pixels were exchanged.
bool PresentHandingOver();
void SetWaitVBlank(bool wait);

}  // namespace tolvi
