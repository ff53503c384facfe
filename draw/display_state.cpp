#include "draw/display_state.hpp"
#include "draw/object_table.hpp"

namespace tolvi {

DisplayState gDisplay;
PixelFormat gPixelFormat;
DrawObject gObjects[kObjectCount];
int32_t gKeyColor = 0;

}  // namespace tolvi
