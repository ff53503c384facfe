// Text into the target surface, and the frame-rate and processor meters.
#pragma once

#include <cstdint>

#include "platform/display/display.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/types.hpp"

namespace tolvi {

struct TextState {
    plat::gdi::Font* font = nullptr;          // made by the last begin call
    plat::gdi::Font* previousFont = nullptr;  // the one it replaced in the context
    plat::gdi::Dc* dc = nullptr;              // the target's device context
};

struct FpsMeter {
    int frames = 0;
    float fps = 0.0f;
    float maxFps = 0.0f;
    float minFps = 999.9f;
    uint32_t nextUpdate = 0;  // set to the time at process start
    char line[128] = {};
};

struct CpuMeter {
    bool started = false;
    uint32_t windowStart = 0;
    float sum = 0.0f;
    int count = 0;
    char line[64] = {};
};

extern TextState gText;
extern FpsMeter gFpsMeter;
extern CpuMeter gCpuMeter;

void BeginText(int fontKind, int height, int angle, int weightKind, uint8_t italic, uint8_t underline);
void BeginTextFace(const char* face, int height, int angle, int weightKind, uint8_t italic, uint8_t underline);
void SetTextColors(plat::Colour textColour, plat::Colour backColour, int transparent);
void DrawTextAt(int x, int y, const char* text);
void DrawTextBox(int left, int top, int right, int bottom, const char* text, int align);
int MeasureTextBox(int left, int top, int right, int bottom, const char* text);
void EndText();

void ShowFps();
void ShowText(int x, int y, const char* text);
void ShowCpu(float ratio);

// The target's context for the caller's own GDI calls (gText.dc).
plat::dd::Result GetTargetDC();
void ReleaseTargetDC();

}  // namespace tolvi
