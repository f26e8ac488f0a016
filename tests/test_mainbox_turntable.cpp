// Files > Export turntable... in the window, against kubiqo-render's --turntable of the same project.
#include "common/myregistry.h"
#include "dialogs/exportdlg.h"
#include "dialogs/turntabledlg.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "picture/animationwriter.h"
#include "project/projectfile.h"
#include "support/formfixture.h"
#include "support/picturecompare.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <webp/demux.h>

#ifndef KUBIQO_RENDER_EXE
// Used only when the build gives no path, so that the file compiles either way. Tests that run the
// tool check first that the path is an executable.
#define KUBIQO_RENDER_EXE ""
#endif
#ifndef KUBIQO_VIDEO_EXE
#define KUBIQO_VIDEO_EXE ""
#endif

namespace {

// The registry section that holds the values of the turntable dialog, apart from those of the
// picture export.
const QString Turntable = QStringLiteral("Turntable");


// An animated WebP's frames as pictures, and when each is shown (in milliseconds).
struct WebpFrames {
    // The two vectors run in parallel: timestamps[i] belongs to frames[i].
    std::vector<QImage> frames;
    std::vector<int> timestamps;
};
// A file that can't be opened as an animation gives no frames, and a frame that can't be decoded
// ends the list early. Callers notice both by the number of frames.
WebpFrames decodeWebp(const QString& path) {
    const QByteArray bytes = readFile(path);
    WebpFrames decoded;
    // WebPData only points at the bytes, so they must stay alive until the decoder is deleted.
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // The byte order has to match the Format_RGBA8888 of the picture below, or red and blue would
    // change places.
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return decoded;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        // This picture only wraps the decoder's buffer, which the next frame overwrites. The
        // conversion to another format makes the copy that is kept, so storing the picture itself
        // would leave each entry pointing at the decoder's memory.
        const QImage frame(pixels, int(info.canvas_width), int(info.canvas_height),
                           int(info.canvas_width) * 4, QImage::Format_RGBA8888);
        decoded.frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
        decoded.timestamps.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return decoded;
}

// kubiqo-render without a display; its errors when it failed.
QString runTool(const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY the tool can't fall back on the X server that the test's own window may be
    // using.
    env.remove("DISPLAY");
    tool.setProcessEnvironment(env);
    tool.start(KUBIQO_RENDER_EXE, arguments);
    // The limit is five minutes, so a tool that hangs fails the test instead of stopping the whole
    // run.
    if (!tool.waitForFinished(300000)) return "did not end";
    return tool.exitCode() == 0 ? QString() : QString::fromLocal8Bit(tool.readAllStandardError());
}

// Everything in a folder, hidden files too.
QStringList everythingIn(const QString& folder) {
    // Leaving out the dot entries makes an empty folder give an empty list, as a folder that
    // doesn't exist does. Hidden files count because a temporary file left behind may be one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class TurntableTest : public FormTest {
  protected:
    void SetUp() override {
        // The base fixture comes first, since the lines below write to the registry and the folder
        // it provides.
        FormTest::SetUp();
        // The slash at the end is relied on: tests append file names to this string directly.
        output = temp.filePath("out") + "/";
        MyRegistry->WriteString("Preference", "Output Folder", output);
        MyRegistry->WriteString("Preference", "BaseName", "Shot");
        // PATH belongs to the whole process. It is kept here and put back in TearDown, so that a
        // test that changes it doesn't affect the ones that run after it.
        savedPath = qgetenv("PATH");
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        FormTest::TearDown();
    }

    // A box turned so that three faces show, with photos on two slots, seen from `side`.
    QString boxProject(float side = 35.5f, const QString& name = "box.kbq") {
        // Four different colours in the quarters make a photo that is mirrored, turned or put on
        // the wrong side show up in a comparison. Every call writes the two photos anew under the
        // same names, with the same content.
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
        // The side angle is the parameter because kubiqo-render takes its start angle from the
        // project. A second project with another angle and name leaves the first one as it was.
        r.SideAngle = side;
        r.TiltAngle = 20.0f;
        const QString path = temp.filePath(name);
        writeFile(path, EncodeProject(r));
        return path;
    }

    // kubiqo-video found on PATH, as an installed one is; or nowhere.
    void videoOnPath(bool there) {
        // The folder replaces PATH instead of being added to it, so a kubiqo-video installed on
        // the machine isn't found by accident when the test wants none.
        const QString folder =
            there ? QFileInfo(QStringLiteral(KUBIQO_VIDEO_EXE)).absolutePath() : temp.filePath("empty-path");
        QDir().mkpath(folder);
        qputenv("PATH", QFile::encodeName(folder));
    }

    static TurntableSettings small(const char* format, int frames = 6, QSize size = QSize(96, 72)) {
        TurntableSettings s;
        s.Frames = frames;
        s.Format = format;
        // The same angle as the default of boxProject, so these settings start where the view of
        // that project stands.
        s.StartAngle = 35.5;
        // Four samples and a transparent background match the --samples 4 and --transparent given
        // to kubiqo-render, and the default size matches its --size 96x72.
        s.Picture = ExportSettings{size.width(), size.height(), 4, "png", true, 90};
        return s;
    }

    // Clicks Cancel in the progress as soon as it shows.
    struct CancelWhenShown {
        // The timer can fire only while the export handles events, which it has to do for its
        // progress to react at all. If it didn't, Cancel would not be pressed and shown would stay
        // false.
        QTimer watch;
        bool shown = false;
        CancelWhenShown() {
            QObject::connect(&watch, &QTimer::timeout, [this] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* progress = qobject_cast<QProgressDialog*>(widget);
                    // Once Cancel has been pressed, shown keeps later ticks from pressing it again
                    // while the dialog is closing.
                    if (!progress || !progress->isVisible() || shown) continue;
                    shown = true;
                    EXPECT_EQ(progress->windowTitle(), "Export turntable");
                    if (auto* cancel = progress->findChild<QPushButton*>())
                        QTest::mouseClick(cancel, Qt::LeftButton);
                }
            });
            // Looks every 20 milliseconds, often enough to find the progress early in a long
            // export.
            watch.start(20);
        }
    };

    QString output;
    QByteArray savedPath;
};

} // namespace

TEST_F(TurntableTest, TheMenuItemOpensTheDialogWithItsDefaultsAndItsPreviewPlaysTheFirstTurn) {
    showView(400, 300);
    ASSERT_TRUE(form->ReadProject(boxProject()));
    videoOnPath(true);
    // Right after Export picture in the Files menu, which keeps its items.
    QAction* item = Control<QAction>(*form, "Exportturntable1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().remove('&'), "Export turntable...");
    // An action in no menu gives a null object here, which the cast passes on to the assertion
    // below.
    auto* files = qobject_cast<QMenu*>(item->associatedObjects().value(0));
    ASSERT_NE(files, nullptr);
    const QList<QAction*> items = files->actions();
    const qsizetype picture = items.indexOf(Control<QAction>(*form, "Exportpicture1"));
    ASSERT_GE(picture, 0);
    EXPECT_EQ(items.indexOf(item), picture + 1);
    EXPECT_EQ(items.indexOf(Control<QAction>(*form, "Copypicture1")), picture + 2);

    std::vector<QImage> shown;
    int drawn = 0;
    // The function runs inside trigger() further down, while the dialog would be open. What it
    // collects in shown and drawn is checked after the dialog has gone.
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TTurntableDialog&>(d);
        dialog.show();
        // 72 frames in 6 seconds make 12 frames a second.
        EXPECT_EQ(dialog.seFrames->value(), 72);
        EXPECT_EQ(dialog.seFrames->minimum(), 2);
        EXPECT_EQ(dialog.seFrames->maximum(), 3600);
        EXPECT_EQ(dialog.seSeconds->value(), 6.0);
        EXPECT_EQ(dialog.seTurns->value(), 1);
        EXPECT_EQ(dialog.cbDirection->currentText(), "To the left");
        // The start angle comes from the project's side angle, not from a fixed default.
        EXPECT_EQ(dialog.seStartAngle->value(), 35.5);
        // The view's size, as the picture export starts with.
        EXPECT_EQ(dialog.seWidth->value(), GLPanel1()->width());
        EXPECT_EQ(dialog.seHeight->value(), GLPanel1()->height());
        EXPECT_EQ(dialog.cbSamples->currentData().toInt(), 4);
        EXPECT_EQ(dialog.cbFormat->currentText(), "MP4 video (H.264)");
        QStringList formats;
        for (int i = 0; i < dialog.cbFormat->count(); ++i)
            formats << dialog.cbFormat->itemText(i);
        EXPECT_EQ(formats, QStringList({"MP4 video (H.264)", "WebM video (VP9)", "Animated WebP",
                                        "Animated GIF", "PNG frames"}));
        EXPECT_FALSE(dialog.cbTransparent->isEnabled()) << "MP4 has no alpha";
        EXPECT_FALSE(dialog.lbVideo->isVisible());
        // The dot after "out" stands for the path separator, whichever the platform shows. The
        // label has the word <stamp> where the file will have its digits.
        EXPECT_TRUE(QRegularExpression("out.Shot<stamp>\\.mp4$").match(dialog.lbFile->text()).hasMatch())
            << dialog.lbFile->text().toStdString();
        // The first turn at the preview's size, each of its frames drawn once, then played again.
        dialog.previewTimer->stop();
        // The timer is stopped, so the frames advance only by these calls. Two full rounds show
        // both the drawing of the turn and its replay.
        for (int step = 0; step < 2 * TTurntableDialog::PreviewFrames; ++step) {
            // stepPreview returns how many frames have been drawn so far. After two rounds it must
            // still be the frames of one round, which shows that the second came from the pictures
            // kept.
            drawn = dialog.stepPreview();
            shown.push_back(dialog.lbPreview->pixmap().toImage());
        }
        return int(QDialog::Rejected);
    });
    item->trigger();
    EXPECT_EQ(prompts->modalTitles, QStringList({"Export turntable"}));
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    // Cancelled: nothing written and nothing kept.
    EXPECT_TRUE(everythingIn(output).isEmpty());
    // An empty default tells a missing value from a stored one.
    EXPECT_FALSE(MyRegistry->ReadString(Turntable, "Frames", "").size());

    EXPECT_EQ(drawn, TTurntableDialog::PreviewFrames);
    ASSERT_EQ(shown.size(), size_t(2 * TTurntableDialog::PreviewFrames));
    // The preview keeps the proportions of the view within 200 by 150: a view of 400 by 300 would
    // give exactly 200 by 150.
    const QSize previewSize = GLPanel1()->size().scaled(200, 150, Qt::KeepAspectRatio);
    ASSERT_EQ(shown[0].size(), previewSize);
    // The preview's first frame is the still the export draws at that size; a quarter turn on it
    // shows another side; after the turn it starts again with the frames drawn.
    const QImage still = QImage(form->ExportPicture(ExportSettings{previewSize.width(), previewSize.height(),
                                                                   4, "png", false, 90}))
                             .convertToFormat(shown[0].format());
    EXPECT_EQ(shown[0], still);
    // This guards the replay check below, which a preview that never turned would pass as well.
    EXPECT_NE(shown[TTurntableDialog::PreviewFrames / 4], shown[0]);
    for (int frame = 0; frame < TTurntableDialog::PreviewFrames; ++frame)
        EXPECT_EQ(shown[size_t(frame + TTurntableDialog::PreviewFrames)], shown[size_t(frame)]) << frame;
}

// The frames the window writes are kubiqo-render's for the same shot, in both directions, as the
// view frames them and with the box fitted, from the view's angle and from one typed.
TEST_F(TurntableTest, TheWindowWritesTheFramesKubiqoRenderWritesAndTheFirstIsTheStill) {
    showView(400, 300);
    // The tool is the reference for this test, so a missing one is a failure here and not a reason
    // to skip.
    ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_RENDER_EXE)).isExecutable());
    const QString project = boxProject();
    ASSERT_TRUE(form->ReadProject(project));
    const struct {
        const char* name;
        const char* format;
        bool left, fit;
        double start, seconds;
        QStringList flags;
    } cases[] = {
        {"PNG frames, to the left, as the view, from the view's angle", "png", true, false, 35.5, 6, {}},
        {"lossless WebP, to the right, the box fitted, from 80 degrees",
         "webp",
         false,
         true,
         80,
         3,
         {"--direction", "right", "--frame", "8", "--seconds", "3", "--quality", "100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no output folder, so the count of files further down covers this
        // case alone and the export has to create the folder itself.
        QDir(output).removeRecursively();
        TurntableSettings settings = small(c.format);
        settings.Left = c.left;
        settings.StartAngle = c.start;
        settings.Seconds = c.seconds;
        // Full quality makes the WebP lossless, as --quality 100 does for the tool. Compression
        // losses would otherwise hide or add differences between the frames.
        settings.Quality = 100;
        settings.Picture.FitBox = c.fit;
        const QString written = form->ExportTurntable(settings);
        ASSERT_FALSE(written.isEmpty()) << prompts->messages.join('\n').toStdString();
        // The start angle is the shot's side angle for kubiqo-render.
        const QString started = c.start == 35.5 ? project : boxProject(float(c.start), "started.kbq");
        // Both ways of writing end up in the same two lists, so one comparison below serves every
        // format.
        std::vector<QImage> window, tool;
        if (QString(c.format) == "png") {
            // For PNG frames the export returns the pattern with its %04d, not the name of a file.
            // AnimationFrameName puts the frame number into it.
            EXPECT_TRUE(
                QRegularExpression("^Shot\\d{7}_%04d\\.png$").match(QFileInfo(written).fileName()).hasMatch())
                << written.toStdString();
            const QString pattern = temp.filePath("tool_%04d.png");
            const QString errors =
                runTool(QStringList{"--turntable", "6", "--size", "96x72", "--samples", "4", "--transparent"}
                        << c.flags << started << pattern);
            ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
            for (int frame = 0; frame < 6; ++frame) {
                window.push_back(
                    QImage(AnimationFrameName(written, frame)).convertToFormat(QImage::Format_ARGB32));
                tool.push_back(
                    QImage(AnimationFrameName(pattern, frame)).convertToFormat(QImage::Format_ARGB32));
            }
            // One file for each frame and nothing else, such as a temporary one.
            EXPECT_EQ(everythingIn(output).size(), 6);
        } else {
            EXPECT_TRUE(
                QRegularExpression("^Shot\\d{7}\\.webp$").match(QFileInfo(written).fileName()).hasMatch());
            const QString file = temp.filePath("tool.webp");
            const QString errors =
                runTool(QStringList{"--turntable", "6", "--size", "96x72", "--samples", "4", "--transparent"}
                        << c.flags << started << file);
            ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
            const WebpFrames ours = decodeWebp(written), theirs = decodeWebp(file);
            EXPECT_EQ(ours.timestamps, theirs.timestamps); // the same frame rate
            // The timestamp of a frame is the time at which it ends, so the last one is the whole
            // length: six frames of 500 milliseconds make 3000.
            EXPECT_EQ(ours.timestamps.back(), 3000);       // six frames in three seconds
            window = ours.frames;
            tool = theirs.frames;
        }
        // The sizes are asserted first because the loop below reads both lists by index.
        ASSERT_EQ(window.size(), 6u);
        ASSERT_EQ(tool.size(), 6u);
        for (size_t frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(window[frame].size(), QSize(96, 72));
            ASSERT_EQ(tool[frame].size(), QSize(96, 72));
            // Pixels on edges are left out, where two renderers may smooth slightly differently.
            // Elsewhere no pixel may differ.
            EXPECT_EQ(DifferingAwayFromEdges(window[frame], tool[frame]), 0);
        }
        // The box turns from frame to frame, and comes round: the comparison has something to see.
        EXPECT_GT(DifferingAwayFromEdges(window[0], window[3]), 96 * 72 / 20);
        if (c.fit) {
            // One framing for all: what all the frames cover together fills the picture but its margin.
            QImage all = window[0];
            // Keeps the most opaque pixel found at each place, so the picture becomes the outline
            // of all frames laid over each other. A single frame need not reach the margin; the
            // whole turn does.
            for (const QImage& picture : window)
                for (int y = 0; y < all.height(); ++y)
                    for (int x = 0; x < all.width(); ++x)
                        if (qAlpha(picture.pixel(x, y)) > qAlpha(all.pixel(x, y)))
                            all.setPixel(x, y, picture.pixel(x, y));
            // The 8 is the margin given to the tool as --frame 8. The window's settings don't set
            // one, so this also checks their default.
            EXPECT_TRUE(FittedWithMargin(all, 8, 3));
        }
        // ExportPicture draws the view as it stands, at 35.5 degrees. A turntable that starts at
        // 80 has no such still to be compared with.
        if (c.start == 35.5) {
            // The first frame is the still the picture export draws.
            const QImage still = QImage(form->ExportPicture(ExportSettings{96, 72, 4, "png", true, 90}))
                                     .convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(window[0], still);
        }
    }
}

TEST_F(TurntableTest, BadInputIsRefusedWithAMessageAndNothingIsWritten) {
    showView(320, 240);
    ASSERT_TRUE(form->ReadProject(boxProject()));
    // The folder on PATH is empty, which the MP4 and WebM cases need. The other cases use WebP or
    // fail for their own reason.
    videoOnPath(false);
    // Starts from settings that would be accepted and changes one of them, so the refusal can only
    // come from that change.
    const auto with = [](auto change) {
        TurntableSettings s = small("webp");
        change(s);
        return s;
    };
    // Each message needs only the part that names the problem. NaN has a case of its own because
    // every ordering comparison with it is false, so a check for "0 or less" would let it through.
    // The width 1 << 20 is the 1048576 looked for in the text.
    const struct {
        const char* name;
        TurntableSettings settings;
        const char* message;
    } cases[] = {
        {"one frame", with([](TurntableSettings& s) { s.Frames = 1; }), "from 2 to 3600 frames, not 1"},
        {"too many frames", with([](TurntableSettings& s) { s.Frames = 3601; }), "not 3601"},
        {"no time", with([](TurntableSettings& s) { s.Seconds = 0; }), "more than 0"},
        {"a time that is no number", with([](TurntableSettings& s) { s.Seconds = std::nan(""); }),
         "more than 0"},
        {"no turn", with([](TurntableSettings& s) { s.Turns = 0; }), "from 1 to 100 turns"},
        {"unknown format", with([](TurntableSettings& s) { s.Format = "avi"; }), "\"avi\""},
        {"no size", with([](TurntableSettings& s) { s.Picture.Width = 0; }), "need a size"},
        {"beyond what OpenGL draws", with([](TurntableSettings& s) { s.Picture.Width = 1 << 20; }),
         "1048576"},
        {"MP4 without kubiqo-video", with([](TurntableSettings& s) { s.Format = "mp4"; }), "kubiqo-video"},
        {"WebM without kubiqo-video", with([](TurntableSettings& s) { s.Format = "webm"; }), "kubiqo-video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one message below means one for this refusal.
        prompts->messages.clear();
        EXPECT_TRUE(form->ExportTurntable(c.settings).isEmpty());
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(prompts->messages[0].contains(c.message)) << prompts->messages[0].toStdString();
        EXPECT_EQ(Control<QLabel>(*form, "lbExport")->text(), "Nothing exported");
        EXPECT_TRUE(everythingIn(output).isEmpty()) << everythingIn(output).join(' ').toStdString();
    }

    // The dialog says so beside the format, and OK is refused with the message: the dialog stays.
    prompts->messages.clear();
    bool stayed = false;
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TTurntableDialog&>(d);
        dialog.show();
        dialog.cbFormat->setCurrentIndex(dialog.cbFormat->findText("WebM video (VP9)"));
        EXPECT_TRUE(dialog.lbVideo->isVisible());
        EXPECT_TRUE(dialog.lbVideo->text().contains("kubiqo-video"));
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        // Read at once after the click, because the function then rejects the dialog itself and
        // the difference would be lost.
        stayed = dialog.isVisible() && dialog.result() != QDialog::Accepted;
        return int(QDialog::Rejected);
    });
    // Goes through the menu's handler, which shows the dialog, unlike the cases above that pass
    // their settings directly.
    form->ExportTurntableClick();
    EXPECT_TRUE(stayed);
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains("kubiqo-video"));
    EXPECT_TRUE(everythingIn(output).isEmpty());
}

// Cancel while the frames are drawn and encoded: no file, no temporary, no frame, an old file of
// the name as it was; the view painted meanwhile and goes on as before.
TEST_F(TurntableTest, CancelDuringWritingLeavesNoFileAndNoTemporary) {
    showView(320, 240);
    // Gives the view time to settle before its frame is taken, since the same frame is expected
    // again at the end.
    QTest::qWait(100);
    videoOnPath(true);
    const QImage before = frame();
    const QString named = temp.filePath("named");
    QDir().mkpath(named);
    struct Case {
        const char* format;
        QString fileName; // empty: stamped in the output folder
    };
    // One case writes over an existing file by name, the others get a stamped name. Together they
    // cover an old file that must survive and a folder that must stay empty.
    std::vector<Case> cases = {{"webp", named + "/old.webp"}, {"png", {}}, {"gif", {}}};
    // A build without kubiqo-video still runs the other formats.
    if (QFileInfo(QStringLiteral(KUBIQO_VIDEO_EXE)).isExecutable()) cases.push_back({"mp4", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        if (!c.fileName.isEmpty()) writeFile(c.fileName, "old content");
        const uint64_t framesBefore = GLPanel1()->framesDrawn();
        // Has to exist before the export starts, because ExportTurntable returns only when it is
        // finished or cancelled.
        CancelWhenShown cancel;
        // Far more than a second of drawing.
        const QString path = form->ExportTurntable(small(c.format, 2000, QSize(320, 240)), c.fileName);
        cancel.watch.stop();
        // Without this a short export that ended by itself, or failed, could not be told from a
        // cancelled one.
        EXPECT_TRUE(cancel.shown) << "no progress shown";
        EXPECT_TRUE(path.isEmpty());
        // Cancelling is the user's wish and not an error, so the label tells it and no message box
        // does.
        EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
        EXPECT_EQ(Control<QLabel>(*form, "lbExport")->text(), "Export cancelled");
        EXPECT_TRUE(everythingIn(output).isEmpty()) << everythingIn(output).join(' ').toStdString();
        if (!c.fileName.isEmpty()) {
            // The list would also show a temporary file written beside the old one.
            EXPECT_EQ(everythingIn(named), QStringList{"old.webp"});
            EXPECT_EQ(readFile(c.fileName), "old content");
        }
        // The view showed frames meanwhile, and is left as it was.
        EXPECT_GT(GLPanel1()->framesDrawn(), framesBefore);
        // A frame still held, a stopped panel or a wait cursor left on would each be a state that
        // the export set and didn't undo on the way out.
        EXPECT_FALSE(GLPanel1()->isHoldingFrame());
        EXPECT_TRUE(GLPanel1()->isRunning());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(frame(), before);
    // The next turntable is written.
    EXPECT_FALSE(form->ExportTurntable(small("gif")).isEmpty()) << prompts->messages.join('\n').toStdString();
    // Exactly one file: the new GIF, with nothing left over from the cancelled exports.
    EXPECT_EQ(everythingIn(output).size(), 1);
}

// A disk that fills up while the turntable is written: a message naming the file, the old file
// kept, nothing else left.
TEST_F(TurntableTest, AFullDiskIsReportedAndTheOldFileKept) {
    showView(320, 240);
    ASSERT_TRUE(form->ReadProject(boxProject()));
    for (const char* format : {"webp", "gif", "png"}) {
        SCOPED_TRACE(format);
        const QString folder = temp.filePath(QStringLiteral("full-%1").arg(format));
        QDir().mkpath(folder);
        // For PNG the old file has the name of the first frame, while the export is given the
        // pattern. The other formats are given the name of the old file itself.
        const QString old =
            folder + (QString(format) == "png" ? "/turn_0000.png" : QString("/turn.") + format);
        writeFile(old, "old content");
        const QString name = QString(format) == "png" ? folder + "/turn_%04d.png" : old;
        prompts->messages.clear();
        // Twelve larger frames at full quality make sure that the output grows beyond the limit
        // set below.
        TurntableSettings settings = small(format, 12, QSize(240, 180));
        settings.Quality = 100;
        QString path;
        {
            // The limit holds until the end of this block. It must be gone before the second
            // export, which has to succeed with the same settings and name.
            const FileSizeLimit limit(4000);
            path = form->ExportTurntable(settings, name);
        }
        EXPECT_TRUE(path.isEmpty());
        ASSERT_EQ(prompts->messages.size(), 1);
        // For PNG the message may name the pattern or the frame that failed; for the other formats
        // both are the same file.
        EXPECT_TRUE(prompts->messages[0].contains(QDir::toNativeSeparators(name)) ||
                    prompts->messages[0].contains(QDir::toNativeSeparators(old)))
            << prompts->messages[0].toStdString();
        EXPECT_EQ(Control<QLabel>(*form, "lbExport")->text(), "Nothing exported");
        // For PNG this means that frames are not put under their final names one by one: the old
        // first frame is still there although the export had begun.
        EXPECT_EQ(readFile(old), "old content");
        EXPECT_EQ(everythingIn(folder), QStringList{QFileInfo(old).fileName()});
        // Without the limit the same is written.
        EXPECT_FALSE(form->ExportTurntable(settings, name).isEmpty())
            << prompts->messages.join('\n').toStdString();
        // The file has been replaced, so the refusal before was due to the limit and not to the
        // name or the folder.
        EXPECT_NE(readFile(old), "old content");
    }
}

// What the dialog was given is kept, the turntable written where and as it says; a video needs an
// even size and is made one.
TEST_F(TurntableTest, TheDialogsChoicesAreWrittenAndKept) {
    showView(400, 300);
    ASSERT_TRUE(form->ReadProject(boxProject()));
    videoOnPath(true);
    // Chooses between WebM and GIF, so the test checks the kept values even in a build without
    // kubiqo-video.
    const bool video = QFileInfo(QStringLiteral(KUBIQO_VIDEO_EXE)).isExecutable();
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TTurntableDialog&>(d);
        dialog.show();
        // The values differ from the defaults of the dialog, so finding them in the registry shows
        // that they were stored and not just the defaults read back.
        dialog.seFrames->setValue(8);
        dialog.seSeconds->setValue(2.5);
        dialog.seTurns->setValue(2);
        dialog.cbDirection->setCurrentIndex(1);
        // Both sizes are odd on purpose, for the rule that a video needs even ones.
        dialog.seWidth->setValue(121);
        dialog.seHeight->setValue(91);
        dialog.cbFrame->setCurrentIndex(1);
        dialog.seMargin->setValue(12);
        dialog.cbFormat->setCurrentIndex(
            dialog.cbFormat->findText(video ? "WebM video (VP9)" : "Animated GIF"));
        dialog.seQuality->setValue(55);
        // Returns the result that the click produced, so a refused OK would count as a refusal and
        // not as accepted.
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        return dialog.result();
    });
    form->ExportTurntableClick();
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    const QStringList files = QDir(output).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(video ? "^Shot\\d{7}\\.webm$" : "^Shot\\d{7}\\.gif$").match(files[0]).hasMatch())
        << files[0].toStdString();
    if (video) {
        // WebM starts with the EBML header.
        EXPECT_TRUE(readFile(output + files[0]).startsWith("\x1a\x45\xdf\xa3"));
    } else {
        // GIF has no need of an even size and keeps the odd one as typed.
        EXPECT_EQ(QImage(output + files[0]).size(), QSize(121, 91));
    }
    EXPECT_EQ(MyRegistry->ReadInteger(Turntable, "Frames", 0), 8);
    // Stored as text with a point, so the half second isn't lost as it would be in an integer.
    EXPECT_EQ(MyRegistry->ReadString(Turntable, "Seconds", ""), "2.5");
    EXPECT_EQ(MyRegistry->ReadInteger(Turntable, "Turns", 0), 2);
    EXPECT_EQ(MyRegistry->ReadString(Turntable, "Direction", ""), "right");
    EXPECT_EQ(MyRegistry->ReadString(Turntable, "Format", ""), video ? "webm" : "gif");
    EXPECT_EQ(MyRegistry->ReadInteger(Turntable, "Quality", 0), 55);
    // The size is kept as it was typed, also when the video was made with an even one.
    EXPECT_EQ(MyRegistry->ReadInteger(Turntable, "Width", 0), 121);
    EXPECT_TRUE(MyRegistry->ReadBool(Turntable, "FitBox", false));
    EXPECT_EQ(MyRegistry->ReadInteger(Turntable, "FrameMargin", 0), 12);
    // The picture export's own values are left alone.
    EXPECT_FALSE(MyRegistry->ReadBool("Export", "FitBox", false));

    // Shown again the next time, but the start angle: the view's, which has moved.
    dragTo(50.0f, 20.0f);
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TTurntableDialog&>(d);
        // The settings are read before anything is entered, so they are what the dialog loaded
        // from the registry.
        const TurntableSettings s = dialog.settings();
        EXPECT_EQ(s.Frames, 8);
        EXPECT_EQ(s.Seconds, 2.5);
        EXPECT_EQ(s.Turns, 2);
        EXPECT_FALSE(s.Left);
        // The start angle isn't among the kept values: it is 50 from the drag, not the 35.5 of the
        // first time.
        EXPECT_EQ(s.StartAngle, 50.0);
        EXPECT_EQ(s.Picture.Width, 121);
        EXPECT_EQ(s.Picture.Height, 91);
        EXPECT_TRUE(s.Picture.FitBox);
        EXPECT_EQ(s.Picture.FrameMargin, 12);
        EXPECT_EQ(s.Quality, 55);
        return int(QDialog::Rejected);
    });
    form->ExportTurntableClick();
    EXPECT_EQ(prompts->modalTitles.size(), 2);

    // An odd size is made even for a video, as kubiqo-render makes it.
    if (video) {
        TurntableSettings odd = small("mp4", 4, QSize(97, 71));
        const QString path = form->ExportTurntable(odd);
        ASSERT_FALSE(path.isEmpty()) << prompts->messages.join('\n').toStdString();
        // An MP4 file starts with a box of four bytes for its length and four for its type, and
        // the type of the first is "ftyp".
        EXPECT_EQ(readFile(path).mid(4, 4), "ftyp");
    }
}

// "Save as..." names the file: its extension chooses the format, a format chosen afterwards
// changes the name's ending, PNG frames are numbered, and OK writes there.
TEST_F(TurntableTest, SaveAsNamesTheFileAndItsExtensionChoosesTheFormat) {
    showView(320, 240);
    ASSERT_TRUE(form->ReadProject(boxProject()));
    videoOnPath(true);
    const QString folder = temp.filePath("named");
    QDir().mkpath(folder);
    // The ending is written in lower case even if typed in capitals, and a name that already has
    // its %04d doesn't get a second one. A name without an extension takes that of the format
    // chosen, which the loop sets to the first, MP4.
    const struct {
        const char* chosen;
        const char* format; // as the dialog then shows it
        const char* named;
    } cases[] = {
        {"spin.gif", "Animated GIF", "spin.gif"},    {"spin.WEBM", "WebM video (VP9)", "spin.webm"},
        {"spin.png", "PNG frames", "spin_%04d.png"}, {"spin_%04d.png", "PNG frames", "spin_%04d.png"},
        {"spin", "MP4 video (H.264)", "spin.mp4"}, // no extension: the format chosen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Queued before the dialog opens, as the click on "Save as..." inside it takes this
        // answer.
        prompts->saveAnswers.push_back(folder + "/" + c.chosen);
        prompts->modalAnswers.push_back([&](QDialog& d) {
            auto& dialog = static_cast<TTurntableDialog&>(d);
            // Puts the format back to MP4 in each round, so a change seen afterwards comes from
            // the extension.
            dialog.cbFormat->setCurrentIndex(0);
            QTest::mouseClick(dialog.btSaveAs, Qt::LeftButton);
            EXPECT_EQ(dialog.cbFormat->currentText(), c.format);
            EXPECT_EQ(dialog.namedFile(), folder + "/" + c.named);
            // Rejected each time, so none of these names is written or remembered, and the folder
            // is still empty for the export below.
            return int(QDialog::Rejected);
        });
        form->ExportTurntableClick();
    }
    // The file dialog asked before replacing, in the output folder the first time.
    ASSERT_EQ(prompts->saveRequests.size(), 5);
    EXPECT_TRUE(prompts->saveRequests[0].confirmOverwrite);
    EXPECT_EQ(QDir(prompts->saveRequests[0].initialFolder), QDir(output));

    // A format chosen after the name changes its ending; OK writes the frames there.
    prompts->saveAnswers.push_back(folder + "/turn.webp");
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TTurntableDialog&>(d);
        dialog.seFrames->setValue(3);
        dialog.seWidth->setValue(64);
        dialog.seHeight->setValue(48);
        QTest::mouseClick(dialog.btSaveAs, Qt::LeftButton);
        EXPECT_EQ(dialog.namedFile(), folder + "/turn.webp");
        // Changing to PNG replaces the ending and adds the number pattern as well, since one name
        // can't hold several frames.
        dialog.cbFormat->setCurrentIndex(dialog.cbFormat->findText("PNG frames"));
        EXPECT_EQ(dialog.namedFile(), folder + "/turn_%04d.png");
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        return dialog.result();
    });
    form->ExportTurntableClick();
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    // Three frames are numbered from 0 to 2. The list is the whole folder, so it also shows that
    // no turn.webp was written under the earlier name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({"turn_0000.png", "turn_0001.png", "turn_0002.png"}));
    EXPECT_EQ(QImage(folder + "/turn_0002.png").size(), QSize(64, 48));
    // A named file goes where it was named, and nothing is written to the output folder beside it.
    EXPECT_TRUE(everythingIn(output).isEmpty());
    // The folder of the named file is kept once OK was pressed.
    EXPECT_EQ(MyRegistry->ReadString(Turntable, "SaveFolder", ""), folder);
}
