// The view's format settings, its events, its frames and their counting.
#include "gl/glpanel.h"

#include <GL/gl.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

TEST(GLPanelFormat, SetsMapToDescriptorValues) {
    EXPECT_EQ(PFDFlagsFrom(setOf(GLf_DOUBLEBUFFER) | setOf(GLf_DRAW_TO_WINDOW) | setOf(GLf_SUPPORT_OPENGL)),
              0x25);
    const std::pair<TPFDFlag, uint16_t> flags[] = {
        {GLf_DOUBLEBUFFER, 0x1},    {GLf_STEREO, 0x2},        {GLf_DRAW_TO_WINDOW, 0x4},
        {GLf_DRAW_TO_BITMAP, 0x8},  {GLf_SUPPORT_GDI, 0x10},  {GLf_SUPPORT_OPENGL, 0x20},
        {GLf_GENERIC_FORMAT, 0x40}, {GLf_NEED_PALETTE, 0x80}, {GLf_NEED_SYSTEM_PALETTE, 0x100},
        {GLf_SWAP_EXCHANGE, 0x200}, {GLf_SWAP_COPY, 0x400}};
    for (const auto& [flag, value] : flags)
        EXPECT_EQ(PFDFlagsFrom(setOf(flag)), value) << flag;

    // The later member wins; an empty set keeps the previous value.
    EXPECT_EQ(PFDPixelTypeFrom(setOf(GLp_TYPE_RGBA) | setOf(GLp_TYPE_COLORINDEX), 0), 1);
    EXPECT_EQ(PFDPixelTypeFrom(setOf(GLp_TYPE_RGBA), 1), 0);
    EXPECT_EQ(PFDPixelTypeFrom(0, 1), 1);
    EXPECT_EQ(PFDLayerTypeFrom(setOf(GLL_MAIN_PLANE) | setOf(GLL_UNDERLAY_PLANE), 0), -1);
    EXPECT_EQ(PFDLayerTypeFrom(setOf(GLL_OVERLAY_PLANE), 0), 1);
    EXPECT_EQ(PFDLayerTypeFrom(0, -1), -1);
}

TEST(GLPanelFormat, SurfaceFormatFollowsTheFlags) {
    const QSurfaceFormat doubled = SurfaceFormatFor(0x25, 24, 32);
    EXPECT_EQ(doubled.swapBehavior(), QSurfaceFormat::DoubleBuffer);
    EXPECT_EQ(doubled.redBufferSize(), 8);
    EXPECT_EQ(doubled.depthBufferSize(), 32);
    EXPECT_EQ(doubled.profile(), QSurfaceFormat::CompatibilityProfile);
    EXPECT_LT(doubled.majorVersion(), 3) << "3.0 or more would give a core profile";
    EXPECT_EQ(SurfaceFormatFor(0x24, 24, 16).swapBehavior(), QSurfaceFormat::SingleBuffer);
}

TEST(GLPanelFormat, PaletteSpreadsEachChannelAndSurvivesZeroBits) {
    // 8 colour bits as 3-3-2.
    const auto palette = PaletteFor(8, 3, 0, 3, 3, 2, 6);
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[0].red, 0);
    EXPECT_EQ(palette[7].red, 255);
    EXPECT_EQ(palette[3].red, 3 * 255 / 7);
    EXPECT_EQ(palette[0xC0].blue, 255);
    EXPECT_EQ(palette[0x38].green, 255);
    const auto noBlue = PaletteFor(4, 2, 0, 2, 2, 0, 4);
    ASSERT_EQ(noBlue.size(), 16u);
    for (const auto& entry : noBlue)
        EXPECT_EQ(entry.blue, 0);
}

TEST(GLPanelFormat, FormatChangesAreMarkedButBitCountsAreNot) {
    TGLPanel panel;
    EXPECT_EQ(panel.PFDFlags, 0x25);
    EXPECT_FALSE(panel.FormatChanged);
    panel.SetGLColorBits(16);
    panel.SetGLDepthBits(24);
    EXPECT_FALSE(panel.FormatChanged);
    panel.SetGLFlags(panel.GLFlags());
    EXPECT_FALSE(panel.FormatChanged) << "the same value changes nothing";
    panel.SetGLFlags(setOf(GLf_DRAW_TO_WINDOW));
    EXPECT_TRUE(panel.FormatChanged);
    EXPECT_EQ(panel.PFDFlags, 0x4);
}

namespace {
// A view that clears to a colour: the colour is all its frames show, and its frame state.
struct ColourView {
    TGLPanel panel;
    QColor colour = Qt::red;
    int draws = 0;
    int swaps = 0;

    explicit ColourView(bool watched = true) {
        QObject::connect(&panel, &TGLPanel::OnGLDraw, [this] {
            ++draws;
            glClearColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        });
        QObject::connect(&panel, &QOpenGLWidget::frameSwapped, [this] { ++swaps; });
        if (watched) panel.WatchFrameState([this] { return QByteArray::number(colour.rgb()); });
    }

    // Shown, with its first frame out and the window settled: a few turns of the event loop in a
    // row without a frame.
    void showSettled(QSize size = QSize(120, 80)) {
        panel.resize(size);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_TRUE(QTest::qWaitFor([&] { return swaps > 0; }, 5000));
        for (int quiet = 0, turn = 0; quiet < 5 && turn < 200; ++turn) {
            const int before = swaps;
            QTest::qWait(10);
            quiet = swaps == before ? quiet + 1 : 0;
        }
    }

    // Frames shown over a number of turns of the event loop.
    int framesOver(int turns) {
        const int before = swaps;
        for (int turn = 0; turn < turns; ++turn)
            QTest::qWait(10);
        return swaps - before;
    }

    // Over a number of turns of the event loop the view asks for no frame of its own, and no
    // frames go on. A frame or two the window system asks for (late exposes of a window just
    // shown, on a busy machine) are not the view's doing; a view that kept drawing would show a
    // frame at nearly every turn.
    void expectAtRest(int turns, const char* what) {
        const uint64_t asked = panel.framesAsked();
        EXPECT_LE(framesOver(turns), std::max(2, turns / 4)) << what;
        EXPECT_EQ(panel.framesAsked(), asked) << what;
    }

    // Waits for the next frame shown.
    bool nextFrame() {
        const int before = swaps;
        return QTest::qWaitFor([&] { return swaps > before; }, 5000);
    }

    // The colour every pixel of the framebuffer holds now (read, not drawn again), or an invalid
    // colour when they differ.
    QColor shown(QSize* size = nullptr) {
        panel.makeCurrent();
        const QSize pixels = panel.size() * panel.devicePixelRatio();
        if (size) *size = pixels;
        std::vector<uint8_t> rgba(size_t(pixels.width()) * size_t(pixels.height()) * 4);
        glReadPixels(0, 0, pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        panel.doneCurrent();
        for (size_t i = 4; i < rgba.size(); ++i)
            if (rgba[i] != rgba[i % 4]) return QColor();
        return QColor(rgba[0], rgba[1], rgba[2]);
    }
};
} // namespace

TEST(GLPanelEvents, FirstPaintRaisesInitPrepResizeThenDraw) {
    ColourView view(false);
    TGLPanel& panel = view.panel;
    QStringList order;
    QObject::connect(&panel, &TGLPanel::OnGLInit, [&] { order << "init"; });
    QObject::connect(&panel, &TGLPanel::OnGLPrep, [&] { order << "prep"; });
    QObject::connect(&panel, &TGLPanel::OnResize, [&] { order << "resize"; });
    QObject::connect(&panel, &TGLPanel::OnGLDraw, [&] {
        if (order.isEmpty() || order.last() != "draw") order << "draw";
    });
    EXPECT_TRUE(order.isEmpty()) << "nothing before the first paint";
    view.showSettled();
    EXPECT_EQ(order.mid(0, 4), (QStringList{"init", "prep", "resize", "draw"}));
    EXPECT_EQ(order.count("init"), 1);
    EXPECT_EQ(order.count("prep"), 1);

    // Render draws one frame at once, also when the loop is stopped.
    panel.SetRunning(false);
    view.colour = Qt::green;
    const uint64_t stopped = panel.framesDrawn();
    panel.Render();
    EXPECT_EQ(panel.framesDrawn(), stopped + 1) << "Render returned before its frame was drawn";
    EXPECT_EQ(view.shown(), QColor(Qt::green));
}

// The loop draws a frame when what the view shows changed, and none while nothing does: every
// change shows in the next frame without anyone asking for it.
TEST(GLPanelEvents, AViewAtRestDrawsNoFrameAndAChangeShowsInTheNextFrame) {
    ColourView view;
    view.showSettled();
    EXPECT_EQ(view.shown(), QColor(Qt::red));
    view.expectAtRest(20, "a view at rest draws frames");

    for (const QColor colour : {QColor(Qt::green), QColor(Qt::blue), QColor(10, 20, 30)}) {
        const uint64_t asked = view.panel.framesAsked();
        view.colour = colour;
        ASSERT_TRUE(view.nextFrame()) << "a change drew no frame";
        EXPECT_EQ(view.shown(), colour);
        EXPECT_LE(view.panel.framesAsked(), asked + 1) << "one change asked for several frames";
        view.expectAtRest(10, "frames go on after the change was shown");
    }

    // The draw itself may change the state (the owner tidies up after a frame): the next frame
    // shows that too.
    int tidied = 0;
    const auto tidy = QObject::connect(&view.panel, &TGLPanel::OnGLDraw, [&] {
        if (view.colour == QColor(Qt::yellow)) view.colour = Qt::cyan, ++tidied;
    });
    view.colour = Qt::yellow;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tidied > 0 && view.shown() == QColor(Qt::cyan); }, 5000));
    QObject::disconnect(tidy);
    view.expectAtRest(10, "frames go on after the tidied frame");
}

// Without a frame state the view draws only when asked or when the window needs it.
TEST(GLPanelEvents, AViewWithoutFrameStateDrawsWhenAsked) {
    ColourView view(false);
    view.showSettled();
    view.colour = Qt::green;
    view.expectAtRest(10, "a view without frame state drew a change");
    EXPECT_EQ(view.shown(), QColor(Qt::red));
    view.panel.update();
    ASSERT_TRUE(view.nextFrame());
    EXPECT_EQ(view.shown(), QColor(Qt::green));
}

TEST(GLPanelEvents, ResizeRestartsTheFrameCountAndFpsIsReported) {
    ColourView view;
    view.showSettled(QSize(100, 100));
    QSignalSpy resized(&view.panel, &TGLPanel::OnResize);
    view.panel.resize(140, 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resized.count() > 0; }, 2000));
    EXPECT_EQ(resized.last().at(0).toInt(), 140);
    // A change with every frame, as a drag brings: frames come on, and their rate is reported.
    const auto animate = QObject::connect(&view.panel, &QOpenGLWidget::frameSwapped,
                                          [&] { view.colour = QColor::fromRgb(view.colour.rgb() ^ 1u); });
    view.colour = Qt::white;
    QSignalSpy fps(&view.panel, &TGLPanel::OnShowFPS);
    ASSERT_TRUE(fps.wait(2500));
    QObject::disconnect(animate);
    EXPECT_GT(fps.first().at(0).toInt(), 0);
}

// While held, a frame asked for shows the last picture without asking for a new one, and changes
// draw none; a frame the framebuffer lost by a resize is drawn, at the new size, and then held in
// turn. Released, the view shows what changed meanwhile without being asked.
TEST(GLPanelEvents, HeldFrameShowsTheLastPictureUntilTheFramebufferLosesIt) {
    ColourView view;
    view.showSettled();
    EXPECT_EQ(view.shown(), QColor(Qt::red));

    view.panel.HoldFrame(true);
    EXPECT_TRUE(view.panel.isHoldingFrame());
    view.colour = Qt::green;
    const int drawsWhenHeld = view.draws;
    view.expectAtRest(10, "a change drew a frame of a held view");
    for (int i = 0; i < 3; ++i) {
        view.panel.update();
        ASSERT_TRUE(view.nextFrame()) << "a held view shows no frame asked for";
    }
    EXPECT_EQ(view.draws, drawsWhenHeld) << "a held frame was drawn again";
    EXPECT_EQ(view.shown(), QColor(Qt::red)) << "the shown frame is not the last one drawn";

    view.panel.resize(150, 70);
    QSize size;
    const QColor afterResize = view.panel.grabFramebuffer().pixelColor(0, 0);
    EXPECT_EQ(view.shown(&size), QColor(Qt::green)) << "the resized framebuffer was not drawn whole";
    EXPECT_EQ(afterResize, QColor(Qt::green));
    EXPECT_EQ(size, QSize(150, 70) * view.panel.devicePixelRatio());
    EXPECT_GT(view.draws, drawsWhenHeld);
    view.framesOver(10);
    const int drawsAfterResize = view.draws;
    view.colour = Qt::magenta;
    view.panel.update();
    ASSERT_TRUE(view.nextFrame());
    EXPECT_EQ(view.draws, drawsAfterResize) << "the frame drawn at the new size is held too";

    view.colour = Qt::blue;
    view.panel.HoldFrame(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.draws > drawsAfterResize; }, 5000)) << "drawing resumes";
    EXPECT_EQ(view.shown(), QColor(Qt::blue));
}

// A stopped view draws no frame of its own, however its state changes, and leaves none waiting;
// started again, it shows what changed meanwhile.
TEST(GLPanelEvents, AStoppedViewDrawsNoFrameUntilItRunsAgain) {
    ColourView view;
    view.showSettled();
    // Stopped as a frame comes out: no frame asked for before the stop follows it.
    bool stopAtNextFrame = true;
    const auto stopper = QObject::connect(&view.panel, &QOpenGLWidget::frameSwapped, [&] {
        if (stopAtNextFrame) view.panel.SetRunning(false);
        stopAtNextFrame = false;
    });
    view.colour = Qt::green;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.panel.isRunning(); }, 5000));
    QObject::disconnect(stopper);
    EXPECT_EQ(view.shown(), QColor(Qt::green));
    for (const QColor colour : {QColor(Qt::blue), QColor(Qt::yellow)}) {
        view.colour = colour;
        view.expectAtRest(10, "a stopped view drew a frame");
    }
    EXPECT_EQ(view.shown(), QColor(Qt::green));

    view.panel.SetRunning(true);
    ASSERT_TRUE(view.nextFrame()) << "the change made while stopped does not show";
    EXPECT_EQ(view.shown(), QColor(Qt::yellow));
    view.expectAtRest(10, "frames go on after the restart");
}
