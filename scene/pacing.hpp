// Frame pacing of the saver scene: which presentation path a frame takes, how
// the work buffer is cleaned, and how long a frame sleeps afterwards.
//
// The calibration frames are timed in microseconds: a frame's work is often
// well below a millisecond, and millisecond readings would leave the choice
// to ties. The throttle, the limiter and the processor ratio keep to
// milliseconds.
#pragma once

#include <cstdint>

namespace tolvi {

struct PacingState {
    bool CopyPath = true;           // false: the work buffer itself is presented
    int CalibCount = 0;             // calibration frames done, 0..6
    uint32_t CalibTimes[6] = {};    // work time of each calibration frame, in microseconds
    bool BackByRects = false;       // the copy path cleans the back surface rectangle by rectangle
    uint32_t SmoothedWork = 0;      // the newest frame weighs four fifths
    float CpuRatio = 0.0f;          // share of the previous frame period spent working
    uint32_t FpsStamp = 0;          // end of the previous frame's pacing
    uint32_t PrevFrameEnd = 0;
    int RecordedFrames = 0;
    int FrameTick = 0;              // frame counter modulo 8
    bool WorkByRects = true;        // the work buffer is restored rectangle by rectangle
    int WorkCalibCount = 0;         // 0..2
    uint32_t WorkCalibTimes[2] = {};  // microseconds
};

extern PacingState gPacing;

// The frame's fast paths, each beside the plain steps it stands for and
// giving the same pixels; on by default. A test turns them off to compare
// whole frames of both.
//
// Handing over: the direct path gives the work buffer's pixels to the display
// instead of copying them, and gets the display's old picture back: the frame
// before. Where the next restore copies the whole background, that is all. A
// restore by rectangles can bring it back to the background too, by the
// rectangles of both frames, as long as the picture shown before held
// nothing but the background and that frame's flakes (no meters, overlay or
// notice).
//
// The banded frame: where the work buffer is restored whole, the restore and
// the flake draw run as one pass over the picture, band by band of rows
// (BeginBandedFrame), instead of a copy of the whole background followed by
// flakes drawn at random places of a picture that has left the cache.
struct FastPaths {
    bool HandOverWork = true;
    bool BandedFrame = true;
    // Set by the frames, read by the next restore.
    bool WorkHoldsOlder = false;  // the work buffer holds the frame before the last
    bool ShownClean = false;      // the picture on the display is background and flakes only
    // The back surface's clean picture (the restore copy) is the scene
    // background, so what the copy path shows is clean too when it drew
    // only flakes.
    bool BackIsBackground = false;
    int BandedFrames = 0;  // frames drawn by the banded frame so far
};
extern FastPaths gFastPaths;

// Whether this frame's direct path may hand the work buffer over; `clean`
// tells whether this frame drew nothing into it but the flakes.
bool WorkBufferCanBeHandedOver();
// After the frame is shown: whether it was handed over, and whether it was clean.
void NoteFrameShown(bool handedOver, bool clean);
// Whether this frame's restore is the whole background, the calibration of
// the restore being over; and the restore's bookkeeping when the banded
// frame has done it.
bool WholeRestoreChosen();
void NoteWholeRestore();
// After the restore copy is grabbed: whether it holds the scene background.
void NoteRestoreCopy();

// The pacing arithmetic, apart from the clock so that it can be checked with
// given times. Each answers the milliseconds to sleep; 0 means no sleep.
uint32_t ThrottleSleep(uint32_t smoothedWork, int cpuUse);
uint32_t LimiterSleep(int limitFrame, uint32_t sinceStamp);
uint32_t SmoothWork(uint32_t smoothed, uint32_t work);
// The path chosen after the six calibration frames; a tie goes to the direct path.
bool CopyPathWins(const uint32_t (&calibTimes)[6]);
// busy / period; a period of 0 (two frames in one timer tick) keeps the last ratio.
float NextCpuRatio(float previous, uint32_t busy, uint32_t period);

// The notice drawn while a movie is recorded, and its second line's text.
void DrawRecordingNotice();
void FormatRecordedTime(int recordedFrames, char (&out)[64]);

}  // namespace tolvi
