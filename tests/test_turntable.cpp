// A turntable's frames: their angles, the turn about the vertical through the box's centre with
// the camera, floor and light where they were, and the one framing of them all. Geometry only;
// the pictures are checked in test_render.
#include "scene/boxframing.h"
#include "scene/studiolook.h"
#include "scene/turntablescene.h"
#include "shot/shot.h"
#include "shot/shotview.h"
#include "shot/turntable.h"

#include <cmath>
#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

namespace {

Shot turntableShot(int frames, int turns, bool left) {
    Shot shot;
    shot.ShapeForm = 0;
    shot.FieldWidth = 70;
    shot.FieldHeight = 60;
    shot.Thickness = 40;
    shot.Depth = 40;
    shot.HorizontalShift = -40;
    shot.EyeAngle = 20;
    shot.SideAngle = 35;
    shot.TiltAngle = -10;
    shot.Turn = 80;
    shot.Turntable.Frames = frames;
    shot.Turntable.Turns = turns;
    shot.Turntable.Left = left;
    return shot;
}

void expectNear(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "column " << c << " row " << r;
}

// How far apart two turns are, whole turns left out.
double apart(double a, double b) {
    const double difference = std::fmod(std::abs(a - b), 360.0);
    return std::min(difference, 360.0 - difference);
}

} // namespace

// Every step is the same, the last one back to the first included: a seamless loop that does not
// show the first frame twice; left lowers the side angle, right raises it.
TEST(Turntable, EveryStepIsTheSameAndTheLoopCloses) {
    struct Case {
        int frames, turns;
        bool left;
        double step;
    };
    for (const Case& c : {Case{8, 1, true, -45}, Case{8, 1, false, 45}, Case{2, 1, true, -180},
                          Case{72, 3, true, -15}, Case{3600, 1, false, 0.1}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.turns << " turns");
        const Shot shot = turntableShot(c.frames, c.turns, c.left);
        EXPECT_EQ(TurntableSideAngleOf(shot, 0), shot.SideAngle) << "the first frame is the shot";
        for (int k = 0; k < c.frames; ++k) {
            const float angle = TurntableSideAngleOf(shot, k);
            EXPECT_LT(std::abs(angle), 360.0f) << "within one turn, as the view takes it";
            const float following = TurntableSideAngleOf(shot, (k + 1) % c.frames);
            EXPECT_LT(apart(following - angle, c.step), 1e-3) << "after frame " << k;
        }
    }
}

TEST(Turntable, FrameRateIsFramesOverTheTimeOfAllTurns) {
    TurntableOutput turntable;
    turntable.Frames = 72;
    turntable.Seconds = 6;
    EXPECT_DOUBLE_EQ(TurntableFrameRate(turntable), 12);
    turntable.Turns = 2;
    EXPECT_DOUBLE_EQ(TurntableFrameRate(turntable), 6);
    turntable.Seconds = 0.5;
    turntable.Turns = 1;
    EXPECT_DOUBLE_EQ(TurntableFrameRate(turntable), 144);
}

TEST(Turntable, SettingsOutsideTheirRangesAreNamed) {
    struct Case {
        int frames;
        double seconds;
        int turns;
        const char* says; // empty: fine
    };
    for (const Case& c : {Case{2, 6, 1, ""}, Case{3600, 0.01, 100, ""}, Case{1, 6, 1, "from 2 to 3600 frames"},
                          Case{3601, 6, 1, "from 2 to 3600 frames"}, Case{8, 0, 1, "more than 0"},
                          Case{8, -1, 1, "more than 0"}, Case{8, std::nan(""), 1, "more than 0"},
                          Case{8, 6, 0, "from 1 to 100 turns"}}) {
        TurntableOutput turntable;
        turntable.Frames = c.frames;
        turntable.Seconds = c.seconds;
        turntable.Turns = c.turns;
        const QString problem = TurntableProblem(turntable);
        SCOPED_TRACE(problem.toStdString());
        if (*c.says == 0)
            EXPECT_TRUE(problem.isEmpty());
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.says)));
    }
}

// A real turntable: each frame is the first turned about the floor frame's vertical through the
// box's centre; the camera (and with it the floor, its level, the light) stays, with and without
// the floor, with and without a lens (which would otherwise step back as the box's outline
// changes).
TEST(Turntable, TurnsTheBoxAboutTheVerticalThroughItsCentreAndKeepsTheCamera) {
    struct Case {
        bool floor;
        int lens;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 0}, Case{false, 85}, Case{true, 85}}) {
        SCOPED_TRACE(testing::Message() << "floor " << c.floor << ", lens " << c.lens);
        Shot shot = turntableShot(8, 1, true);
        shot.Look.Shadow = c.floor;
        shot.Look.Reflection = c.floor;
        shot.Look.Light = true;
        shot.Look.LensMm = c.lens;
        const SceneValues first = TurntableSceneOf(shot, 0);
        EXPECT_EQ(first.SideAngle, SceneOfShot(shot).SideAngle);
        expectNear(FloorFrameOf(first), FloorFrameOf(SceneOfShot(shot)), 0);
        const Floor firstFloor = FloorOf(first);
        for (int k = 1; k < 8; ++k) {
            SCOPED_TRACE(k);
            const SceneValues frame = TurntableSceneOf(shot, k);
            expectNear(FloorFrameOf(frame), FloorFrameOf(first), 1e-5f);
            const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(float(TurntableTurnOf(shot.Turntable, k))),
                                               glm::vec3(0, 1, 0));
            expectNear(BoxPoseOf(frame), turn * BoxPoseOf(first), 1e-5f);
            EXPECT_NEAR(FloorOf(frame).level, firstFloor.level, 1e-5f);
        }
    }
}

// With "Fit the box" one crop holds for all frames, and every frame's box, shadow and reflection
// lie within the picture and its margin; as the view, no crop at all.
TEST(Turntable, OneFramingHoldsEveryFrame) {
    Shot shot = turntableShot(12, 1, false);
    shot.Look.Shadow = true;
    shot.Look.Reflection = true;
    const QSize picture(400, 300);
    const PictureCrop asView = TurntableCropOf(shot, picture);
    EXPECT_EQ(asView.scale, 1.0);
    EXPECT_EQ(asView.x0, 0.0);
    shot.Output.Frame.fitBox = true;
    shot.Output.Frame.marginPercent = 10;
    const PictureCrop crop = TurntableCropOf(shot, picture);
    const double aspect = double(picture.width()) / picture.height();
    bool touchesMargin = false;
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        const std::optional<QRectF> extent = SceneExtentOf(TurntableSceneOf(shot, k), aspect);
        ASSERT_TRUE(extent);
        const QRectF shown(crop.scale * extent->topLeft() + QPointF(crop.x0, crop.y0), crop.scale * extent->size());
        const double inner = 2 * (1 - 2 * 0.10) / 2 + 1e-9;
        EXPECT_GE(shown.left(), -inner);
        EXPECT_LE(shown.right(), inner);
        EXPECT_GE(shown.top(), -inner);
        EXPECT_LE(shown.bottom(), inner);
        touchesMargin = touchesMargin || std::abs(std::abs(shown.left()) - inner) < 1e-6 ||
                        std::abs(std::abs(shown.right()) - inner) < 1e-6 ||
                        std::abs(std::abs(shown.top()) - inner) < 1e-6 || std::abs(std::abs(shown.bottom()) - inner) < 1e-6;
        // A still's own framing of this frame would differ: the union is what holds them all.
    }
    EXPECT_TRUE(touchesMargin) << "the union fills the picture up to its margin";
    EXPECT_NE(crop.scale, PictureCropOf(TurntableSceneOf(shot, 3), picture, shot.Output.Frame).scale);
}
