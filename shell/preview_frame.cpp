// The preview in the host window: half the snow on the treated desktop,
// copied into the host's window every frame; on a display the effects have
// no layout for (neither 16 nor 32 bits), a still picture with a notice. A
// preview has no pacing of its own: it rests a fixed time chosen by CPUUSE.
#include "draw/blit.hpp"
#include "draw/display_state.hpp"
#include "draw/object_table.hpp"
#include "draw/text.hpp"
#include "platform/gdi/gdi.hpp"
#include "platform/system/clock.hpp"
#include "platform/window/window.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "settings/settings.hpp"
#include "shell/preview.hpp"
#include "shell/shell.hpp"

namespace tolvi {

PreviewState gPreview;

namespace {

constexpr char kNotice[] = "プレビューは\n動きません（^^;）";

bool Moving() { return gPreview.PreviewDepth == 16 || gPreview.PreviewDepth == 32; }

// The background with the notice centred on it, white with a black outline
// drawn at six of the eight neighbouring offsets (not straight above or below).
void DrawStillNotice(int w, int h) {
    CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, w, h);
    BeginTextFace("ＭＳ ゴシック", 12, 0, 0, 0, 0);
    const int m = MeasureTextBox(0, 0, w, h, kNotice);
    const int top = h / 2 - m / 2;
    const int bottom = h / 2 + m / 2;
    SetTextColors(plat::Rgb(0, 0, 0), plat::Rgb(255, 255, 255), 1);
    constexpr int kOutline[6][2] = {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}};
    for (const auto& [dx, dy] : kOutline) DrawTextBox(dx, top + dy, w + dx, bottom + dy, kNotice, 1);
    SetTextColors(plat::Rgb(255, 255, 255), plat::Rgb(0, 0, 0), 1);
    DrawTextBox(0, top, w, bottom, kNotice, 1);
    EndText();
    GrabTarget(gScene.SceneBackground, 0, 0, w, h);
}

// One GDI copy of a surface's picture into the host's window. A surface that
// gives no context copies nothing.
void CopyToHost(plat::dd::Surface* surface, int w, int h) {
    plat::gdi::Dc* dc = nullptr;
    if (surface == nullptr || surface->GetDC(&dc) != plat::dd::Result::Ok) return;
    plat::gdi::BitBlt(gShell.HostDC, 0, 0, w, h, dc, 0, 0);
    surface->ReleaseDC(dc);
}

void Rest() {
    const int c = gSettings.CPUUSE;
    for (int i = 0; i < 10 - c; ++i) plat::SleepMs(static_cast<uint32_t>(10 - c));
    plat::SleepMs(20);
}

}  // namespace

void PreviewFrame() {
    ReleaseCursorClip();
    const plat::WindowId other = plat::FindWindow("DEFAULT", "tolvi");
    if ((other != 0 && other != gShell.MainWindow) || !plat::IsWindow(gShell.HostWindow)) {
        plat::gdi::ReleaseWindowDC(gShell.HostWindow, gShell.HostDC);
        gShell.HostDC = nullptr;
        EndRun();
        return;
    }
    // Nothing to draw with (the display is gone): only the rest.
    const bool drawable = gDisplay.back != nullptr;
    const int w = gDisplay.ScreenWidth;
    const int h = gDisplay.ScreenHeight;

    if (gShell.FirstFrame) {
        // Half the saver's snow; a single unit stays.
        if (gSettings.SNOWNUM != 1) gSettings.SNOWNUM /= 2;
        gPreview.PreviewDepth = DesktopDepth();
        if (drawable && Moving()) {
            PrepareScene();
        } else if (drawable) {
            DrawStillNotice(w, h);
        }
    }

    plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Hide);

    if (drawable) {
        if (Moving()) {
            if (plat::IsWindow(gShell.HostWindow)) SnowStep();
            if (plat::IsWindow(gShell.HostWindow)) CopyToHost(gDisplay.back, w, h);
        } else {
            CopyToHost(gObjects[gScene.SceneBackground].surface, w, h);
        }
    }
    Rest();
}

}  // namespace tolvi
