// The window's view and its frames: at rest it draws none, and every change (a bar, the angle,
// a look option, fog, the background colour, a photo, a form, page edges, a resize, each step of
// a drag) shows in the next frame, with the picture a frame drawn afresh for the same state
// gives: the picture a view redrawing without pause shows.
#include "gl/qimagepictures.h"
#include "scene/mybase.h"
#include "support/formfixture.h"

#include <QTest>
#include <functional>

namespace {
class FramesTest : public FormTest {
  protected:
    // Frames shown over a number of turns of the event loop.
    int framesOver(int turns) {
        const uint64_t before = GLPanel1()->framesDrawn();
        for (int turn = 0; turn < turns; ++turn)
            QTest::qWait(10);
        return int(GLPanel1()->framesDrawn() - before);
    }

    // Over a number of turns of the event loop the view asks for no frame of its own and no
    // frames go on. One frame the window system asks for (a late expose on a busy machine) is
    // not the view's doing.
    void expectAtRest(int turns, const char* what) {
        const uint64_t asked = GLPanel1()->framesAsked();
        EXPECT_LE(framesOver(turns), 1) << what;
        EXPECT_EQ(GLPanel1()->framesAsked(), asked) << what;
    }

    // Until a few turns of the event loop in a row show no frame (at most a while).
    void settle() {
        for (int quiet = 0, turn = 0; quiet < 5 && turn < 300; ++turn)
            quiet = framesOver(1) == 0 ? quiet + 1 : 0;
    }

    // Whether a frame came after `before` frames (one may come within the change itself: a
    // resize draws at once).
    bool frameAfter(uint64_t before) {
        return QTest::qWaitFor([&] { return GLPanel1()->framesDrawn() > before; }, 5000);
    }

    // What the view shows now, read from its framebuffer without drawing.
    QImage shownPicture() {
        GLPanel1()->makeCurrent();
        QImage shown;
        EXPECT_TRUE(GrabViewToBitmap(shown));
        GLPanel1()->doneCurrent();
        return shown.convertToFormat(QImage::Format_RGB888);
    }

    // A frame drawn afresh for the state as it is.
    QImage freshPicture() { return GLPanel1()->grabFramebuffer().convertToFormat(QImage::Format_RGB888); }

    QString jpegPhoto(const QString& name, QColor colour) {
        QImage photo(64, 48, QImage::Format_RGB888);
        photo.fill(colour);
        const QString path = temp.filePath(name);
        EXPECT_TRUE(photo.save(path, "JPG", 95));
        return path;
    }

    QAction* action(const char* name) { return Control<QAction>(*form, name); }
};

TEST_F(FramesTest, TheViewRestsAndShowsEveryChangeInItsNextFrame) {
    showView(360, 260);
    settle();
    expectAtRest(30, "the view draws frames while nothing changes");

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a bar (distance)", [&] { tbDepth()->setValue(tbDepth()->value() - 9); }},
        {"the angle box", [&] { seEye()->setValue(seEye()->value() + 11); }},
        {"a bar (width)", [&] { tbBreed()->setValue(tbBreed()->value() - 20); }},
        {"a look option", [&] { action("actShadow")->trigger(); }},
        {"fog", [&] { action("BoxFog3")->trigger(); }},
        {"the background colour",
         [&] {
             form->setBackgroundColor(0x3060C0);
             form->ApplyBackgroundColor();
         }},
        {"a photo", [&] { ASSERT_TRUE(form->loadPhotoReporting(0, jpegPhoto("front.jpg", Qt::darkGreen))); }},
        {"a form", [&] { action("BoxForm8")->trigger(); }},
        // Turned so that the book's fore-edge and top face the camera.
        {"a drag by the handlers", [&] { dragTo(-30, 20); }},
        {"page edges", [&] { form->setPageEdgesShown(true); }},
        {"a resize", [&] { form->resize(form->size() + QSize(40, 24)); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const QImage before = shownPicture();
        const uint64_t frames = GLPanel1()->framesDrawn();
        change();
        ASSERT_TRUE(frameAfter(frames)) << "the change drew no frame";
        settle();
        const QImage shown = shownPicture();
        EXPECT_NE(shown, before) << "the change does not show";
        EXPECT_EQ(shown, freshPicture()) << "the frame is not the picture of the state as it is";
        expectAtRest(10, "frames go on after the change was shown");
    }
}

TEST_F(FramesTest, ADragShowsEachStep) {
    showView(360, 260);
    settle();
    const QPoint start(GLPanel1()->width() / 2, GLPanel1()->height() / 2);
    QTest::mousePress(GLPanel1(), Qt::LeftButton, {}, start);
    QImage last = shownPicture();
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        const float side = form->model().sideAngle();
        const uint64_t frames = GLPanel1()->framesDrawn();
        QTest::mouseMove(GLPanel1(), start + QPoint(5 * step, 2 * step));
        ASSERT_NE(form->model().sideAngle(), side) << "the move did not turn the box";
        ASSERT_TRUE(frameAfter(frames)) << "the step drew no frame";
        const QImage shown = shownPicture();
        EXPECT_NE(shown, last) << "the step does not show";
        EXPECT_EQ(shown, freshPicture()) << "the frame is not the picture of the step";
        last = shown;
    }
    QTest::mouseRelease(GLPanel1(), Qt::LeftButton, {}, start + QPoint(30, 12));
    settle();
    expectAtRest(20, "the view draws frames after the drag");
}
} // namespace
