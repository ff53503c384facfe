// Bringing the saver's picture back after a surface loss.
//
// RestoreSurfaces gives every surface back, but the scene's own objects (the
// treated background, the flake sheets) come back holding junk, and nothing
// would draw them again: the desktop copy they were made from is long gone.
// So once the first frame has made them, the scene keeps a copy of each in
// ordinary memory and puts it back whenever the surfaces have been restored.
#include <cstring>

#include "draw/blit.hpp"
#include "draw/display_state.hpp"
#include "draw/objects.hpp"
#include "scene/scene.hpp"
#include "scene/scene_objects.hpp"

namespace tolvi {

SceneKeep gSceneKeep;

namespace {

// Copies the surface's rows into `kept` (or back out of it). False when the
// surface cannot be locked or no longer has the kept shape.
bool CopyRows(KeptPicture& kept, bool out) {
    plat::dd::LockInfo info;
    if (kept.surface->Lock(&info, true) != plat::dd::Result::Ok) return false;
    const bool fits = out ? info.pitch == kept.pitch && info.height == kept.rows : true;
    if (!out) {
        kept.pitch = info.pitch;
        kept.rows = info.height;
        kept.bytes.resize(static_cast<size_t>(info.pitch) * static_cast<size_t>(info.height));
    }
    if (fits) {
        if (out) {
            std::memcpy(info.bits, kept.bytes.data(), kept.bytes.size());
        } else {
            std::memcpy(kept.bytes.data(), info.bits, kept.bytes.size());
        }
    }
    kept.surface->Unlock();
    return fits;
}

}  // namespace

void KeepScenePictures() {
    gSceneKeep = SceneKeep{};
    gSceneKeep.restoresSeen = gDisplay.Restores;
    for (ObjectId id = kFirstFreeObject; id < kObjectCount; ++id) {
        const DrawObject& entry = gObjects[id];
        // Pictures loaded from a file or resource are loaded again by the
        // restore itself; the work buffer and the restore copy are the
        // background again, drawn from it.
        if (entry.name[0] != '*' || entry.surface == nullptr || id == gScene.WorkBuffer || id == gScene.RestoreCopy)
            continue;
        KeptPicture kept;
        kept.id = id;
        kept.surface = entry.surface;
        if (CopyRows(kept, false)) gSceneKeep.pictures.push_back(std::move(kept));
    }
}

void RepairSceneAfterLoss() {
    if (gDisplay.back != nullptr && gDisplay.back->IsLost()) RestoreSurfaces();
    if (gSceneKeep.restoresSeen == gDisplay.Restores) return;
    gSceneKeep.restoresSeen = gDisplay.Restores;
    for (KeptPicture& kept : gSceneKeep.pictures) {
        if (gObjects[kept.id].surface == kept.surface) CopyRows(kept, true);
    }
    // The work buffer, the restore copy and the back surface start again
    // from the background, as on the first frame.
    const int w = gDisplay.ScreenWidth, h = gDisplay.ScreenHeight;
    plat::dd::Surface* const back = gDisplay.TargetSurface;
    if (plat::dd::Surface* work = gObjects[gScene.WorkBuffer].surface) {
        gDisplay.TargetSurface = work;
        CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, w, h);
        GrabTarget(gScene.RestoreCopy, 0, 0, w, h);
    }
    gDisplay.TargetSurface = back;
    CopyOpaque(0, 0, gScene.SceneBackground, 0, 0, w, h);
}

}  // namespace tolvi
