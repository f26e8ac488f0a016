/*
 * Runs a real main window inside a test. The fixture builds the window on replaced services,
 * brings it to a wanted size or angle through its own resizing and mouse handlers, and reads back
 * what the view drew. The free functions take the scene values from the window's model and work
 * out where a point of the box should land and whether a face looks at the camera, so a test can
 * hold the picture against a calculation.
 */
#include "support/formfixture.h"

#include "common/myregistry.h"
#include "gl/glpanel.h"

#include <QApplication>
#include <QTest>
#include <cmath>

void FormTest::SetUp() {
    // The list is one static for the whole program, so texts left by an earlier test must go
    // first.
    shownErrors().clear();
    store = std::make_unique<TempStore>();
    prompts = std::make_unique<ScriptedPrompts>();
    shell = std::make_unique<RecordingShell>();
    // Output/ and Projects/ go into the test's own folder, not beside the test program.
    TForm1::setProgramFolder(programFolder.path());
    // Made last, so that whatever the window reads or asks while it is built already meets the
    // replacements above.
    form = std::make_unique<TForm1>();
}

void FormTest::TearDown() {
    // The window goes first, while the scripted prompts and the shell it may still call are in
    // place; the store goes after MyRegistry, because its end deletes the temporary folder.
    form.reset();
    MyRegistry.reset();
    shell.reset();
    prompts.reset();
    store.reset();
    TForm1::setProgramFolder(QString());
}

void FormTest::dragTo(float side, float tilt) {
    const auto pixels = [](float from, float to) {
        // Rounded, not cut, so a float error cannot lose a pixel: with a step of 0.5, going from
        // 30 to 45 degrees is a drag of 30 pixels.
        return int(std::lround((to - from) / ViewModel::DragStep));
    };
    const int dx = pixels(form->model().sideAngle(), side), dy = pixels(form->model().tiltAngle(), tilt);
    form->GLPanel1MouseDown(1000, 1000);
    form->GLPanel1MouseMove(1000 + dx, 1000 + dy);
    form->GLPanel1MouseUp();
    // Compared exactly: an angle that is no whole number of drag steps away fails here.
    ASSERT_EQ(form->model().sideAngle(), side);
    ASSERT_EQ(form->model().tiltAngle(), tilt);
}

void FormTest::showView(int width, int height) {
    // Without a window manager nothing maximises: size the window so the view gets the size asked.
    form->setWindowState(Qt::WindowNoState);
    form->show();
    // What the window needs around the view; adding it to the wanted size makes the view, not the
    // window, that size.
    const QSize extra = form->size() - GLPanel1()->size();
    form->resize(width + extra.width(), height + extra.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return GLPanel1()->isInitialised(); }, 5000));
    // The window's minimum size may keep the view larger than asked: tests use the real size.
    QSize last;
    // Waits at most 20 times 25 ms. From the sixth round on, a size that did not change during the
    // wait is taken as final.
    for (int i = 0; i < 20 && GLPanel1()->size() != QSize(width, height); ++i) {
        last = GLPanel1()->size();
        QTest::qWait(25);
        if (i > 4 && GLPanel1()->size() == last) break;
    }
    QApplication::processEvents();
}

QImage FormTest::frame() {
    return GLPanel1()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

QRgb FormTest::pixelAt(double fx, double fy) {
    // Scaled by the size less one, so that 1.0 is the last pixel and not one beyond it.
    const QImage picture = frame();
    return picture.pixel(int(fx * (picture.width() - 1)), int(fy * (picture.height() - 1)));
}

// Each call multiplies on the right, so a point of the box meets them from the last to the first:
// turn, tilt, side angle, shifts, and the eye angle at the end.
QMatrix4x4 ModelViewOf(const TForm1& form) {
    const SceneValues f = form.model().scene();
    QMatrix4x4 m;
    m.rotate(float(f.EyeAngle), 1, 0, 0);
    m.translate(0, float(-10.0 * std::sin(f.EyeAngle / 180.0)), 0);
    m.translate(0, 0, -f.Depth / 10);
    m.translate(0, f.VerticalShift / 10, 0);
    m.translate(f.HorizontalShift / 100, 0, 0);
    m.rotate(f.SideAngle, 0, 1, 0);
    m.rotate(f.TiltAngle, 1, 0, 0);
    m.rotate(f.Turn / 10, 0, 0, 1);
    return m;
}

QPointF ProjectedPixel(const TForm1& f, QVector3D point, QSize view) {
    QMatrix4x4 p;
    p.perspective(45.0f, float(view.width()) / float(view.height()), 0.1f, 100.0f);
    const QVector4D clip = p * ModelViewOf(f) * QVector4D(point, 1);
    // Dividing by w gives -1..1, which is mapped to 0..width; y is flipped because rows count
    // downwards. In a view 400 wide, 0 lands at 200.
    return {(clip.x() / clip.w() + 1) / 2 * view.width(), (1 - (clip.y() / clip.w() + 1) / 2) * view.height()};
}

bool FaceSeen(const TForm1& f, QVector3D centre, QVector3D normal) {
    const QMatrix4x4 m = ModelViewOf(f);
    // The camera is at the origin here, so the negated centre points from the face to it. The
    // threshold above 0 also leaves out faces seen almost edge on.
    return QVector3D::dotProduct(m.mapVector(normal), -m.map(centre)) > 0.05f;
}

::testing::AssertionResult ColorNear(QRgb actual, QRgb expected, int tolerance) {
    const bool near = std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
                      std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
                      std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour (" << qRed(actual) << "," << qGreen(actual) << ","
                                         << qBlue(actual) << ") expected (" << qRed(expected) << ","
                                         << qGreen(expected) << "," << qBlue(expected) << ")";
}
