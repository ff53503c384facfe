// The snow scene: start-up, background, flake sheets and drawing, pacing.
#pragma once

#include "draw/object_table.hpp"

namespace tolvi {

// Start-up and background treatment.
void StartScene();
int PrepareScene();
ObjectId PictureSource(const char* stem);
// After the first frame: keep copies of the objects the scene drew, and put
// them back (with the work buffer, restore copy and back surface) at the
// start of a frame once the surfaces have been restored from a loss.
void KeepScenePictures();
void RepairSceneAfterLoss();

// Flake sheets and drawing.
void BuildFlakeSheets();
int SnowStep();
void FadeSheets(int n);
void UnfadeSheets();

// Frame pacing and presentation path.
void SceneFrame();
int RestoreFlakeRects(ObjectId source);
void RestoreWorkBuffer();  // the restore step of SnowStep, calibrated over two frames
int BeginRectCopy(ObjectId source);
void EndRectCopy(ObjectId source);
void CopyRectLocked(int x, int y, ObjectId source, int left, int top, int right, int bottom);

}  // namespace tolvi
