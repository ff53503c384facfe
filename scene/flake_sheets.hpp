// The flake sheets: every look of a flake rendered once into a grid of cells
// (10 size frames x 4 half-pixel shifts), and the drawing of the flake groups.
#pragma once

#include <cstdint>

#include "draw/object_table.hpp"
#include "platform/types.hpp"
#include "scene/flake_field.hpp"

namespace tolvi {

constexpr int kSheetColumns = 4;  // half-pixel shifts: bit 0 right, bit 1 down
constexpr int kSheetRows = 10;    // size frames, 0 full and brightest
constexpr int kDustFrames = 8;
constexpr int kFadeSteps = 15;

struct FlakeSheets {
    // [size group 0 small, 1 large][frame][shift]: the box of the cell's
    // non-black pixels, relative to the cell's top-left corner.
    int32_t CellLeft[2][kSheetRows][kSheetColumns] = {};
    int32_t CellTop[2][kSheetRows][kSheetColumns] = {};
    int32_t CellWidth[2][kSheetRows][kSheetColumns] = {};
    int32_t CellHeight[2][kSheetRows][kSheetColumns] = {};
    int FrameOfPhase[90] = {};  // row by phase / 4

    int DustFrame = 0;
    bool DustFlip = false;
    uint32_t DustTimer = 0;
    bool DustTimerStarted = false;

    int FadeCount = kFadeSteps;
    uint32_t FadeTimer = 0;
    bool FadeTimerStarted = false;
    // The undarkened sheets and strips while a faded frame draws with copies:
    // SheetLarge, SheetSmall, DustLarge, DustSmall.
    ObjectId Undarkened[4] = {};
    bool Faded = false;
};

extern FlakeSheets gSheets;

// Row of the sheet for a phase 0..359.
inline int FrameRowOfPhase(int phase) { return gSheets.FrameOfPhase[phase / 4]; }
// Column of the sheet: the half-pixel bits of the position.
inline int CellColumn(int32_t x, int32_t y) { return ((x >> 15) & 1) | ((y >> 14) & 2); }

// The rectangle flake i of a flake group (size group 0 small, 1 large)
// covers when drawn at its current position and phase.
inline plat::Rect FlakeCellRect(int sizeGroup, int i) {
    const int32_t x = gFlakeField.FlakeX[i];
    const int32_t y = gFlakeField.FlakeY[i];
    const int f = FrameRowOfPhase(gFlakeField.FlakePhase[i]);
    const int m = CellColumn(x, y);
    const int32_t left = (x >> 16) + gSheets.CellLeft[sizeGroup][f][m];
    const int32_t top = (y >> 16) + gSheets.CellTop[sizeGroup][f][m];
    return {left, top, left + gSheets.CellWidth[sizeGroup][f][m], top + gSheets.CellHeight[sizeGroup][f][m]};
}
// The rectangle grain i of a dust group covers: one frame of its strip.
inline plat::Rect DustRect(ObjectId strip, int i) {
    const int32_t left = gFlakeField.FlakeX[i] >> 16;
    const int32_t top = gFlakeField.FlakeY[i] >> 16;
    return {left, top, left + gObjects[strip].width / kDustFrames, top + gObjects[strip].height};
}

// Fills FrameOfPhase (also done by BuildFlakeSheets).
void BuildFrameOfPhase();
// Draws the flakes [begin, end) of size group g from sheet S, additively.
void DrawFlakeGroup(int sizeGroup, ObjectId sheet, int begin, int end);
// Moves and draws one dust group from its strip.
void DrawDustGroup(FlakeGroup group, ObjectId strip);

}  // namespace tolvi
