// The snow scene: start-up, background, flake sheets and drawing, pacing.
#pragma once

#include "draw/object_table.hpp"

namespace tolvi {

// Start-up and background treatment.
void StartScene();
int PrepareScene();
ObjectId PictureSource(const char* stem);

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
