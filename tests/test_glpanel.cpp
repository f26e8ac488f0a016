// The view's format settings, its events and its frame counting.
#include "gl/glpanel.h"

#include <GL/gl.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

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

TEST(GLPanelEvents, FirstPaintRaisesInitPrepResizeThenKeepsDrawing) {
    TGLPanel panel;
    QStringList order;
    QObject::connect(&panel, &TGLPanel::OnGLInit, [&] { order << "init"; });
    QObject::connect(&panel, &TGLPanel::OnGLPrep, [&] { order << "prep"; });
    QObject::connect(&panel, &TGLPanel::OnResize, [&] { order << "resize"; });
    QObject::connect(&panel, &TGLPanel::OnGLDraw, [&] {
        if (order.isEmpty() || order.last() != "draw") order << "draw";
    });
    EXPECT_TRUE(order.isEmpty()) << "nothing before the first paint";
    panel.resize(120, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.framesDrawn() > 20; }, 5000))
        << "the loop keeps drawing without being asked";
    EXPECT_EQ(order.mid(0, 4), (QStringList{"init", "prep", "resize", "draw"}));
    EXPECT_EQ(order.count("init"), 1);
    EXPECT_EQ(order.count("prep"), 1);

    // Stopping the loop: frames stop coming.
    panel.SetRunning(false);
    QTest::qWait(50);
    const uint64_t stopped = panel.framesDrawn();
    QTest::qWait(150);
    EXPECT_LE(panel.framesDrawn(), stopped + 1);
    // Render draws one frame at once even when stopped.
    panel.Render();
    EXPECT_GT(panel.framesDrawn(), stopped);
}

TEST(GLPanelEvents, ResizeRestartsTheFrameCountAndFpsIsReported) {
    TGLPanel panel;
    panel.resize(100, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.framesDrawn() > 5; }, 5000));
    QSignalSpy resized(&panel, &TGLPanel::OnResize);
    panel.resize(140, 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resized.count() > 0; }, 2000));
    EXPECT_EQ(resized.last().at(0).toInt(), 140);
    QSignalSpy fps(&panel, &TGLPanel::OnShowFPS);
    ASSERT_TRUE(fps.wait(2500));
    EXPECT_GT(fps.first().at(0).toInt(), 0);
}

// While held, frames keep coming but show the last picture without asking for a new one; a frame
// the framebuffer lost by a resize is drawn, at the new size, and then held in turn.
TEST(GLPanelEvents, HeldFrameShowsTheLastPictureUntilTheFramebufferLosesIt) {
    TGLPanel panel;
    QColor color = Qt::red;
    int draws = 0;
    QObject::connect(&panel, &TGLPanel::OnGLDraw, [&] {
        ++draws;
        glClearColor(float(color.redF()), float(color.greenF()), float(color.blueF()), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    });
    int swaps = 0;
    QObject::connect(&panel, &QOpenGLWidget::frameSwapped, [&] { ++swaps; });
    panel.resize(120, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return draws > 3; }, 5000));
    // Every pixel of a grabbed frame, or an invalid colour when they differ.
    auto shown = [&](QSize* size = nullptr) {
        const QImage frame = panel.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        if (size) *size = frame.size();
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (frame.pixel(x, y) != frame.pixel(0, 0)) return QColor();
        return frame.pixelColor(0, 0);
    };
    EXPECT_EQ(shown(), QColor(Qt::red));

    panel.HoldFrame(true);
    EXPECT_TRUE(panel.isHoldingFrame());
    color = Qt::green;
    const int drawsWhenHeld = draws, swapsWhenHeld = swaps;
    ASSERT_TRUE(QTest::qWaitFor([&] { return swaps > swapsWhenHeld + 3; }, 5000))
        << "a held view still shows frames";
    EXPECT_EQ(draws, drawsWhenHeld) << "a held frame was drawn again";
    EXPECT_EQ(shown(), QColor(Qt::red)) << "the shown frame is not the last one drawn";

    panel.resize(150, 70);
    QSize size;
    const QColor afterResize = shown(&size);
    EXPECT_EQ(size, QSize(150, 70) * panel.devicePixelRatio());
    EXPECT_EQ(afterResize, QColor(Qt::green)) << "the resized framebuffer was not drawn whole";
    EXPECT_GT(draws, drawsWhenHeld);
    const int drawsAfterResize = draws, swapsAfterResize = swaps;
    ASSERT_TRUE(QTest::qWaitFor([&] { return swaps > swapsAfterResize + 3; }, 5000));
    EXPECT_EQ(draws, drawsAfterResize) << "the frame drawn at the new size is held too";

    color = Qt::blue;
    panel.HoldFrame(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return draws > drawsAfterResize; }, 5000)) << "drawing resumes";
    EXPECT_EQ(shown(), QColor(Qt::blue));
}

// A running view draws frame after frame; stopped as a frame comes out, it leaves no frame waiting
// (one would compose the whole window again for nothing), and started again it goes on.
TEST(GLPanelEvents, AStoppedViewLeavesNoFrameWaiting) {
    TGLPanel panel;
    int swaps = 0;
    bool stopAtNextFrame = false;
    QObject::connect(&panel, &QOpenGLWidget::frameSwapped, [&] {
        ++swaps;
        if (stopAtNextFrame) panel.SetRunning(false);
        stopAtNextFrame = false;
    });
    panel.resize(120, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return swaps > 3; }, 5000)) << "a running view draws on";
    // A frame asked for in the loop before the stop shows one more frame every time; on a busy
    // machine another repaint may still come now and then.
    int roundsWithAFrameMore = 0;
    for (int round = 0; round < 10; ++round) {
        stopAtNextFrame = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isRunning(); }, 5000));
        const int whenStopped = swaps;
        QTest::qWait(150);
        if (swaps > whenStopped) ++roundsWithAFrameMore;
        panel.SetRunning(true);
    }
    EXPECT_LE(roundsWithAFrameMore, 3);
    const int restarted = swaps;
    EXPECT_TRUE(QTest::qWaitFor([&] { return swaps > restarted + 3; }, 5000));
}
