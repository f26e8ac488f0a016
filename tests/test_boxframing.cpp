// "Fit the box": what the draw routine covers, in the view's projection, and the crop that
// centres it with a margin. Geometry only; the pixels are checked in test_scenepicture.
#include "app/boxframing.h"
#include "app/studiolook.h"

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
    // Seen from below the floor, neither is drawn, and neither is framed.
    SceneValues below = turnedBox();
    below.EyeAngle = -40;
    below.VerticalShift = 40;
    ASSERT_FALSE(FloorOf(below).seenFromAbove);
    const QRectF plain = *SceneExtentOf(below, 1.0);
    below.Look.Shadow = below.Look.Reflection = true;
    EXPECT_EQ(*SceneExtentOf(below, 1.0), plain);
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
