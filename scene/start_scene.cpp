// Until the snow scene lands, the start-up only puts the main loop into the
// state of the run mode; nothing is drawn.
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"
#include "platform/window/window.hpp"
#include "shell/shell.hpp"

namespace tolvi {

SceneObjects gScene;

void StartScene() {
    if (gShell.runMode == RunMode::PreviewRun) {
        plat::ShowWindow(gShell.MainWindow, plat::ShowCommand::Hide);
        SetExitOnMouse(false);
        SetExitOnKey(false);
    }
    if (gShell.runMode == RunMode::SettingsRun) {
        SetExitOnMouse(false);
        SetExitOnKey(false);
        gShell.SceneState = 2;
        gShell.PrevSceneState = 0;
        return;
    }
    gShell.SceneState = gShell.runMode == RunMode::PreviewRun ? 3 : 1;
    gShell.PrevSceneState = 0;
}

}  // namespace tolvi
