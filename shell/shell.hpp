// Process entry, main loop, window procedure, exit path and cursor helpers.
#pragma once

#include <cstdint>

#include "platform/types.hpp"
#include "shell/shell_state.hpp"

namespace tolvi {

int ProcessEntry(void* instance, void* previousInstance, const char* commandLine, int showCommand);
// The run mode a command line selects (empty or "/c": settings, "/p": preview, else the saver).
RunMode DecideRunMode(const char* commandLine);
void MainLoop();
// The frame routine of each scene state (0 none, 1 saver, 2 settings dialog,
// 3 preview); the main loop runs one per pass while the queue is empty.
using FrameRoutine = void (*)();
constexpr int kSceneStates = 4;
extern FrameRoutine gFrameRoutines[kSceneStates];
// printf-style; the text is cut to fit 256 bytes with the "\r\n" it gets.
void ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int SetIme(int on);

intptr_t WindowProcedure(plat::WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void HandleKey(uint32_t key);
int EndRun();
void HideForExit();
void SetExitOnMouse(bool on);
void SetExitOnKey(bool on);
void SetCursorInWindow(int x, int y);
void ClipCursorTo(int left, int top, int right, int bottom);
void ReleaseCursorClip();
void ReleaseSound();

}  // namespace tolvi
