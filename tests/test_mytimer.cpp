// The timer that ticks the scene's frame counter.
#include "picture/mytimer.h"
#include "scene/mybase.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(MyTimer, CallsItsOwnCallbackUntilDestroyed) {
    int first = 0, second = 0;
    auto a = std::make_unique<TMyTimer>(20, [&] { ++first; });
    TMyTimer b(30, [&] { ++second; });
    EXPECT_TRUE(a->isTicking());
    // The wait ends as soon as both counts are reached, and 2000 ms is only the limit for a slow
    // machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first >= 3 && second >= 2; }, 2000));
    a.reset();
    const int stoppedAt = first;
    // 100 ms spans five of the first timer's 20 ms periods, so a callback outliving its timer
    // would show.
    QTest::qWait(100);
    EXPECT_EQ(first, stoppedAt);
    EXPECT_GT(second, 2);
}

TEST(MyTimer, ManyTimersComeAndGo) {
    int ticks = 0;
    // Each timer is destroyed at the end of its own pass, long before its 1000 ms interval.
    for (int i = 0; i < 400; ++i)
        TMyTimer timer(1000, [&] { ++ticks; });
    EXPECT_EQ(ticks, 0);
}

TEST(SceneModel, FrameTickTakesTheCountOfTheLastSecond) {
    TGLCustomMain scene;
    EXPECT_EQ(scene.FrameCounter, 20);
    scene.FrameTick();
    EXPECT_EQ(scene.FramesPerSecond, 20);
    EXPECT_EQ(scene.FrameCounter, 0);
    scene.FrameTick();
    EXPECT_EQ(scene.FramesPerSecond, 0);
    ASSERT_TRUE(scene.FrameTimer->isTicking());
    EXPECT_EQ(scene.FrameTimer->Interval, 1000);
}
