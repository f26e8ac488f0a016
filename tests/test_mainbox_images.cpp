// The source photos: choosing them, their thumbnails, their textures and what the view shows.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "app/photoloading.h"
#include "common/errorreport.h"
#include "gl/glpanel.h"
#include "picture/jpegcodec.h"
#include "project/projectfile.h"
#include "project/projectview.h"
#include "scene/glbmp.h"
#include "support/formfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMatrix4x4>
#include <QMimeData>
#include <QOpenGLWidget>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unistd.h>

namespace {
// Every kind the readers take first, then the original rows.
const QString ImageFilter = "Pictures (*.jpg;*.jpeg;*.jpe;*.png;*.bmp;*.gif;*.tga)|"
                            "*.jpg;*.jpeg;*.jpe;*.png;*.bmp;*.gif;*.tga|"
                            "Image (*.jpg;*.bmp)|*.jpg;*.bmp|jpg image|*.jpg|bmp image|*.bmp";
const QRgb FrontPlaceholder = qRgb(255, 185, 151);

// Top-left red, top-right green, bottom-left blue, bottom-right yellow: a flip or a mirror shows.
QImage quadrants(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            picture.setPixelColor(x, y,
                                  bottom ? (right ? QColor(255, 255, 0) : QColor(0, 0, 255))
                                         : (right ? QColor(0, 255, 0) : QColor(255, 0, 0)));
        }
    return picture;
}

// The picture with a fine grain of up to 12 levels on every channel: the colours stay near, but a
// JPEG of it takes as long to decode as a photo of its size.
QImage grainy(QImage picture) {
    uint32_t state = 12345;
    for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
        for (qsizetype i = 0; i < picture.bytesPerLine(); ++i) {
            state = state * 1664525u + 1013904223u;
            row[i] = uchar(std::clamp(int(row[i]) + int(state >> 24) % 25 - 12, 0, 255));
        }
    }
    return picture;
}

QImage plain(int width, int height, QColor color) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(color);
    return picture;
}

QString writeJpeg(const QString& path, const QImage& picture) {
    EncodeJpegFile(path, picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine()),
                   false, 95);
    return path;
}

QString writeBmp(const QString& path, const QImage& picture) {
    picture.save(path, "BMP");
    return path;
}

// Everything that makes up one slot, to show that a failed load leaves it alone.
struct SlotState {
    QImage thumb, shown;
    QString path;
    std::vector<uint8_t> texture;
    int width = 0, height = 0;
    bool operator==(const SlotState& other) const {
        return thumb == other.thumb && shown == other.shown && path == other.path &&
               texture == other.texture && width == other.width && height == other.height;
    }
};

SlotState slotState(const TForm1& f, int slot) {
    const QImage* thumbs[] = {&f.thumbnail(0), &f.thumbnail(1), &f.thumbnail(2)};
    const ImageView* views[] = {Control<ImageView>(f, "imFront"), Control<ImageView>(f, "imSide"),
                                Control<ImageView>(f, "imTop")};
    const TGLBMP* textures[] = {&f.texture(0), &f.texture(1), &f.texture(2)};
    const QString* paths[] = {&f.photoPath(0), &f.photoPath(1), &f.photoPath(2)};
    const PixelBlock& pixels = textures[slot]->Pixels;
    return {*thumbs[slot],         views[slot]->picture(),
            *paths[slot],          std::vector<uint8_t>(pixels.begin(), pixels.end()),
            textures[slot]->Width, textures[slot]->Height};
}

bool near(QColor a, QColor b, int tolerance = 30) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class ImagesTest : public FormTest {
  protected:
    QString file(const QString& name) const { return temp.filePath(name); }
    // Loads a file into a slot through the image dialog.
    bool choose(int slot, const QString& path) {
        prompts->openAnswers.push_back(path);
        return form->LoadSourceImage(slot, false);
    }
    // The colour in the middle of the view's picture.
    QColor viewCentre() {
        const QImage shot = frame();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }
    // The flat picture form seen square on: the front photo fills the middle of the view.
    void showFrontSquareOn() {
        showView(400, 400);
        cbMode()->setCurrentIndex(3);
        form->cbModeChange();
        seEye()->setValue(0);
        tbVertical()->setValue(0);
        tbHoriz()->setValue(0);
        dragTo(0, 0);
    }
    // The colours seen in the middle of the front face's quarters: top left, top right, bottom
    // left, bottom right.
    std::array<QColor, 4> frontQuarters() {
        const QImage shot = frame();
        const QPointF centre = ProjectedPixel(*form, {0, 0, form->model().halfThick()}, shot.size());
        const QPointF corner = ProjectedPixel(
            *form, {-form->model().halfWidth(), form->model().halfHeight(), form->model().halfThick()},
            shot.size());
        const double dx = (centre.x() - corner.x()) / 2, dy = (centre.y() - corner.y()) / 2;
        EXPECT_GT(dx, 10);
        EXPECT_GT(dy, 10);
        std::array<QColor, 4> seen;
        for (int i = 0; i < 4; ++i)
            seen[size_t(i)] =
                shot.pixelColor(int(centre.x() + (i % 2 ? dx : -dx)), int(centre.y() + (i / 2 ? dy : -dy)));
        return seen;
    }
};

TEST_F(ImagesTest, CapitalExtensionsLoadThroughTheDialog) {
    const QString jpg = writeJpeg(file("PHOTO.JPG"), plain(40, 20, Qt::red));
    const QString bmp = writeBmp(file("photo.BMP"), plain(20, 40, Qt::blue));
    ASSERT_TRUE(choose(0, jpg));
    ASSERT_TRUE(choose(1, bmp));

    EXPECT_EQ(form->photoPath(0), jpg);
    EXPECT_EQ(form->photoPath(1), bmp);
    EXPECT_TRUE(near(form->thumbnail(0).pixelColor(10, 10), Qt::red));
    EXPECT_TRUE(near(form->thumbnail(1).pixelColor(10, 10), Qt::blue));
    EXPECT_EQ(imFront()->picture(), form->thumbnail(0));
    EXPECT_EQ(imSide()->picture(), form->thumbnail(1));
    // The texture holds the photo at its own size, not the thumbnail.
    EXPECT_EQ(form->texture(0).Width, 40);
    EXPECT_EQ(form->texture(1).Height, 40);
    ASSERT_EQ(prompts->openRequests.size(), 2);
    for (const FileDialogRequest& request : prompts->openRequests) {
        EXPECT_EQ(request.title, "Select image");
        EXPECT_EQ(request.filter, ImageFilter);
    }
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(ImagesTest, LoadImageToBitmapTakesOnlyJpgAndBmp) {
    const QImage photo = plain(8, 6, Qt::green);
    struct Case {
        QString name;
        bool loads;
    };
    const Case cases[] = {{writeJpeg(file("a.jpg"), photo), true},
                          {writeJpeg(file("b.JpG"), photo), true},
                          {writeBmp(file("c.bmp"), photo), true},
                          {writeBmp(file("d.BMP"), photo), true},
                          {writeJpeg(file("e.jpeg"), photo), false},
                          {file("f.png"), false},
                          {writeJpeg(file("g"), photo), false},
                          {file("missing.jpg"), false},
                          {file("missing.bmp"), false}};
    photo.save(file("f.png"), "PNG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QImage bitmap = plain(3, 3, Qt::black);
        EXPECT_EQ(form->LoadImageToBitmap(c.name, bitmap), c.loads);
        if (c.loads) {
            EXPECT_EQ(bitmap.size(), QSize(8, 6));
            EXPECT_TRUE(near(bitmap.pixelColor(4, 3), Qt::green));
        } else {
            EXPECT_EQ(bitmap.size(), QSize(3, 3)) << "a refused file leaves the bitmap alone";
        }
    }
    // The window's photos go further than this bitmap loader: .jpeg and .png load from the dialog.
    EXPECT_TRUE(choose(0, file("e.jpeg")));
    EXPECT_TRUE(choose(1, file("f.png")));
    EXPECT_TRUE(prompts->messages.isEmpty());
}

TEST_F(ImagesTest, ThumbnailSizeKeepsTheAspectAndRoundsHalvesToEven) {
    struct Case {
        int cw, ch, bw, bh;
        QSize expected;
    };
    const Case cases[] = {
        {175, 117, 1000, 500, {175, 88}},                               // 87.5 -> 88
        {175, 117, 500, 1000, {58, 117}},                               // 58.5 -> 58
        {175, 117, 350, 234, {175, 117}},                               // equal ratios: the height fills
        {175, 117, 175, 117, {175, 117}},   {56, 91, 10, 10, {56, 56}}, // small pictures grow to fill
        {56, 91, 3000, 2000, {56, 37}},                                 // 37.33
        {56, 91, 100, 1000, {9, 91}},                                   // 9.1
        {175, 117, 6000, 4000, {175, 117}},                             // width fills: 116.67 -> 117
        {175, 117, 1, 1000, {0, 117}}, // a sliver rounds to nothing; the slot still gets one column
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailSize(c.cw, c.ch, c.bw, c.bh), c.expected) << c.bw << "x" << c.bh;
}

TEST_F(ImagesTest, ThumbnailsInTheFrontSlotKeepTheAspect) {
    ASSERT_EQ(imFront()->size(), QSize(175, 117));
    ASSERT_TRUE(choose(0, writeJpeg(file("wide.jpg"), plain(1000, 500, Qt::red))));
    EXPECT_EQ(form->thumbnail(0).size(), QSize(175, 88));
    EXPECT_EQ(imFront()->picture().size(), QSize(175, 88));
    ASSERT_TRUE(choose(0, writeJpeg(file("tall.jpg"), plain(500, 1000, Qt::red))));
    EXPECT_EQ(form->thumbnail(0).size(), QSize(58, 117));
    EXPECT_EQ(form->texture(0).Width, 500);
    EXPECT_EQ(form->texture(0).Height, 1000);
    ASSERT_TRUE(choose(0, writeJpeg(file("sliver.jpg"), plain(2, 1000, Qt::red))));
    EXPECT_EQ(form->thumbnail(0).size(), QSize(1, 117)) << "never an empty thumbnail";
}

TEST_F(ImagesTest, ThumbnailIsUprightAndUnmirrored) {
    ASSERT_TRUE(choose(0, writeJpeg(file("q.jpg"), quadrants(200, 100))));
    const QImage& t = form->thumbnail(0);
    EXPECT_TRUE(near(t.pixelColor(t.width() / 4, t.height() / 4), Qt::red));
    EXPECT_TRUE(near(t.pixelColor(3 * t.width() / 4, t.height() / 4), Qt::green));
    EXPECT_TRUE(near(t.pixelColor(t.width() / 4, 3 * t.height() / 4), Qt::blue));
    EXPECT_TRUE(near(t.pixelColor(3 * t.width() / 4, 3 * t.height() / 4), Qt::yellow));
}

// The photo decodes off the GUI thread: the view goes on drawing frames, under a busy cursor,
// and the slot changes once the photo is complete.
TEST_F(ImagesTest, TheViewKeepsDrawingUnderABusyCursorWhileAPhotoLoads) {
    showView();
    // Frames closer together than the window's own pacing, so that this quick load sees several;
    // the slot's texture has the photo's size already, so no texture is made meanwhile.
    form->setPhotoLoadFrameMs(10);
    ASSERT_TRUE(choose(0, writeJpeg(file("before.jpg"), plain(4000, 3000, Qt::blue))));
    const QString photo = writeJpeg(file("large.jpg"), grainy(quadrants(4000, 3000)));
    int frames = 0, busyFrames = 0, framesWithThePhoto = 0;
    const auto counter = QObject::connect(GLPanel1(), &QOpenGLWidget::frameSwapped, [&] {
        ++frames;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::WaitCursor) ++busyFrames;
        if (form->photoPath(0) == photo) ++framesWithThePhoto;
    });
    ASSERT_TRUE(choose(0, photo));
    QObject::disconnect(counter);
    EXPECT_GT(frames, 0) << "no frame was drawn while the photo loaded";
    EXPECT_EQ(busyFrames, frames);
    EXPECT_EQ(framesWithThePhoto, 0) << "the slot changed before the photo was complete";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stays";
    EXPECT_TRUE(GLPanel1()->isRunning()) << "the view's own frame loop does not run again";
    EXPECT_EQ(form->texture(0).Width, 4000);
    EXPECT_TRUE(near(form->thumbnail(0).pixelColor(5, 5), Qt::red));
}

// While photos load, a running view shows a frame about once an interval (each frame composes the
// whole window again), where at rest it shows none, and runs again afterwards.
TEST_F(ImagesTest, HeldFramesComeAboutOnceAnInterval) {
    showView();
    constexpr int intervalMs = 100, watchMs = 1000;
    const auto framesWithin = [&](int ms, std::vector<double>& gaps) {
        QElapsedTimer clock;
        double last = -1;
        int frames = 0;
        const auto counter = QObject::connect(GLPanel1(), &QOpenGLWidget::frameSwapped, [&] {
            const double now = clock.nsecsElapsed() / 1e6;
            if (last >= 0) gaps.push_back(now - last);
            last = now;
            ++frames;
        });
        clock.start();
        QTest::qWait(ms);
        QObject::disconnect(counter);
        return frames;
    };
    std::vector<double> running, paced;
    const int unpacedFrames = framesWithin(watchMs, running);
    int pacedFrames = 0;
    {
        const HeldFrames frames(GLPanel1(), intervalMs);
        EXPECT_TRUE(frames.pacesFrames());
        EXPECT_FALSE(GLPanel1()->isRunning());
        EXPECT_TRUE(GLPanel1()->isHoldingFrame());
        pacedFrames = framesWithin(watchMs, paced);
    }
    EXPECT_TRUE(GLPanel1()->isRunning());
    EXPECT_FALSE(GLPanel1()->isHoldingFrame());
    ASSERT_GE(pacedFrames, 5) << "frames stopped coming";
    EXPECT_LE(pacedFrames, 15);
    EXPECT_LT(unpacedFrames, pacedFrames) << "a running view at rest draws frames";
    // Any other repaint of the window shows a frame too, at any time between.
    std::sort(paced.begin(), paced.end());
    const double median = paced[paced.size() / 2];
    EXPECT_GE(median, intervalMs * 0.7) << "frames came closer together than the interval";
    EXPECT_LE(median, intervalMs * 1.5) << "frames came further apart than the interval";
}

// While a photo loads, through the dialog or with a project, frames show the last picture without
// drawing the scene again; a view resized meanwhile draws the scene as it stands (the slot still
// on its old picture) at its new size rather than showing a lost framebuffer.
TEST_F(ImagesTest, FramesDuringALoadShowTheLastPictureAndAResizedViewAWholeOne) {
    showView(400, 300);
    form->setPhotoLoadFrameMs(10);
    const QString photo = writeJpeg(file("held.jpg"), grainy(quadrants(4000, 3000)));
    Shot record = form->currentShot();
    record.FrontImageFile = photo;
    const QString project = writeFile(file("held.kbq"), EncodeProject(record));
    // Of the photo's size, so that the load makes no texture meanwhile and frames come at once.
    const QString old = writeJpeg(file("old.jpg"), plain(4000, 3000, QColor(0, 0, 255)));
    struct Loader {
        const char* what;
        std::function<bool()> load;
    };
    const Loader loaders[] = {
        {"through the dialog", [&] { return choose(0, photo); }},
        {"with a project", [&] { return form->ReadProject(project); }},
    };
    for (const Loader& loader : loaders) {
        SCOPED_TRACE(loader.what);
        ASSERT_TRUE(choose(0, old));
        const QImage before = frame();
        ASSERT_TRUE(near(before.pixelColor(before.width() / 2, before.height() / 2), QColor(0, 0, 255), 12));
        int draws = 0, frames = 0, drawsBeforeResize = -1;
        QImage held, resized;
        QSize resizedTo;
        const auto drawn = QObject::connect(GLPanel1(), &TGLPanel::OnGLDraw, [&] { ++draws; });
        const auto swapped = QObject::connect(GLPanel1(), &QOpenGLWidget::frameSwapped, [&] {
            if (++frames != 1 || !near(form->thumbnail(0).pixelColor(5, 5), QColor(0, 0, 255)))
                return; // the first frame, the old photo still in
            drawsBeforeResize = draws;
            held = frame();
            resizedTo = GLPanel1()->size() + QSize(37, 23);
            GLPanel1()->resize(resizedTo);
            resized = frame();
        });
        const bool loaded = loader.load();
        QObject::disconnect(swapped);
        ASSERT_TRUE(loaded);
        ASSERT_GT(frames, 0) << "no frame was shown while the photo loaded";
        ASSERT_GE(drawsBeforeResize, 0) << "the first frame came after the slot changed";
        EXPECT_EQ(drawsBeforeResize, 0) << "the scene was drawn while nothing on it could change";
        EXPECT_EQ(held, before) << "the frame shown is not the last one drawn";
        ASSERT_EQ(resized.size(), resizedTo * GLPanel1()->devicePixelRatio());
        EXPECT_TRUE(
            near(resized.pixelColor(resized.width() / 2, resized.height() / 2), QColor(0, 0, 255), 12))
            << "the resized view does not show the box with the slot's old picture";
        EXPECT_TRUE(ColorNear(resized.pixel(2, resized.height() - 3), qRgb(255, 255, 255)))
            << "the resized view does not show the background";
        EXPECT_EQ(form->photoPath(0), photo);
        EXPECT_TRUE(near(form->thumbnail(0).pixelColor(5, 5), Qt::red));
        // The window lays the view out again; afterwards the new photo is drawn as usual.
        const bool drawing = QTest::qWaitFor([&] { return draws > drawsBeforeResize + 1; }, 5000);
        QObject::disconnect(drawn);
        ASSERT_TRUE(drawing);
    }
}

// A next photo of the slot's size is written into the slot's texture, which keeps its name; the
// view shows the new photo, and one of another size gets a texture of its own.
TEST_F(ImagesTest, ANextPhotoOfTheSameSizeOverwritesTheSlotsTexture) {
    showView(400, 300);
    ASSERT_TRUE(choose(0, writeJpeg(file("red.jpg"), plain(96, 64, QColor(255, 0, 0)))));
    const GLuint name = form->texture(0).TextureName;
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(near(viewCentre(), QColor(255, 0, 0), 12));

    ASSERT_TRUE(choose(0, writeJpeg(file("green.jpg"), plain(96, 64, QColor(0, 255, 0)))));
    EXPECT_EQ(form->texture(0).TextureName, name) << "the texture was made anew";
    EXPECT_TRUE(near(viewCentre(), QColor(0, 255, 0), 12)) << "the view still shows the first photo";

    ASSERT_TRUE(choose(0, writeJpeg(file("blue.jpg"), plain(64, 96, QColor(0, 0, 255)))));
    EXPECT_EQ(form->texture(0).TextureWidth, 64);
    EXPECT_EQ(form->texture(0).TextureHeight, 96);
    EXPECT_TRUE(near(viewCentre(), QColor(0, 0, 255), 12));
}

// While a photo of another size decodes, a texture of the size its file announces is made for it;
// a file that announces a size and then fails leaves the slot's texture and the view as they were.
TEST_F(ImagesTest, ADamagedPhotoOfAnotherSizeLeavesTheSlotsTexture) {
    showView(400, 300);
    ASSERT_TRUE(choose(0, writeJpeg(file("red.jpg"), plain(96, 64, QColor(255, 0, 0)))));
    const GLuint name = form->texture(0).TextureName;
    QByteArray shortBmp = readFile(writeBmp(file("whole.bmp"), plain(40, 20, QColor(0, 0, 255))));
    shortBmp.truncate(80); // the header and a few pixels: the size is announced, the rows are missing
    const QString damaged = writeFile(file("short.bmp"), shortBmp);
    ASSERT_EQ(QImageReader(damaged).size(), QSize(40, 20));
    const SlotState before = slotState(*form, 0);

    prompts->openAnswers.push_back(damaged);
    runReportingErrors([&] { form->ImageSelectClick(imFront()); });
    EXPECT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(slotState(*form, 0) == before);
    EXPECT_EQ(form->texture(0).TextureName, name);
    EXPECT_EQ(form->texture(0).TextureWidth, 96);
    EXPECT_TRUE(near(viewCentre(), QColor(255, 0, 0), 12)) << "the view lost the slot's photo";
}

TEST_F(ImagesTest, DialogStartsInTheDataFolderThenOnTheSlotsFile) {
    QDir(temp.path()).mkdir("photos");
    const QString first = writeJpeg(file("photos/one.jpg"), plain(10, 10, Qt::red));
    const QString second = writeBmp(file("two.bmp"), plain(10, 10, Qt::blue));
    const QString startFolder = form->dataFolder();
    ASSERT_FALSE(startFolder.isEmpty());

    ASSERT_TRUE(choose(0, first));
    EXPECT_EQ(prompts->openRequests[0].initialFolder, startFolder);
    EXPECT_TRUE(prompts->openRequests[0].fileName.isEmpty());
    EXPECT_EQ(form->dataFolder(), temp.path() + "/photos/");

    ASSERT_TRUE(choose(0, second));
    EXPECT_EQ(prompts->openRequests[1].fileName, first) << "the dialog opens on the slot's file";
    EXPECT_EQ(form->dataFolder(), temp.path() + "/");

    // Another slot that is still empty starts in the folder of the last photo chosen.
    ASSERT_TRUE(choose(2, first));
    EXPECT_EQ(prompts->openRequests[2].initialFolder, temp.path() + "/");
    EXPECT_TRUE(prompts->openRequests[2].fileName.isEmpty());
}

TEST_F(ImagesTest, CancelledDialogChangesNothing) {
    ASSERT_TRUE(choose(0, writeJpeg(file("one.jpg"), plain(10, 10, Qt::red))));
    const SlotState before = slotState(*form, 0);
    const QString folder = form->dataFolder();
    EXPECT_FALSE(choose(0, QString()));
    EXPECT_EQ(form->dataFolder(), folder);
    EXPECT_TRUE(slotState(*form, 0) == before);
}

TEST_F(ImagesTest, SilentLoadOfADeletedFileKeepsTheSlot) {
    const QString path = writeJpeg(file("gone.jpg"), plain(30, 30, Qt::blue));
    ASSERT_TRUE(choose(0, path));
    const SlotState before = slotState(*form, 0);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(form->LoadSourceImage(0, true));
    EXPECT_TRUE(slotState(*form, 0) == before);
    EXPECT_EQ(prompts->openRequests.size(), 1) << "a silent load asks nothing";
    EXPECT_TRUE(prompts->messages.isEmpty());
    EXPECT_TRUE(shownErrors().isEmpty());

    // A slot that never had a photo stays on its placeholder.
    const SlotState emptySide = slotState(*form, 1);
    EXPECT_FALSE(form->LoadSourceImage(1, true));
    EXPECT_TRUE(slotState(*form, 1) == emptySide);
}

TEST_F(ImagesTest, DamagedPhotoShowsOneMessageNamingItAndKeepsTheSlot) {
    QDir(temp.path()).mkdir("bad");
    const QString good = writeJpeg(file("good.jpg"), plain(30, 30, Qt::green));
    QByteArray truncatedBmp = readFile(writeBmp(file("whole.bmp"), plain(30, 30, Qt::red)));
    truncatedBmp.truncate(60);
    const QString damaged[] = {
        writeFile(file("bad/text.jpg"), "this is no picture"),
        writeFile(file("bad/header.jpg"), QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)),
        writeFile(file("bad/text.bmp"), "BM and nothing more"),
        writeFile(file("bad/short.bmp"), truncatedBmp)};
    for (const QString& path : damaged) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(choose(0, good));
        const SlotState before = slotState(*form, 0);
        shownErrors().clear();
        prompts->openAnswers.push_back(path);
        prompts->messages.clear();
        runReportingErrors([&] { form->ImageSelectClick(imFront()); });
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(prompts->messages[0].contains(path)) << "the message names the file";
        EXPECT_GT(prompts->messages[0].split('\n').value(1).size(), 5) << "and says why";
        EXPECT_TRUE(shownErrors().isEmpty()) << "one message, not a second error box";
        EXPECT_TRUE(slotState(*form, 0) == before);
        EXPECT_EQ(form->dataFolder(), temp.path() + "/bad/")
            << "the folder is taken before the photo is read";
    }
}

TEST_F(ImagesTest, SenderPicksTheSlot) {
    const QString path = writeJpeg(file("p.jpg"), plain(10, 10, Qt::red));
    struct Case {
        QObject* sender;
        int slot;
    };
    const Case cases[] = {{imFront(), 0},
                          {Selectfrontimage1(), 0},
                          {imSide(), 1},
                          {Selectsideimage1(), 1},
                          {imTop(), 2},
                          {Selecttopimage1(), 2},
                          {Control<ImageView>(*form, "imBack"), TForm1::BackSlot},
                          {Control<QAction>(*form, "Selectbackimage1"), TForm1::BackSlot},
                          {Control<ImageView>(*form, "imRight"), TForm1::RightSlot},
                          {Control<QAction>(*form, "Selectrightimage1"), TForm1::RightSlot},
                          {Control<ImageView>(*form, "imBottom"), TForm1::BottomSlot},
                          {Control<QAction>(*form, "Selectbottomimage1"), TForm1::BottomSlot}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        form->ResetProject(); // every slot without a photo
        prompts->openAnswers.push_back(path);
        form->ImageSelectClick(c.sender);
        for (int slot = 0; slot < TForm1::SlotCount; ++slot)
            EXPECT_EQ(form->photoPath(slot), slot == c.slot ? path : QString()) << "slot " << slot;
    }
    const auto asked = prompts->openRequests.size();
    form->ImageSelectClick(Saveproject1());
    form->ImageSelectClick(nullptr);
    EXPECT_EQ(prompts->openRequests.size(), asked) << "any other sender does nothing";
}

TEST_F(ImagesTest, FrontPhotoShowsUprightAndUnmirroredOnTheView) {
    showFrontSquareOn();
    EXPECT_TRUE(ColorNear(pixelAt(0.5, 0.5), FrontPlaceholder));

    ASSERT_TRUE(choose(0, writeJpeg(file("q.jpg"), quadrants(256, 256))));
    const std::array<QColor, 4> seen = frontQuarters();
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(near(seen[i], expected[i])) << "quarter " << i << " saw " << seen[i].name().toStdString();
}

// A phone stores a photo as its sensor saw it and says in the photo's Exif data how to turn it:
// the slot, its thumbnail and the view show it upright whichever of the eight ways it is stored,
// and the texture made while it decodes has its upright size.
TEST_F(ImagesTest, PhotosStoredTurnedOrMirroredShowUpright) {
    showFrontSquareOn();
    const QImage shown = quadrants(96, 64);
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const QString path = WriteOrientedJpeg(file(QStringLiteral("o%1.jpg").arg(orientation)), shown,
                                               orientation, orientation % 2 == 0);
        EXPECT_EQ(AnnouncedPhotoSize(path), QSize(96, 64));
        {
            ASSERT_TRUE(GLPanel1()->context());
            GLPanel1()->makeCurrent();
            DecodedPhoto photo;
            photo.path = path;
            ReserveTextureFor(photo, form->texture(1));
            ASSERT_TRUE(photo.texture);
            EXPECT_EQ(photo.texture->TextureWidth, 96);
            EXPECT_EQ(photo.texture->TextureHeight, 64);
        }
        ASSERT_TRUE(choose(0, path));
        EXPECT_EQ(form->texture(0).Width, 96);
        EXPECT_EQ(form->texture(0).Height, 64);
        const QImage& t = form->thumbnail(0);
        EXPECT_EQ(t.size(), QSize(175, 117));
        const QColor thumbQuarters[] = {t.pixelColor(t.width() / 4, t.height() / 4),
                                        t.pixelColor(3 * t.width() / 4, t.height() / 4),
                                        t.pixelColor(t.width() / 4, 3 * t.height() / 4),
                                        t.pixelColor(3 * t.width() / 4, 3 * t.height() / 4)};
        const std::array<QColor, 4> seen = frontQuarters();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(near(thumbQuarters[i], expected[i])) << "thumbnail quarter " << i;
            EXPECT_TRUE(near(seen[i], expected[i]))
                << "view quarter " << i << " saw " << seen[i].name().toStdString();
        }
    }
}

// A PNG whose transparent corner hides green shows white there, in the slot's thumbnail and on the
// box, as on a white page; a half transparent area is blended with white.
TEST_F(ImagesTest, TransparentAreasOfAPhotoShowWhite) {
    showFrontSquareOn();
    QImage photo(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y,
                           y < 32 && x < 32 ? qRgba(0, 255, 0, 0)   // transparent over green
                           : y < 32         ? qRgba(0, 0, 255, 128) // blue, half transparent
                                            : qRgba(255, 0, 0, 255));       // opaque red
    ASSERT_TRUE(photo.save(file("corner.png"), "PNG"));
    ASSERT_TRUE(choose(0, file("corner.png")));

    const QColor white(255, 255, 255), blueOverWhite(127, 127, 255), red(255, 0, 0);
    const QImage& t = form->thumbnail(0);
    EXPECT_TRUE(near(t.pixelColor(t.width() / 4, t.height() / 4), white, 2)) << "thumbnail";
    EXPECT_TRUE(near(t.pixelColor(3 * t.width() / 4, t.height() / 4), blueOverWhite, 2)) << "thumbnail";
    EXPECT_TRUE(near(t.pixelColor(t.width() / 4, 3 * t.height() / 4), red, 2)) << "thumbnail";
    const std::array<QColor, 4> seen = frontQuarters();
    EXPECT_TRUE(near(seen[0], white, 2)) << seen[0].name().toStdString();
    EXPECT_TRUE(near(seen[1], blueOverWhite, 2)) << seen[1].name().toStdString();
    EXPECT_TRUE(near(seen[2], red, 2)) << seen[2].name().toStdString();
}

TEST_F(ImagesTest, SidePhotoFromTheFilesMenuShowsOnTheSideFace) {
    showView(500, 400);
    cbMode()->setCurrentIndex(0);
    form->cbModeChange();
    const QVector3D right(form->model().halfWidth(), 0, 0), left(-form->model().halfWidth(), 0, 0);
    const QVector3D seen = FaceSeen(*form, right, {1, 0, 0}) ? right : left;
    ASSERT_TRUE(FaceSeen(*form, seen, seen.normalized())) << "form 0 shows one side face";
    const QPointF side = ProjectedPixel(*form, seen, GLPanel1()->size());
    const QRgb before = frame().pixel(side.toPoint());
    EXPECT_TRUE(ColorNear(before, qRgb(150, 203, 203))) << "the side placeholder";

    prompts->openAnswers.push_back(writeJpeg(file("side.jpg"), plain(64, 64, QColor(200, 0, 200))));
    Selectsideimage1()->trigger();
    EXPECT_EQ(form->photoPath(1), file("side.jpg"));
    EXPECT_TRUE(near(frame().pixelColor(side.toPoint()), QColor(200, 0, 200), 12));
}

namespace {
// The process's resident memory, from /proc/self/statm.
long residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? long(fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) / 1024) : -1;
}

// A 16384 x 16384 8-bit run-length BMP of ~270 KB: each row a few runs of colour, then an end of
// line that leaves the rest of the row at colour 0; the last row ends the picture.
QByteArray largeRunLengthBmp() {
    constexpr int side = 16384;
    QByteArray runs;
    runs.reserve(side * 16);
    for (int y = 0; y < side; ++y) {
        for (int run = 0; run < 7; ++run)
            runs.append(char(255)).append(char(1 + (y / 512 + run) % 255));
        runs.append(char(0)).append(char(y + 1 < side ? 0 : 1));
    }
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette.append(char(i)).append(char(255 - i)).append(char(i / 2)).append(char(0));
    const uint32_t offset = 14 + 40 + uint32_t(palette.size());
    QByteArray file(int(offset), '\0');
    const auto put32 = [&](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, offset + uint32_t(runs.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    file[26] = 1; // planes
    file[28] = 8; // bits a pixel
    put32(30, 1); // 8-bit runs
    put32(34, uint32_t(runs.size()));
    put32(46, 256);
    file.replace(54, palette.size(), palette);
    return file + runs;
}
} // namespace

// A large photo replaced by a small one leaves nothing of itself behind: neither its pixel block
// (kept for a next photo of its size that is not coming) nor the driver's copy. The large one is
// 16384 x 16384 pixels, a gigabyte as RGBA, held twice while it is shown.
TEST_F(ImagesTest, ALargePhotoReplacedByASmallOneGivesItsMemoryBack) {
    showView(400, 300);
    const QString small = writeJpeg(file("small.jpg"), grainy(quadrants(640, 480)));
    const QString large = writeFile(file("large.bmp"), largeRunLengthBmp());
    ASSERT_TRUE(form->loadPhotoReporting(0, small));
    const long alone = residentMiB();
    ASSERT_TRUE(form->loadPhotoReporting(0, large)) << prompts->messages.join('\n').toStdString();
    ASSERT_EQ(form->texture(0).Width, 16384);
    const long withLarge = residentMiB();
    ASSERT_TRUE(form->loadPhotoReporting(0, small));
    const long after = residentMiB();
    RecordProperty("ResidentMiBSmallAlone", int(alone));
    RecordProperty("ResidentMiBWithLarge", int(withLarge));
    RecordProperty("ResidentMiBSmallAfterLarge", int(after));
    ASSERT_GT(withLarge - alone, 1800) << "the large photo is not held as its block and the driver's copy";
    EXPECT_LT(after - alone, 100) << "resident: " << alone << " MiB with the small photo, " << withLarge
                                  << " MiB with the large one, " << after << " MiB with the small one again";
}

// The right and bottom photos: chosen from the Files menu or dropped on their thumbnails, each is
// one undo step of its own, kept in the shot, and undone the slot shows its placeholder again
// (the face the side or top photo).
TEST_F(ImagesTest, TheRightAndBottomPhotosAreChosenOrDroppedAndUndoneAsOneStepEach) {
    showView();
    auto* steps = form->findChild<QUndoStack*>("ViewSteps");
    ASSERT_NE(steps, nullptr);
    const QString right = writeBmp(file("right.bmp"), plain(30, 20, QColor(200, 40, 200)));
    const QString bottom = writeBmp(file("bottom.bmp"), plain(30, 20, QColor(220, 200, 30)));

    prompts->openAnswers.push_back(right);
    Control<QAction>(*form, "Selectrightimage1")->trigger();
    EXPECT_EQ(steps->undoText(), "right image");
    EXPECT_EQ(form->currentShot().Additions.RightImageFile, right);
    EXPECT_TRUE(ColorNear(form->thumbnail(TForm1::RightSlot).pixel(2, 2), qRgb(200, 40, 200), 4));

    auto* target = Control<ImageView>(*form, "imBottom");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(bottom)});
    const QPointF at = target->mapTo(form.get(), target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->windowHandle(), &drop);
    QApplication::processEvents(); // the file is read once the drop has returned
    EXPECT_EQ(form->photoPath(TForm1::BottomSlot), bottom);
    EXPECT_EQ(form->currentShot().Additions.BottomImageFile, bottom);
    EXPECT_EQ(steps->undoText(), "bottom image");
    for (int slot : {0, 1, 2, TForm1::BackSlot})
        EXPECT_TRUE(form->photoPath(slot).isEmpty()) << "slot " << slot << " keeps its placeholder";

    steps->undo();
    EXPECT_TRUE(form->currentShot().Additions.BottomImageFile.isEmpty());
    EXPECT_EQ(form->thumbnail(TForm1::BottomSlot), SlotPlaceholder(TForm1::BottomSlot));
    EXPECT_EQ(form->currentShot().Additions.RightImageFile, right) << "only the last step is undone";
    steps->undo();
    EXPECT_EQ(form->currentShot().Additions, ProjectAdditions());
    EXPECT_EQ(form->thumbnail(TForm1::RightSlot), SlotPlaceholder(TForm1::RightSlot));
    steps->redo();
    steps->redo();
    EXPECT_EQ(form->photoPath(TForm1::RightSlot), right);
    EXPECT_EQ(form->photoPath(TForm1::BottomSlot), bottom);
    EXPECT_TRUE(ColorNear(form->thumbnail(TForm1::BottomSlot).pixel(2, 2), qRgb(220, 200, 30), 4));
}
