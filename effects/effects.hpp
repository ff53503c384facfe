// Per-pixel effects on locked surface memory, in the 16-bit and the 32-bit
// layout, each with a scalar path and, where it has one, a packed path.
#pragma once

#include <cstdint>

#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "platform/display/display.hpp"
#include "platform/types.hpp"

namespace tolvi {

struct PixelTables {
    uint8_t SatAdd[512] = {};
    uint8_t SatSub[256][256] = {};
    uint8_t GrayRed[256] = {};
    uint8_t GrayGreen[256] = {};
    uint8_t GrayBlue[256] = {};
};

// The fields of the format the 16-bit tables were built for, as the packed
// additive draw needs them to give the tables' results by field arithmetic.
// Usable only for formats whose three fields lie apart within the pixel, blue
// at bit 0, each of 5 or 6 bits; any other leaves that draw on the tables.
struct PackedFields16 {
    bool usable = false;
    uint16_t known = 0;    // the bits of the three fields; a pixel with others splits to zeros
    uint16_t reduced = 0;  // the top five bits of each field: the reduced values in place
    uint16_t high = 0;     // the top bit of each field
};

struct PixelTables16 {
    uint8_t ChannelSplit[65536][3] = {};
    uint16_t ChannelAdd[3][32][32] = {};
    uint16_t ChannelSub[3][32][32] = {};
    PackedFields16 Packed{};
};

// What a lock of one surface yields; valid from the lock to its unlock.
// Pixel (x, y) is at firstPixel + x + y * pitch, counted in pixels.
struct LockedView {
    void* firstPixel = nullptr;
    int pitch = 0;   // pixels a row
    int width = 0;   // the surface's own size: no effect reaches beyond it
    int height = 0;
};

struct EffectFlags {
    bool TablesReady = false;
    bool ProcessorChecked = false;
    bool PackedPath = false;
};

extern PixelTables gPixelTables;
extern PixelTables16 gPixelTables16;
extern EffectFlags gEffectFlags;

void BuildPixelTables();
bool DetectPackedPath();
void BuildPixelTables16(const PixelFormat& format);
PackedFields16 PackedFieldsOf(const PixelFormat& format);
// Whether a display of this depth runs the table-driven 16-bit layout and so
// needs BuildPixelTables16: 16 bits, and 15 for a 5-5-5 display reported so.
bool UsesPixelTables16(int depth);

int AddObject(int x, int y, ObjectId source, int left, int top, int right, int bottom);
int BeginAddObject(ObjectId source);
int AddObjectLocked(int x, int y, ObjectId source, int left, int top, int right, int bottom);
void EndAddObject(ObjectId source);

// The restore of the whole work buffer and the additive sprites of a frame in
// one pass: the same pixels as CopyOpaque(0, 0, background, 0, 0, width,
// height) followed by each queued sprite drawn by AddObjectLocked, but the
// sprites are sorted into bands of rows, and each band's background rows are
// copied just before its sprites are drawn, while they are in the cache.
// Only for the packed sums, whose result does not depend on the order.
// BeginBandedFrame answers 0 (and locks nothing) where that cannot be done
// exactly: another layout or format, a clip or a surface smaller than the
// picture, a failed lock. The target stays locked until EndBandedFrame.
int BeginBandedFrame(ObjectId background, int width, int height);
// As BeginAddObject for the sprites queued next: 0 when the source cannot be
// locked (its sprites are then not drawn).
int BeginBandedSource(ObjectId source);
// As AddObjectLocked, from the source of the last BeginBandedSource.
int QueueBandedAdd(int x, int y, int left, int top, int right, int bottom);
// Copies the background, draws what was queued and unlocks.
void EndBandedFrame();

int ShadeRect(int x, int y, int w, int h);
int ShadeRect16(int x, int y, int w, int h);
plat::dd::Result ColorFillRect(int left, int top, int right, int bottom, plat::Colour colour);

int GrayObject(int x, int y, ObjectId source, int left, int top, int right, int bottom);
int ScaleObjectRGB(int x, int y, float red, float green, float blue, ObjectId source, int left, int top, int right,
                   int bottom);
int ScaleObject(int x, int y, float factor, ObjectId source, int left, int top, int right, int bottom);

int SubObject(int x, int y, ObjectId source, int left, int top, int right, int bottom);
int ShadowObject(int x, int y, ObjectId source, int left, int top, int right, int bottom);

int BlendObject(int x, int y, float opacity, ObjectId source, int left, int top, int right, int bottom);
int BlendObjectRGB(int x, int y, float red, float green, float blue, ObjectId source, int left, int top, int right,
                   int bottom);

}  // namespace tolvi
