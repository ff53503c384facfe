// One frame of the saver scene: draw into the work buffer, present it by the
// faster of two paths, then sleep for the processor throttle and the frame
// limiter.
#include "draw/blit.hpp"
#include "draw/display_state.hpp"
#include "draw/text.hpp"
#include "movie/movie.hpp"
#include "platform/system/clock.hpp"
#include "platform/system/priority.hpp"
#include "platform/window/window.hpp"
#include "scene/overlay.hpp"
#include "scene/overlay_state.hpp"
#include "scene/pacing.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"
#include "shell/shell.hpp"

namespace tolvi {

namespace {

constexpr int kCalibrationFrames = 6;

uint32_t MsOf(uint64_t micros) { return static_cast<uint32_t>(micros / 1000u); }

bool DisplayUsable() { return gDisplay.display != nullptr && gDisplay.back != nullptr; }

void CopyOverlayBoxFrom(ObjectId source) {
    const plat::Rect box = OverlayBox();
    CopyOpaque(box.left, box.top, source, box.left, box.top, box.right, box.bottom);
}

void ShowMeters() {
    if (gSettings.SHOWFPS != 1) return;
    ShowFps();
    ShowCpu(gPacing.CpuRatio);
}

// The first frame finishes the scene and sets up the back surface and the
// restore copy from the treated background.
void FirstFrameSetUp() {
    const int w = gDisplay.ScreenWidth;
    const int h = gDisplay.ScreenHeight;
    PrepareScene();
    gPacing.CopyPath = true;
    gDisplay.TargetSurface = gScene.SavedTarget;
    CopyOpaque(0, 0, gScene.WorkBuffer, 0, 0, w, h);
    GrabTarget(gScene.RestoreCopy, 0, 0, w, h);
    NoteRestoreCopy();
    if (gSettings.SAVEAVI == 1) {
        StartMovie("tolvi.avi", gMovie.RecordRect, 1, 30);
    } else if (gSettings.CHECKMOUSE == 0 || gSettings.CHECKKEYBOARD == 0) {
        PlaceOverlay();
    }
    KeepScenePictures();
}

// Whether the picture shown this frame holds nothing but the background and
// the flakes: no meters, overlay or recording notice.
bool DrewOnlyFlakes(bool overlayShown) {
    return gSettings.SHOWFPS != 1 && !overlayShown && gOverlay.OverlayCount == 0 && gSettings.SAVEAVI != 1;
}

void PresentDirect(plat::dd::Surface* back, bool overlayShown) {
    ShowMeters();
    // Where the next restore can bring the display's old picture back to
    // the background, the work buffer's pixels go to the display as they
    // are instead of by a copy. A frame that drew anything but the flakes
    // into the work buffer leaves a picture that restore cannot clean.
    bool handedOver = false;
    if (WorkBufferCanBeHandedOver()) {
        handedOver = PresentHandingOver();
    } else {
        Present();
    }
    NoteFrameShown(handedOver, DrewOnlyFlakes(overlayShown));
    if (overlayShown) {
        CopyOverlayBoxFrom(gScene.SceneBackground);
        gOverlay.OverlayCount -= 1;
    }
    gDisplay.TargetSurface = back;
}

void PresentByCopy(plat::dd::Surface* back, plat::dd::Surface* work, bool overlayShown) {
    const int w = gDisplay.ScreenWidth;
    const int h = gDisplay.ScreenHeight;
    gDisplay.TargetSurface = back;
    // The back surface shows its clean picture and the flakes copied onto it.
    NoteFrameShown(false, gFastPaths.BackIsBackground && DrewOnlyFlakes(overlayShown));
    RestoreFlakeRects(gScene.WorkBuffer);
    if (overlayShown) CopyOverlayBoxFrom(gScene.WorkBuffer);
    ShowMeters();
    Present();

    if (gPacing.CalibCount == 2) {
        gPacing.BackByRects = false;
    } else if (gPacing.CalibCount == 4) {
        gPacing.BackByRects = true;
    } else if (gPacing.CalibCount == kCalibrationFrames && gPacing.CalibTimes[2] < gPacing.CalibTimes[4]) {
        gPacing.BackByRects = false;
    }
    if (gPacing.BackByRects) {
        RestoreFlakeRects(gScene.SceneBackground);
    } else {
        CopyOpaque(0, 0, gScene.RestoreCopy, 0, 0, w, h);
    }

    if (overlayShown) {
        gDisplay.TargetSurface = work;
        CopyOverlayBoxFrom(gScene.SceneBackground);
        gDisplay.TargetSurface = back;
        CopyOverlayBoxFrom(gScene.RestoreCopy);
        gOverlay.OverlayCount -= 1;
    }
}

void Pause(uint32_t ms) {
    if (ms > 0) plat::SleepMs(ms);
}

}  // namespace

void SceneFrame() {
    // No display (it never came up, or the run has already ended): nothing to draw on.
    if (!DisplayUsable()) return;

    uint32_t frameStart = plat::TimeMs();
    if (gShell.FirstFrame) {
        FirstFrameSetUp();
        // A message box during the set-up may have ended the run.
        if (!DisplayUsable()) return;
        const uint32_t now = plat::TimeMs();
        gPacing.FpsStamp = now;
        frameStart = now;
        gPacing.PrevFrameEnd = now;
    } else {
        RepairSceneAfterLoss();
    }

    const plat::PriorityClass previousPriority = plat::GetProcessPriority();
    plat::SetProcessPriority(plat::PriorityClass::High);
    // One reading serves both clocks: the calibration compares microseconds,
    // the throttle keeps to milliseconds.
    const uint64_t workStart = plat::TimeUs();

    if (gPacing.CalibCount < kCalibrationFrames) gPacing.CopyPath = gPacing.CalibCount % 2 == 0;

    plat::dd::Surface* back = gDisplay.TargetSurface;
    plat::dd::Surface* work = gObjects[gScene.WorkBuffer].surface;
    if (work != nullptr) gDisplay.TargetSurface = work;
    SnowStep();

    if (gSettings.SAVEAVI == 1) {
        AddMovieFrame(gMovie.RecordRect);
        // The box that says a full disk ended the recording may have ended the run.
        if (!DisplayUsable()) {
            plat::SetProcessPriority(previousPriority);
            return;
        }
        gPacing.RecordedFrames += 1;
        DrawRecordingNotice();
    }

    TriggerOverlay();
    DrawOverlay();
    const bool overlayShown = OverlayShown();

    if (!gPacing.CopyPath || gSettings.SAVEAVI == 1) {
        PresentDirect(back, overlayShown);
    } else {
        PresentByCopy(back, gDisplay.TargetSurface, overlayShown);
    }

    const uint64_t workEnd = plat::TimeUs();
    const uint32_t workTime = MsOf(workEnd) - MsOf(workStart);
    if (gPacing.CalibCount < kCalibrationFrames) {
        gPacing.CalibTimes[gPacing.CalibCount] = static_cast<uint32_t>(workEnd - workStart);
        gPacing.CalibCount += 1;
        if (gPacing.CalibCount == kCalibrationFrames) gPacing.CopyPath = CopyPathWins(gPacing.CalibTimes);
    }
    gPacing.SmoothedWork = SmoothWork(gPacing.SmoothedWork, workTime);
    const uint32_t busy = plat::TimeMs() - frameStart;
    plat::SetProcessPriority(previousPriority);

    Pause(ThrottleSleep(gPacing.SmoothedWork, gSettings.CPUUSE));
    if (gSettings.FPSLIMITER == 1) Pause(LimiterSleep(gSettings.FPSLIMITFRAME, plat::TimeMs() - gPacing.FpsStamp));
    gPacing.FpsStamp = plat::TimeMs();

    gPacing.FrameTick = (gPacing.FrameTick + 1) % 8;
    if (gPacing.FrameTick == 0 && plat::IsIconic(gShell.MainWindow)) {
        HideForExit();
        EndRun();
    }

    const uint32_t now = plat::TimeMs();
    gPacing.CpuRatio = NextCpuRatio(gPacing.CpuRatio, busy, now - gPacing.PrevFrameEnd);
    gPacing.PrevFrameEnd = now;
}

}  // namespace tolvi
