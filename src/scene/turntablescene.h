#pragma once
// What a turntable draws: each frame's scene, and the one framing that holds for all of them.
#include "scene/boxframing.h"
#include "scene/mysimplegl.h"

#include <QSize>

struct Shot;

// The scene of frame `frame`: the shot with its side angle advanced (see shot/turntable.h), the
// camera placed as for the first frame, so that a lens does not move it as the box turns.
SceneValues TurntableSceneOf(const Shot& shot, int frame);

// The crop every frame is drawn with. With "Fit the box", the union of what each frame shows
// (the box, its shadow and its reflection) is fitted into the picture, so the box keeps its size
// and place as it turns; as the view, the view's own framing, which the side angle leaves alone.
PictureCrop TurntableCropOf(const Shot& shot, QSize picture);
