#pragma once
// "Fit the box": the picture cropped from the view's projection so that the box, with what the
// studio look lays on the floor (shadow, reflection) as far as it is seen, is centred with an
// even margin. The view's values stay as they are; only the projected picture is zoomed and moved.
#include "model/pictureframe.h"
#include "model/viewmodel.h"
#include "scene/mysimplegl.h"

#include <QRectF>
#include <QSize>
#include <optional>

// The least opacity framed as seen: the shadow and the reflection fade out over a long way, and
// their faintest ends, barely a shade on any background, would leave a margin that looks far
// wider than the one asked for, and the box off centre.
constexpr float VisibleOpacity = 0.05f;

// What can be seen of what the draw routine draws, in normalised device coordinates of the view
// at this aspect (width / height), from -1 to 1 each way when it fills the picture: the box's
// corners, and the reflection and the shadow where they are at least VisibleOpacity opaque. None
// when part of it lies behind the camera's near plane, where a projection has no meaning.
std::optional<QRectF> SceneExtentOf(const SceneValues& scene, double aspect);

// The crop that centres the extent in a picture of this size, scaled so that on the tighter axis
// it keeps the margin on either side. The identity for "as the view", and where the extent is
// unknown or empty.
PictureCrop PictureCropOf(const SceneValues& scene, QSize picture, const PictureFrame& frame);
// The same for an extent already known (the union of a turntable's frames).
PictureCrop PictureCropOfExtent(const std::optional<QRectF>& extent, const PictureFrame& frame);
