// The studio look: floor, shadow, reflection and light, in the geometry and on pixels.
#include "gl/qimagepictures.h"
#include "scene/glbmp.h"
#include "scene/mysimplegl.h"
#include "scene/rendertarget.h"
#include "scene/scenedraw.h"
#include "scene/scenepicture.h"
#include "scene/studiolook.h"

#include <GL/gl.h>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <algorithm>
#include <array>
#include <cmath>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/epsilon.hpp>
#include <glm/mat3x3.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec4.hpp>
#include <glm/vector_relational.hpp>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Equal but for float rounding, element by element.
bool nearlyEqual(const glm::vec3& a, const glm::vec3& b) {
    return glm::all(glm::epsilonEqual(a, b, 1e-5f));
}
bool nearlyEqual(const glm::mat4& a, const glm::mat4& b) {
    for (int column = 0; column < 4; ++column)
        if (!glm::all(glm::epsilonEqual(a[column], b[column], 1e-5f))) return false;
    return true;
}

// A direction through the upper 3x3 of a matrix (its translation left out).
glm::vec3 mapVector(const glm::mat4& m, const glm::vec3& direction) {
    return glm::mat3(m) * direction;
}

constexpr QRgb FrontPhoto = qRgb(220, 40, 40), SidePhoto = qRgb(40, 200, 60), TopPhoto = qRgb(50, 60, 210);
constexpr QRgb Background = qRgb(200, 200, 200);

QImage solid(QRgb colour) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The drawing as it was before the studio look existed: the options off must give exactly this.
void drawAsBefore(const SceneValues& v, const SceneTextures& textures, bool drawBackground) {
    struct Corner {
        float s, t, x, y, z;
    };
    const auto drawFace = [](TGLBMP* texture, std::initializer_list<Corner> corners) {
        if (texture) texture->BindTexture();
        glBegin(GL_QUADS);
        for (const Corner& c : corners) {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
    };
    glColor4f(1, 1, 1, 1);
    glLoadIdentity();
    if (v.FogPreset != 0)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    glRotatef(float(v.EyeAngle), 1, 0, 0);
    glTranslatef(0, float(-10.0 * std::sin(double(v.EyeAngle) / 180.0)), 0);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_COLOR_MATERIAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTranslatef(0, 0, -v.Depth / 10);
    glTranslatef(0, v.VerticalShift / 10, 0);
    glTranslatef(v.HorizontalShift / 100, 0, 0);
    glRotatef(v.SideAngle, 0, 1, 0);
    glRotatef(v.TiltAngle, 1, 0, 0);
    glRotatef(v.Turn / 10, 0, 0, 1);
    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    drawFace(textures.Front, {{0, 0, -W, -H, T}, {1, 0, W, -H, T}, {1, 1, W, H, T}, {0, 1, -W, H, T}});
    drawFace(textures.Front, {{1, 0, -W, -H, -T}, {1, 1, -W, H, -T}, {0, 1, W, H, -T}, {0, 0, W, -H, -T}});
    if (T > 0.002f) {
        drawFace(textures.Top, {{0, 1, -W, H, -T}, {0, 0, -W, H, T}, {1, 0, W, H, T}, {1, 1, W, H, -T}});
        drawFace(textures.Top, {{1, 1, -W, -H, -T}, {0, 1, W, -H, -T}, {0, 0, W, -H, T}, {1, 0, -W, -H, T}});
        drawFace(textures.Side, {{1, 0, W, -H, -T}, {1, 1, W, H, -T}, {0, 1, W, H, T}, {0, 0, W, -H, T}});
        drawFace(textures.Side, {{0, 0, -W, -H, -T}, {1, 0, -W, -H, T}, {1, 1, -W, H, T}, {0, 1, -W, H, -T}});
    }
    glDisable(GL_FOG);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(v.BackRed, v.BackGreen, v.BackBlue, 1);
    if (drawBackground) {
        const float z = -(v.Depth + 3);
        glBegin(GL_QUADS);
        glVertex3f(-50, -50, z);
        glVertex3f(50, -50, z);
        glVertex3f(50, 50, z);
        glVertex3f(-50, 50, z);
        glEnd();
    }
    glFlush();
}

class StudioLookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        surface.create();
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        resolve = [this](const char* name) { return reinterpret_cast<void*>(context.getProcAddress(name)); };
        gl.InitGL();
        InitSceneFog(0);
        for (auto& texture : textures)
            texture = std::make_unique<TGLBMP>();
        usePhotos(FrontPhoto, SidePhoto, TopPhoto);
    }
    void TearDown() override {
        for (auto& texture : textures)
            texture.reset();
        context.doneCurrent();
    }

    SceneTextures faces() const { return {textures[0].get(), textures[1].get(), textures[2].get()}; }
    // Solid photos of these colours on the faces.
    void usePhotos(QRgb front, QRgb side, QRgb top) {
        const QRgb photos[3] = {front, side, top};
        for (size_t slot = 0; slot < 3; ++slot) {
            LoadFromBitmap(*textures[slot], solid(photos[slot]));
            textures[slot]->BuildTexture();
        }
    }

    // A form of the table with a grey background, as the view would draw it.
    static SceneValues formScene(int form, StudioLook look = {}) {
        ViewModel model;
        model.selectForm(form);
        model.setBackgroundColor(0xC8C8C8);
        model.setLook(look);
        return model.scene();
    }

    // One frame into a framebuffer, top row first, RGBA as read (premultiplied when transparent).
    template <class Draw> QImage render(QSize size, Draw draw) {
        RenderTarget target(resolve, size.width(), size.height(), 0);
        target.bind();
        gl.SetProjection(size.width(), size.height());
        draw();
        std::vector<uint8_t> pixels;
        target.readPixels(pixels);
        return QImage(pixels.data(), size.width(), size.height(), QImage::Format_RGBA8888).mirrored();
    }
    QImage draw(const SceneValues& v, bool background = true, QSize size = {320, 240}) {
        return render(size, [&] { DrawScene(v, faces(), background); });
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::function<void*(const char*)> resolve;
    TSimpleGL gl;
    std::array<std::unique_ptr<TGLBMP>, 3> textures;
};

// A look with the shadow or the reflection switched on but drawn at no strength: the picture is
// framed as with it, and shows the box alone.
StudioLook unseen(StudioLook look) {
    look.ShadowStrength = 0;
    look.ContactShadow = 0;
    look.ReflectionStrength = 0;
    return look;
}

int luminance(QRgb c) {
    return qRed(c) + qGreen(c) + qBlue(c);
}

// Where the box is: the bounds of what differs from the background.
QRect boxBounds(const QImage& picture) {
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != Background) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// How far a pixel is from the nearest pixel of the box (in the larger of the two directions).
int distanceToBox(const QImage& picture, QPoint at) {
    for (int d = 0; d < picture.width(); ++d)
        for (int y = at.y() - d; y <= at.y() + d; ++y)
            for (int x = at.x() - d; x <= at.x() + d; ++x)
                if (picture.rect().contains(x, y) && picture.pixel(x, y) != Background) return d;
    return picture.width();
}

// The middle of the pixels of one colour (a face of a solid photo), or a null point.
QPoint centreOf(const QImage& picture, QRgb colour) {
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour) sumX += x, sumY += y, ++count;
    return count ? QPoint(int(sumX / count), int(sumY / count)) : QPoint();
}

// The lowest row of a column that shows a face (differs from the background), or -1.
int lowestBoxRow(const QImage& picture, int x) {
    for (int y = picture.height() - 1; y >= 0; --y)
        if (picture.pixel(x, y) != Background) return y;
    return -1;
}

// Where a face shows, from a solid photo of its own colour: pixels whose neighbours show it too.
std::vector<QPoint> faceMask(const QImage& picture, QRgb colour) {
    std::vector<QPoint> inside;
    for (int y = 1; y + 1 < picture.height(); ++y)
        for (int x = 1; x + 1 < picture.width(); ++x)
            if (picture.pixel(x, y) == colour && picture.pixel(x - 1, y) == colour &&
                picture.pixel(x + 1, y) == colour && picture.pixel(x, y - 1) == colour &&
                picture.pixel(x, y + 1) == colour)
                inside.emplace_back(x, y);
    return inside;
}

double meanLuminance(const QImage& picture, const std::vector<QPoint>& where) {
    double sum = 0;
    for (const QPoint& p : where)
        sum += luminance(picture.pixel(p));
    return sum / double(std::max<size_t>(where.size(), 1));
}

} // namespace

// The ten forms (the cases added since draw cases, not boxes).
TEST_F(StudioLookTest, WithEveryOptionOffEveryFormDrawsAsBefore) {
    for (int form = 0; form < ViewModel::OriginalFormCount; ++form)
        for (const bool background : {true, false})
            for (const uint8_t fog : {uint8_t(0), uint8_t(2)}) {
                SCOPED_TRACE(testing::Message()
                             << "form " << form << " background " << background << " fog " << int(fog));
                SceneValues v = formScene(form);
                v.FogPreset = fog;
                v.Turn = 215;
                ApplyFogMode(fog ? fog : 1);
                const QImage now = draw(v, background);
                const QImage before = render({320, 240}, [&] { drawAsBefore(v, faces(), background); });
                ASSERT_EQ(now, before);
            }
}

TEST(StudioLookGeometry, TheFloorIsLevelAndTouchesTheLowestPointWhateverTheBoxDoes) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    v.EyeAngle = 30, v.SideAngle = 0, v.TiltAngle = 0, v.Turn = 0;
    const glm::vec3 up = mapVector(FloorFrameOf(v), {0, 1, 0});
    Floor upright = FloorOf(v);
    EXPECT_FLOAT_EQ(upright.level, -1.0f);
    EXPECT_FLOAT_EQ(upright.boxHeight, 2.0f);
    EXPECT_FLOAT_EQ(upright.boxSize, 2.0f);
    EXPECT_TRUE(upright.seenFromAbove);

    const struct {
        float side, tilt, turn, level;
    } poses[] = {
        {75, 0, 0, -1.0f},                                                 // turning about the vertical
        {-140, 0, 0, -1.0f},                                               // keeps it standing
        {30, 40, 0, -(std::cos(0.698132f) + 0.25f * std::sin(0.698132f))}, // tilted: on an edge
        {0, 0, 900, -0.5f},                                                // a quarter turn: on its side
        {0, 0, 450, -(0.5f + 1.0f) / std::sqrt(2.0f)},                     // half of it: on a corner
        {0, 90, 0, -0.25f},                                                // tilted flat: on its back
    };
    for (const auto& pose : poses) {
        SCOPED_TRACE(testing::Message() << pose.side << " " << pose.tilt << " " << pose.turn);
        v.SideAngle = pose.side, v.TiltAngle = pose.tilt, v.Turn = pose.turn;
        // The floor's frame, and so the floor, is the same whatever the box does ...
        EXPECT_TRUE(nearlyEqual(mapVector(FloorFrameOf(v), {0, 1, 0}), up));
        // ... and the floor lies where the box's lowest corner does.
        const Floor floor = FloorOf(v);
        EXPECT_NEAR(floor.level, pose.level, 1e-5);
        float lowest = 1e9f;
        for (float x : {-0.5f, 0.5f})
            for (float y : {-1.0f, 1.0f})
                for (float z : {-0.25f, 0.25f})
                    lowest = std::min(lowest, MapPoint(BoxPoseOf(v), {x, y, z}).y);
        EXPECT_FLOAT_EQ(floor.level, lowest);
        EXPECT_TRUE(floor.seenFromAbove);
    }
    // Only the eye angle turns the floor as the camera sees it.
    v.EyeAngle = 50;
    EXPECT_FALSE(nearlyEqual(mapVector(FloorFrameOf(v), {0, 1, 0}), up));

    // A box lifted above the camera: the floor is seen from below, and nothing lies on it.
    v.EyeAngle = 0, v.SideAngle = 30, v.TiltAngle = 0, v.Turn = 0;
    v.VerticalShift = 300;
    EXPECT_FALSE(FloorOf(v).seenFromAbove);
}

namespace {
// Every entry of the pose's turn exactly as expected (columns are where x, y and z go).
::testing::AssertionResult exactly(const glm::mat4& pose, const glm::mat3& expected) {
    const glm::mat3 turn(pose);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            if (turn[column][row] != expected[column][row])
                return ::testing::AssertionFailure()
                       << "column " << column << " row " << row << ": " << turn[column][row] << " instead of "
                       << expected[column][row];
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(StudioLookGeometry, QuarterTurnsAreExactAndATurnKeepsItsAxis) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    const struct {
        float side, tilt, turn;
        glm::mat3 expected;
    } quarters[] = {
        {90, 0, 0, {-Z, Y, X}},  {180, 0, 0, {-X, Y, -Z}},  {-270, 0, 0, {-Z, Y, X}},
        {0, -90, 0, {X, -Z, Y}}, {0, 0, 900, {Y, -X, Z}},   {0, 0, -1800, {-X, -Y, Z}},
        {90, 0, 900, {Y, Z, X}}, {270, 90, 0, {Z, -X, -Y}},
    };
    for (const auto& q : quarters) {
        SCOPED_TRACE(testing::Message() << q.side << " " << q.tilt << " " << q.turn);
        v.SideAngle = q.side, v.TiltAngle = q.tilt, v.Turn = q.turn;
        EXPECT_TRUE(exactly(BoxPoseOf(v), q.expected));
    }
    // Turned on its side, the box lies on it: the floor exactly half its width down.
    v.SideAngle = 0, v.TiltAngle = 0, v.Turn = 900;
    EXPECT_EQ(FloorOf(v).level, -v.HalfWidth);

    // Any turn about one axis leaves that axis exactly as it was, past a quarter turn too.
    for (const float angle : {120.0f, -135.5f, 179.9f, 200.0f, 33.3f}) {
        SCOPED_TRACE(angle);
        v.SideAngle = angle, v.TiltAngle = 0, v.Turn = 0;
        EXPECT_EQ(mapVector(BoxPoseOf(v), Y), Y);
        v.SideAngle = 0, v.TiltAngle = angle;
        EXPECT_EQ(mapVector(BoxPoseOf(v), X), X);
        v.TiltAngle = 0, v.Turn = angle * 10;
        EXPECT_EQ(mapVector(BoxPoseOf(v), Z), Z);
    }
}

TEST(StudioLookGeometry, TheReflectionFadesOutOverAShareOfTheBoxSize) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    v.SideAngle = 20, v.TiltAngle = 0, v.Turn = 0;
    const Floor floor = FloorOf(v);
    const std::vector<BoxFace> faces = BoxFacesOf(v);
    ASSERT_EQ(faces.size(), 6u);
    const float contact = 0.4f;
    const std::vector<FadeCorner> front = ReflectedPartOf(faces[0], BoxPoseOf(v), floor, contact);
    ASSERT_EQ(front.size(), 4u);
    const float fadeHeight = floor.boxSize * ReflectionFadeShare;
    ASSERT_LT(fadeHeight, floor.boxHeight) << "the test wants the fade to end on the face";
    for (const FadeCorner& c : front) {
        SCOPED_TRACE(c.y);
        EXPECT_LE(c.y, floor.level + fadeHeight + 1e-5f);
        if (c.y == floor.level) {
            EXPECT_FLOAT_EQ(c.opacity, contact);
            EXPECT_FLOAT_EQ(c.t, 0.0f);
        } else {
            EXPECT_NEAR(c.opacity, 0.0f, 1e-6);
            // The texture is cut where the face is: the fade height up its height of 2.
            EXPECT_NEAR(c.t, fadeHeight / 2, 1e-5);
        }
    }
    // The top face is far above the fade: nothing of it is reflected. The bottom face lies on
    // the floor: all of it, at the contact's opacity.
    EXPECT_TRUE(ReflectedPartOf(faces[2], BoxPoseOf(v), floor, contact).empty());
    for (const FadeCorner& c : ReflectedPartOf(faces[3], BoxPoseOf(v), floor, contact))
        EXPECT_FLOAT_EQ(c.opacity, contact);
    EXPECT_TRUE(ReflectedPartOf(faces[3], BoxPoseOf(v), floor, 0).empty()) << "no strength, no reflection";

    // A box lying flat is reflected as a whole: the fade goes by its size, not its height.
    SceneValues flat = v;
    flat.HalfWidth = 0.8f, flat.HalfHeight = 0.04f, flat.HalfThick = 0.8f, flat.TiltAngle = 12;
    const Floor flatFloor = FloorOf(flat);
    EXPECT_EQ(ReflectedPartOf(BoxFacesOf(flat)[0], BoxPoseOf(flat), flatFloor, contact).size(), 4u);
    for (const FadeCorner& c : ReflectedPartOf(BoxFacesOf(flat)[0], BoxPoseOf(flat), flatFloor, contact))
        EXPECT_GT(c.opacity, contact / 2);
}

TEST(StudioLookGeometry, TheReflectionAtLeastSomewhatOpaqueEndsWhereItHasFadedToThat) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    v.SideAngle = 20, v.TiltAngle = 0, v.Turn = 0;
    const Floor floor = FloorOf(v);
    const glm::mat4 pose = BoxPoseOf(v);
    const BoxFace front = BoxFacesOf(v)[0];
    const float contact = 0.4f, fadeHeight = floor.boxSize * ReflectionFadeShare;
    // No least opacity is the part as drawn, to the last bit.
    const std::vector<FadeCorner> drawn = ReflectedPartOf(front, pose, floor, contact);
    const std::vector<FadeCorner> all = ReflectedPartOf(front, pose, floor, contact, 0);
    ASSERT_EQ(all.size(), drawn.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].y, drawn[i].y);
        EXPECT_EQ(all[i].t, drawn[i].t);
        EXPECT_EQ(all[i].opacity, drawn[i].opacity);
    }
    // The part seen to a least opacity ends lower, where the fade reaches it; its corners keep
    // the opacity they are drawn with there.
    for (const float least : {0.05f, 0.2f, 0.39f}) {
        SCOPED_TRACE(least);
        const std::vector<FadeCorner> seen = ReflectedPartOf(front, pose, floor, contact, least);
        ASSERT_EQ(seen.size(), 4u);
        float highest = -1e9f;
        for (const FadeCorner& c : seen) {
            highest = std::max(highest, c.y);
            EXPECT_NEAR(c.opacity, contact * (1 - (c.y - floor.level) / fadeHeight), 1e-5f);
            EXPECT_GE(c.opacity, least - 1e-5f);
        }
        EXPECT_NEAR(highest - floor.level, fadeHeight * (1 - least / contact), 1e-5f);
    }
    // Never that opaque: nothing of it is seen.
    EXPECT_TRUE(ReflectedPartOf(front, pose, floor, contact, contact).empty());
    EXPECT_TRUE(ReflectedPartOf(front, pose, floor, contact, 0.5f).empty());
}

namespace {
// The opacity of a shadow mask at a point of the floor (0 outside it).
int maskAlphaAt(const ShadowMask& mask, float x, float z) {
    const int col = int(std::floor((x - mask.x0) / (mask.x1 - mask.x0) * float(mask.width)));
    const int row = int(std::floor((z - mask.z0) / (mask.z1 - mask.z0) * float(mask.height)));
    if (col < 0 || row < 0 || col >= mask.width || row >= mask.height) return 0;
    return mask.alpha[size_t(row * mask.width + col)];
}
} // namespace

TEST(StudioLookGeometry, AStandingBoxCastsItsShadowAwayFromTheKeyAndALyingOneAllRound) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    v.SideAngle = 0, v.TiltAngle = 0, v.Turn = 0;
    v.Look.Shadow = true;
    v.Look.ContactShadow = 0; // the soft shadow alone: the contact shadow has a test of its own
    const Floor floor = FloorOf(v);
    const ShadowMask mask = ShadowMaskOf(v, floor);
    ASSERT_GT(mask.width, 16);
    ASSERT_GT(mask.height, 16);
    ASSERT_EQ(mask.alpha.size(), size_t(mask.width * mask.height));
    const int darkest = int(std::lround(ShadowOpacityOf(v.Look) * 255));
    EXPECT_EQ(maskAlphaAt(mask, 0, 0), darkest) << "under the box";
    // The key stands in front, on the right: the shadow falls behind and to the left, getting
    // lighter with the distance, and hardly at all in front or to the right.
    int previous = darkest;
    for (float d = 0.35f; d < 2.5f; d += 0.25f) {
        const int alpha = maskAlphaAt(mask, -0.5f * d, -d);
        EXPECT_LE(alpha, previous) << d;
        previous = alpha;
    }
    EXPECT_GT(maskAlphaAt(mask, -0.6f, -1.0f), darkest / 3);
    EXPECT_LT(maskAlphaAt(mask, 0.9f, 0.3f), darkest / 8);
    EXPECT_LT(maskAlphaAt(mask, 0, 0.8f), darkest / 8);
    // The light on the left throws it the other way.
    SceneValues mirrored = v;
    mirrored.Look.LightFromLeft = true;
    const ShadowMask other = ShadowMaskOf(mirrored, floor);
    for (float x : {0.4f, 0.7f, 1.0f})
        EXPECT_NEAR(maskAlphaAt(other, x, -1.0f), maskAlphaAt(mask, -x, -1.0f), 3) << x;
    // The border is clear, so the texture ends where the shadow does.
    for (int col = 0; col < mask.width; ++col) {
        EXPECT_EQ(mask.alpha[size_t(col)], 0) << col;
        EXPECT_EQ(mask.alpha[mask.alpha.size() - 1 - size_t(col)], 0) << col;
    }
    for (int row = 0; row < mask.height; ++row) {
        EXPECT_EQ(mask.alpha[size_t(row * mask.width)], 0) << row;
        EXPECT_EQ(mask.alpha[size_t(row * mask.width + mask.width - 1)], 0) << row;
    }

    // A box lying flat: a soft edge all round its footprint, softer and wider with the softness,
    // darker with the strength.
    SceneValues flat = v;
    flat.HalfWidth = 0.8f, flat.HalfHeight = 0.04f, flat.HalfThick = 0.8f;
    const auto edgeAlpha = [&](const SceneValues& s) {
        const ShadowMask m = ShadowMaskOf(s, FloorOf(s));
        int least = 255;
        for (const QPointF& at : {QPointF(0.85, 0), QPointF(-0.85, 0), QPointF(0, 0.85), QPointF(0, -0.85)})
            least = std::min(least, maskAlphaAt(m, float(at.x()), float(at.y())));
        return least;
    };
    EXPECT_GT(edgeAlpha(flat), darkest / 10) << "just outside each side of the footprint";
    SceneValues soft = flat, hard = flat, faint = flat;
    soft.Look.ShadowSoftness = 100;
    hard.Look.ShadowSoftness = 0;
    faint.Look.ShadowStrength = 20;
    EXPECT_GT(edgeAlpha(soft), edgeAlpha(hard));
    EXPECT_EQ(maskAlphaAt(ShadowMaskOf(faint, FloorOf(faint)), 0, 0), std::lround(0.2 * 255));
}

TEST(StudioLookGeometry, TheLightKeepsTheFaceTurnedToTheKeyAndShadesTheOtherSide) {
    const StudioLight light = StudioLightOf(StudioLook());
    const auto turned = [](float side, float tilt, glm::vec3 normal) {
        glm::mat4 m = glm::rotate(glm::mat4(1.0f), glm::radians(side), {0, 1, 0});
        m = glm::rotate(m, glm::radians(tilt), {1, 0, 0});
        return mapVector(m, normal);
    };
    for (float side = 30; side <= 45; side += 5)
        for (float tilt = -30; tilt <= 10; tilt += 5) {
            SCOPED_TRACE(testing::Message() << "side " << side << " tilt " << tilt);
            const float front = LightFactorOf(turned(side, tilt, {0, 0, 1}), light);
            const float other = LightFactorOf(turned(side, tilt, {-1, 0, 0}), light);
            const float top = LightFactorOf(turned(side, tilt, {0, 1, 0}), light);
            EXPECT_GE(front, 0.95f);
            EXPECT_LE(front, 1.0f);
            EXPECT_LE(other, 0.85f * front);
            EXPECT_GT(other, 0.5f) << "in the fill, not in the dark";
            // Wherever the top is seen with the front, it is the lightest of the three; a front
            // leaning back far enough to turn up to the key gets as much.
            if (tilt >= 0) {
                EXPECT_GT(top, std::max(front, other));
            } else if (tilt >= -10) {
                EXPECT_GE(top, front);
                EXPECT_GT(top, other);
            }
        }
    // The key on the other side: the picture mirrored.
    const StudioLight left = StudioLightOf(StudioLook{false, false, true, true});
    EXPECT_FLOAT_EQ(LightFactorOf(turned(-35, 0, {0, 0, 1}), left),
                    LightFactorOf(turned(35, 0, {0, 0, 1}), light));
    EXPECT_FLOAT_EQ(LightFactorOf(turned(-35, 0, {1, 0, 0}), left),
                    LightFactorOf(turned(35, 0, {-1, 0, 0}), light));

    // A flat picture turned round is lit on the side that is seen: both faces alike.
    SceneValues picture;
    picture.HalfWidth = 1, picture.HalfHeight = 1, picture.HalfThick = 0.001f;
    picture.Look.Light = true;
    for (const float side : {30.0f, 160.0f, -150.0f}) {
        picture.SideAngle = side;
        const std::vector<float> factors = FaceLightOf(picture, BoxFacesOf(picture));
        ASSERT_EQ(factors.size(), 2u);
        EXPECT_FLOAT_EQ(factors[0], factors[1]) << side;
    }
    picture.Look.Light = false;
    EXPECT_EQ(FaceLightOf(picture, BoxFacesOf(picture)), std::vector<float>(2, 1.0f));
}

TEST(StudioLookGeometry, TheFramingMakesRoomBelowTheBoxOnlyWhenItIsNeeded) {
    const auto pictureY = [](const SceneValues& v, const glm::mat4& framing, glm::vec3 floorPoint) {
        const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 4.0f / 3, 0.1f, 100.0f);
        const glm::vec4 clip = projection * framing * FloorFrameOf(v) * glm::vec4(floorPoint, 1);
        return clip.y / clip.w;
    };
    const glm::mat4 identity(1.0f);
    for (int form = 0; form < ViewModel::FormCount; ++form) {
        SCOPED_TRACE(form);
        ViewModel model;
        model.selectForm(form);
        SceneValues v = model.scene();
        EXPECT_EQ(StudioFramingOf(v, FloorOf(v), 45), identity) << "nothing on the floor";
        v.Look.Light = true;
        EXPECT_EQ(StudioFramingOf(v, FloorOf(v), 45), identity) << "the light needs no room";
        v.Look.Reflection = true;
        const Floor floor = FloorOf(v);
        const glm::mat4 framing = StudioFramingOf(v, floor, 45);
        // Where the reflection has faded to half under each corner, wherever the side angle turns
        // it: in the picture, the lowest of them at its lower edge.
        const float fade = floor.boxSize * ReflectionFadeShare * FramedFadeShare;
        float lowest = 1e9f;
        for (float x : {-v.HalfWidth, v.HalfWidth})
            for (float y : {-v.HalfHeight, v.HalfHeight})
                for (float z : {-v.HalfThick, v.HalfThick}) {
                    const glm::vec3 c = MapPoint(BoxPoseOf(v), {x, y, z});
                    const float depth = std::min(c.y - floor.level, fade);
                    for (const float along : {-1.0f, 1.0f})
                        lowest = std::min(
                            lowest,
                            pictureY(v, framing, {0, floor.level - depth, along * std::hypot(c.x, c.z)}));
                }
        if (framing == identity) {
            EXPECT_GE(lowest, -1.0f);
        } else {
            EXPECT_GE(framing[0][0], MinimumFramingScale);
            EXPECT_LT(framing[0][0], 1.0f);
            if (framing[0][0] > MinimumFramingScale) {
                EXPECT_NEAR(lowest, -1.0f, 1e-3f) << "just as small as needed";
            }
        }
        // Turning about the vertical keeps the framing, so the box keeps its size.
        for (const float side : {-20.0f, 60.0f, 135.0f}) {
            SceneValues turned = v;
            turned.SideAngle = side;
            EXPECT_TRUE(nearlyEqual(StudioFramingOf(turned, FloorOf(turned), 45), framing)) << side;
        }
    }
}

// The shadow follows the rounding: a box rounded after it was drawn sharp casts the shadow of
// its rounded outline, the same as when it is drawn rounded from the start.
TEST_F(StudioLookTest, TheShadowFollowsTheRoundingOfTheEdges) {
    StudioLook look;
    look.Shadow = true;
    look.ShadowSoftness = 0;
    SceneValues v = formScene(7, look);
    v.TiltAngle = 30; // the shoe box on its side: its long rounded edges cast the outline
    draw(v);
    v.EdgeRadiusPercent = 10;
    const QImage afterSharp = draw(v);
    draw(formScene(0, look)); // another box in between
    const QImage fresh = draw(v);
    EXPECT_EQ(afterSharp, fresh);
}

TEST_F(StudioLookTest, TheShadowDarkensTheFloorNearTheBoxAndNothingElse) {
    for (const int form : {0, 6, 8}) {
        SCOPED_TRACE(testing::Message() << "form " << form);
        const StudioLook look{true, false, false};
        const QImage plain = draw(formScene(form, unseen(look)));
        const QImage shadowed = draw(formScene(form, look));
        const QRect box = boxBounds(plain);
        ASSERT_FALSE(box.isEmpty());
        int darker = 0, darkest = 0;
        QPoint darkestAt;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb before = plain.pixel(x, y), after = shadowed.pixel(x, y);
                if (before == after) continue;
                ASSERT_EQ(before, Background) << "the box itself changed at " << x << "," << y;
                ASSERT_LT(luminance(after), luminance(before)) << x << "," << y;
                // Away from the box the background stays as it was: nothing above the box,
                // nothing further to the side than the box is wide.
                ASSERT_GE(y, box.top()) << x;
                ASSERT_GT(x, box.left() - box.width()) << y;
                ASSERT_LT(x, box.right() + box.width()) << y;
                ++darker;
                if (luminance(before) - luminance(after) > darkest)
                    darkest = luminance(before) - luminance(after), darkestAt = {x, y};
            }
        EXPECT_GT(darker, 200);
        // Darkest where the box meets the floor: right beside the box.
        EXPECT_GT(darkest, 3 * 40);
        EXPECT_LE(distanceToBox(plain, darkestAt), 4) << darkestAt.x() << "," << darkestAt.y();
    }
}

TEST_F(StudioLookTest, TheReflectionShowsTheFrontPhotoFadingBelowTheBox) {
    // Far enough away that the whole fade lies in the picture.
    SceneValues v = formScene(2);
    v.Depth = 60;
    v.Look.Reflection = true;
    v.Look = unseen(v.Look);
    const QImage plain = draw(v);
    v.Look.ReflectionStrength = StudioLook().ReflectionStrength;
    const QImage mirrored = draw(v);
    const QRect box = boxBounds(plain);
    // A column through the front face, away from its edges.
    int x = box.center().x();
    while (plain.pixel(x, box.center().y()) != FrontPhoto && x < box.right())
        ++x;
    x += 8;
    ASSERT_EQ(plain.pixel(x, box.center().y()), FrontPhoto);
    const int bottom = lowestBoxRow(plain, x);
    int top = 0;
    while (plain.pixel(x, top) == Background)
        ++top;
    const int faceHeight = bottom - top;
    for (int y = 0; y <= bottom; ++y)
        ASSERT_EQ(mirrored.pixel(x, y), plain.pixel(x, y)) << y;

    // Just under the contact line: the front photo over the background at the contact's opacity.
    const double opacity = ReflectionOpacityOf(v.Look);
    const QRgb contact = mirrored.pixel(x, bottom + 2);
    EXPECT_NEAR(qGreen(contact), (1 - opacity) * qGreen(Background) + opacity * qGreen(FrontPhoto), 16)
        << std::hex << contact;
    EXPECT_GT(qRed(contact), qRed(Background));
    EXPECT_LT(qBlue(contact), qBlue(Background));
    // Fading: the photo's share falls row by row, and is gone about the fade's share of the
    // box's size below the floor.
    int previous = 255, fadedAt = -1;
    for (int y = bottom + 2; y < mirrored.height() && fadedAt < 0; ++y) {
        const int share = qGreen(Background) - qGreen(mirrored.pixel(x, y));
        EXPECT_LE(share, previous + 1) << y; // rounding
        previous = share;
        if (mirrored.pixel(x, y) == Background) fadedAt = y;
    }
    ASSERT_GT(fadedAt, bottom + 4) << "the reflection ends inside the picture";
    EXPECT_GT(fadedAt - bottom, faceHeight * (ReflectionFadeShare - 0.2)) << "face " << faceHeight;
    EXPECT_LT(fadedAt - bottom, faceHeight * (ReflectionFadeShare + 0.1)) << "face " << faceHeight;
}

TEST_F(StudioLookTest, TheLightDarkensASideFaceAgainstTheSamePhotoOnTheFront) {
    const int form = 0;
    const QImage plain = draw(formScene(form));
    const QPoint front = centreOf(plain, FrontPhoto), side = centreOf(plain, SidePhoto);
    ASSERT_FALSE(front.isNull());
    ASSERT_FALSE(side.isNull());

    const QRgb photo = qRgb(180, 170, 160);
    usePhotos(photo, photo, photo);
    const QImage flat = draw(formScene(form));
    EXPECT_EQ(flat.pixel(front), photo);
    EXPECT_EQ(flat.pixel(side), photo);
    const QImage lit = draw(formScene(form, {false, false, true}));
    EXPECT_LT(luminance(lit.pixel(side)), luminance(lit.pixel(front)) - 20);
    EXPECT_LE(luminance(lit.pixel(front)), luminance(photo));
    // The hue stays: every channel is scaled alike.
    EXPECT_NEAR(qRed(lit.pixel(side)) * 160.0 / 180, qBlue(lit.pixel(side)), 2);

    // Seen square on, the front keeps nearly all of its photo's brightness.
    SceneValues squareOn = formScene(form, {false, false, true});
    squareOn.EyeAngle = 0, squareOn.SideAngle = 0, squareOn.TiltAngle = 0, squareOn.Turn = 0;
    squareOn.VerticalShift = 0, squareOn.HorizontalShift = 0;
    EXPECT_GE(luminance(draw(squareOn).pixel(160, 120)), 0.95 * luminance(photo));

    // Fog still applies on top of the light.
    SceneValues foggy = formScene(form, {false, false, true});
    foggy.FogPreset = 2;
    ApplyFogMode(2);
    EXPECT_LT(luminance(draw(foggy).pixel(front)), luminance(lit.pixel(front)));
    ApplyFogMode(1);
}

TEST_F(StudioLookTest, ATransparentPictureKeepsShadowAndReflectionPartlyTransparent) {
    PictureRenderHooks hooks;
    hooks.resolve = resolve;
    const SceneValues v = formScene(2, {true, true, false});
    const QImage opaque = draw(v);
    const QImage plain = draw(formScene(2, unseen(v.Look)));
    const QImage clear = RenderScenePicture(v, faces(), PictureRequest{{320, 240}, 0, true}, hooks);
    int shadowPixels = 0, reflectionPixels = 0;
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x) {
            const QColor c = clear.pixelColor(x, y);
            if (opaque.pixel(x, y) == Background) {
                ASSERT_EQ(c.alpha(), 0) << x << "," << y;
                continue;
            }
            if (plain.pixel(x, y) != Background) continue; // the box: opaque as always
            ASSERT_GT(c.alpha(), 0);
            ASSERT_LT(c.alpha(), 255);
            if (c.red() <= 2 && c.green() <= 2 && c.blue() <= 2)
                ++shadowPixels;
            else if (c.alpha() > 20 && c.red() > 2 * c.green())
                ++reflectionPixels; // the red front photo, fading
        }
    EXPECT_GT(shadowPixels, 100);
    EXPECT_GT(reflectionPixels, 100);
}

TEST_F(StudioLookTest, APictureDrawnInPartsMatchesTheWholeWithEveryOption) {
    PictureRenderHooks hooks;
    hooks.resolve = resolve;
    const QSize size(2200, 500);
    const SceneValues v = formScene(0, {true, true, true});
    const QImage parts = RenderScenePicture(v, faces(), PictureRequest{size, 0, false}, hooks);
    QImage whole = draw(v, true, size).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            whole.setPixel(x, y, whole.pixel(x, y) | 0xFF000000u);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            differing += parts.pixel(x, y) != whole.pixel(x, y);
    // Only pixels on an edge may land on the other side of it.
    EXPECT_LT(differing, 1500);
    EXPECT_NE(parts, draw(formScene(0), true, size).convertToFormat(QImage::Format_RGBA8888));
}

namespace {
// The start view of a form, and the two views a drag leaves it in.
struct ViewCase {
    const char* name;
    bool start;
    float side, tilt;
};
constexpr ViewCase StartAndDragged[] = {
    {"start view", true, 0, 0}, {"side 60, tilt -10", false, 60, -10}, {"side -20, tilt 10", false, -20, 10}};

// From this opacity on (5 %) a pixel of a transparent picture counts as seen.
constexpr int SeenAlpha = 13;

// Whether the reflection of the front face is seen nearly edge on: the mirror image of a face
// turned well away from the camera, and tilted back, shows as a sliver however it is drawn.
bool frontMirroredEdgeOn(const SceneValues& v) {
    const Floor floor = FloorOf(v);
    const glm::mat4 pose = BoxPoseOf(v);
    glm::vec3 normal = mapVector(pose, {0, 0, 1});
    glm::vec3 centre = MapPoint(pose, {0, 0, v.HalfThick});
    normal.y = -normal.y;
    centre.y = 2 * floor.level - centre.y;
    return glm::dot(normal, glm::normalize(floor.camera - centre)) < 0.1f;
}
} // namespace

TEST_F(StudioLookTest, ShadowAndReflectionShowBesideEveryFormAtItsStartAndWhenDragged) {
    PictureRenderHooks hooks;
    hooks.resolve = resolve;
    const QSize size(320, 240);
    const auto clear = [&](const SceneValues& v) {
        return RenderScenePicture(v, faces(), PictureRequest{size, 0, true}, hooks);
    };
    for (int form = 0; form < ViewModel::FormCount; ++form)
        for (const ViewCase& view : StartAndDragged) {
            SCOPED_TRACE(testing::Message() << "form " << form << ", " << view.name);
            ViewModel model;
            model.selectForm(form);
            if (!view.start) model.setAngles(view.side, view.tilt);
            for (const bool shadow : {true, false}) {
                SceneValues v = model.scene();
                v.Look.Shadow = shadow;
                v.Look.Reflection = !shadow;
                const QImage with = clear(v);
                v.Look = unseen(v.Look);
                const QImage without = clear(v);
                int box = 0, added = 0, addedFront = 0;
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x) {
                        const QColor before = without.pixelColor(x, y), after = with.pixelColor(x, y);
                        if (before.alpha() == 255) {
                            ASSERT_EQ(after, before) << "the box at " << x << "," << y;
                        }
                        if (before.alpha() > 0) {
                            ++box;
                            continue;
                        }
                        if (after.alpha() < SeenAlpha) continue;
                        ++added;
                        if (shadow)
                            EXPECT_LE(std::max({after.red(), after.green(), after.blue()}), 2) << "black";
                        else if (after.red() > 2 * after.green() && after.red() > 2 * after.blue())
                            ++addedFront; // the front photo's red
                    }
                ASSERT_GT(box, 2000);
                SCOPED_TRACE(testing::Message() << "box " << box << ", added " << added
                                                << ", in the front's colour " << addedFront);
                EXPECT_GE(added, box * 3 / 100) << (shadow ? "shadow" : "reflection");
                if (!shadow && !frontMirroredEdgeOn(v)) {
                    EXPECT_GE(addedFront, box * 3 / 100);
                }
            }
        }
}

TEST_F(StudioLookTest, AtAThreeQuarterViewTheFaceTurnedToTheKeyKeepsItsBrightness) {
    const QRgb photo = qRgb(180, 170, 160);
    // Seen from above, so that the top shows.
    const struct {
        const char* name;
        int form, eyeAngle;
    } boxes[] = {{"hard cover book", 8, 25}, {"box", 0, 40}};
    for (const auto& b : boxes)
        for (const float side : {30.0f, 45.0f}) {
            SCOPED_TRACE(testing::Message() << b.name << ", side angle " << side);
            ViewModel model;
            model.selectForm(b.form);
            model.setAngles(side, 0);
            model.setEyeAngle(b.eyeAngle);
            const SceneValues plain = model.scene();
            SceneValues lit = plain;
            lit.Look.Light = true;
            usePhotos(FrontPhoto, SidePhoto, TopPhoto);
            const QImage faces = draw(plain, true, {640, 480});
            const std::vector<QPoint> front = faceMask(faces, FrontPhoto), other = faceMask(faces, SidePhoto),
                                      top = faceMask(faces, TopPhoto);
            ASSERT_GT(front.size(), 2000u);
            ASSERT_GT(other.size(), 200u);
            ASSERT_GT(top.size(), 200u);
            usePhotos(photo, photo, photo);
            const QImage flat = draw(plain, true, {640, 480}), shaded = draw(lit, true, {640, 480});
            EXPECT_EQ(meanLuminance(flat, front), luminance(photo));
            const double frontShare = meanLuminance(shaded, front) / luminance(photo);
            const double otherShare = meanLuminance(shaded, other) / luminance(photo);
            const double topShare = meanLuminance(shaded, top) / luminance(photo);
            SCOPED_TRACE(testing::Message()
                         << "front " << frontShare << ", other side " << otherShare << ", top " << topShare);
            EXPECT_GE(frontShare, 0.95);
            EXPECT_LE(otherShare, 0.85 * frontShare);
            EXPECT_GT(topShare, frontShare);
            EXPECT_GT(topShare, otherShare);
            // Every channel scaled alike: the photo's hue stays.
            for (const std::vector<QPoint>* face : {&front, &other, &top})
                for (const QPoint& p : *face) {
                    const QRgb c = shaded.pixel(p);
                    ASSERT_NEAR(qRed(c) * 160.0 / 180, qBlue(c), 1.5) << p.x() << "," << p.y();
                    ASSERT_NEAR(qGreen(c) * 160.0 / 170, qBlue(c), 1.5) << p.x() << "," << p.y();
                }
        }
}


// A three-quarter view of the start box from above, its front turned to the key light.
SceneValues threeQuarterView(float sideAngle, StudioLook look) {
    ViewModel model;
    model.selectForm(0);
    model.setAngles(sideAngle, 0);
    model.setEyeAngle(40);
    model.setBackgroundColor(0xC8C8C8);
    model.setLook(look);
    return model.scene();
}

// The luminance below which the given share of the pixels lie.
int luminanceAtShare(const QImage& picture, const std::vector<QPoint>& where, double share) {
    std::vector<int> values;
    for (const QPoint& p : where)
        values.push_back(luminance(picture.pixel(p)));
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(at), values.end());
    return values[at];
}

// The middle of the brightest pixels of a face.
QPointF brightestPlace(const QImage& picture, const std::vector<QPoint>& where, double share) {
    const int least = luminanceAtShare(picture, where, 1 - share);
    QPointF sum;
    int count = 0;
    for (const QPoint& p : where)
        if (luminance(picture.pixel(p)) >= least) sum += p, ++count;
    return count ? sum / count : QPointF();
}

TEST_F(StudioLookTest, TheKeyFallsOffAcrossTheFaceTurnedToIt) {
    const QRgb photo = qRgb(180, 170, 160);
    for (const bool fromLeft : {false, true})
        for (const float side : {30.0f, 45.0f}) {
            SCOPED_TRACE(testing::Message() << "key from the left " << fromLeft << ", side angle " << side);
            StudioLook look;
            look.Light = true;
            look.LightFromLeft = fromLeft;
            // The face turned to the key: the front, or the side on the left of it.
            const SceneValues lit = threeQuarterView(fromLeft ? -side : side, look);
            usePhotos(FrontPhoto, SidePhoto, TopPhoto);
            SceneValues unlit = lit;
            unlit.Look.Light = false;
            const std::vector<QPoint> face = faceMask(draw(unlit, true, {640, 480}), FrontPhoto);
            ASSERT_GT(face.size(), 2000u);
            usePhotos(photo, photo, photo);
            const QImage shaded = draw(lit, true, {640, 480});
            // The tenth of the face nearest the key's side of the picture against the farthest.
            std::vector<QPoint> byX = face;
            std::sort(byX.begin(), byX.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
            const size_t tenth = byX.size() / 10;
            const std::vector<QPoint> left(byX.begin(), byX.begin() + long(tenth)),
                right(byX.end() - long(tenth), byX.end());
            const double nearKey = meanLuminance(shaded, fromLeft ? left : right),
                         farFromKey = meanLuminance(shaded, fromLeft ? right : left);
            const double mean = meanLuminance(shaded, face);
            SCOPED_TRACE(testing::Message() << "near " << nearKey << ", far " << farFromKey << ", mean " << mean);
            EXPECT_GE(nearKey, 1.04 * farFromKey);
            EXPECT_GE(mean, 0.95 * luminance(photo));
            EXPECT_LE(nearKey, luminance(photo));
        }
}

TEST_F(StudioLookTest, AGlossyFinishAddsAWhiteHighlightThatMovesAsTheBoxTurns) {
    const QRgb photo = qRgb(150, 120, 90);
    // The strip light stands on the key's side; without the studio light, just left of the viewer,
    // so that a face seen nearly square on mirrors it.
    const struct {
        bool studioLight;
        float sides[2];
    } cases[] = {{true, {30, 35}}, {false, {-8, -3}}};
    for (const auto& [studioLight, sides] : cases) {
        QPointF highlightAt[2];
        for (const int turn : {0, 1}) {
            const float side = sides[turn];
            SCOPED_TRACE(testing::Message() << "studio light " << studioLight << ", side angle " << side);
            StudioLook matte;
            matte.Light = studioLight;
            StudioLook glossy = matte;
            glossy.Gloss = 60;
            usePhotos(FrontPhoto, SidePhoto, TopPhoto);
            const std::vector<QPoint> face =
                faceMask(draw(threeQuarterView(side, {}), true, {640, 480}), FrontPhoto);
            ASSERT_GT(face.size(), 2000u);
            usePhotos(photo, photo, photo);
            const QImage flat = draw(threeQuarterView(side, matte), true, {640, 480});
            const QImage shiny = draw(threeQuarterView(side, glossy), true, {640, 480});
            const int flatTop = luminanceAtShare(flat, face, 0.99), shinyTop = luminanceAtShare(shiny, face, 0.99);
            const double flatMean = meanLuminance(flat, face), shinyMean = meanLuminance(shiny, face);
            SCOPED_TRACE(testing::Message() << "brightest 1 %: " << flatTop << " matte, " << shinyTop
                                            << " glossy; mean " << flatMean << " matte, " << shinyMean << " glossy");
            EXPECT_GE(shinyTop, 1.15 * flatTop);
            EXPECT_LE(shinyMean, 1.05 * flatMean);
            EXPECT_GE(shinyMean, flatMean);
            // White added: the channels' differences, and so the hue, stay where nothing clips.
            for (const QPoint& p : face) {
                const QRgb before = flat.pixel(p), after = shiny.pixel(p);
                if (qRed(after) >= 254) continue;
                ASSERT_NEAR(qRed(after) - qBlue(after), qRed(before) - qBlue(before), 2) << p.x() << "," << p.y();
                ASSERT_NEAR(qGreen(after) - qBlue(after), qGreen(before) - qBlue(before), 2) << p.x() << "," << p.y();
            }
            // Outside the box nothing changes.
            for (int y = 0; y < 480; y += 7)
                for (int x = 0; x < 640; x += 7)
                    if (flat.pixel(x, y) == Background) {
                        ASSERT_EQ(shiny.pixel(x, y), Background) << x << "," << y;
                    }
            highlightAt[turn] = brightestPlace(shiny, face, 0.01);
        }
        const QPointF moved = highlightAt[1] - highlightAt[0];
        EXPECT_GT(std::hypot(moved.x(), moved.y()), 10) << "studio light " << studioLight;
    }
}

namespace {
// The corners of the box in its own frame.
std::vector<glm::vec3> boxCorners(const SceneValues& v) {
    std::vector<glm::vec3> corners;
    for (float x : {-v.HalfWidth, v.HalfWidth})
        for (float y : {-v.HalfHeight, v.HalfHeight})
            for (float z : {-v.HalfThick, v.HalfThick})
                corners.push_back({x, y, z});
    return corners;
}

// The six outward normals of the box's faces, in its own frame.
std::vector<glm::vec3> faceNormals() {
    return {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
}

// The eye's elevation in degrees seen from the box's centre (the floor frame's origin), above the
// level of the floor; seen from where the box touches the floor, lower down, it is higher still.
float eyeElevation(const SceneValues& v) {
    const glm::vec3 camera = FloorOf(v).camera;
    return glm::degrees(std::asin(camera.y / glm::length(camera)));
}

// The view's angles: the form's start, or a drag's.
struct Angles {
    const char* name;
    bool start;
    float side, tilt, turn;
};
constexpr Angles RestingViews[] = {
    {"start view", true, 0, 0, 0},
    {"side 75, tilt -20", false, 75, -20, 0},
    {"side -40, tilt 35", false, -40, 35, 0},
    {"side 20, tilt 70 (on its back)", false, 20, 70, 0},
    {"side 150, tilt -60", false, 150, -60, 0},
    {"side 30, tilt 10, turned 20", false, 30, 10, 200},
};

SceneValues viewOf(int form, const Angles& angles, StudioLook look) {
    ViewModel model;
    model.selectForm(form);
    if (!angles.start) {
        model.setAngles(angles.side, angles.tilt);
        model.setTurn(int(angles.turn));
    }
    model.setLook(look);
    return model.scene();
}
} // namespace

TEST(StudioLookGeometry, WithTheFloorTheBoxLiesFlatOnTheFaceNearestItAndTheEyeStaysAbove) {
    StudioLook shadow, reflection;
    shadow.Shadow = true;
    reflection.Reflection = true;
    for (int form = 0; form < ViewModel::FormCount; ++form)
        for (const Angles& angles : RestingViews)
            for (const StudioLook& look : {shadow, reflection}) {
                SCOPED_TRACE(testing::Message() << "form " << form << ", " << angles.name << ", "
                                                << (look.Shadow ? "shadow" : "reflection"));
                const SceneValues v = viewOf(form, angles, look);
                const glm::vec3 face = RestingFaceOf(v);
                ASSERT_FLOAT_EQ(glm::length(face), 1.0f);
                const Floor floor = FloorOf(v);
                const float tolerance = 0.005f * floor.boxSize;
                // Its four corners on the floor, the other four above it.
                int onFloor = 0;
                for (const glm::vec3& corner : boxCorners(v)) {
                    const float height = MapPoint(BoxPoseOf(v), corner).y - floor.level;
                    if (glm::dot(corner, face) > 0) {
                        EXPECT_NEAR(height, 0.0f, tolerance);
                        ++onFloor;
                    } else {
                        EXPECT_GT(height, -tolerance);
                    }
                }
                EXPECT_EQ(onFloor, 4);
                // It is the face the view's tilt and turn point furthest down.
                SceneValues level = v;
                level.Look = {};
                float lowest = 2;
                for (const glm::vec3& normal : faceNormals())
                    lowest = std::min(lowest, mapVector(BoxPoseOf(level), normal).y);
                EXPECT_NEAR(mapVector(BoxPoseOf(level), face).y, lowest, 1e-5f);
                // The eye looks down at it, at least by the least elevation: shadow and mirror show.
                EXPECT_GE(eyeElevation(v), MinimumEyeElevation - 0.01f);
                EXPECT_TRUE(floor.seenFromAbove);
                // Turning it about the table's vertical keeps it resting, on the same table.
                for (const float side : {-100.0f, 10.0f, 200.0f}) {
                    SceneValues turned = v;
                    turned.SideAngle = side;
                    EXPECT_EQ(RestingFaceOf(turned), face) << side;
                    EXPECT_TRUE(nearlyEqual(FloorFrameOf(turned), FloorFrameOf(v))) << side;
                    EXPECT_NEAR(FloorOf(turned).level, floor.level, 1e-5f) << side;
                }
            }
}

TEST(StudioLookGeometry, TheTiltShowsAsTheEyeLookingDownUntilItStopsJustAboveTheFloor) {
    // A standing box, the eye 18 degrees above its centre, tilted towards the eye or away: at side
    // angle 0 the box looks as the view tilts it, and the eye looks down at its table by the eye
    // angle and the tilt together; where that would be below 5 degrees above the table, the eye
    // stops there.
    const struct {
        float tilt;
        bool asTheView;
    } cases[] = {{0, true}, {16, true}, {-10, true}, {-25, false}, {-40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tilt);
        SceneValues v;
        v.HalfWidth = 0.7f, v.HalfHeight = 1.0f, v.HalfThick = 0.3f;
        v.EyeAngle = 30, v.Depth = 50, v.SideAngle = 0, v.TiltAngle = c.tilt;
        SceneValues plain = v;
        v.Look.Shadow = true;
        EXPECT_EQ(RestingFaceOf(v), glm::vec3(0, -1, 0)) << "on its bottom";
        const glm::mat4 eyeFromBox = FloorFrameOf(v) * BoxPoseOf(v);
        const glm::mat4 viewEyeFromBox = FloorFrameOf(plain) * BoxPoseOf(plain);
        EXPECT_EQ(nearlyEqual(eyeFromBox, viewEyeFromBox), c.asTheView);
        const float elevation = eyeElevation(v);
        if (c.asTheView) {
            EXPECT_GT(elevation, MinimumEyeElevation);
            // Tilting towards the eye raises the eye over the table by the tilt.
            SceneValues upright = v;
            upright.TiltAngle = 0;
            EXPECT_NEAR(elevation - eyeElevation(upright), c.tilt, 0.01f);
        } else {
            EXPECT_NEAR(elevation, MinimumEyeElevation, 0.01f);
        }
        // The camera is never rolled: the table's across stays level in the picture.
        EXPECT_NEAR(mapVector(FloorFrameOf(v), {1, 0, 0}).y, 0.0f, 1e-5f);
    }
}

namespace {
// How far a point of the floor lies outside a convex polygon (0 inside it).
float distanceOutside(const std::vector<glm::vec2>& polygon, glm::vec2 p) {
    bool inside = true;
    float nearest = 1e30f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const glm::vec2 edge = b - a;
        const float along = std::clamp(glm::dot(p - a, edge) / glm::dot(edge, edge), 0.0f, 1.0f);
        nearest = std::min(nearest, glm::length(p - (a + along * edge)));
        const float side = edge.x * (p.y - a.y) - edge.y * (p.x - a.x);
        if (side < 0) inside = false;
    }
    // Either winding: inside when every edge has the point on the same side.
    bool otherInside = true;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const glm::vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0) otherInside = false;
    }
    return inside || otherInside ? 0.0f : nearest;
}
} // namespace

// Where the box meets the floor a dark, tight shadow lies along the edge of the face it rests on:
// much darker in a narrow band there, the floor farther away exactly as the soft shadow has it.
TEST(StudioLookGeometry, TheContactShadowIsDarkAndTightAlongTheFootprint) {
    for (const int form : {0, 5, 6, 8}) {
        for (const Angles& angles : {RestingViews[0], RestingViews[1]}) {
            SCOPED_TRACE(std::string("form ") + std::to_string(form) + ", " + angles.name);
            StudioLook look;
            look.Shadow = true;
            look.ContactShadow = 0;
            const SceneValues without = viewOf(form, angles, look);
            look.ContactShadow = 100;
            const SceneValues with = viewOf(form, angles, look);
            const Floor floor = FloorOf(with);
            const ShadowMask soft = ShadowMaskOf(without, floor), dark = ShadowMaskOf(with, floor);
            ASSERT_EQ(soft.width, dark.width);
            ASSERT_EQ(soft.height, dark.height);
            // The footprint: the box's corners that lie on the floor.
            const glm::mat4 pose = BoxPoseOf(with);
            std::vector<glm::vec2> footprint;
            for (const glm::vec3& corner : boxCorners(with)) {
                const glm::vec3 p = MapPoint(pose, corner);
                if (p.y - floor.level <= 1e-3f * floor.boxSize) footprint.push_back({p.x, p.z});
            }
            ASSERT_EQ(footprint.size(), 4u);
            // In the floor's plane the four corners in the order round the face.
            const glm::vec2 centre = (footprint[0] + footprint[1] + footprint[2] + footprint[3]) / 4.0f;
            std::sort(footprint.begin(), footprint.end(), [centre](glm::vec2 a, glm::vec2 b) {
                return std::atan2(a.y - centre.y, a.x - centre.x) <
                       std::atan2(b.y - centre.y, b.x - centre.x);
            });
            const float texel = (dark.x1 - dark.x0) / float(dark.width);
            const float reach = ContactShadowReach * floor.boxSize;
            int bandTexels = 0, bandGain = 0;
            for (int row = 0; row < dark.height; ++row)
                for (int col = 0; col < dark.width; ++col) {
                    const glm::vec2 at(dark.x0 + (float(col) + 0.5f) * texel,
                                       dark.z0 + (float(row) + 0.5f) * texel);
                    const float outside = distanceOutside(footprint, at);
                    const size_t i = size_t(row * dark.width + col);
                    const int gain = int(dark.alpha[i]) - int(soft.alpha[i]);
                    EXPECT_GE(gain, 0);
                    if (outside > 2 * reach + 2 * texel) {
                        EXPECT_EQ(gain, 0) << "far from the footprint";
                    }
                    if (outside > 0 && outside <= reach / 2) ++bandTexels, bandGain += gain;
                }
            ASSERT_GT(bandTexels, 0);
            EXPECT_GT(bandGain / bandTexels, 40) << "just outside the footprint's edge";
        }
    }
}

TEST(StudioLookGeometry, WithoutTheFloorNothingRests) {
    for (int form = 0; form < ViewModel::FormCount; ++form) {
        StudioLook light;
        light.Light = true;
        const SceneValues v = viewOf(form, RestingViews[1], light);
        EXPECT_EQ(RestingFaceOf(v), glm::vec3(0.0f));
        SceneValues plain = v;
        plain.Look = {};
        EXPECT_EQ(BoxPoseOf(v), BoxPoseOf(plain));
        EXPECT_EQ(FloorFrameOf(v), FloorFrameOf(plain));
    }
}

namespace {
// Where a point of the box shows, from -1 to 1 each way, in a 4:3 picture without framing.
glm::vec2 onPicture(const SceneValues& v, const glm::vec3& boxPoint) {
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 4.0f / 3, 0.1f, 100.0f);
    const glm::vec4 clip = projection * FloorFrameOf(v) * BoxPoseOf(v) * glm::vec4(boxPoint, 1);
    return glm::vec2(clip) / clip.w;
}

struct Outline {
    float height;         // of the whole box in the picture
    float frontEdges;     // the front face's shorter vertical edge over its longer one
    float cameraDistance; // from the box's centre
};

Outline outlineOf(const SceneValues& v) {
    float top = -1e9f, bottom = 1e9f;
    for (const glm::vec3& corner : boxCorners(v)) {
        const float y = onPicture(v, corner).y;
        top = std::max(top, y), bottom = std::min(bottom, y);
    }
    const float W = v.HalfWidth, H = v.HalfHeight, T = v.HalfThick;
    const auto edge = [&](float x) {
        return glm::length(onPicture(v, {x, H, T}) - onPicture(v, {x, -H, T}));
    };
    const float left = edge(-W), right = edge(W);
    return {top - bottom, std::min(left, right) / std::max(left, right), glm::length(FloorOf(v).camera)};
}
} // namespace

TEST(StudioLookGeometry, ALongerLensKeepsTheBoxsSizeAndFlattensItsPerspective) {
    StudioLook floor;
    floor.Shadow = floor.Reflection = true;
    for (int form = 0; form < ViewModel::FormCount; ++form)
        for (const StudioLook& look : {StudioLook{}, floor}) {
            SCOPED_TRACE(testing::Message() << "form " << form << (look.floor() ? ", floor" : ""));
            SceneValues v = viewOf(form, RestingViews[0], look);
            const Outline view = outlineOf(v);
            v.Look.LensMm = 100;
            const Outline tele = outlineOf(v);
            v.Look.LensMm = 24;
            const Outline wide = outlineOf(v);
            EXPECT_NEAR(tele.height / view.height, 1.0f, 0.03f);
            EXPECT_NEAR(wide.height / view.height, 1.0f, 0.03f);
            EXPECT_GT(tele.frontEdges, view.frontEdges);
            // A wider lens, nearer, makes them converge more; on the forms lying flat the front is a
            // thin strip seen steeply, whose edges' lengths say little about the convergence.
            if (!ViewModel::CoverIsTopFace(form)) {
                EXPECT_LT(wide.frontEdges, view.frontEdges);
            }
            const double k = 100 / ViewFocalLengthMm();
            // The camera stands back nearly as much as the lens is longer: a little less, as the
            // box's nearer parts shrink more than its centre.
            EXPECT_GT(tele.cameraDistance / view.cameraDistance, 0.75 * k) << "the camera stands back";
            EXPECT_LT(tele.cameraDistance / view.cameraDistance, k);
        }
    EXPECT_NEAR(ViewFocalLengthMm(), 28.97, 0.01);
}
