// The flake sheets are built once from the flake pictures: each cell is the
// picture drawn ten times enlarged (shrunk about its centre for the later
// size frames), shifted by half a pixel where its column asks for it, and
// brought back to its size. Per frame a flake is one additive copy of the
// visible box of one cell.
#include "scene/flake_sheets.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/blit.hpp"
#include "draw/display_state.hpp"
#include "draw/objects.hpp"
#include "effects/effects.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/system/clock.hpp"
#include "scene/pacing.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"

namespace tolvi {

FlakeSheets gSheets;

namespace {

constexpr int kLargeGroup = 1;
constexpr int kSmallGroup = 0;

using Cells = ObjectId[kSheetRows][kSheetColumns];

// An object of exactly w x h in system memory (the library adds a row).
ObjectId MakeObject(int w, int h) { return voDraw::CreateObject(w, h - 1, 1); }

// A failed creation answers one of the library's own objects; the scene
// must never release those.
bool IsOwn(ObjectId id) { return id >= kFirstFreeObject && id < kObjectCount; }
void ReleaseOwn(ObjectId id) {
    if (IsOwn(id)) ReleaseObject(id);
}

int WidthOf(ObjectId id) { return IsOwn(id) ? gObjects[id].width : 0; }
int HeightOf(ObjectId id) { return IsOwn(id) ? gObjects[id].height : 0; }

void Stretch(int x, int y, ObjectId picture, int w, int h) {
    CopyStretched(x, y, picture, 0, 0, WidthOf(picture), HeightOf(picture), w, h);
}

// Everything the sheets are built from (the enlarged flakes, the scaled
// strips) is drawn into a scratch surface of their own, no larger than this
// a side; the screen's size does not matter.
constexpr int kScratchSide = 4096;

// The scratch a bordered flake of w x h needs: its enlarged picture, which
// the half-pixel shift of the small cells widens by up to ten pixels.
int FlakeScratch(int side) { return 10 * side + 10; }

// 1.25 x size x (1 - cos(20 f)): how far the enlarged picture shrinks about
// its centre for size frame f.
int ShrinkOffset(int size, int f) {
    return static_cast<int>(2.5 * size - (1.25 * size * std::cos(20 * f * kDegreeFactor) + 1.25 * size));
}

double FrameCosine(int f) { return std::cos(20 * f * kDegreeFactor); }

// Scales picture `slot` by the snow size into a new object that takes its place.
void ScalePicture(ObjectId& slot, float s) {
    const int w = WidthOf(slot), h = HeightOf(slot);
    if (w == 0 || h == 0) return;  // no picture: nothing to scale
    const int ws = static_cast<int>(w * s), hs = static_cast<int>(h * s);
    const ObjectId scaled = MakeObject(ws, hs);
    ClearObject(scaled);
    Stretch(0, 0, slot, ws, hs);
    GrabTarget(scaled, 0, 0, ws, hs);
    ReleaseOwn(slot);
    slot = scaled;
}

// Adds one black column on the right and one black row at the bottom.
void AddBorder(ObjectId& slot) {
    const int w = WidthOf(slot), h = HeightOf(slot);
    ClearTargetRect(0, 0, w + 1, h + 1);
    CopyOpaque(0, 0, slot, 0, 0, w, h);
    ReleaseOwn(slot);
    slot = MakeObject(w + 1, h + 1);
    GrabTarget(slot, 0, 0, w + 1, h + 1);
}

// Reads an object's pixels through its device context, red in the low byte.
std::vector<plat::Colour> ReadPixels(ObjectId id, int w, int h) {
    std::vector<plat::Colour> pixels(static_cast<size_t>(w) * h, 0);
    plat::dd::Surface* surface = IsOwn(id) ? gObjects[id].surface : nullptr;
    plat::gdi::Dc* dc = nullptr;
    if (!surface || surface->GetDC(&dc) != plat::dd::Result::Ok) return pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const plat::Colour c = plat::gdi::GetPixel(dc, x, y);
            if (c != plat::kInvalidColour) pixels[static_cast<size_t>(y) * w + x] = c & 0xFFFFFF;
        }
    }
    surface->ReleaseDC(dc);
    return pixels;
}

// Averages 10 x 10 blocks of the enlarged picture, shifted by (dx, dy), into
// the target's top-left w x h pixels. Only the 10w x 10h pixels that are
// averaged are kept of the shifted picture; what the shift pushes past them
// is never read.
void AverageInto(const std::vector<plat::Colour>& enlarged, int w, int h, int dx, int dy) {
    const int bigW = 10 * w, bigH = 10 * h;
    std::vector<plat::Colour> shifted(static_cast<size_t>(bigW) * bigH, 0);
    for (int v = 0; v + dy < bigH; ++v)
        for (int u = 0; u + dx < bigW; ++u)
            shifted[static_cast<size_t>(v + dy) * bigW + u + dx] = enlarged[static_cast<size_t>(v) * bigW + u];
    plat::dd::Surface* target = gDisplay.TargetSurface;
    plat::gdi::Dc* dc = nullptr;
    if (!target || target->GetDC(&dc) != plat::dd::Result::Ok) return;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t red = 0, green = 0, blue = 0;
            for (int v = 10 * y; v < 10 * y + 10; ++v) {
                for (int u = 10 * x; u < 10 * x + 10; ++u) {
                    const plat::Colour c = shifted[static_cast<size_t>(v) * bigW + u];
                    red += plat::RedOf(c);
                    green += plat::GreenOf(c);
                    blue += plat::BlueOf(c);
                }
            }
            plat::gdi::SetPixelV(dc, x, y, plat::Rgb(red / 100, green / 100, blue / 100));
        }
    }
    target->ReleaseDC(dc);
}

void DarkenCell(ObjectId cell, int w, int h, float brightness) {
    ClearTargetRect(0, 0, w, h);
    ScaleObject(0, 0, brightness, cell, 0, 0, w, h);
    GrabTarget(cell, 0, 0, w, h);
}

void BuildLargeCells(Cells& cells) {
    const int w = WidthOf(gScene.FlakeLarge), h = HeightOf(gScene.FlakeLarge);
    for (int f = 0; f < kSheetRows; ++f) {
        const int ox = ShrinkOffset(w, f), oy = ShrinkOffset(h, f);
        ClearTargetRect(0, 0, 10 * w, 10 * h);
        Stretch(ox, oy, gScene.FlakeLarge, 10 * w - 2 * ox, 10 * h - 2 * oy);
        const ObjectId work = MakeObject(10 * w, 10 * h);
        std::vector<plat::Colour> enlarged;
        if (IsOwn(work)) {
            GrabTarget(work, 0, 0, 10 * w, 10 * h);
            enlarged = ReadPixels(work, 10 * w, 10 * h);
        }
        for (int m = 0; m < kSheetColumns; ++m) {
            if (!enlarged.empty()) {
                AverageInto(enlarged, w, h, 5 * (m & 1), 5 * ((m >> 1) & 1));
            } else {
                ClearTargetRect(0, 0, w, h);
            }
            cells[f][m] = MakeObject(w, h);
            GrabTarget(cells[f][m], 0, 0, w, h);
        }
        ReleaseOwn(work);
        const float brightness = static_cast<float>(0.8 + 0.2 * FrameCosine(f));
        for (int m = 0; m < kSheetColumns; ++m) DarkenCell(cells[f][m], w, h, brightness);
    }
}

void BuildSmallCells(Cells& cells) {
    const int w = WidthOf(gScene.FlakeSmall), h = HeightOf(gScene.FlakeSmall);
    for (int f = 0; f < kSheetRows; ++f) {
        const int ox = ShrinkOffset(w, f), oy = ShrinkOffset(h, f);
        // One row taller than what is grabbed into it: the stretch back takes
        // the whole object, that row included.
        const ObjectId work = voDraw::CreateObject(10 * w, 10 * h, 1);
        for (int m = 0; m < kSheetColumns; ++m) {
            const int dx = 5 * (m & 1), dy = 5 * ((m >> 1) & 1);
            ClearTargetRect(0, 0, FlakeScratch(w), FlakeScratch(h));
            Stretch(ox + dx, oy + dy, gScene.FlakeSmall, 10 * w - 2 * ox + dx, 10 * h - 2 * oy + dy);
            GrabTarget(work, 0, 0, 10 * w, 10 * h);
            Stretch(0, 0, work, w, h);
            cells[f][m] = MakeObject(w, h);
            GrabTarget(cells[f][m], 0, 0, w, h);
            DarkenCell(cells[f][m], w, h, static_cast<float>(0.6 + 0.2 * FrameCosine(f)));
        }
        ReleaseOwn(work);
    }
}

ObjectId AssembleSheet(const Cells& cells, int w, int h) {
    const ObjectId sheet = MakeObject(kSheetColumns * w, kSheetRows * h);
    ClearTargetRect(0, 0, kSheetColumns * w, kSheetRows * h);
    ClearObject(sheet);
    for (int f = 0; f < kSheetRows; ++f)
        for (int m = 0; m < kSheetColumns; ++m) CopyOpaque(m * w, f * h, cells[f][m], 0, 0, w, h);
    GrabTarget(sheet, 0, 0, kSheetColumns * w, kSheetRows * h);
    return sheet;
}

bool Used(plat::Colour c) { return c != plat::kInvalidColour && (c & 0xFFFFFF) != 0; }

// The smallest box of the cell's non-black pixels, read from the target.
void MeasureCell(int group, int f, int m, ObjectId cell, int w, int h) {
    CopyOpaque(0, 0, cell, 0, 0, w, h);
    int top = h - 1, height = 1, left = w - 1, width = 1;
    plat::dd::Surface* target = gDisplay.TargetSurface;
    plat::gdi::Dc* dc = nullptr;
    if (target && target->GetDC(&dc) == plat::dd::Result::Ok) {
        auto rowUsed = [&](int y) {
            for (int x = 0; x < w; ++x)
                if (Used(plat::gdi::GetPixel(dc, x, y))) return true;
            return false;
        };
        int firstRow = -1;
        for (int y = 0; y < h && firstRow < 0; ++y)
            if (rowUsed(y)) firstRow = y;
        if (firstRow >= 0) {
            top = firstRow;
            int lastRow = firstRow;
            for (int y = h - 1; y >= firstRow; --y) {
                if (rowUsed(y)) {
                    lastRow = y;
                    break;
                }
            }
            height = lastRow - top + 1;
        }
        auto columnUsed = [&](int x) {
            for (int y = top; y < top + height; ++y)
                if (Used(plat::gdi::GetPixel(dc, x, y))) return true;
            return false;
        };
        int firstColumn = -1;
        for (int x = 0; x < w && firstColumn < 0; ++x)
            if (columnUsed(x)) firstColumn = x;
        if (firstColumn >= 0) {
            left = firstColumn;
            int lastColumn = firstColumn;
            for (int x = w - 1; x >= firstColumn; --x) {
                if (columnUsed(x)) {
                    lastColumn = x;
                    break;
                }
            }
            width = lastColumn - left + 1;
        }
        target->ReleaseDC(dc);
    }
    gSheets.CellTop[group][f][m] = top;
    gSheets.CellHeight[group][f][m] = height;
    gSheets.CellLeft[group][f][m] = left;
    gSheets.CellWidth[group][f][m] = width;
}

void MeasureCells(int group, const Cells& cells, int w, int h) {
    for (int f = 0; f < kSheetRows; ++f)
        for (int m = 0; m < kSheetColumns; ++m) MeasureCell(group, f, m, cells[f][m], w, h);
}

ObjectId* FadedSlots(int k) {
    ObjectId* slots[] = {&gScene.SheetLarge, &gScene.SheetSmall, &gScene.DustLarge, &gScene.DustSmall};
    return slots[k];
}

bool Elapsed(bool& started, uint32_t& timer, uint32_t now, uint32_t period) {
    if (!started) {
        started = true;
        timer = now;
    }
    if (now - timer > period) {
        timer = now;
        return true;
    }
    return false;
}

}  // namespace

void BuildFrameOfPhase() {
    for (int k = 0; k < 90; ++k) {
        const int v = 4 * k / 20;
        gSheets.FrameOfPhase[k] = v > 9 ? 18 - v : v;
    }
}

namespace {

// The scratch the pictures of the sheets need, after scaling by s: false
// (after one box) for a picture too large for it, which is then dropped.
bool FitScratch(ObjectId& slot, float s, bool bordered, int& needW, int& needH) {
    const int64_t w = static_cast<int64_t>(WidthOf(slot) * s) + (bordered ? 1 : 0);
    const int64_t h = static_cast<int64_t>(HeightOf(slot) * s) + (bordered ? 1 : 0);
    const int64_t scratchW = bordered ? FlakeScratch(static_cast<int>(std::min<int64_t>(w, kScratchSide))) : w;
    const int64_t scratchH = bordered ? FlakeScratch(static_cast<int>(std::min<int64_t>(h, kScratchSide))) : h;
    if (scratchW > kScratchSide || scratchH > kScratchSide) {
        ReportError("voDraw::CreateObject", "スプライトを作成できません");
        ReleaseOwn(slot);
        slot = 0;
        return false;
    }
    needW = std::max(needW, static_cast<int>(scratchW));
    needH = std::max(needH, static_cast<int>(scratchH));
    return true;
}

// Points the target at a scratch object of its own while the sheets are
// built, and back at the end.
class ScratchTarget {
public:
    ScratchTarget(int w, int h) : savedSurface_(gDisplay.TargetSurface), savedClip_(gDisplay.ClipRect) {
        scratch_ = MakeObject(w, h);
        if (!IsOwn(scratch_) || !gObjects[scratch_].surface) return;
        gDisplay.TargetSurface = gObjects[scratch_].surface;
        gDisplay.ClipRect = plat::Rect{0, 0, w, h};
    }
    ~ScratchTarget() {
        gDisplay.TargetSurface = savedSurface_;
        gDisplay.ClipRect = savedClip_;
        ReleaseOwn(scratch_);
    }
    // Without a scratch of its own the build drew into the target's corner.
    bool Own() const { return IsOwn(scratch_) && gDisplay.TargetSurface != savedSurface_; }

private:
    ObjectId scratch_ = 0;
    plat::dd::Surface* savedSurface_;
    plat::Rect savedClip_;
};

}  // namespace

void BuildFlakeSheets() {
    const float s = static_cast<float>(SceneSnowSize());
    int needW = FlakeScratch(1), needH = FlakeScratch(1);
    FitScratch(gScene.FlakeLarge, s, true, needW, needH);
    FitScratch(gScene.FlakeSmall, s, true, needW, needH);
    FitScratch(gScene.DustLarge, s, false, needW, needH);
    FitScratch(gScene.DustSmall, s, false, needW, needH);

    int wL = 0, hL = 0, wS = 0, hS = 0;
    bool ownScratch = false;
    {
        ScratchTarget scratch(needW, needH);
        ownScratch = scratch.Own();
        for (ObjectId* slot : {&gScene.FlakeLarge, &gScene.FlakeSmall, &gScene.DustLarge, &gScene.DustSmall})
            ScalePicture(*slot, s);

        AddBorder(gScene.FlakeLarge);
        wL = WidthOf(gScene.FlakeLarge);
        hL = HeightOf(gScene.FlakeLarge);
        Cells large{};
        BuildLargeCells(large);
        gScene.SheetLarge = AssembleSheet(large, wL, hL);

        AddBorder(gScene.FlakeSmall);
        wS = WidthOf(gScene.FlakeSmall);
        hS = HeightOf(gScene.FlakeSmall);
        Cells small{};
        BuildSmallCells(small);
        gScene.SheetSmall = AssembleSheet(small, wS, hS);

        MeasureCells(kSmallGroup, small, wS, hS);
        MeasureCells(kLargeGroup, large, wL, hL);
        for (const Cells* cells : {&large, &small})
            for (int f = 0; f < kSheetRows; ++f)
                for (int m = 0; m < kSheetColumns; ++m) ReleaseOwn((*cells)[f][m]);
    }

    BuildFrameOfPhase();
    if (!ownScratch) CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, needW, needH);
}

namespace {

// Where a group's flakes go: straight onto the target, or into the banded
// frame, which draws them after restoring the rows they fall on.
struct DirectSink {
    bool Begin(ObjectId source) const { return BeginAddObject(source) != 0; }
    void Add(int x, int y, ObjectId source, int left, int top, int right, int bottom) const {
        AddObjectLocked(x, y, source, left, top, right, bottom);
    }
    void End(ObjectId source) const { EndAddObject(source); }
};
struct BandedSink {
    bool Begin(ObjectId source) const { return BeginBandedSource(source) != 0; }
    void Add(int x, int y, ObjectId, int left, int top, int right, int bottom) const {
        QueueBandedAdd(x, y, left, top, right, bottom);
    }
    void End(ObjectId) const {}
};

// A cell's visible box: where it is drawn from the flake's position, and
// where it lies in the sheet.
struct CellBox {
    int left, top;                    // from the flake's top-left corner
    int sheetLeft, sheetTop, sheetRight, sheetBottom;
};

template <class Sink>
void DrawFlakesTo(const Sink& sink, int sizeGroup, ObjectId sheet, int begin, int end) {
    if (!IsOwn(sheet)) return;
    const int cw = gObjects[sheet].width / kSheetColumns;
    const int ch = gObjects[sheet].height / kSheetRows;
    if (!sink.Begin(sheet)) return;
    // The boxes of the group's cells, looked up once for all its flakes.
    CellBox boxes[kSheetRows][kSheetColumns];
    for (int f = 0; f < kSheetRows; ++f) {
        for (int m = 0; m < kSheetColumns; ++m) {
            const int left = gSheets.CellLeft[sizeGroup][f][m], top = gSheets.CellTop[sizeGroup][f][m];
            const int sl = m * cw + left, st = f * ch + top;
            boxes[f][m] = CellBox{left, top, sl, st, sl + gSheets.CellWidth[sizeGroup][f][m],
                                  st + gSheets.CellHeight[sizeGroup][f][m]};
        }
    }
    for (int i = begin; i < end; ++i) {
        const int32_t x = gFlakeField.FlakeX[i], y = gFlakeField.FlakeY[i];
        const CellBox& b = boxes[FrameRowOfPhase(gFlakeField.FlakePhase[i])][CellColumn(x, y)];
        sink.Add((x >> 16) + b.left, (y >> 16) + b.top, sheet, b.sheetLeft, b.sheetTop, b.sheetRight, b.sheetBottom);
    }
    sink.End(sheet);
}

template <class Sink>
void DrawDustTo(const Sink& sink, FlakeGroup group, ObjectId strip) {
    ComputeDustDrift(group);
    if (!IsOwn(strip)) return;
    const int fw = gObjects[strip].width / kDustFrames;
    const int fh = gObjects[strip].height;
    if (!sink.Begin(strip)) return;
    const int n = gFlakeField.FlakeCount;
    for (int i = GroupBegin(group, n); i < GroupEnd(group, n); ++i) {
        MoveDust(i, group);
        const int k = (i + gSheets.DustFrame) % kDustFrames;
        sink.Add(gFlakeField.FlakeX[i] >> 16, gFlakeField.FlakeY[i] >> 16, strip, k * fw, 0, k * fw + fw, fh);
    }
    sink.End(strip);
}

}  // namespace

void DrawFlakeGroup(int sizeGroup, ObjectId sheet, int begin, int end) {
    DrawFlakesTo(DirectSink{}, sizeGroup, sheet, begin, end);
}

void DrawDustGroup(FlakeGroup group, ObjectId strip) { DrawDustTo(DirectSink{}, group, strip); }

void FadeSheets(int n) {
    const float e = static_cast<float>(1.0 - std::cos(((kFadeSteps - n) / static_cast<double>(kFadeSteps)) *
                                                      kDegreeFactor * 90.0));
    int largestW = 0, largestH = 0;
    for (int k = 0; k < 4; ++k) {
        const ObjectId slot = *FadedSlots(k);
        if (!IsOwn(slot)) continue;
        largestW = std::max<int>(largestW, gObjects[slot].width);
        largestH = std::max<int>(largestH, gObjects[slot].height);
    }
    {
        // The darkened copies are drawn in a scratch surface of their own: a
        // sheet may be larger than the screen (a small preview window), and
        // the screen would cut it.
        ScratchTarget scratch(std::max(largestW, 1), std::max(largestH, 1));
        for (int k = 0; k < 4; ++k) {
            ObjectId& slot = *FadedSlots(k);
            gSheets.Undarkened[k] = slot;
            if (!IsOwn(slot)) continue;
            const int w = gObjects[slot].width, h = gObjects[slot].height;
            ClearTargetRect(0, 0, w, h);
            ScaleObject(0, 0, e, slot, 0, 0, w, h);
            const ObjectId dark = MakeObject(w, h);
            GrabTarget(dark, 0, 0, w, h);
            slot = dark;
        }
    }
    gSheets.Faded = true;
    // The corner of the work buffer goes back to the background, as it did
    // when the copies were drawn there.
    CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, largestW, largestH);
}

void UnfadeSheets() {
    if (!gSheets.Faded) return;
    for (int k = 0; k < 4; ++k) {
        ObjectId& slot = *FadedSlots(k);
        if (slot != gSheets.Undarkened[k]) ReleaseOwn(slot);
        slot = gSheets.Undarkened[k];
        gSheets.Undarkened[k] = 0;
    }
    gSheets.Faded = false;
}

namespace {

// The wind, then each group moved and drawn in its order.
template <class Sink>
void DrawGroups(const Sink& sink) {
    StepWind();
    const int n = gFlakeField.FlakeCount;
    MoveFlakes(FlakeGroup::SmallFlakes);
    DrawFlakesTo(sink, kSmallGroup, gScene.SheetSmall, SmallFlakesBegin(n), SmallFlakesEnd(n));
    MoveFlakes(FlakeGroup::LargeFlakes);
    DrawFlakesTo(sink, kLargeGroup, gScene.SheetLarge, LargeFlakesBegin(n), LargeFlakesEnd(n));
    if (gSettings.DIAMONDDUST != 0) {
        DrawDustTo(sink, FlakeGroup::SmallDust, gScene.DustSmall);
        DrawDustTo(sink, FlakeGroup::LargeDust, gScene.DustLarge);
    }
}

}  // namespace

int SnowStep() {
    const bool recording = gSettings.SAVEAVI == 1;
    if (recording) CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, gDisplay.ScreenWidth, gDisplay.ScreenHeight);
    if (gSheets.FadeCount > 0) FadeSheets(gSheets.FadeCount);
    // The plain steps: the restore, then each group onto the target. Where
    // the restore is the whole background, the banded frame does both in
    // one pass instead, with the same pixels.
    const bool banded = !recording && gFastPaths.BandedFrame && WholeRestoreChosen() &&
                        BeginBandedFrame(gScene.SceneBackground, gDisplay.ScreenWidth, gDisplay.ScreenHeight) != 0;
    if (banded) {
        NoteWholeRestore();
        gFastPaths.BandedFrames += 1;
        DrawGroups(BandedSink{});
        EndBandedFrame();
    } else {
        RestoreWorkBuffer();
        DrawGroups(DirectSink{});
    }

    const uint32_t now = plat::TimeMs();
    if (recording) {
        // Every second recorded frame, so the movie glitters at the pace of the screen.
        gSheets.DustFlip = !gSheets.DustFlip;
        if (gSheets.DustFlip) gSheets.DustFrame = (gSheets.DustFrame + 1) % kDustFrames;
    } else if (Elapsed(gSheets.DustTimerStarted, gSheets.DustTimer, now, 50)) {
        gSheets.DustFrame = (gSheets.DustFrame + 1) % kDustFrames;
    }

    if (gSheets.FadeCount > 0) {
        UnfadeSheets();
        if (recording || Elapsed(gSheets.FadeTimerStarted, gSheets.FadeTimer, now, 100)) gSheets.FadeCount -= 1;
    }
    return 1;
}

}  // namespace tolvi
