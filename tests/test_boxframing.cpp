// "Fit the box": what the draw routine covers, in the view's projection, and the crop that
// centres it with a margin. Geometry only; the pixels are checked in test_scenepicture.
#include "model/viewmodel.h"
#include "scene/boxframing.h"
#include "scene/studiolook.h"

#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

namespace {

// A box turned three quarters, seen from above, shifted to one side.
SceneValues turnedBox() {
    SceneValues v;
    v.EyeAngle = 20;
    v.Depth = 45;
    v.HorizontalShift = -60;
    v.SideAngle = 35;
    v.TiltAngle = -10;
    v.Turn = 0;
    return v;
}

// The crop applied to the extent: where what is drawn lands in the cropped picture.
QRectF cropped(const QRectF& extent, const PictureCrop& crop) {
    return QRectF(crop.scale * extent.topLeft() + QPointF(crop.x0, crop.y0), crop.scale * extent.size());
}

} // namespace

TEST(SceneExtent, TheBoxsCornersAsTheViewProjectsThem) {
    const SceneValues v = turnedBox();
    const std::optional<QRectF> extent = SceneExtentOf(v, 4.0 / 3);
    ASSERT_TRUE(extent.has_value());
    // The corners through the same steps as the draw routine, projected as gluPerspective does.
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 4.0f / 3, 0.1f, 100.0f);
    const glm::mat4 toClip = projection * FloorFrameOf(v) * BoxPoseOf(v);
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const float x : {-v.HalfWidth, v.HalfWidth})
        for (const float y : {-v.HalfHeight, v.HalfHeight})
            for (const float z : {-v.HalfThick, v.HalfThick}) {
                const glm::vec4 clip = toClip * glm::vec4(x, y, z, 1);
                const QPointF p(clip.x / clip.w, clip.y / clip.w);
                left = std::min(left, p.x()), right = std::max(right, p.x());
                bottom = std::min(bottom, p.y()), top = std::max(top, p.y());
            }
    EXPECT_NEAR(extent->left(), left, 1e-5);
    EXPECT_NEAR(extent->right(), right, 1e-5);
    EXPECT_NEAR(extent->top(), bottom, 1e-5); // the smaller y: the rectangle's "top"
    EXPECT_NEAR(extent->bottom(), top, 1e-5);
    // Shifted left in the view: off the middle.
    EXPECT_LT(extent->center().x(), -0.2);
}

TEST(SceneExtent, TheShadowAndTheReflectionWidenWhatIsFramed) {
    SceneValues v = turnedBox();
    const QRectF box = *SceneExtentOf(v, 1.0);
    v.Look.Reflection = true;
    const QRectF reflected = *SceneExtentOf(v, 1.0);
    v.Look.Reflection = false;
    v.Look.Shadow = true;
    const QRectF shadowed = *SceneExtentOf(v, 1.0);
    // The look's own framing makes the whole picture smaller about its top: compare sizes.
    EXPECT_GT(reflected.height() / reflected.width(), box.height() / box.width() * 1.2)
        << "the mirror image reaches below the box";
    EXPECT_GT(shadowed.width() / shadowed.height(), box.width() / box.height() * 1.05)
        << "the key light from the right casts the shadow to the left";
    // A view from below the box: the box resting on the floor, the eye stops just above it, so
    // both are drawn, and framed.
    SceneValues below = turnedBox();
    below.EyeAngle = -40;
    below.VerticalShift = 40;
    ASSERT_FALSE(FloorOf(below).seenFromAbove) << "the level floor of the plain view";
    const QRectF plain = *SceneExtentOf(below, 1.0);
    below.Look.Shadow = below.Look.Reflection = true;
    EXPECT_TRUE(FloorOf(below).seenFromAbove);
    EXPECT_NE(*SceneExtentOf(below, 1.0), plain);
}

namespace {

// Normalised device coordinates of points of the floor frame, as the draw routine projects them
// with the studio look's framing.
class Projection {
  public:
    Projection(const SceneValues& v, double aspect) {
        const glm::mat4 projection = glm::perspective(glm::radians(45.0f), float(aspect), 0.1f, 100.0f);
        toClip = projection * StudioFramingOf(v, FloorOf(v), 45.0) * FloorFrameOf(v);
    }
    void add(const glm::vec3& p) {
        const glm::vec4 clip = toClip * glm::vec4(p, 1);
        const double x = clip.x / clip.w, y = clip.y / clip.w;
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
    }
    QRectF bounds() const { return QRectF(QPointF(left, bottom), QPointF(right, top)); }

  private:
    glm::mat4 toClip;
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
};

// The shadow's opacity at a point of the floor, interpolated between texel centres as the
// texture is sampled.
double linearShadowAt(const ShadowMask& mask, double x, double z) {
    const double u = (x - mask.x0) / (mask.x1 - mask.x0) * mask.width - 0.5;
    const double w = (z - mask.z0) / (mask.z1 - mask.z0) * mask.height - 0.5;
    const int col = int(std::floor(u)), row = int(std::floor(w));
    const auto texel = [&](int c, int r) -> double {
        if (c < 0 || r < 0 || c >= mask.width || r >= mask.height) return 0;
        return mask.alpha[size_t(r) * size_t(mask.width) + size_t(c)] / 255.0;
    };
    const double fu = u - col, fw = w - row;
    return (1 - fw) * ((1 - fu) * texel(col, row) + fu * texel(col + 1, row)) +
           fw * ((1 - fu) * texel(col, row + 1) + fu * texel(col + 1, row + 1));
}

// Where the box's corners and the points of the shadow at least this opaque project, found by
// sampling the floor an eighth of a texel apart.
QRectF sampledShadowExtent(const SceneValues& v, double aspect, double least) {
    Projection seen(v, aspect);
    for (const BoxFace& face : BoxFacesOf(v))
        for (const FaceCorner& c : face.corners)
            seen.add(MapPoint(BoxPoseOf(v), {c.x, c.y, c.z}));
    const Floor floor = FloorOf(v);
    const ShadowMask mask = ShadowMaskOf(v, floor);
    const double stepX = (mask.x1 - mask.x0) / mask.width / 8, stepZ = (mask.z1 - mask.z0) / mask.height / 8;
    for (double z = mask.z0; z <= mask.z1; z += stepZ)
        for (double x = mask.x0; x <= mask.x1; x += stepX)
            if (linearShadowAt(mask, x, z) >= least) seen.add({float(x), floor.level, float(z)});
    return seen.bounds();
}

// The same for the reflection: the faces mirrored in the floor, sampled a 200th of their sides
// apart, where they have not faded below the least opacity.
QRectF sampledReflectionExtent(const SceneValues& v, double aspect, double least) {
    Projection seen(v, aspect);
    const Floor floor = FloorOf(v);
    const glm::mat4 pose = BoxPoseOf(v);
    const double contact = ReflectionOpacityOf(v.Look), fade = floor.boxSize * ReflectionFadeShare;
    for (const BoxFace& face : BoxFacesOf(v)) {
        glm::vec3 corner[4];
        for (int k = 0; k < 4; ++k) {
            corner[k] = MapPoint(pose, {face.corners[k].x, face.corners[k].y, face.corners[k].z});
            seen.add(corner[k]);
        }
        for (int j = 0; j <= 200; ++j)
            for (int i = 0; i <= 200; ++i) {
                const float a = i / 200.0f, b = j / 200.0f;
                const glm::vec3 p = (1 - b) * ((1 - a) * corner[0] + a * corner[1]) +
                                    b * ((1 - a) * corner[3] + a * corner[2]);
                const double height = p.y - floor.level;
                if (height <= fade && contact * (1 - height / fade) >= least)
                    seen.add({p.x, floor.level - float(height), p.z});
            }
    }
    return seen.bounds();
}

} // namespace

TEST(SceneExtent, TheShadowAndTheReflectionAreFramedWhereTheyAreSeen) {
    // The extent ends where the shadow, sampled as its texture is, or the reflection, as it
    // fades, is 5 % opaque; their faint ends, which reach much further, are left out. Shadows
    // soft and hard, reflections strong and faint, a standing and a lying box.
    const struct {
        const char* name;
        int form, softness, reflection;
    } cases[] = {
        {"book", 8, 50, 40},        {"book, soft", 8, 100, 40}, {"book, hard", 8, 0, 40},
        {"book, faint", 8, 50, 10}, {"shoe box", 7, 50, 40},    {"pizza box", 6, 50, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewModel model;
        model.selectForm(c.form);
        model.setAngles(45, model.tiltAngle());
        SceneValues v = model.scene();
        v.Look.ShadowSoftness = c.softness;
        v.Look.ReflectionStrength = c.reflection;
        for (const bool shadow : {true, false}) {
            SCOPED_TRACE(shadow ? "shadow" : "reflection");
            v.Look.Shadow = shadow, v.Look.Reflection = !shadow;
            const QRectF extent = *SceneExtentOf(v, 1.0);
            const QRectF seen =
                shadow ? sampledShadowExtent(v, 1.0, 0.05) : sampledReflectionExtent(v, 1.0, 0.05);
            const QRectF faint =
                shadow ? sampledShadowExtent(v, 1.0, 0.5 / 255) : sampledReflectionExtent(v, 1.0, 1e-6);
            // A fifth of a percent of the picture's side.
            EXPECT_NEAR(extent.left(), seen.left(), 0.004);
            EXPECT_NEAR(extent.right(), seen.right(), 0.01);
            EXPECT_NEAR(extent.top(), seen.top(), 0.01);
            EXPECT_NEAR(extent.bottom(), seen.bottom(), 0.01);
            // A reflection is cut off where it is faint only when the box reaches that high.
            const Floor floor = FloorOf(v);
            const double seenHeight =
                floor.boxSize * ReflectionFadeShare * (1 - 0.05 / ReflectionOpacityOf(v.Look));
            if (shadow || floor.boxHeight > seenHeight) {
                EXPECT_GT(faint.width() * faint.height(), seen.width() * seen.height() * 1.02)
                    << "the faint ends reach further";
            }
        }
    }
}

TEST(PictureCrop, CentresTheExtentAndKeepsTheMarginOnTheTighterSide) {
    const SceneValues v = turnedBox();
    const struct {
        QSize size;
        int margin;
        double filled; // of the tighter side, in normalised device coordinates (2 is all)
    } cases[] = {
        {{2000, 2000}, 8, 1.68}, {{3000, 2000}, 8, 1.68}, {{800, 1200}, 0, 2.0},
        {{640, 480}, 40, 0.4},   {{640, 480}, 90, 0.4}, // beyond the largest margin: the largest
        {{1, 1}, 8, 1.68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.width() << "x" << c.size.height() << " margin " << c.margin);
        const PictureCrop crop = PictureCropOf(v, c.size, PictureFrame{true, c.margin});
        const QRectF framed = cropped(*SceneExtentOf(v, double(c.size.width()) / c.size.height()), crop);
        EXPECT_NEAR(std::max(framed.width(), framed.height()), c.filled, 1e-9);
        EXPECT_NEAR(framed.center().x(), 0, 1e-9);
        EXPECT_NEAR(framed.center().y(), 0, 1e-9);
    }
}

TEST(PictureCrop, NoneAsTheViewForNoPictureAndWhereTheBoxReachesBehindTheCamera) {
    const SceneValues v = turnedBox();
    EXPECT_TRUE(PictureCropOf(v, {640, 480}, PictureFrame{false, 8}).isIdentity());
    EXPECT_TRUE(PictureCropOf(v, {0, 480}, PictureFrame{true, 8}).isIdentity());
    SceneValues close = v;
    close.Depth = 0; // the camera inside the box
    EXPECT_FALSE(SceneExtentOf(close, 1.0).has_value());
    EXPECT_TRUE(PictureCropOf(close, {640, 480}, PictureFrame{true, 8}).isIdentity());
    EXPECT_FALSE(PictureCropOf(v, {640, 480}, PictureFrame{true, 8}).isIdentity());
}
