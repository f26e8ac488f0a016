// The scene drawn offscreen into a picture: parts, anti-aliasing, transparency, limits.
#include "gl/qimagepictures.h"
#include "picture/backgroundrows.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "project/projectview.h"
#include "scene/glbmp.h"
#include "scene/mysimplegl.h"
#include "scene/rendertarget.h"
#include "scene/scenepicture.h"
#include "support/picturecompare.h"
#include "support/testsupport.h"

#include <GL/gl.h>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// A context of its own with the view's fixed state and the three placeholder textures.
class ScenePictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        surface.create();
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        scene.InitGL();
        InitSceneFog(0);
        for (int slot = 0; slot < 3; ++slot) {
            textures[size_t(slot)] = std::make_unique<TGLBMP>();
            LoadFromBitmap(*textures[size_t(slot)], SlotPlaceholder(slot));
            textures[size_t(slot)]->BuildTexture();
        }
        hooks.resolve = [this](const char* name) {
            return reinterpret_cast<void*>(context.getProcAddress(name));
        };
    }
    void TearDown() override {
        for (auto& texture : textures)
            texture.reset();
        context.doneCurrent();
    }

    SceneValues view() const { return {}; }
    SceneTextures faces() const { return {textures[0].get(), textures[1].get(), textures[2].get()}; }

    // The front face seen square on and turned about the viewing axis: slanted edges only.
    SceneValues turnedFlatPicture() const {
        SceneValues v = view();
        v.SideAngle = v.TiltAngle = 0;
        v.Depth = 40;
        v.Turn = 120;
        v.HalfThick = 0;
        return v;
    }

    // The same scene drawn whole into one framebuffer, as the batch renderer does.
    QImage drawnWhole(SceneValues v, QSize size) {
        RenderTarget target(hooks.resolve, size.width(), size.height(), 0);
        target.bind();
        scene.SetProjection(size.width(), size.height());
        DrawScene(v, faces());
        std::vector<uint8_t> pixels;
        target.readPixels(pixels);
        QImage picture(pixels.data(), size.width(), size.height(), QImage::Format_RGBA8888);
        picture = picture.mirrored();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, picture.pixel(x, y) | 0xFF000000u);
        return picture;
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    TSimpleGL scene;
    std::array<std::unique_ptr<TGLBMP>, 3> textures;
    PictureRenderHooks hooks;
};

const QRgb FrontColour = qRgb(255, 185, 151);

// The largest difference of a channel between two pictures of one size, in premultiplied colour
// as GL draws it (a level of a faint pixel is many levels of its straight colour).
int largestPremultipliedDifference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < std::min(first.height(), second.height()); ++y)
        for (int x = 0; x < std::min(first.width(), second.width()); ++x)
            largest = std::max(largest, ChannelDifference(first.pixel(x, y), second.pixel(x, y)));
    return largest;
}

} // namespace

TEST(SamplingPlan, MultisamplingFirstThenLargerDrawing) {
    const struct {
        int samples, maxMultisamples, multisamples, supersampling;
    } cases[] = {
        {0, 16, 0, 1}, {1, 16, 0, 1}, {4, 16, 4, 1},  {16, 16, 16, 1}, {16, 8, 4, 2},
        {8, 4, 2, 2},  {16, 4, 4, 2}, {16, 2, 0, 4},  {16, 0, 0, 4},   {2, 0, 0, 2},
        {4, 0, 0, 2},  {8, 0, 0, 4},  {32, 0, 32, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, at most " << c.maxMultisamples);
        const SamplingPlan plan = PlanSampling(c.samples, c.maxMultisamples);
        EXPECT_EQ(plan.multisamples, c.multisamples);
        EXPECT_EQ(plan.supersampling, c.supersampling);
    }
    EXPECT_EQ(MaxPictureSamples(0), 16);
    EXPECT_EQ(MaxPictureSamples(8), 16);
}

TEST_F(ScenePictureTest, APictureDrawnInPartsIsTheOneDrawnWhole) {
    // Wider than one part: three parts across, the last four pixels wide; two rows of parts.
    const QSize size(4100, 2100);
    SceneValues v = view();
    v.Turn = 37;
    v.TiltAngle = 25;
    int betweenCalls = 0;
    hooks.partSide = 2048;
    hooks.betweenParts = [&](int done, int total) {
        EXPECT_EQ(total, 6);
        EXPECT_EQ(done, ++betweenCalls);
        // The caller may use the context in between: the next part must not depend on it.
        glBindTexture(GL_TEXTURE_2D, 0);
        glViewport(0, 0, 10, 10);
    };
    const QImage parts = RenderScenePicture(v, faces(), PictureRequest{size, 0, false}, hooks);
    EXPECT_EQ(betweenCalls, 5);
    const QImage whole = drawnWhole(v, size);
    ASSERT_EQ(parts.size(), whole.size());
    int differing = 0, largest = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int d = ChannelDifference(parts.pixel(x, y), whole.pixel(x, y));
            differing += d != 0;
            largest = std::max(largest, d);
        }
    // Only pixels on an edge may land on the other side of it.
    EXPECT_LT(differing, 2000) << differing << " pixels differ, by at most " << largest;
    EXPECT_EQ(parts.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(parts.pixel(2050, 1050), FrontColour) << std::hex << parts.pixel(2050, 1050);
}

TEST_F(ScenePictureTest, EdgesOfATransparentPictureHaveTheFacesColour) {
    for (const int samples : {4, 16}) {
        SCOPED_TRACE(samples);
        const QImage picture = RenderScenePicture(turnedFlatPicture(), faces(),
                                                  PictureRequest{{320, 240}, samples, true}, hooks);
        ASSERT_EQ(picture.format(), QImage::Format_RGBA8888);
        for (const QPoint corner : {QPoint(0, 0), QPoint(319, 0), QPoint(0, 239), QPoint(319, 239)})
            EXPECT_EQ(picture.pixelColor(corner).alpha(), 0);
        EXPECT_EQ(picture.pixelColor(160, 120), QColor(FrontColour));
        int edges = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.alpha() == 0 || c.alpha() == 255) continue;
                ++edges;
                // Straight colour: the face's own, whatever its coverage (rounding aside).
                ASSERT_LE(ChannelDifference(c.rgb(), FrontColour), 255 / c.alpha() + 1)
                    << x << "," << y << " alpha " << c.alpha() << ": " << c.red() << " " << c.green() << " "
                    << c.blue();
            }
        EXPECT_GT(edges, 300); // the slanted edges are smooth
    }
}

TEST_F(ScenePictureTest, EverySampleCountSmoothsTheEdgesOfAnOpaquePicture) {
    const QImage hard =
        RenderScenePicture(turnedFlatPicture(), faces(), PictureRequest{{320, 240}, 0, false}, hooks);
    const auto inBetween = [](const QImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                EXPECT_EQ(qAlpha(p), 255);
                count += p != qRgb(255, 255, 255) && p != FrontColour;
            }
        return count;
    };
    EXPECT_EQ(inBetween(hard), 0);
    for (const int samples : {2, 4, 8, 16}) {
        SCOPED_TRACE(samples);
        const QImage smooth = RenderScenePicture(turnedFlatPicture(), faces(),
                                                 PictureRequest{{320, 240}, samples, false}, hooks);
        EXPECT_GT(inBetween(smooth), 300);
        // Anti-aliasing moves no edge: away from the edges the pictures agree.
        EXPECT_EQ(smooth.pixel(160, 120), FrontColour);
        EXPECT_EQ(smooth.pixel(5, 5), qRgb(255, 255, 255));
    }
}

TEST_F(ScenePictureTest, RequestsBeyondTheLimitsAreRefusedBeforeDrawing) {
    const RenderLimits limits = QueryRenderLimits();
    const struct {
        PictureRequest request;
        const char* message;
    } cases[] = {
        {{{limits.maxWidth + 1, 10}, 0, false}, "is beyond the largest picture"},
        {{{10, limits.maxHeight + 1}, 4, true}, "is beyond the largest picture"},
        {{{0, 10}, 0, false}, "at least one pixel"},
        {{{64, 64}, 64, false}, "64 samples is beyond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        bool called = false;
        hooks.betweenParts = [&](int, int) { called = true; };
        try {
            RenderScenePicture(view(), faces(), c.request, hooks);
            ADD_FAILURE() << "no error";
        } catch (const RenderLimitError& error) {
            EXPECT_TRUE(error.message.contains(c.message)) << error.message.toStdString();
        }
        EXPECT_FALSE(called);
    }
}

namespace {

// Keeps the rows it is given as a picture, top row first, and the size of each band.
class RecordedRows : public PictureRowSink {
  public:
    RecordedRows(QSize size, bool fromBottom)
        : picture(size, QImage::Format_RGBA8888), fromBottom(fromBottom) {}
    bool bottomUp() const override { return fromBottom; }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        if (failAtBand == int(bands.size())) throw KubiqoError("the disk is full");
        bands.push_back(count);
        for (int y = 0; y < count; ++y, ++next) {
            const int line = fromBottom ? picture.height() - 1 - next : next;
            std::memcpy(picture.scanLine(line), rows + y * stride, size_t(picture.width()) * 4);
        }
    }
    QImage picture;
    std::vector<int> bands;
    int failAtBand = -1;

  private:
    bool fromBottom;
    int next = 0;
};

} // namespace

TEST_F(ScenePictureTest, RowsComeBandByBandInTheOrderTheSinkWantsDirectlyOrFromAThread) {
    SceneValues v = view();
    v.Turn = 37;
    v.TiltAngle = 25;
    hooks.partSide = 64;
    // Eight samples draw the picture larger where multisampling gives fewer: bands of 64 rows
    // drawn, fewer in the picture.
    const QSize size(150, 140);
    const int factor = PlanSampling(8, QueryRenderLimits().maxSamples).supersampling;
    std::vector<int> bandsFromTop;
    for (int drawn = size.height() * factor; drawn > 0; drawn -= 64)
        bandsFromTop.insert(bandsFromTop.begin(), std::min(64, drawn) / factor);
    for (const bool transparent : {false, true}) {
        const PictureRequest request{size, 8, transparent};
        const QImage whole = RenderScenePicture(v, faces(), request, hooks);
        for (const bool fromBottom : {false, true})
            for (const bool threaded : {false, true}) {
                SCOPED_TRACE(testing::Message() << "transparent " << transparent << ", bottom up "
                                                << fromBottom << ", threaded " << threaded);
                RecordedRows recorded(size, fromBottom);
                if (threaded) {
                    BackgroundRows rows(recorded, 1);
                    RenderScenePicture(v, faces(), request, hooks, rows);
                    rows.drain();
                } else {
                    RenderScenePicture(v, faces(), request, hooks, recorded);
                }
                EXPECT_EQ(recorded.picture, whole);
                std::vector<int> bands = bandsFromTop;
                if (fromBottom) std::reverse(bands.begin(), bands.end());
                EXPECT_EQ(recorded.bands, bands);
            }
    }
}

namespace {

// Rows for the writer's thread that fail at a band as a full disk would, but only once the
// drawing, going on meanwhile, waits to hand over a later band: so the drawing gets as far
// ahead as the hand-over lets it, whatever the threads' timing.
class FailureOnceHeldBack : public PictureRowSink {
  public:
    FailureOnceHeldBack(RecordedRows& recorded, int failAtBand) : recorded(recorded), failAtBand(failAtBand) {
        recorded.failAtBand = failAtBand;
    }
    bool bottomUp() const override { return recorded.bottomUp(); }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        if (int(recorded.bands.size()) == failAtBand) {
            std::unique_lock<std::mutex> lock(mutex);
            holding = true;
            changed.wait(lock, [this] { return drawingHeldBack; });
        }
        recorded.putRows(rows, stride, count);
    }
    // The drawing waits for the writer, having drawn `bandsDrawn` bands. Only a wait for a band
    // after the failing one, while the writer holds that one, lets the failure go.
    void drawingWaits(int bandsDrawn) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!holding || bandsDrawn <= failAtBand + 1) return;
        drawingHeldBack = true;
        changed.notify_all();
    }

  private:
    RecordedRows& recorded;
    const int failAtBand;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, drawingHeldBack = false;
};

} // namespace

TEST_F(ScenePictureTest, ASinkThatFailsStopsThePictureAndItsErrorComesBack) {
    // Eight bands of four parts; the second band fails.
    hooks.partSide = 64;
    const QSize size(200, 512);
    const int columns = 4, failAtBand = 1;
    // Drawn directly, the drawing stops with the failing band. On a thread, the writer holds the
    // failing band, the waiting bands are queued, and the drawing has drawn one band more, which
    // it cannot hand over: no further, however slow the writer. It gets at least one band past
    // the failing one, as it goes on while the writer holds that.
    for (const int waitingBands : {0, 1, 2}) {
        const bool threaded = waitingBands > 0;
        SCOPED_TRACE(testing::Message() << "threaded " << threaded << ", " << waitingBands << " waiting");
        const int mostParts = (failAtBand + (threaded ? waitingBands + 2 : 1)) * columns;
        const int fewestParts = threaded ? (failAtBand + 2) * columns : mostParts;
        RecordedRows recorded(size, false);
        FailureOnceHeldBack failing(recorded, failAtBand);
        int parts = 0, partsWhenHeldBack = -1;
        hooks.betweenParts = [&](int done, int) { parts = done; };
        const PictureRequest request{size, 0, false};
        try {
            if (threaded) {
                BackgroundRows rows(failing, waitingBands, [&] {
                    partsWhenHeldBack = parts;
                    failing.drawingWaits(parts / columns);
                });
                RenderScenePicture(view(), faces(), request, hooks, rows);
                rows.drain();
            } else {
                RenderScenePicture(view(), faces(), request, hooks, recorded);
            }
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message(), "the disk is full");
        }
        EXPECT_EQ(recorded.bands.size(), size_t(failAtBand));
        EXPECT_GE(parts, fewestParts);
        EXPECT_LE(parts, mostParts);
        // Once the writer failed, not one part more was drawn.
        if (threaded) {
            EXPECT_EQ(parts, partsWhenHeldBack);
        }
    }
}

namespace {

// The scene of a form as the window starts it, with the whole studio look.
SceneValues studioForm(int form) {
    ViewModel model;
    model.selectForm(form);
    StudioLook look;
    look.Shadow = look.Reflection = look.Light = true;
    model.setLook(look);
    return model.scene();
}

} // namespace

TEST_F(ScenePictureTest, FitTheBoxCentresTheBoxWithItsShadowAndReflectionKeepingTheMargin) {
    // The start form (a flat picture standing), the other flat form, a book, a CD box lying
    // nearly flat and a shoe box, in square, wide and tall pictures of several parts. Nothing
    // touches the border; the margins on the tighter axis are 8 % each, within 2 % of the side.
    const int forms[] = {ViewModel::StartupForm, 4, 8, 5, 7};
    const QSize sizes[] = {{1000, 1000}, {1500, 1000}, {800, 1200}};
    for (const int form : forms)
        for (const QSize size : sizes) {
            SCOPED_TRACE(testing::Message() << ViewModel::forms()[size_t(form)].Name.toStdString() << " at "
                                            << size.width() << "x" << size.height());
            const SceneValues v = studioForm(form);
            const QImage picture =
                RenderScenePicture(v, faces(), PictureRequest{size, 4, true, PictureFrame{true, 8}}, hooks);
            EXPECT_TRUE(FittedWithMargin(picture, 8));
            // Far from the picture as the view frames it.
            EXPECT_FALSE(
                FittedWithMargin(RenderScenePicture(v, faces(), PictureRequest{size, 4, true}, hooks), 8));
        }
}

TEST_F(ScenePictureTest, FitTheBoxFramesWhatIsSeenOnEveryFormAtItsStartAndTurnedThreeQuarters) {
    // Every form at its start view and dragged to a three-quarter view (side angle 45, tilted 10
    // degrees further), with the whole studio look, its shadow or its reflection alone and none:
    // what is seen (alpha of 5 % or more) keeps 8 % of the side on the tighter axis, within 1 %,
    // and touches no edge. The faintest ends of the shadow and the reflection may lie in the margin.
    const struct {
        const char* name;
        bool shadow, reflection, light;
    } looks[] = {{"shadow, reflection and light", true, true, true},
                 {"shadow", true, false, false},
                 {"reflection", false, true, false},
                 {"plain", false, false, false}};
    for (int form = 0; form < ViewModel::FormCount; ++form)
        for (const bool turned : {false, true})
            for (const auto& look : looks) {
                ViewModel model;
                model.selectForm(form);
                if (turned) {
                    model.beginDrag(0, 0);
                    model.dragTo(int(std::lround((45 - model.sideAngle()) / ViewModel::DragStep)), 20);
                    model.endDrag();
                }
                StudioLook studio;
                studio.Shadow = look.shadow, studio.Reflection = look.reflection, studio.Light = look.light;
                model.setLook(studio);
                SCOPED_TRACE(testing::Message() << ViewModel::forms()[size_t(form)].Name.toStdString()
                                                << (turned ? ", turned" : "") << ", " << look.name);
                const QImage picture =
                    RenderScenePicture(model.scene(), faces(),
                                       PictureRequest{{1000, 1000}, 0, true, PictureFrame{true, 8}}, hooks);
                EXPECT_TRUE(FittedWithMargin(picture, 8, 1));
            }
}

TEST_F(ScenePictureTest, AFittedPictureIsTheSameInPartsAndOnlyACropOfTheView) {
    SceneValues v = studioForm(8);
    const QSize size(300, 200);
    const PictureRequest request{size, 0, true, PictureFrame{true, 15}};
    hooks.partSide = 4096;
    const QImage whole = RenderScenePicture(v, faces(), request, hooks);
    EXPECT_TRUE(FittedWithMargin(whole, 15));
    hooks.partSide = 64;
    // Each part is drawn through the whole picture's viewport, shifted: the same picture but for
    // the rounding of what is interpolated across a triangle, a level here and there.
    EXPECT_LE(largestPremultipliedDifference(RenderScenePicture(v, faces(), request, hooks), whole), 2);

    // The crop scales and moves the view's projection: what is drawn, in the view's normalised
    // device coordinates, comes to the centre and fills 70 % of the tighter side (15 % each side).
    const PictureCrop crop = PictureCropOf(v, size, request.frame);
    const std::optional<QRectF> extent = SceneExtentOf(v, 1.5);
    ASSERT_TRUE(extent.has_value());
    const QRectF cropped(crop.scale * extent->topLeft() + QPointF(crop.x0, crop.y0),
                         crop.scale * extent->size());
    EXPECT_NEAR(std::max(cropped.width(), cropped.height()), 1.4, 1e-9);
    EXPECT_NEAR(cropped.center().x(), 0, 1e-9);
    EXPECT_NEAR(cropped.center().y(), 0, 1e-9);

    // As the view: the crop is none and the picture the one drawn before there were frames.
    EXPECT_TRUE(PictureCropOf(v, size, PictureFrame{false, 15}).isIdentity());
    const QImage asView =
        RenderScenePicture(v, faces(), PictureRequest{size, 0, true, PictureFrame{false, 15}}, hooks);
    EXPECT_EQ(asView, RenderScenePicture(v, faces(), PictureRequest{size, 0, true}, hooks));
    EXPECT_NE(asView, whole);
}

TEST_F(ScenePictureTest, AnOpaqueFittedPictureHasTheBackgroundToItsEdgesAtAnyShape) {
    // A tall picture zooms far out: the background square must still reach every edge.
    SceneValues v = studioForm(8);
    v.BackRed = 0.25f, v.BackGreen = 0.5f, v.BackBlue = 0.75f;
    const QRgb background = qRgb(64, 128, 191);
    for (const QSize size : {QSize(200, 1600), QSize(1600, 200)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const PictureCrop crop = PictureCropOf(v, size, PictureFrame{true, 20});
        if (size.height() > size.width()) {
            EXPECT_LT(crop.scale, 0.3);
        }
        const QImage picture =
            RenderScenePicture(v, faces(), PictureRequest{size, 0, false, PictureFrame{true, 20}}, hooks);
        const int w = size.width() - 1, h = size.height() - 1;
        for (const QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, 0),
                               QPoint(w / 2, h), QPoint(0, h / 2), QPoint(w, h / 2)})
            EXPECT_LE(ChannelDifference(picture.pixel(p), background), 1) << p.x() << "," << p.y();
    }
}
