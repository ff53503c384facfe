// Frame pacing arithmetic, the rectangle restores and the recording notice.
#include "scene/pacing.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "draw/blit.hpp"
#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "draw/text.hpp"
#include "platform/display/display.hpp"
#include "platform/system/clock.hpp"
#include "scene/flake_field.hpp"
#include "scene/flake_sheets.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"

namespace tolvi {

// Brings the work buffer back to the background before the flakes move, either by one whole copy
// or by copying just the rectangles the flakes covered. The first two restores are timed to choose
// between the two ways. The rectangles come from the current flake positions, so a restore has to
// run before the groups are moved and drawn. NoteFrameShown tells the next restore whether the
// buffer it gets holds an older frame, and the kept rectangles then say where that frame's flakes
// lie. The rest is arithmetic for sleeping and smoothing, and the recording notice.
PacingState gPacing;
FastPaths gFastPaths;

namespace {

// The flake rectangles of the frame before, kept by the restore for the
// restore after a hand-over.
struct KeptRects {
    // One entry per visited flake or grain, appended without a bounds test, so the four groups
    // together must stay within kMaxFlakes.
    plat::Rect rects[kMaxFlakes];
    int count = 0;
    bool valid = false;
};
KeptRects gKept;

// Computes each rectangle afresh from position, phase and cell box. Called after a move, it would
// give the places of the coming frame and leave the drawn flakes unerased.
template <class Visit>
void ForEachFlakeRect(Visit&& visit) {
    const int n = gFlakeField.FlakeCount;
    for (int i = SmallFlakesBegin(n); i < SmallFlakesEnd(n); ++i) visit(FlakeCellRect(0, i));
    for (int i = LargeFlakesBegin(n); i < LargeFlakesEnd(n); ++i) visit(FlakeCellRect(1, i));
    for (int i = SmallDustBegin(n); i < SmallDustEnd(n); ++i) visit(DustRect(gScene.DustSmall, i));
    for (int i = LargeDustBegin(n); i < LargeDustEnd(n); ++i) visit(DustRect(gScene.DustLarge, i));
}

void CopyRect(const plat::Rect& r, ObjectId source) {
    CopyRectLocked(r.left, r.top, source, r.left, r.top, r.right, r.bottom);
}

}  // namespace

// Refused until both restores are timed. A whole restore overwrites whatever the returned buffer
// holds, so it sets no further condition; a restore by rectangles needs a clean shown frame and a
// valid kept set.
bool WorkBufferCanBeHandedOver() {
    const FastPaths& f = gFastPaths;
    if (!f.HandOverWork || gPacing.WorkCalibCount < 2 || gSettings.SAVEAVI == 1) return false;
    if (!gPacing.WorkByRects) return true;
    return f.ShownClean && gKept.valid;
}

// Sets BackIsBackground only if the visible pixels of both surfaces are byte for byte equal. A
// missing surface, a shared surface or a failed lock leaves it false.
void NoteRestoreCopy() {
    gFastPaths.BackIsBackground = false;
    plat::dd::Surface* copy = gObjects[gScene.RestoreCopy].surface;
    plat::dd::Surface* background = gObjects[gScene.SceneBackground].surface;
    if (copy == nullptr || background == nullptr || copy == background) return;
    plat::dd::LockInfo a{}, b{};
    if (copy->Lock(&a, true) != plat::dd::Result::Ok) return;
    if (background->Lock(&b, true) == plat::dd::Result::Ok) {
        const int w = gDisplay.ScreenWidth, h = gDisplay.ScreenHeight;
        bool same = a.bitsPerPixel == b.bitsPerPixel && w <= a.width && w <= b.width && h <= a.height &&
                    h <= b.height && w > 0 && h > 0;
        // Covers only the visible width, so padding at the end of a row cannot make equal pictures
        // differ: 800 pixels at 32 bits compare 3200 bytes.
        const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(a.bitsPerPixel >= 24 ? 4 : (a.bitsPerPixel + 7) / 8);
        for (int y = 0; same && y < h; ++y)
            same = std::memcmp(a.bits + static_cast<ptrdiff_t>(y) * a.pitch, b.bits + static_cast<ptrdiff_t>(y) * b.pitch,
                               rowBytes) == 0;
        gFastPaths.BackIsBackground = same;
        background->Unlock();
    }
    copy->Unlock();
}

void NoteFrameShown(bool handedOver, bool clean) {
    gFastPaths.WorkHoldsOlder = handedOver;
    gFastPaths.ShownClean = clean;
}

namespace {

// The pair of locks a rectangle copy run holds, from BeginRectCopy to EndRectCopy.
struct RectCopyLocks {
    // While false, the other fields mean nothing: copying and ending do nothing, and a new run may
    // begin.
    bool held = false;
    plat::dd::Surface* source = nullptr;
    plat::dd::Surface* target = nullptr;
    // The views are usable only between Lock and Unlock, which is why EndRectCopy clears the whole
    // record.
    plat::dd::LockInfo sourceView{};
    plat::dd::LockInfo targetView{};
    int bytesPerPixel = 0;
};
RectCopyLocks gRectLocks;

// Rounds up to whole bytes, with 24 bits counted as four: 15 and 16 give 2, 32 gives 4. Zero bits
// give 0, which BeginRectCopy rejects.
int BytesPerPixelOf(int bitsPerPixel) { return bitsPerPixel >= 24 ? 4 : (bitsPerPixel + 7) / 8; }

}  // namespace

uint32_t ThrottleSleep(uint32_t smoothedWork, int cpuUse) {
    if (cpuUse == 0) return smoothedWork < 200 ? 10 * smoothedWork : 200;
    if (cpuUse < 1 || cpuUse >= 10) return 0;
    // cpuUse is the working share in tenths: 30 ms of work at 3 gives 30 / 3 * 7 = 70 ms of sleep,
    // so 30 of 100 ms are busy. The division comes first and truncates, so work below cpuUse gives
    // no sleep.
    return smoothedWork / static_cast<uint32_t>(cpuUse) * static_cast<uint32_t>(10 - cpuUse);
}

// At 30 frames a second the period is 33 ms; 20 ms after the stamp, 13 remain and 12 are returned.
// The signed difference turns a late frame into 0 instead of a huge wait.
uint32_t LimiterSleep(int limitFrame, uint32_t sinceStamp) {
    if (limitFrame < 1) return 0;
    const int64_t wait = static_cast<int64_t>(1000 / limitFrame) - static_cast<int64_t>(sinceStamp);
    return wait > 1 ? static_cast<uint32_t>(wait - 1) : 0;
}

// The new value weighs four fifths: 10 followed by 20 gives 90 / 5 = 18. Truncation can hold the
// result just below a steady input, as 19 with 20 stays 19.
uint32_t SmoothWork(uint32_t smoothed, uint32_t work) { return (smoothed + 4 * work) / 5; }

// Compares the better of two timings on each side, so one slow run does not decide. Entries 0 and
// 1 are ignored, and a tie answers false.
bool CopyPathWins(const uint32_t (&t)[6]) { return std::min(t[2], t[4]) < std::min(t[3], t[5]); }

float NextCpuRatio(float previous, uint32_t busy, uint32_t period) {
    if (period == 0) return previous;
    return static_cast<float>(busy) / static_cast<float>(period);
}

// Takes both locks or neither: each failure after the first lock releases what is held. A result
// of 1 must be paired with EndRectCopy, since a second run is refused until then.
int BeginRectCopy(ObjectId source) {
    if (gRectLocks.held || source < 0 || source >= kObjectCount) return 0;
    plat::dd::Surface* sourceSurface = gObjects[source].surface;
    plat::dd::Surface* targetSurface = gDisplay.TargetSurface;
    if (sourceSurface == nullptr || targetSurface == nullptr) return 0;
    plat::dd::LockInfo sourceView{};
    if (sourceSurface->Lock(&sourceView, true) != plat::dd::Result::Ok) return 0;
    plat::dd::LockInfo targetView{};
    // The identity test stands before the target's lock, so one surface is never locked twice.
    if (targetSurface == sourceSurface || targetSurface->Lock(&targetView, true) != plat::dd::Result::Ok) {
        sourceSurface->Unlock();
        return 0;
    }
    // Rows are moved as bytes, so both surfaces must hold pixels of one size;
    // the size is the one the memory really has, not the one the mode is named by.
    const int bytes = BytesPerPixelOf(sourceView.bitsPerPixel);
    if (bytes == 0 || bytes != BytesPerPixelOf(targetView.bitsPerPixel)) {
        sourceSurface->Unlock();
        targetSurface->Unlock();
        return 0;
    }
    gRectLocks = {true, sourceSurface, targetSurface, sourceView, targetView, bytes};
    return 1;
}

void EndRectCopy(ObjectId /*source*/) {
    if (!gRectLocks.held) return;
    gRectLocks.source->Unlock();
    gRectLocks.target->Unlock();
    gRectLocks = {};
}

// Trimming the left or top moves the source along with the target, so pixels keep their places.
// With the clip starting at 0, a 20 wide rectangle at x = -5 with source left -5 becomes 15 wide
// from 0 to 0. The 64-bit sums cannot overflow on int coordinates.
void CopyRectLocked(int x, int y, ObjectId /*source*/, int left, int top, int right, int bottom) {
    if (!gRectLocks.held) return;
    int64_t w = static_cast<int64_t>(right) - left;
    int64_t h = static_cast<int64_t>(bottom) - top;
    int64_t dx = x, dy = y, sl = left, st = top;
    const plat::Rect& clip = gDisplay.ClipRect;
    if (dx + w > clip.right) w = clip.right - dx;
    if (dy + h > clip.bottom) h = clip.bottom - dy;
    if (dx < clip.left) {
        const int64_t d = clip.left - dx;
        sl += d;
        w -= d;
        dx = clip.left;
    }
    if (dy < clip.top) {
        const int64_t d = clip.top - dy;
        st += d;
        h -= d;
        dy = clip.top;
    }
    if (w < 0 || h < 0) return;
    // The clip rectangle is the screen's, and a surface may be smaller than
    // the screen: keep both rectangles inside their own surfaces as well.
    const plat::dd::LockInfo& src = gRectLocks.sourceView;
    const plat::dd::LockInfo& dst = gRectLocks.targetView;
    // In each of these four lines the negative start is zeroed last, because the other two values
    // are corrected by it first.
    if (sl < 0) { dx -= sl; w += sl; sl = 0; }
    if (st < 0) { dy -= st; h += st; st = 0; }
    if (dx < 0) { sl -= dx; w += dx; dx = 0; }
    if (dy < 0) { st -= dy; h += dy; dy = 0; }
    w = std::min({w, src.width - sl, dst.width - dx});
    h = std::min({h, src.height - st, dst.height - dy});
    // Has to precede the size_t conversion below, where a negative width would become an enormous
    // byte count.
    if (w <= 0 || h <= 0) return;
    const int bytes = gRectLocks.bytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(w) * bytes;
    const uint8_t* from = src.bits + st * src.pitch + sl * bytes;
    uint8_t* to = dst.bits + dy * dst.pitch + dx * bytes;
    for (int64_t row = 0; row < h; ++row) {
        std::memcpy(to, from, rowBytes);
        from += src.pitch;
        to += dst.pitch;
    }
}

// Answers 1 even when the locks fail and nothing is copied, so the result does not report success.
int RestoreFlakeRects(ObjectId source) {
    if (BeginRectCopy(source) == 0) return 1;
    ForEachFlakeRect([source](const plat::Rect& r) { CopyRect(r, source); });
    EndRectCopy(source);
    return 1;
}

void RestoreWorkBuffer() {
    const uint64_t start = plat::TimeUs();
    if (gPacing.WorkByRects) {
        const ObjectId source = gScene.SceneBackground;
        if (gFastPaths.WorkHoldsOlder && gKept.valid) {
            // Handed back: the frame before the last, whose flakes lie in the
            // kept rectangles; then the last frame's, kept for the next.
            if (BeginRectCopy(source) != 0) {
                // The old set must be copied out completely before the count is reset, because the
                // next pass overwrites the same array.
                for (int i = 0; i < gKept.count; ++i) CopyRect(gKept.rects[i], source);
                gKept.count = 0;
                ForEachFlakeRect([source](const plat::Rect& r) {
                    CopyRect(r, source);
                    gKept.rects[gKept.count++] = r;
                });
                EndRectCopy(source);
            } else {
                gKept.valid = false;
            }
        } else if (gFastPaths.WorkHoldsOlder) {
            // Handed back without rectangles to restore by: the whole of it.
            CopyOpaque(0, 0, source, 0, 0, gDisplay.ScreenWidth, gDisplay.ScreenHeight);
            // The whole copy did not need these rectangles; they are stored so that the next frame
            // can be handed over.
            gKept.count = 0;
            ForEachFlakeRect([](const plat::Rect& r) { gKept.rects[gKept.count++] = r; });
            gKept.valid = true;
        } else {
            RestoreFlakeRects(source);
            gKept.count = 0;
            ForEachFlakeRect([](const plat::Rect& r) { gKept.rects[gKept.count++] = r; });
            gKept.valid = true;
        }
        gFastPaths.WorkHoldsOlder = false;
    } else {
        CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, gDisplay.ScreenWidth, gDisplay.ScreenHeight);
        NoteWholeRestore();
    }
    // The first restore runs with WorkByRects as it stood, and the second is forced to be whole.
    // Times of 300 and 900 microseconds choose rectangles; a tie chooses the whole copy.
    if (gPacing.WorkCalibCount < 2) {
        gPacing.WorkCalibTimes[gPacing.WorkCalibCount] = static_cast<uint32_t>(plat::TimeUs() - start);
        gPacing.WorkByRects = false;
        gPacing.WorkCalibCount += 1;
        if (gPacing.WorkCalibCount == 2) gPacing.WorkByRects = gPacing.WorkCalibTimes[0] < gPacing.WorkCalibTimes[1];
    }
}

// False during the two timed restores, which keeps SnowStep on RestoreWorkBuffer until both times
// are taken.
bool WholeRestoreChosen() { return gPacing.WorkCalibCount >= 2 && !gPacing.WorkByRects; }

// Also called by SnowStep for the banded frame, which bypasses RestoreWorkBuffer. Nothing older is
// left to erase, and the kept set no longer describes the last frame.
void NoteWholeRestore() {
    gFastPaths.WorkHoldsOlder = false;
    gKept.valid = false;
}

// Counts 30 frames to the second: 95 frames read as 3 seconds and 05 frames.
void FormatRecordedTime(int recordedFrames, char (&out)[64]) {
    std::snprintf(out, sizeof out, " %d秒 %02dフレーム ", recordedFrames / 30, recordedFrames % 30);
}

void DrawRecordingNotice() {
    const int w = gDisplay.ScreenWidth;
    const int h = gDisplay.ScreenHeight;
    BeginTextFace("ＭＳ 明朝", 12, 0, 0, 0, 0);
    SetTextColors(plat::Rgb(0, 255, 127), plat::Rgb(0, 0, 0), 0);
    const char* const firstLine = "[ESC]キーで終了します";
    int th = MeasureTextBox(0, 0, w, h, firstLine);
    DrawTextBox(0, h / 2 - th / 2, w, h / 2 + th / 2, firstLine, 1);
    char secondLine[64];
    FormatRecordedTime(gPacing.RecordedFrames, secondLine);
    // Measured again because the box is centred by its own text height: with h = 600 and th = 20
    // it spans 440 to 460.
    th = MeasureTextBox(0, 0, w, h, secondLine);
    DrawTextBox(0, (h / 4) * 3 - th / 2, w, (h / 4) * 3 + th / 2, secondLine, 1);
    EndText();
}

}  // namespace tolvi
