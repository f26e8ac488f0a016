/*
 * Turns one frame of a turntable into scene values, and walks the frames to find one crop that
 * holds their united extent.
 */
#include "scene/turntablescene.h"

#include "shot/shot.h"
#include "shot/shotview.h"
#include "shot/turntable.h"

#include <algorithm>
#include <optional>

SceneValues TurntableSceneOf(const Shot& shot, int frame) {
    SceneValues scene = SceneOfShot(TurntableFrameOf(shot, frame));
    // Taken from the unturned shot, so it is the same for every frame while the rest of the scene
    // follows the turned angle.
    scene.LensSideAngle = SceneOfShot(shot).SideAngle;
    return scene;
}

PictureCrop TurntableCropOf(const Shot& shot, QSize picture) {
    const PictureFrame& frame = shot.Output.Frame;
    if (!frame.fitBox || picture.width() < 1 || picture.height() < 1) return {};
    const double aspect = double(picture.width()) / picture.height();
    std::optional<QRectF> all;
    // A still has 0 frames and is measured once, as frame 0.
    const int frames = std::max(1, shot.Turntable.Frames);
    for (int k = 0; k < frames; ++k) {
        const std::optional<QRectF> extent = SceneExtentOf(TurntableSceneOf(shot, k), aspect);
        // A frame partly behind the camera has no extent: then none is framed, as for a still.
        if (!extent) return {};
        all = all ? all->united(*extent) : *extent;
    }
    return PictureCropOfExtent(all, frame);
}
