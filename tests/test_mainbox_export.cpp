// Export picture and Copy picture in the window, against kubiqo-render of the same project.
#include "common/myregistry.h"
#include "dialogs/exportdlg.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "picture/resultfiles.h"
#include "project/projectfile.h"
#include "support/formfixture.h"
#include "support/picturecompare.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#ifndef KUBIQO_RENDER_EXE
#define KUBIQO_RENDER_EXE ""
#endif

namespace {

const QString Export = QStringLiteral("Export");


// kubiqo-render of a project into a picture file, without a display; the picture read back.
QImage renderWithTool(QStringList arguments, const QString& output) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    tool.setProcessEnvironment(env);
    tool.start(KUBIQO_RENDER_EXE, arguments << output);
    EXPECT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QImage(output).convertToFormat(QImage::Format_ARGB32);
}

class ExportTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        output = temp.filePath("out") + "/";
        MyRegistry->WriteString("Preference", "Output Folder", output);
        MyRegistry->WriteString("Preference", "BaseName", "Shot");
    }

    void storeExport(int width, int height, int samples, const char* format, bool transparent) {
        WriteExportSettings(*MyRegistry, ExportSettings{width, height, samples, format, transparent, 90});
    }

    // A box turned so that three faces and slanted edges show, with photos on two slots.
    QString boxProject() {
        SaveResultJpeg(quarteredPhoto(64, 48, qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200),
                                      qRgb(220, 220, 40)),
                       temp.filePath("front.jpg"), 95);
        SaveResultBmp24(quarteredPhoto(16, 40, qRgb(250, 120, 0), qRgb(0, 120, 250), qRgb(90, 0, 90),
                                       qRgb(240, 240, 240)),
                        temp.filePath("side.bmp"));
        Shot r;
        r.FrontImageFile = temp.filePath("front.jpg");
        r.SideImageFile = temp.filePath("side.bmp");
        r.OutputFolder = output;
        r.ShapeForm = 0;
        r.BackgroundColor = 0x00406080;
        r.FieldWidth = 60;
        r.FieldHeight = 55;
        r.Thickness = 70;
        r.Depth = 30;
        r.Turn = 150;
        r.EyeAngle = 25;
        r.SideAngle = 35.5f;
        r.TiltAngle = 20.0f;
        const QString path = temp.filePath("box.kbq");
        writeFile(path, EncodeProject(r));
        return path;
    }

    // Answers the export dialog the way a user does who only presses Return.
    void pressReturnInTheDialog() {
        prompts->modalAnswers.push_back([](QDialog& dialog) {
            dialog.show();
            QTest::keyClick(&dialog, Qt::Key_Return);
            return dialog.result();
        });
    }

    // Without a window manager nothing activates the window by itself; shortcuts need it active.
    void pressKeys(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form.get(), key, modifiers);
    }

    QStringList written() const { return QDir(output).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QString output;
};

} // namespace

TEST_F(ExportTest, StoredValuesThenCtrlEAndReturnWriteTheViewAsATransparentAntiAliasedPng) {
    showView(400, 300);
    const QString project = boxProject();
    ASSERT_TRUE(form->ReadProject(project));
    storeExport(1600, 1200, 4, "png", true);
    pressReturnInTheDialog();
    EXPECT_EQ(Control<QAction>(*form, "Exportpicture1")->shortcut(), QKeySequence("Ctrl+E"));
    pressKeys(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(prompts->modalTitles, QStringList({"Export picture"}));
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();

    const QStringList files = written();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Shot\\d{7}\\.png$").match(files[0]).hasMatch())
        << files[0].toStdString();
    const QString path = output + files[0];
    EXPECT_TRUE(Control<QLabel>(*form, "lbExport")->text().contains(QDir::toNativeSeparators(path)))
        << Control<QLabel>(*form, "lbExport")->text().toStdString();
    QImageReader reader(path);
    const QImage picture = reader.read();
    ASSERT_EQ(picture.size(), QSize(1600, 1200));
    ASSERT_TRUE(picture.hasAlphaChannel()) << picture.format();
    const QImage exported = picture.convertToFormat(QImage::Format_ARGB32);
    for (const QPoint corner : {QPoint(0, 0), QPoint(1599, 0), QPoint(0, 1199), QPoint(1599, 1199)})
        EXPECT_EQ(qAlpha(exported.pixel(corner)), 0);

    // The box is where the view's geometry puts it at this size: the covered pixels end where the
    // projected corners of the box lie, and its edges are partly covered, not stepped.
    QRectF box;
    for (const float x : {-form->model().halfWidth(), form->model().halfWidth()})
        for (const float y : {-form->model().halfHeight(), form->model().halfHeight()})
            for (const float z : {-form->model().halfThick(), form->model().halfThick()}) {
                const QPointF p = ProjectedPixel(*form, QVector3D(x, y, z), QSize(1600, 1200));
                box = box.isNull() ? QRectF(p, QSizeF(0.001, 0.001))
                                   : box.united(QRectF(p, QSizeF(0.001, 0.001)));
            }
    box = box.intersected(QRectF(0, 0, 1600, 1200)); // parts of the box may lie outside the picture
    QRect covered;
    int partly = 0;
    for (int y = 0; y < exported.height(); ++y)
        for (int x = 0; x < exported.width(); ++x) {
            const int alpha = qAlpha(exported.pixel(x, y));
            if (alpha == 0) continue;
            covered |= QRect(x, y, 1, 1);
            partly += alpha < 255;
        }
    EXPECT_NEAR(covered.left(), box.left(), 2);
    EXPECT_NEAR(covered.right() + 1, box.right(), 2);
    EXPECT_NEAR(covered.top(), box.top(), 2);
    EXPECT_NEAR(covered.bottom() + 1, box.bottom(), 2);
    EXPECT_GT(partly, 1000);

    // kubiqo-render draws the same project into the same picture.
    ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_RENDER_EXE)).isExecutable());
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    tool.setProcessEnvironment(env);
    const QString rendered = temp.filePath("tool.png");
    tool.start(KUBIQO_RENDER_EXE,
               {"--size", "1600x1200", "--samples", "4", "--transparent", project, rendered});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QImage reference = QImage(rendered).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(reference.size(), exported.size());
    int differing = 0, largest = 0, awayFromEdges = 0;
    for (int y = 0; y < exported.height(); ++y)
        for (int x = 0; x < exported.width(); ++x) {
            const int d = ChannelDifference(exported.pixel(x, y), reference.pixel(x, y));
            if (d == 0) continue;
            ++differing;
            largest = std::max(largest, d);
            // Away from an anti-aliased edge, both must agree within the rounding of one channel.
            bool nearEdge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint n(std::clamp(x + dx, 0, 1599), std::clamp(y + dy, 0, 1199));
                    nearEdge |= qAlpha(exported.pixel(n)) != 255 && qAlpha(exported.pixel(n)) != 0;
                }
            awayFromEdges += !nearEdge && d > 1;
        }
    EXPECT_EQ(awayFromEdges, 0) << differing << " pixels differ, at most by " << largest;
}

TEST_F(ExportTest, EveryFormatIsWrittenWithItsExtensionAndWriteStaysAsItWas) {
    showView(320, 240);
    const struct {
        const char* format;
        bool alpha;
    } cases[] = {{"png", false}, {"jpg", false}, {"bmp", false}, {"tga", true}, {"gif", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QDir(output).removeRecursively();
        const QString path = form->ExportPicture(ExportSettings{200, 150, 2, c.format, c.alpha, 80});
        ASSERT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
        EXPECT_TRUE(path.startsWith(output + "Shot"));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".") + c.format));
        EXPECT_EQ(written().size(), 1);
        EXPECT_GT(QFileInfo(path).size(), 100);
    }
    // Write still writes the view at its size in the format of the settings.
    QDir(output).removeRecursively();
    form->sbWriteClick();
    ASSERT_EQ(written().size(), 1);
    EXPECT_TRUE(written()[0].endsWith(".jpg"));
    EXPECT_EQ(QImageReader(output + written()[0]).size(), GLPanel1()->size());
}

TEST_F(ExportTest, BeyondTheLimitsAClearMessageAndNothingWritten) {
    showView(320, 240);
    for (const ExportSettings& settings :
         {ExportSettings{100000, 10, 0, "png", false, 90}, ExportSettings{100, 100, 64, "jpg", false, 90}}) {
        prompts->messages.clear();
        EXPECT_TRUE(form->ExportPicture(settings).isEmpty());
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(prompts->messages[0].contains("is beyond")) << prompts->messages[0].toStdString();
        EXPECT_TRUE(written().isEmpty());
    }
    // The dialog offers no more than the implementation draws.
    prompts->modalAnswers.push_back([](QDialog& d) {
        auto& dialog = static_cast<TExportDialog&>(d);
        EXPECT_EQ(dialog.seWidth->maximum(), 16384);
        return int(QDialog::Rejected);
    });
    storeExport(99999, 300, 4, "png", false);
    form->ExportPictureClick();
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(MyRegistry->ReadInteger(Export, "Width", 0), 99999) << "cancel stores nothing";
}

TEST_F(ExportTest, ALargeExportLetsTheViewPaintAndLeavesItAsItWas) {
    showView(320, 240);
    QTest::qWait(100);
    const QImage before = frame();
    const uint64_t framesBefore = GLPanel1()->framesDrawn();
    int scenesDrawn = 0;
    const QMetaObject::Connection counting =
        QObject::connect(GLPanel1(), &TGLPanel::OnGLDraw, [&scenesDrawn] { ++scenesDrawn; });
    const QString path = form->ExportPicture(ExportSettings{4500, 4500, 4, "jpg", false, 90});
    QObject::disconnect(counting);
    ASSERT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
    EXPECT_EQ(QImageReader(path).size(), QSize(4500, 4500));
    // Drawn in parts: the view showed frames in between, its last picture again rather than
    // drawing the scene anew, and draws the same picture afterwards, its own frame loop running:
    // a change shows without anyone asking for a frame.
    const uint64_t framesDuring = GLPanel1()->framesDrawn() - framesBefore;
    EXPECT_GT(framesDuring, 3u);
    EXPECT_LE(scenesDrawn, 1) << "of " << framesDuring << " frames";
    EXPECT_FALSE(GLPanel1()->isHoldingFrame());
    EXPECT_TRUE(GLPanel1()->isRunning());
    EXPECT_EQ(frame(), before);
    const uint64_t framesAfter = GLPanel1()->framesDrawn();
    tbDepth()->setValue(tbDepth()->value() + 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return GLPanel1()->framesDrawn() > framesAfter; }, 5000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportTest, CopyPicturePutsTheExportWithItsSizeAndTransparencyOnTheClipboard) {
    showView(320, 240);
    for (const bool transparent : {true, false}) {
        SCOPED_TRACE(transparent);
        QGuiApplication::clipboard()->clear();
        storeExport(300, 200, 4, "png", transparent);
        pressKeys(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QImage copied = QGuiApplication::clipboard()->image();
        ASSERT_EQ(copied.size(), QSize(300, 200));
        EXPECT_EQ(qAlpha(copied.pixel(0, 0)), transparent ? 0 : 255);
        EXPECT_EQ(qAlpha(copied.pixel(150, 100)), 255);
        EXPECT_TRUE(written().isEmpty()) << "no file";
        // Its PNG is the program's own writer's, the file Export writes of the same picture.
        const QByteArray png = QGuiApplication::clipboard()->mimeData()->data("image/png");
        const QString path = form->ExportPicture(ExportSettings{300, 200, 4, "png", transparent, 90});
        ASSERT_FALSE(path.isEmpty());
        QFile exported(path);
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        EXPECT_EQ(png, exported.readAll());
        QDir(output).removeRecursively();
    }
}

TEST_F(ExportTest, TheStudioLookIsExportedAsKubiqoRenderDrawsItWithItsFlags) {
    showView(400, 300);
    const QString project = boxProject();
    ASSERT_TRUE(form->ReadProject(project));
    ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_RENDER_EXE)).isExecutable());
    const auto exportNow = [&](bool transparent) {
        QDir(output).removeRecursively();
        const QString path = form->ExportPicture(ExportSettings{480, 360, 4, "png", transparent, 90});
        EXPECT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
        return QImage(path).convertToFormat(QImage::Format_ARGB32);
    };
    const auto renderNow = [&](QStringList arguments) {
        const QString rendered = temp.filePath("tool.png");
        QFile::remove(rendered);
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        tool.setProcessEnvironment(env);
        arguments << "--size"
                  << "480x360"
                  << "--samples"
                  << "4" << project << rendered;
        tool.start(KUBIQO_RENDER_EXE, arguments);
        EXPECT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QImage(rendered).convertToFormat(QImage::Format_ARGB32);
    };
    // Pixels that differ, and by how much at most, as drawn (premultiplied): a rounding of one in a
    // pixel mostly see-through, on the reflection's edge, grows once its colour is made straight.
    const auto compare = [](const QImage& a, const QImage& b) {
        std::pair<int, int> differ{0, 0};
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const int d = ChannelDifference(qPremultiply(a.pixel(x, y)), qPremultiply(b.pixel(x, y)));
                differ.first += d != 0;
                differ.second = std::max(differ.second, d);
            }
        return differ;
    };

    const QImage plain = exportNow(false);
    for (const char* item : {"actShadow", "actReflection", "actLight"})
        Control<QAction>(*form, item)->trigger();
    ASSERT_EQ(form->model().look(), (StudioLook{true, true, true}));
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        const QImage exported = exportNow(transparent);
        QStringList flags{"--shadow", "--reflection", "--light"};
        if (transparent) flags << "--transparent";
        const QImage reference = renderNow(flags);
        ASSERT_EQ(exported.size(), QSize(480, 360));
        ASSERT_EQ(reference.size(), exported.size());
        const auto [differing, largest] = compare(exported, reference);
        // The same routine on the same llvmpipe: rounding of one channel here and there at most.
        EXPECT_LE(largest, 1) << differing << " pixels differ";
        EXPECT_LE(differing, 480 * 360 / 1000);
        if (!transparent) {
            // The comparison has something to compare: the look changes the picture.
            EXPECT_GT(compare(exported, plain).first, 480 * 360 / 50);
            EXPECT_GT(compare(renderNow({}), reference).first, 480 * 360 / 50);
        }
    }
}

TEST_F(ExportTest, EightAndSixteenSamplesAreDrawnAsKubiqoRenderDrawsThem) {
    showView(400, 300);
    const QString project = boxProject();
    ASSERT_TRUE(form->ReadProject(project));
    ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_RENDER_EXE)).isExecutable());
    for (const int samples : {8, 16}) {
        SCOPED_TRACE(samples);
        QDir(output).removeRecursively();
        const QString path = form->ExportPicture(ExportSettings{360, 270, samples, "png", true, 90});
        ASSERT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
        const QImage exported = QImage(path).convertToFormat(QImage::Format_ARGB32);
        const QImage rendered = renderWithTool(
            {"--size", "360x270", "--samples", QString::number(samples), "--transparent", project},
            temp.filePath("tool.png"));
        ASSERT_EQ(exported.size(), QSize(360, 270));
        ASSERT_EQ(rendered.size(), exported.size());
        EXPECT_EQ(DifferingAwayFromEdges(exported, rendered), 0);
        // More samples than 4 soften the edges further: more levels of coverage show.
        QSet<int> coverage;
        for (int y = 0; y < exported.height(); ++y)
            for (int x = 0; x < exported.width(); ++x)
                coverage.insert(qAlpha(exported.pixel(x, y)));
        EXPECT_GT(coverage.size(), samples);
    }
}

// kubiqo-render decodes a photo far larger than the picture at a fraction of its size (libjpeg's
// scaled decoding), where the export makes the texture's smaller levels from every pixel: the
// picture must not tell them apart.
TEST_F(ExportTest, APhotoFarLargerThanThePictureIsExportedAsKubiqoRenderDrawsIt) {
    QImage photo(2400, 1800, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            // A soft gradient with sharp-edged blocks and fine lines, as a cover with print has.
            const bool block = (x / 150 + y / 150) % 3 == 0;
            const bool line = x % 40 < 2 || y % 55 < 2;
            photo.setPixel(x, y, block ? qRgb(230, 40, 40) : line ? qRgb(20, 20, 20) : qRgb(x / 10, y / 8, 160));
        }
    SaveResultJpeg(photo.convertToFormat(QImage::Format_RGB888), temp.filePath("large.jpg"), 92);
    Shot r;
    r.FrontImageFile = r.SideImageFile = r.TopImageFile = temp.filePath("large.jpg");
    r.OutputFolder = output;
    r.BackgroundColor = 0x00FFFFFF;
    r.SideAngle = 35.5f;
    r.TiltAngle = 20.0f;
    const QString project = temp.filePath("large.kbq");
    writeFile(project, EncodeProject(r));
    showView(400, 300);
    ASSERT_TRUE(form->ReadProject(project));
    const QString path = form->ExportPicture(ExportSettings{360, 270, 4, "png", false, 90});
    ASSERT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
    const QImage exported = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const QImage rendered = renderWithTool({"--size", "360x270", "--samples", "4", project}, temp.filePath("tool.png"));
    ASSERT_EQ(rendered.size(), exported.size());
    long total = 0;
    int clearlyDifferent = 0;
    for (int y = 0; y < exported.height(); ++y)
        for (int x = 0; x < exported.width(); ++x) {
            const int d = ChannelDifference(exported.pixel(x, y), rendered.pixel(x, y));
            total += d;
            clearlyDifferent += d > 12;
        }
    const double mean = double(total) / (exported.width() * exported.height());
    EXPECT_LT(mean, 1.0);
    EXPECT_LE(clearlyDifferent, exported.width() * exported.height() / 500) << "mean " << mean;
}

TEST_F(ExportTest, AGifWithoutTransparentShowsEveryPixelOfTheBackground) {
    showView(320, 240);
    const QString project = boxProject();
    ASSERT_TRUE(form->ReadProject(project));
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        QDir(output).removeRecursively();
        const QString path = form->ExportPicture(ExportSettings{200, 150, 4, "gif", transparent, 90});
        ASSERT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
        const QImage gif = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(gif.size(), QSize(200, 150));
        int clear = 0;
        for (int y = 0; y < gif.height(); ++y)
            for (int x = 0; x < gif.width(); ++x)
                clear += qAlpha(gif.pixel(x, y)) == 0;
        if (!transparent) {
            EXPECT_EQ(clear, 0);
            // The background's colour, as the PNG export has it, through the palette's reduction.
            const QString png = form->ExportPicture(ExportSettings{200, 150, 4, "png", false, 90});
            EXPECT_LE(ChannelDifference(gif.pixel(0, 0), QImage(png).pixel(0, 0)), 8);
            continue;
        }
        // The background is clear, the box opaque.
        EXPECT_EQ(qAlpha(gif.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(gif.pixel(100, 75)), 255);
        EXPECT_GT(clear, 200 * 150 / 10);
        EXPECT_LT(clear, 200 * 150 * 9 / 10);
    }
}

TEST_F(ExportTest, CancelInTheProgressOfALongExportLeavesNoFileAndTheViewGoesOn) {
    showView(320, 240);
    QTest::qWait(100);
    const QImage before = frame();
    // Clicks Cancel as soon as the progress shows, and notes when that was.
    QElapsedTimer sinceStart;
    qint64 shownAfter = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (!progress || !progress->isVisible() || shownAfter >= 0) continue;
            shownAfter = sinceStart.elapsed();
            EXPECT_TRUE(progress->isModal());
            auto* cancel = progress->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "&Cancel");
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    watch.start(20);
    sinceStart.start();
    // Far more than a second of drawing.
    const QString path = form->ExportPicture(ExportSettings{8000, 8000, 16, "png", false, 90});
    const qint64 took = sinceStart.elapsed();
    watch.stop();
    EXPECT_GE(shownAfter, 0) << "no progress shown";
    EXPECT_LT(took, shownAfter + 2000) << "stopped soon after Cancel";
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    EXPECT_EQ(Control<QLabel>(*form, "lbExport")->text(), "Export cancelled");
    // Neither the picture nor a temporary file of it is left, and the dialog is gone.
    EXPECT_TRUE(QDir(output)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty())
        << QDir(output)
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
               .join(' ')
               .toStdString();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(widget) && widget->isVisible());
    // The view shows the same picture, its own frame loop running (a change shows without anyone
    // asking for a frame), and the next export is written.
    EXPECT_EQ(frame(), before);
    const uint64_t frames = GLPanel1()->framesDrawn();
    tbDepth()->setValue(tbDepth()->value() + 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return GLPanel1()->framesDrawn() > frames; }, 5000));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->ExportPicture(ExportSettings{300, 200, 4, "png", false, 90}).isEmpty());
    EXPECT_EQ(written().size(), 1);
}

TEST_F(ExportTest, AShortExportShowsNoProgress) {
    showView(320, 240);
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown |= qobject_cast<QProgressDialog*>(widget) && widget->isVisible();
    });
    watch.start(5);
    EXPECT_FALSE(form->ExportPicture(ExportSettings{640, 480, 4, "png", false, 90}).isEmpty());
    EXPECT_FALSE(shown);
}

TEST_F(ExportTest, FitTheBoxFramesTheBoxWithItsShadowAndReflectionAsKubiqoRenderFramesIt) {
    showView(400, 300);
    ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_RENDER_EXE)).isExecutable());
    for (const char* item : {"actShadow", "actReflection"})
        Control<QAction>(*form, item)->trigger();
    const QString project = boxProject();
    // The start form (a flat picture), a book and a CD box lying nearly flat, in a square and a
    // wide picture (2000 x 2000 and 3000 x 2000 scaled down), each of several parts.
    for (const int shape : {ViewModel::StartupForm, 8, 5}) {
        Shot r = DecodeProject(readFile(project));
        r.ShapeForm = shape;
        const QString shaped = temp.filePath(QStringLiteral("shape%1.kbq").arg(shape));
        writeFile(shaped, EncodeProject(r));
        ASSERT_TRUE(form->ReadProject(shaped));
        for (const QSize size : {QSize(1000, 1000), QSize(1500, 1000)}) {
            SCOPED_TRACE(testing::Message()
                         << "form " << shape << " at " << size.width() << "x" << size.height());
            ExportSettings settings{size.width(), size.height(), 4, "png", true, 90};
            settings.FitBox = true;
            settings.FrameMargin = 8;
            QDir(output).removeRecursively();
            const QString path = form->ExportPicture(settings);
            ASSERT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
            const QImage exported = QImage(path).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(exported.size(), size);
            EXPECT_TRUE(FittedWithMargin(exported, 8));
            const QImage rendered = renderWithTool(
                {"--size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "--samples", "4",
                 "--transparent", "--shadow", "--reflection", "--frame", "8", shaped},
                temp.filePath("tool.png"));
            EXPECT_TRUE(FittedWithMargin(rendered, 8));
            ASSERT_EQ(rendered.size(), size);
            EXPECT_EQ(DifferingAwayFromEdges(exported, rendered), 0);
        }
    }
    // As the view, the same settings give the view's framing: not fitted.
    ExportSettings asView{1000, 1000, 4, "png", true, 90};
    asView.FrameMargin = 8;
    EXPECT_FALSE(FittedWithMargin(QImage(form->ExportPicture(asView)), 8));
}

TEST_F(ExportTest, TheDialogPreviewsTheFrameAndSaveAsWritesTheNamedFileInItsFormat) {
    showView(400, 300);
    ASSERT_TRUE(form->ReadProject(boxProject()));
    storeExport(600, 400, 4, "png", false);
    const QString named = temp.filePath("named") + "/cover.jpg";
    QDir().mkpath(temp.filePath("named"));
    QImage asViewPreview, fittedPreview;
    prompts->saveAnswers.push_back(named);
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TExportDialog&>(d);
        dialog.show();
        QCoreApplication::processEvents();
        asViewPreview = dialog.lbPreview->pixmap().toImage();
        dialog.cbFrame->setCurrentIndex(1);
        dialog.seMargin->setValue(20);
        QCoreApplication::processEvents();
        fittedPreview = dialog.lbPreview->pixmap().toImage();
        QTest::mouseClick(dialog.btSaveAs, Qt::LeftButton);
        EXPECT_EQ(dialog.namedFile(), named);
        EXPECT_EQ(dialog.cbFormat->currentText(), "JPEG");
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        return dialog.result();
    });
    form->ExportPictureClick();
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();

    // The file dialog started in the output folder, for a JPEG now, and asked before replacing.
    ASSERT_EQ(prompts->saveRequests.size(), 1);
    EXPECT_EQ(QDir(prompts->saveRequests[0].initialFolder), QDir(output));
    EXPECT_TRUE(prompts->saveRequests[0].confirmOverwrite);
    // Written where it was named, as a JPEG, and nothing in the output folder.
    QImageReader reader(named);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(600, 400));
    EXPECT_TRUE(written().isEmpty());
    EXPECT_TRUE(Control<QLabel>(*form, "lbExport")->text().contains(QDir::toNativeSeparators(named)));
    // The choices are kept, with the folder saved in.
    EXPECT_TRUE(MyRegistry->ReadBool(Export, "FitBox", false));
    EXPECT_EQ(MyRegistry->ReadInteger(Export, "FrameMargin", 0), 20);
    EXPECT_EQ(MyRegistry->ReadString(Export, "Format", ""), "jpg");
    EXPECT_EQ(MyRegistry->ReadString(Export, "SaveFolder", ""), temp.filePath("named"));

    // The preview is the picture the settings give, at the preview's size, and shows the frame.
    ASSERT_EQ(fittedPreview.size(), QSize(200, 133));
    ExportSettings small{200, 133, 4, "png", false, 90};
    small.FitBox = true;
    small.FrameMargin = 20;
    const QImage fittedSmall = QImage(form->ExportPicture(small)).convertToFormat(fittedPreview.format());
    EXPECT_EQ(fittedPreview, fittedSmall);
    small.FitBox = false;
    EXPECT_EQ(asViewPreview, QImage(form->ExportPicture(small)).convertToFormat(asViewPreview.format()));
    EXPECT_NE(asViewPreview, fittedPreview);

    // Copy picture follows the stored frame: the fitted picture, the named file's size (made
    // transparent here, to find what is drawn).
    ExportSettings stored = ReadExportSettings(*MyRegistry, QSize(400, 300));
    stored.Format = "png";
    stored.Transparent = true;
    WriteExportSettings(*MyRegistry, stored);
    pressKeys(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(600, 400));
    EXPECT_TRUE(FittedWithMargin(copied, 20));

    // The next Save as starts in the folder saved in last; a folder that is not there is
    // named in a message and nothing is written.
    prompts->modalAnswers.push_back([](QDialog& d) {
        auto& dialog = static_cast<TExportDialog&>(d);
        QTest::mouseClick(dialog.btSaveAs, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    form->ExportPictureClick();
    ASSERT_EQ(prompts->saveRequests.size(), 2);
    EXPECT_EQ(prompts->saveRequests[1].initialFolder, temp.filePath("named"));
    const QString nowhere = temp.filePath("gone") + "/cover.png";
    EXPECT_TRUE(form->ExportPicture(stored, nowhere).isEmpty());
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains("cover.png")) << prompts->messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}
