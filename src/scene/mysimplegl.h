#pragma once
#include "scene/mybase.h"

// A zoom of the projected picture, applied after the perspective: x' = scale x + x0 and
// y' = scale y + y0 in normalised device coordinates. A crop of the view, whose values stay as
// they are; the default leaves the projection untouched.
struct PictureCrop {
    double scale = 1, x0 = 0, y0 = 0;
    bool isIdentity() const { return scale == 1 && x0 == 0 && y0 == 0; }
};

// The main window's scene: fixed GL state, and viewport and perspective on every resize.
class TSimpleGL : public TGLCustomMain {
  public:
    TSimpleGL() = default;
    // The view's vertical field of view in degrees, whatever its width.
    static constexpr double FieldOfViewY = 45.0;
    void InitGL() override;
    void Attach(void* Window, void* DeviceContext, bool CloseOnEscape) override;
    void SetProjection(int Width, int Height);
    // The projection of the part (X, Y, PartWidth, PartHeight) of a Width x Height view, X and Y
    // from its bottom left corner, drawn into a viewport of the part's size: a picture larger
    // than one framebuffer is drawn part by part. The whole view is the projection above. The
    // crop zooms the whole view's picture before the part is taken from it.
    static void SetPartProjection(int Width, int Height, int X, int Y, int PartWidth, int PartHeight,
                                  const PictureCrop& Crop = {});
};
