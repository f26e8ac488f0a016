// The studio look: floor, shadow, reflection and light, in the geometry and on pixels.
#include "app/scenedraw.h"
#include "app/scenepicture.h"
#include "app/studiolook.h"
#include "gl/glbmp.h"
#include "gl/mysimplegl.h"
#include "gl/rendertarget.h"

#include <GL/gl.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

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
        const QRgb photos[3] = {FrontPhoto, SidePhoto, TopPhoto};
        for (size_t slot = 0; slot < 3; ++slot) {
            textures[slot] = std::make_unique<TGLBMP>();
            textures[slot]->LoadFromBitmap(solid(photos[slot]));
            textures[slot]->BuildTexture();
        }
    }
    void TearDown() override {
        for (auto& texture : textures)
            texture.reset();
        context.doneCurrent();
    }

    SceneTextures faces() const { return {textures[0].get(), textures[1].get(), textures[2].get()}; }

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

} // namespace

TEST_F(StudioLookTest, WithEveryOptionOffEveryFormDrawsAsBefore) {
    for (int form = 0; form < ViewModel::FormCount; ++form)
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

TEST(StudioLookGeometry, TheFloorLiesUnderTheLowestPointAndTurnsWithTheTilt) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    v.EyeAngle = 30;
    Floor upright = FloorOf(v);
    EXPECT_FLOAT_EQ(upright.level, -1.0f);
    EXPECT_FLOAT_EQ(upright.boxHeight, 2.0f);
    EXPECT_TRUE(upright.seenFromAbove);

    // Tilting turns box and floor together: the box still stands on it.
    v.TiltAngle = 40;
    EXPECT_FLOAT_EQ(FloorOf(v).level, -1.0f);

    // A box turned on its side (a quarter turn) lies on its long edge; half a quarter: on a corner.
    v.TiltAngle = 0;
    v.Turn = 900;
    EXPECT_NEAR(FloorOf(v).level, -0.5f, 1e-5);
    v.Turn = 450;
    EXPECT_NEAR(FloorOf(v).level, -(0.5f + 1.0f) / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(FloorOf(v).boxHeight, 2 * (0.5f + 1.0f) / std::sqrt(2.0f), 1e-5);

    // Tilted over so far that the camera looks at the floor from below: nothing lies on it.
    v.Turn = 0;
    v.TiltAngle = 180;
    EXPECT_FALSE(FloorOf(v).seenFromAbove);
}

TEST(StudioLookGeometry, TheReflectionFadesOutWithinAThirdOfTheBoxHeight) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    const Floor floor = FloorOf(v);
    const std::vector<BoxFace> faces = BoxFacesOf(v);
    ASSERT_EQ(faces.size(), 6u);
    const std::vector<FadeCorner> front = ReflectedPartOf(faces[0], BoxTurnOf(v), floor);
    ASSERT_EQ(front.size(), 4u);
    const float fadeTop = floor.level + floor.boxHeight / 3;
    for (const FadeCorner& c : front) {
        SCOPED_TRACE(c.y);
        EXPECT_LE(c.y, fadeTop + 1e-5f);
        if (c.y == floor.level) {
            EXPECT_FLOAT_EQ(c.opacity, ReflectionOpacity);
            EXPECT_FLOAT_EQ(c.t, 0.0f);
        } else {
            EXPECT_NEAR(c.opacity, 0.0f, 1e-6);
            // The texture is cut where the face is: a third of the way up.
            EXPECT_NEAR(c.t, 1.0f / 3, 1e-5);
        }
    }
    // The top face is far above the fade: nothing of it is reflected. The bottom face lies on
    // the floor: all of it, at full reflection opacity.
    EXPECT_TRUE(ReflectedPartOf(faces[2], BoxTurnOf(v), floor).empty());
    for (const FadeCorner& c : ReflectedPartOf(faces[3], BoxTurnOf(v), floor))
        EXPECT_FLOAT_EQ(c.opacity, ReflectionOpacity);
}

TEST(StudioLookGeometry, TheShadowIsDarkestUnderTheBoxAndFadesOutward) {
    SceneValues v;
    v.HalfWidth = 0.5f, v.HalfHeight = 1.0f, v.HalfThick = 0.25f;
    const Floor floor = FloorOf(v);
    const ShadowMask mask = ShadowMaskOf(v, floor);
    ASSERT_GT(mask.width, 16);
    ASSERT_GT(mask.height, 16);
    ASSERT_EQ(mask.alpha.size(), size_t(mask.width * mask.height));
    const auto alphaAt = [&](float x, float z) {
        const int col = int((x - mask.x0) / (mask.x1 - mask.x0) * mask.width);
        const int row = int((z - mask.z0) / (mask.z1 - mask.z0) * mask.height);
        return int(mask.alpha[size_t(row * mask.width + col)]);
    };
    const int darkest = int(std::lround(ShadowOpacity * 255));
    EXPECT_EQ(alphaAt(0, 0), darkest);
    // Walking away from the box behind it (the light is in front), the shadow gets lighter and
    // ends before the mask does.
    int previous = darkest;
    for (float z = -0.3f; z > mask.z0; z -= 0.2f) {
        const int alpha = alphaAt(0, z);
        EXPECT_LE(alpha, previous) << z;
        previous = alpha;
    }
    EXPECT_LT(alphaAt(0, -0.9f), darkest);
    EXPECT_GT(alphaAt(0, -0.9f), 0);
    // The border is clear, so the texture ends where the shadow does.
    for (int col = 0; col < mask.width; ++col) {
        EXPECT_EQ(mask.alpha[size_t(col)], 0) << col;
        EXPECT_EQ(mask.alpha[mask.alpha.size() - 1 - size_t(col)], 0) << col;
    }
    for (int row = 0; row < mask.height; ++row) {
        EXPECT_EQ(mask.alpha[size_t(row * mask.width)], 0) << row;
        EXPECT_EQ(mask.alpha[size_t(row * mask.width + mask.width - 1)], 0) << row;
    }
}

TEST(StudioLookGeometry, TheLightKeepsAFaceLookingAtTheCameraAndDarkensTheTurnedAway) {
    EXPECT_EQ(LightFactorOf({0, 0, 1}), 1.0f);
    float previous = 1.0f;
    for (const float degrees : {15.0f, 45.0f, 75.0f, 90.0f}) {
        const float radians = degrees * 3.14159265f / 180;
        const float factor = LightFactorOf({std::sin(radians), 0, std::cos(radians)});
        EXPECT_LT(factor, previous) << degrees;
        EXPECT_EQ(LightFactorOf({0, std::sin(radians), std::cos(radians)}), factor) << degrees;
        previous = factor;
    }
    EXPECT_GT(previous, 0.3f); // a face seen edge-on is dark, not black
    // The back of a flat picture, seen from behind, is lit as its front.
    EXPECT_EQ(LightFactorOf({0, 0, -1}), 1.0f);
    EXPECT_EQ(LightFactorOf({0.5f, 0, -0.5f}), LightFactorOf({0.5f, 0, 0.5f}));
}

TEST_F(StudioLookTest, TheShadowDarkensTheFloorNearTheBoxAndNothingElse) {
    for (const int form : {0, 6, 8}) {
        SCOPED_TRACE(testing::Message() << "form " << form);
        const QImage plain = draw(formScene(form));
        const QImage shadowed = draw(formScene(form, {true, false, false}));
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
    const QImage plain = draw(v);
    v.Look.Reflection = true;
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

    // Just under the contact line: about a third of the front photo over the background.
    const QRgb contact = mirrored.pixel(x, bottom + 2);
    EXPECT_NEAR(qGreen(contact), (2 * qGreen(Background) + qGreen(FrontPhoto)) / 3, 16)
        << std::hex << contact;
    EXPECT_GT(qRed(contact), qRed(Background));
    EXPECT_LT(qBlue(contact), qBlue(Background));
    // Fading: the photo's share falls row by row, and is gone within about a third of the height.
    int previous = 255, fadedAt = -1;
    for (int y = bottom + 2; y < mirrored.height() && fadedAt < 0; ++y) {
        const int share = qGreen(Background) - qGreen(mirrored.pixel(x, y));
        EXPECT_LE(share, previous + 1) << y; // rounding
        previous = share;
        if (mirrored.pixel(x, y) == Background) fadedAt = y;
    }
    ASSERT_GT(fadedAt, bottom + 4);
    EXPECT_LT(fadedAt - bottom, faceHeight / 2) << "face " << faceHeight;
}

TEST_F(StudioLookTest, TheLightDarkensASideFaceAgainstTheSamePhotoOnTheFront) {
    const int form = 0;
    const QImage plain = draw(formScene(form));
    const QPoint front = centreOf(plain, FrontPhoto), side = centreOf(plain, SidePhoto);
    ASSERT_FALSE(front.isNull());
    ASSERT_FALSE(side.isNull());

    const QRgb photo = qRgb(180, 170, 160);
    for (auto& texture : textures) {
        texture->LoadFromBitmap(solid(photo));
        texture->BuildTexture();
    }
    const QImage flat = draw(formScene(form));
    EXPECT_EQ(flat.pixel(front), photo);
    EXPECT_EQ(flat.pixel(side), photo);
    const QImage lit = draw(formScene(form, {false, false, true}));
    EXPECT_LT(luminance(lit.pixel(side)), luminance(lit.pixel(front)) - 20);
    EXPECT_LE(luminance(lit.pixel(front)), luminance(photo));
    // The hue stays: every channel is scaled alike.
    EXPECT_NEAR(qRed(lit.pixel(side)) * 160.0 / 180, qBlue(lit.pixel(side)), 2);

    // Seen square on, the front keeps the photo's colours exactly.
    SceneValues squareOn = formScene(form, {false, false, true});
    squareOn.EyeAngle = 0, squareOn.SideAngle = 0, squareOn.TiltAngle = 0, squareOn.Turn = 0;
    squareOn.VerticalShift = 0, squareOn.HorizontalShift = 0;
    EXPECT_EQ(draw(squareOn).pixel(160, 120), photo);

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
    const QImage plain = draw(formScene(2));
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
