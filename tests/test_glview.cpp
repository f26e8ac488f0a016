// What the view really shows, read back from its framebuffer.
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "project/projectfile.h"
#include "scene/glbmp.h"
#include "scene/mybase.h"
#include "scene/scenedraw.h"
#include "support/formfixture.h"

#include <GL/gl.h>
#include <QComboBox>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <cmath>

namespace {
// Back and front share FrontColor in these tests, and bottom and top share TopColor, so a colour
// tells which pair of faces is seen, not which face of the pair.
const QRgb FrontColor = qRgb(255, 185, 151);
const QRgb SideColor = qRgb(150, 203, 203);
const QRgb TopColor = qRgb(168, 255, 168);

// Where a point of the box lands in the picture, as fractions of its size.
QPointF project(const TForm1& f, QVector3D point, QSize view) {
    // Dividing by the view size makes the result independent of it: pixel 125 in a view 500 wide
    // gives 0.25.
    const QPointF at = ProjectedPixel(f, point, view);
    return {at.x() / view.width(), at.y() / view.height()};
}

// Counts polygons through OpenGL's feedback mode, which returns the primitives as numbers instead
// of rasterising them. The caller must have made the view's context current.
int polygonsDrawn(const SceneValues& view) {
    std::vector<GLfloat> buffer(1 << 16);
    // The buffer must be set before feedback mode is entered; OpenGL rejects the call afterwards.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    DrawScene(view, {}, false); // the box alone, without the background square
    // Leaving feedback mode returns the number of values written, or a negative number when the
    // buffer overflowed. The loop then does not run and the count is 0.
    const GLint used = glRenderMode(GL_RENDER);
    int polygons = 0;
    for (GLint i = 0; i < used;) {
        const GLfloat token = buffer[size_t(i)];
        // A polygon record is the token, its vertex count and, with GL_2D, x and y for each
        // vertex. A quad therefore takes 2 + 4 * 2 = 10 values. Anything else is stepped over one
        // value at a time.
        if (token == GL_POLYGON_TOKEN) {
            const int vertices = int(buffer[size_t(i) + 1]);
            ++polygons;
            i += 2 + vertices * 2;
        } else {
            ++i;
        }
    }
    return polygons;
}
} // namespace

using ViewTest = FormTest;

TEST_F(ViewTest, StartUpShowsThePlaceholderOnTheBackground) {
    showView();
    EXPECT_TRUE(ColorNear(pixelAt(0.5, 0.5), FrontColor));
    EXPECT_TRUE(ColorNear(pixelAt(0.01, 0.99), qRgb(255, 255, 255))) << "white background";
}

TEST_F(ViewTest, BoxFormShowsEachPhotoWhereItsFaceIsProjected) {
    showView(500, 400);
    cbMode()->setCurrentIndex(0);
    form->cbModeChange();
    const QSize size = GLPanel1()->size();
    // The box is centred on the origin, so each face centre lies half an extent along its axis.
    const float W = form->model().halfWidth(), H = form->model().halfHeight(), T = form->model().halfThick();
    struct Face {
        QVector3D centre, normal;
        QRgb color;
    };
    const Face faces[] = {{{0, 0, T}, {0, 0, 1}, FrontColor}, {{0, 0, -T}, {0, 0, -1}, FrontColor},
                          {{0, H, 0}, {0, 1, 0}, TopColor},   {{0, -H, 0}, {0, -1, 0}, TopColor},
                          {{W, 0, 0}, {1, 0, 0}, SideColor},  {{-W, 0, 0}, {-1, 0, 0}, SideColor}};
    const QImage picture = frame();
    QSet<QRgb> colorsSeen;
    for (const Face& face : faces) {
        // The centre of a face turned away is covered by nearer faces, so its pixel would show
        // another colour.
        if (!FaceSeen(*form, face.centre, face.normal)) continue;
        const QPointF at = project(*form, face.centre, size);
        const QRgb actual = picture.pixel(int(at.x() * size.width()), int(at.y() * size.height()));
        EXPECT_TRUE(ColorNear(actual, face.color)) << "face at " << at.x() << "," << at.y();
        colorsSeen.insert(face.color);
    }
    // Guards against a loop that skipped its faces and so checked nothing; opposite faces share a
    // colour, so three is the most the set can hold.
    EXPECT_EQ(colorsSeen.size(), 3) << "front, side and top are all in view for this form";
}

TEST_F(ViewTest, FlatFormDrawsOnlyFrontAndBack) {
    showView();
    // The feedback calls act on whichever context is current, and none of the calls here goes
    // through the panel's own painting.
    GLPanel1()->makeCurrent();
    SceneValues view = form->model().scene();
    view.Depth = 50;
    // The two thicknesses lie on either side of the limit: 0.002 is still drawn flat, 0.0021
    // already as a box.
    view.HalfThick = 0.002f;
    const int flat = polygonsDrawn(view);
    view.HalfThick = 0.0021f;
    const int box = polygonsDrawn(view);
    // With no polygons at all, the comparison below would hold as 0 == 3 * 0.
    ASSERT_GT(flat, 0);
    // Comparing the ratio leaves open how many polygons make up one face.
    EXPECT_EQ(box, 3 * flat) << "two faces against six";
}

TEST_F(ViewTest, DarkFogDarkensTheFace) {
    showView();
    const QRgb clear = pixelAt(0.5, 0.5);
    cbFog()->setCurrentIndex(3);
    form->cbFogChange();
    const QRgb dark = pixelAt(0.5, 0.5);
    // Each channel must fall by more than 40, so a red of 255 has to end below 215; a slight shift
    // in colour is not enough.
    EXPECT_LT(qRed(dark), qRed(clear) - 40);
    EXPECT_LT(qGreen(dark), qGreen(clear) - 40);
    EXPECT_LT(qBlue(dark), qBlue(clear) - 40);
    // Switching back must restore the first colour, which shows that no fog state stays behind in
    // the context.
    cbFog()->setCurrentIndex(0);
    form->cbFogChange();
    EXPECT_TRUE(ColorNear(pixelAt(0.5, 0.5), clear));
}

TEST_F(ViewTest, NothingIsDrawnWhileBusy) {
    showView();
    EXPECT_TRUE(ColorNear(pixelAt(0.01, 0.99), qRgb(255, 255, 255)));
    // A red project whose photo is missing: its message comes while the project is being read.
    Shot red;
    // The lowest byte is red in this value, hence qRgb(255, 0, 0) in the last check.
    red.BackgroundColor = 0x0000FF;
    red.FrontImageFile = temp.path() + "/missing.jpg";
    const QString project = temp.path() + "/red.kbq";
    writeFile(project, EncodeProject(red));
    bool busyAtMessage = false;
    QRgb duringRead = 0;
    // Runs inside ReadProject, so it samples the view midway through the load. If no message came,
    // busyAtMessage would stay false and fail the test.
    prompts->onMessage = [&](const QString&) {
        busyAtMessage = form->isBusy();
        duringRead = pixelAt(0.01, 0.99);
    };
    ASSERT_TRUE(form->ReadProject(project));
    EXPECT_TRUE(busyAtMessage);
    EXPECT_TRUE(ColorNear(duringRead, qRgb(255, 255, 255))) << "the old frame stays";
    EXPECT_FALSE(form->isBusy());
    EXPECT_TRUE(ColorNear(pixelAt(0.01, 0.99), qRgb(255, 0, 0)));
}

TEST_F(ViewTest, TextureShowsAllRowsUprightAtItsOwnSize) {
    showView(400, 400);
    // With the sliders, the eye setting and the drag at zero, the rows are sampled down the middle
    // of the picture between the projected top and bottom edges of the front face.
    tbVertical()->setValue(0);
    tbHoriz()->setValue(0);
    seEye()->setValue(0);
    dragTo(0, 0);
    // 6 x 4: a size whose height is a power of two and width is not.
    QImage picture(6, 4, QImage::Format_RGB888);
    const QColor rows[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow}; // top to bottom
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            picture.setPixelColor(x, y, rows[y]);
    const QString photo = temp.path() + "/rows.bmp";
    ASSERT_TRUE(picture.save(photo, "BMP"));
    prompts->openAnswers.push_back(photo);
    ASSERT_TRUE(form->LoadSourceImage(0, false));
    const QImage shot = frame();
    const QPointF top =
        project(*form, {0, form->model().halfHeight(), form->model().halfThick()}, shot.size());
    const QPointF bottom =
        project(*form, {0, -form->model().halfHeight(), form->model().halfThick()}, shot.size());
    for (int y = 0; y < 4; ++y) {
        // Samples the middle of each row, away from the blended borders: row 0 at 12.5 % of the
        // face's height, row 3 at 87.5 %.
        const double fy = top.y() + (bottom.y() - top.y()) * (y + 0.5) / 4;
        EXPECT_TRUE(ColorNear(shot.pixel(shot.width() / 2, int(fy * shot.height())), rows[y].rgb(), 12))
            << "row " << y;
    }
}

TEST_F(ViewTest, ContextRecreationBringsTheTexturesBack) {
    showView();
    const QRgb before = pixelAt(0.5, 0.5);
    // Moving the view to another top-level window makes Qt build a new context.
    TGLPanel* view = GLPanel1();
    QWidget* home = view->parentWidget();
    QWidget other;
    other.resize(400, 300);
    view->setParent(&other);
    view->resize(400, 300);
    other.show();
    // setParent hides a widget, so it has to be shown again explicitly.
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QApplication::processEvents();
    const QImage after = view->grabFramebuffer();
    // Must happen before `other` goes out of scope, because a QWidget deletes its children when it
    // is destroyed.
    view->setParent(home); // back into the window, which still owns it
    EXPECT_TRUE(ColorNear(after.pixel(after.width() / 2, after.height() / 2), before));
}

TEST(GrabTest, ScreenToBitmapPutsTheTopRowFirst) {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    // Three RGB pixels make 9 bytes, which is no multiple of four, so row padding matters in the
    // copy.
    QOpenGLFramebufferObject fbo(3, 2);
    fbo.bind();
    glViewport(0, 0, 3, 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glClear respects the scissor box, so the second clear turns only one pixel red and leaves
    // the rest blue. That single pixel reveals a flip in either direction.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 1, 1, 1); // GL row 1 is the top row
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    QImage bitmap;
    ASSERT_TRUE(GrabViewToBitmap(bitmap));
    EXPECT_EQ(bitmap.size(), QSize(3, 2));
    EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(bitmap.pixelColor(0, 1), QColor(0, 0, 255));
    EXPECT_EQ(bitmap.pixelColor(2, 0), QColor(0, 0, 255));

    // A viewport without height leaves nothing to grab: the call must report failure and leave the
    // caller's image as it was.
    glViewport(0, 0, 3, 0);
    QImage untouched(5, 5, QImage::Format_RGB888);
    untouched.fill(Qt::green);
    EXPECT_FALSE(GrabViewToBitmap(untouched));
    EXPECT_EQ(untouched.size(), QSize(5, 5));

    TGLBMP grab;
    EXPECT_TRUE(grab.GrabScreen(QString())) << "an empty view with no file name";
    EXPECT_FALSE(grab.hasPixels());
    // The same empty view fails once a file name is given.
    EXPECT_FALSE(grab.GrabScreen("/tmp/never.bmp"));
    fbo.release();
}
