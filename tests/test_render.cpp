// kubiqo-render, run as its own process with no display, against the window's view.
#include "gl/qimagepictures.h"
#include "picture/animationwriter.h"
#include "picture/resultfiles.h"
#include "project/projectfile.h"
#include "scene/boundbook.h"
#include "scene/glbmp.h"
#include "scene/roundedbox.h"
#include "shot/shotphotos.h"
#include "shot/shotsettings.h"
#include "shot/shotview.h"
#include "support/formfixture.h"
#include "support/wrapcovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef KUBIQO_RENDER_EXE
#define KUBIQO_RENDER_EXE ""
#endif

namespace {

struct ToolRun {
    int exitCode = -1;
    QString errors;    // standard error, then standard output
    QByteArray output; // standard output alone
};

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KUBIQO_RENDER_TIMING"})
        env.remove(name);
    return env;
}

ToolRun runTool(const QStringList& arguments, const QProcessEnvironment& env = withoutDisplay(),
                const std::function<void()>& inChild = {}) {
    QProcess process;
    process.setProcessEnvironment(env);
    if (inChild) process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(KUBIQO_RENDER_EXE), arguments);
    ToolRun run;
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        run.errors = "did not finish: " + process.errorString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError() + run.output);
    return run;
}

// The tool on a disk with room for only so many bytes.
ToolRun runWithRoomFor(qint64 room, const QStringList& arguments) {
    return runTool(arguments, withoutDisplay(), [room] { FileSizeLimit::apply(room); });
}

// Runs the tool with arguments given as bytes, which need not be valid UTF-8 (QProcess would
// convert them); returns the exit status.
int runToolWithBytes(const std::vector<QByteArray>& arguments) {
    std::vector<char*> argv;
    QByteArray program(KUBIQO_RENDER_EXE);
    argv.push_back(program.data());
    std::vector<QByteArray> copies = arguments;
    for (QByteArray& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KUBIQO_RENDER_TIMING"})
            unsetenv(name);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Reads a named pipe to its end in a thread of its own, as another program would.
class PipeReader {
  public:
    explicit PipeReader(const QByteArray& name)
        : thread([this, name] {
              const int fd = ::open(name.constData(), O_RDONLY);
              char buffer[65536];
              for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                  bytes.append(buffer, int(n));
              if (fd >= 0) ::close(fd);
          }) {}
    QByteArray received() {
        thread.join();
        return bytes;
    }

  private:
    QByteArray bytes;
    std::thread thread;
};

QImage read(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_RGBA8888);
}

int channelDifference(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class RenderTest : public FormTest {
  public:
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_RENDER_EXE)).isExecutable()) << KUBIQO_RENDER_EXE;
    }

    QString path(const QString& name) const { return temp.filePath(name); }

    QString writeProject(const Shot& record, const QString& name = "project.kbq") {
        return writeFile(path(name), EncodeProject(record));
    }

    // A box with all six faces in view, photos on two slots, the third on its placeholder.
    Shot boxWithPhotos() {
        SaveResultJpeg(quarteredPhoto(64, 48, qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200),
                                      qRgb(220, 220, 40)),
                       path("front.jpg"), 90);
        SaveResultBmp24(quarteredPhoto(16, 40, qRgb(250, 120, 0), qRgb(0, 120, 250), qRgb(90, 0, 90),
                                       qRgb(240, 240, 240)),
                        path("side.bmp"));
        Shot r;
        r.FrontImageFile = path("front.jpg");
        r.SideImageFile = path("side.bmp");
        r.ShapeForm = 0;
        r.FogPreset = 1;
        r.BackgroundColor = 0x00406080;
        r.FieldWidth = 60;
        r.FieldHeight = 55;
        r.Thickness = 70;
        r.Depth = 30;
        r.VerticalShift = 3;
        r.HorizontalShift = -20;
        r.Turn = 150;
        r.EyeAngle = 25;
        r.SideAngle = 35.5f;
        r.TiltAngle = 20.0f;
        return r;
    }

    // The window's view of a shot against kubiqo-render's picture of it at the view's size. The
    // project is read into a fresh window: a form or fog mode left by an earlier project would
    // stay in one.
    struct WindowAgainstTool {
        QImage tool;
        int largest = 0; // the largest difference of a channel
        int beyond = 0;  // pixels that differ by more than the tolerance
        int pixels = 0;
    };
    WindowAgainstTool windowAgainstTool(const Shot& r, int tolerance) {
        WindowAgainstTool result;
        form = std::make_unique<TForm1>();
        showView(333, 207);
        const QString project = writeProject(r);
        if (!form->ReadProject(project)) {
            ADD_FAILURE() << "the window cannot open the project";
            return result;
        }
        QTest::qWait(50);
        const QImage window = frame().convertToFormat(QImage::Format_RGBA8888);
        const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
        const ToolRun run = runTool({"--textures", "linear", "--size", size, project, path("tool.bmp")});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        result.tool = read(path("tool.bmp"));
        if (result.tool.size() != window.size()) {
            ADD_FAILURE() << "the tool's picture is not the view's size";
            return result;
        }
        result.pixels = window.width() * window.height();
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x) {
                const int d = channelDifference(result.tool.pixel(x, y), window.pixel(x, y));
                result.beyond += d > tolerance;
                result.largest = std::max(result.largest, d);
            }
        return result;
    }

    // The two pictures must be the same. Both are Mesa's llvmpipe, one into the widget's
    // framebuffer, one into ours; they agree exactly except, in the box case, for a few pixels on
    // the diagonal of the textured side quad that come out 1 apart in one channel: that much and
    // no more. The tool's picture goes to `drawn` for a closer look.
    void expectSamePictureInWindowAndTool(const Shot& shot, QImage* drawn = nullptr) {
        const WindowAgainstTool compared = windowAgainstTool(shot, 0);
        ASSERT_FALSE(compared.tool.isNull());
        EXPECT_LE(compared.largest, 1);
        EXPECT_LE(compared.beyond, compared.pixels / 1000) << compared.beyond << " pixels differ";
        if (drawn) *drawn = compared.tool;
    }

    // A wrap cover of three colours with the spine between its columns 50 and 70: back, spine,
    // front.
    QString threeColourWrap(QRgb back, QRgb spine, QRgb front, const QString& name) {
        QImage wrap(120, 80, QImage::Format_RGB888);
        for (int x = 0; x < wrap.width(); ++x)
            for (int y = 0; y < wrap.height(); ++y)
                wrap.setPixel(x, y, x < 50 ? back : x < 70 ? spine : front);
        SaveResultBmp24(wrap, path(name));
        return path(name);
    }

    // The front placeholder seen square on, turned about the viewing axis: slanted edges.
    Shot turnedFlatPicture() {
        Shot r;
        r.ShapeForm = 3;
        r.FieldWidth = r.FieldHeight = 50;
        r.Depth = 40;
        r.VerticalShift = 0;
        r.EyeAngle = 0;
        r.SideAngle = 0;
        r.TiltAngle = 0;
        r.Turn = 120;
        r.BackgroundColor = 0x00FFFFFF;
        return r;
    }
};

} // namespace

// The renderer runs where there is no windowing system (a slim container): it loads neither
// Qt's widget or GUI library nor any X library.
TEST_F(RenderTest, LoadsNoWidgetGuiOrXLibrary) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(KUBIQO_RENDER_EXE)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    ASSERT_EQ(ldd.exitCode(), 0);
    const QString listed = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(listed.contains(QStringLiteral("libQt6Core"))) << qPrintable(listed);
    for (const char* library : {"libQt6Widgets", "libQt6Gui", "libX11", "libxcb", "libGLX"})
        EXPECT_FALSE(listed.contains(QLatin1String(library))) << library << " in\n" << qPrintable(listed);
}

TEST_F(RenderTest, SamePictureAsTheWindowPixelForPixel) {
    const struct {
        const char* name;
        std::function<Shot(RenderTest&)> make;
    } cases[] = {
        {"box with photos, fog and a placeholder", [](RenderTest& t) { return t.boxWithPhotos(); }},
        {"book in the fog of a missing fog selection, side angle past a full turn",
         [](RenderTest&) {
             Shot r;
             r.ShapeForm = 8;
             r.FogPreset = 9;
             r.Thickness = 100;
             r.SideAngle = 400;
             r.TiltAngle = -20;
             r.EyeAngle = 10;
             r.BackgroundColor = 0x000000FF;
             return r;
         }},
        {"book from a wrap cover alone, its slots empty",
         [](RenderTest& t) {
             QImage wrap(120, 80, QImage::Format_RGB888);
             for (int x = 0; x < wrap.width(); ++x)
                 for (int y = 0; y < wrap.height(); ++y)
                     wrap.setPixel(x, y,
                                   x < 50   ? qRgb(200, 40, 40)
                                   : x < 70 ? qRgb(40, 200, 40)
                                            : qRgb(40, 40, 200));
             SaveResultBmp24(wrap, t.path("wrap.bmp"));
             Shot r;
             r.ShapeForm = 8;
             r.SideAngle = 150; // the back and the spine in view
             r.Additions.WrapCoverFile = t.path("wrap.bmp");
             r.Additions.WrapSpineLeft = 50;
             r.Additions.WrapSpineRight = 70;
             return r;
         }},
        {"book from a wrap cover whose front names a photo of its own and whose side names none",
         [](RenderTest& t) {
             QImage wrap(120, 80, QImage::Format_RGB888);
             for (int x = 0; x < wrap.width(); ++x)
                 for (int y = 0; y < wrap.height(); ++y)
                     wrap.setPixel(x, y,
                                   x < 50   ? qRgb(220, 60, 60)
                                   : x < 70 ? qRgb(60, 220, 60)
                                            : qRgb(60, 60, 220));
             SaveResultBmp24(wrap, t.path("cover.bmp"));
             Shot r = t.boxWithPhotos();
             r.ShapeForm = 9;
             r.SideAngle = 40;
             r.SideImageFile.clear();
             r.Additions.WrapCoverFile = t.path("cover.bmp");
             r.Additions.WrapSpineLeft = 50;
             r.Additions.WrapSpineRight = 70;
             return r;
         }},
        {"form out of range, deep, wide view edges",
         [](RenderTest&) {
             Shot r;
             r.ShapeForm = 42;
             r.Depth = 80;
             r.Turn = -450;
             r.BackgroundColor = 0x0000FF00;
             return r;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSamePictureInWindowAndTool(c.make(*this));
    }
}

// The cases from a wrap cover alone, in the window and in kubiqo-render alike: where the front is,
// the wrap's front shows through the clear sleeve or the clear lid, a little lighter for the clear
// plastic over it and never hidden by it; at their start views and turned, in the fog.
TEST_F(RenderTest, CasesFromAWrapCoverAreTheSameInTheWindowAndShowTheirCoverThroughTheClearPlastic) {
    const QRgb back = qRgb(200, 40, 40), spine = qRgb(230, 210, 40), front = qRgb(40, 60, 190);
    const struct {
        const char* name;
        int form;
        float sideAngle; // NaN: the form's start
        int fog;
        bool spineUnderSleeve; // the spine in view, its colours under no more than the sleeve
    } cases[] = {{"DVD keep case", 10, NAN, 0, true},
                 {"Blu-ray keep case, turned, in the fog", 11, 55, 2, false},
                 {"clear CD jewel case", 12, NAN, 0, false},
                 {"clear CD jewel case, turned the other way", 12, -40, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TModeData& shape = ViewModel::forms()[size_t(c.form)];
        Shot r;
        r.ShapeForm = c.form;
        r.Depth = shape.DepthStart;
        r.EyeAngle = shape.EyeStart;
        r.SideAngle = std::isnan(c.sideAngle) ? float(shape.SideStart) : c.sideAngle;
        r.TiltAngle = float(shape.TiltStart);
        r.FogPreset = c.fog;
        r.Additions.WrapCoverFile = threeColourWrap(back, spine, front, "wrap.bmp");
        r.Additions.WrapSpineLeft = 50;
        r.Additions.WrapSpineRight = 70;
        QImage tool;
        expectSamePictureInWindowAndTool(r, &tool);
        if (HasFatalFailure()) return;
        ASSERT_EQ(form->model().formIndex(), c.form);
        const QPoint middle = ProjectedPixel(*form, {0, 0, form->model().scene().HalfThick}, tool.size()).toPoint();
        ASSERT_TRUE(tool.rect().contains(middle));
        const QRgb seen = tool.pixel(middle);
        if (c.fog == 0) {
            EXPECT_TRUE(ColorNear(seen, front, 40));
            EXPECT_GT(qRed(seen) + qGreen(seen) + qBlue(seen), qRed(front) + qGreen(front) + qBlue(front))
                << "the clear plastic lies over the cover";
        } else {
            // Fog darkens, each channel alike: blue stays the strongest by far.
            EXPECT_GT(qBlue(seen), 2 * std::max(qRed(seen), qGreen(seen)));
        }
        // The back faces away; the spine shows on the left of a keep case turned to the right, its
        // sleeve seen at a slant whiter than the front's.
        int spines = 0, backs = 0;
        for (int y = 0; y < tool.height(); ++y)
            for (int x = 0; x < tool.width(); ++x) {
                spines += ColorNear(tool.pixel(x, y), spine, 40) ? 1 : 0;
                backs += ColorNear(tool.pixel(x, y), back, 40) ? 1 : 0;
            }
        EXPECT_EQ(backs, 0);
        if (c.spineUnderSleeve) {
            EXPECT_GT(spines, 20);
        }
    }
}

// A project names its photos without a folder (the sample), or was saved with full paths and then
// moved with its photos: kubiqo-render, alone and in a batch, started in another folder, and the
// window find them all the same.
TEST_F(RenderTest, PhotosBesideOrMovedWithTheProjectAreFoundFromAnyWorkingFolder) {
    const Shot box = boxWithPhotos();
    const QString reference = writeProject(box, "reference.kbq");
    ASSERT_EQ(runTool({"--size", "80x60", reference, path("reference.png")}).exitCode, 0);
    for (const char* folder : {"shop", "before/photos", "elsewhere"})
        ASSERT_TRUE(QDir().mkpath(path(folder)));
    Shot bare = box, moved = box;
    for (const char* name : {"front.jpg", "side.bmp"}) {
        ASSERT_TRUE(QFile::copy(path(name), path(QString("shop/") + name)));
        ASSERT_TRUE(QFile::copy(path(name), path(QString("before/photos/") + name)));
    }
    bare.FrontImageFile = "front.jpg";
    bare.SideImageFile = "side.bmp";
    writeProject(bare, "shop/bare.kbq");
    moved.FrontImageFile = path("before/photos/front.jpg");
    moved.SideImageFile = path("before/photos/side.bmp");
    RememberRelativePhotoPaths(moved, path("before/moved.kbq"));
    writeProject(moved, "before/moved.kbq");
    ASSERT_TRUE(QDir().rename(path("before"), path("after")));

    const QByteArray elsewhere = QFile::encodeName(path("elsewhere"));
    const auto inElsewhere = [elsewhere] {
        if (::chdir(elsewhere.constData()) != 0) ::_exit(99);
    };
    const QImage expected = read(path("reference.png"));
    for (const char* project : {"shop/bare.kbq", "after/moved.kbq"}) {
        SCOPED_TRACE(project);
        const ToolRun run =
            runTool({"--size", "80x60", path(project), path("single.png")}, withoutDisplay(), inElsewhere);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(read(path("single.png")), expected);
        // Beside the project is where a bare name belongs; a moved photo is named.
        EXPECT_EQ(run.errors.contains("note:"), QString(project).startsWith("after"))
            << run.errors.toStdString();
    }
    const ToolRun moves = runTool({"--size", "80x60", path("after/moved.kbq"), path("single.png")});
    EXPECT_TRUE(moves.errors.contains(QDir::toNativeSeparators(path("after/photos/front.jpg"))))
        << moves.errors.toStdString();
    writeFile(path("elsewhere/jobs.csv"),
              "output,project\nbare.png,../shop/bare.kbq\nmoved.png,../after/moved.kbq\n");
    const ToolRun batch =
        runTool({"--batch", "jobs.csv", "--size", "80x60", "--jobs", "1"}, withoutDisplay(), inElsewhere);
    ASSERT_EQ(batch.exitCode, 0) << batch.errors.toStdString();
    EXPECT_EQ(read(path("elsewhere/bare.png")), expected);
    EXPECT_EQ(read(path("elsewhere/moved.png")), expected);
    EXPECT_TRUE(batch.errors.contains("row 3: note:")) << batch.errors.toStdString();

    // The window: the same photos, the moved ones named in the status bar.
    ASSERT_TRUE(form->ReadProject(path("after/moved.kbq")));
    EXPECT_EQ(QFileInfo(form->photoPath(0)).canonicalFilePath(),
              QFileInfo(path("after/photos/front.jpg")).canonicalFilePath());
    EXPECT_EQ(QFileInfo(form->photoPath(1)).canonicalFilePath(),
              QFileInfo(path("after/photos/side.bmp")).canonicalFilePath());
    EXPECT_TRUE(Control<QLabel>(*form, "StatusPanel2")->text().contains("front.jpg"));
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
}

TEST_F(RenderTest, SizesFromOnePixelToTheImplementationsLimit) {
    const QString project = writeProject(boxWithPhotos());
    for (const QSize size : {QSize(1, 1), QSize(1, 300), QSize(4096, 4096)}) {
        const QString text = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(text.toStdString());
        const ToolRun run = runTool({"--size", text, project, path("out.png")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(QImageReader(path("out.png")).size(), size);
    }
    // Large: either rendered in full or refused with the limit, and then nothing is written.
    const ToolRun large = runTool({"--size", "8000x8000", project, path("large.jpg")});
    if (large.exitCode == 0) {
        EXPECT_EQ(QImageReader(path("large.jpg")).size(), QSize(8000, 8000));
    } else {
        EXPECT_EQ(large.exitCode, 5) << large.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("large.jpg")));
    }
    // Far beyond any limit of this implementation: refused with the limit.
    const ToolRun beyond = runTool({"--size", "100000x10", project, path("beyond.png")});
    EXPECT_EQ(beyond.exitCode, 5);
    EXPECT_TRUE(beyond.errors.contains(QRegularExpression("\\d+x\\d+$", QRegularExpression::MultilineOption)))
        << beyond.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("beyond.png")));
}

// The sizes people post at, by name in any case; a name that is none is refused with the names.
TEST_F(RenderTest, SizesByName) {
    const QString project = writeProject(boxWithPhotos());
    for (const auto& [name, size] :
         {std::pair<const char*, QSize>{"landscape", {1200, 628}}, {"Square", {1080, 1080}}}) {
        SCOPED_TRACE(name);
        const ToolRun run = runTool({"--size", name, project, path("named.jpg")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(QImageReader(path("named.jpg")).size(), size);
    }
    const ToolRun unknown = runTool({"--size", "poster", project, path("poster.jpg")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.errors.contains("story (1080x1920)")) << unknown.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("poster.jpg")));
}

TEST_F(RenderTest, DefaultSizeIsTheProjectsResultSizeClampedToItsClass) {
    Shot r = boxWithPhotos();
    r.SizeClass = 0; // "Small": at most 300
    r.ResultWidth = 120;
    r.ResultHeight = 5000;
    const ToolRun run = runTool({writeProject(r), path("out.bmp")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QImageReader(path("out.bmp")).size(), QSize(120, 300));
}

TEST_F(RenderTest, EveryFormatHoldsTheSamePicture) {
    const QString project = writeProject(boxWithPhotos());
    ASSERT_EQ(runTool({"--size", "96x64", project, path("out.bmp")}).exitCode, 0);
    const QImage reference = read(path("out.bmp"));
    for (const char* lossless : {"out.png", "out.tga", "OUT.PNG"}) {
        SCOPED_TRACE(lossless);
        ASSERT_EQ(runTool({"--size", "96x64", project, path(lossless)}).exitCode, 0);
        TGLBMP loaded;
        ASSERT_TRUE(loaded.LoadFromFile(path(lossless)));
        const QImage picture =
            QImage(loaded.Pixels.data(), loaded.Width, loaded.Height, QImage::Format_RGBA8888).mirrored();
        EXPECT_EQ(picture, reference); // opaque everywhere, the same colours
    }
    ASSERT_EQ(runTool({"--size", "96x64", project, path("out.gif")}).exitCode, 0);
    EXPECT_EQ(QImageReader(path("out.gif")).size(), QSize(96, 64));

    ASSERT_EQ(runTool({"--size", "200x150", "--quality", "95", project, path("fine.jpg")}).exitCode, 0);
    ASSERT_EQ(runTool({"--size", "200x150", project, path("default.jpg")}).exitCode, 0);
    ASSERT_EQ(runTool({"--size", "200x150", "--quality=10", project, path("coarse.jpg")}).exitCode, 0);
    EXPECT_GT(QFileInfo(path("fine.jpg")).size(), QFileInfo(path("default.jpg")).size());
    EXPECT_GT(QFileInfo(path("default.jpg")).size(), QFileInfo(path("coarse.jpg")).size());
    ASSERT_EQ(runTool({"--size", "200x150", project, path("same.bmp")}).exitCode, 0);
    const QImage jpeg = read(path("default.jpg"));
    const QImage bmp = read(path("same.bmp"));
    double total = 0;
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x)
            total += channelDifference(jpeg.pixel(x, y), bmp.pixel(x, y));
    EXPECT_LT(total / (bmp.width() * bmp.height()), 6.0);
}

TEST_F(RenderTest, TransparentPngHasNoBackgroundAndAnOpaqueBox) {
    const QString project = writeProject(turnedFlatPicture());
    ASSERT_EQ(runTool({"--size", "160x120", "--transparent", project, path("clear.png")}).exitCode, 0);
    ASSERT_EQ(runTool({"--size", "160x120", project, path("solid.png")}).exitCode, 0);
    const QImage clear = read(path("clear.png"));
    const QImage solid = read(path("solid.png"));
    ASSERT_EQ(clear.size(), QSize(160, 120));
    for (const QPoint corner : {QPoint(0, 0), QPoint(159, 0), QPoint(0, 119), QPoint(159, 119)}) {
        EXPECT_EQ(qAlpha(clear.pixel(corner)), 0);
        EXPECT_EQ(qAlpha(solid.pixel(corner)), 255);
        EXPECT_EQ(solid.pixel(corner), qRgb(255, 255, 255)); // the white background square
    }
    EXPECT_EQ(qAlpha(clear.pixel(80, 60)), 255);
    EXPECT_EQ(clear.pixel(80, 60), solid.pixel(80, 60));
    EXPECT_EQ(clear.pixel(80, 60), qRgb(255, 185, 151)); // the front placeholder
}

TEST_F(RenderTest, EdgesOfATransparentPictureKeepTheFacesColour) {
    const QString project = writeProject(turnedFlatPicture());
    const QRgb face = qRgb(255, 185, 151); // the front placeholder
    const ToolRun run =
        runTool({"--size", "320x240", "--samples", "4", "--transparent", project, path("edges.png")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QImage picture = read(path("edges.png"));
    ASSERT_EQ(picture.size(), QSize(320, 240));
    int edges = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() == 0 || c.alpha() == 255) continue;
            ++edges;
            // Straight colour beside alpha: a partly covered pixel is the face's colour, not a
            // darker one (premultiplied colour read as straight makes a dark fringe).
            ASSERT_LE(channelDifference(c.rgb(), face), 255 / c.alpha() + 1)
                << x << "," << y << " alpha " << c.alpha() << ": " << c.red() << " " << c.green() << " "
                << c.blue();
        }
    EXPECT_GT(edges, 300);
}

TEST_F(RenderTest, TransparentTgaAndGifKeepTheAlphaOfTheTransparentPng) {
    const QString project = writeProject(turnedFlatPicture());
    for (const char* name : {"clear.png", "clear.tga", "clear.gif", "solid.gif"}) {
        QStringList arguments = {"--size", "160x120", "--samples", "4", project, path(name)};
        if (QString(name).startsWith("clear")) arguments.prepend("--transparent");
        const ToolRun run = runTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.errors.toStdString();
    }
    const QImage png = read(path("clear.png"));
    TGLBMP tga; // Qt reads no TGA: the program's own reader
    ASSERT_TRUE(tga.LoadFromFile(path("clear.tga")));
    EXPECT_EQ(QImage(tga.Pixels.data(), tga.Width, tga.Height, QImage::Format_RGBA8888).mirrored(), png);

    // GIF has one clear colour: the pixels less than half covered; the rest is opaque.
    const QImage gif = read(path("clear.gif"));
    ASSERT_EQ(gif.size(), png.size());
    int wrongAlpha = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            wrongAlpha += qAlpha(gif.pixel(x, y)) != (qAlpha(png.pixel(x, y)) < 128 ? 0 : 255);
    EXPECT_EQ(wrongAlpha, 0);
    EXPECT_EQ(gif.pixel(80, 60), qRgb(255, 185, 151)); // the front placeholder

    // Without --transparent every pixel shows, the white background of the corners too.
    const QImage solid = read(path("solid.gif"));
    ASSERT_EQ(solid.size(), png.size());
    int clear = 0;
    for (int y = 0; y < solid.height(); ++y)
        for (int x = 0; x < solid.width(); ++x)
            clear += qAlpha(solid.pixel(x, y)) != 255;
    EXPECT_EQ(clear, 0);
    EXPECT_EQ(solid.pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(RenderTest, MultisamplingSoftensTheSteppedEdges) {
    const QString project = writeProject(turnedFlatPicture());
    ASSERT_EQ(runTool({"--size", "320x240", project, path("hard.bmp")}).exitCode, 0);
    const ToolRun smooth = runTool({"--size", "320x240", "--samples", "4", project, path("smooth.bmp")});
    ASSERT_EQ(smooth.exitCode, 0) << smooth.errors.toStdString();
    // Walking down each column, a hard step goes straight from the background to the face.
    const auto hardSteps = [](const QImage& picture) {
        int hard = 0;
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 1; y < picture.height(); ++y) {
                const QRgb above = picture.pixel(x, y - 1), here = picture.pixel(x, y);
                if (above == qRgb(255, 255, 255) && here == qRgb(255, 185, 151)) {
                    ++hard;
                    break;
                }
            }
        return hard;
    };
    const int withoutSamples = hardSteps(read(path("hard.bmp")));
    const int withSamples = hardSteps(read(path("smooth.bmp")));
    EXPECT_GT(withoutSamples, 100);
    EXPECT_LT(withSamples * 2, withoutSamples) << withSamples << " against " << withoutSamples;

    // Beyond what multisampling gives, the picture is drawn larger and averaged, up to 16 samples.
    for (const char* samples : {"8", "16"}) {
        const ToolRun more = runTool({"--size", "320x240", "--samples", samples, project, path("more.bmp")});
        ASSERT_EQ(more.exitCode, 0) << samples << ": " << more.errors.toStdString();
        EXPECT_LT(hardSteps(read(path("more.bmp"))) * 2, withoutSamples) << samples;
    }
    for (const char* samples : {"32", "64"}) {
        const ToolRun tooMany = runTool({"--size", "32x32", "--samples", samples, project, path("many.bmp")});
        EXPECT_EQ(tooMany.exitCode, 5) << tooMany.errors.toStdString();
        EXPECT_TRUE(tooMany.errors.contains("at most 16")) << tooMany.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("many.bmp")));
    }
}

TEST_F(RenderTest, FailuresExitWithTheirStatusAndLeaveTheOutputAlone) {
    const Shot good = boxWithPhotos();
    Shot missingPhoto = good;
    missingPhoto.TopImageFile = path("gone.jpg");
    Shot pngPhoto = good;
    SaveResultBmp24(quarteredPhoto(8, 8, 1, 2, 3, 4), path("photo.bmp"));
    QFile::copy(path("photo.bmp"), path("photo.png"));
    pngPhoto.SideImageFile = path("photo.png");
    Shot damagedPhoto = good;
    writeFile(path("damaged.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a jpeg"));
    damagedPhoto.FrontImageFile = path("damaged.jpg");
    QByteArray newer = EncodeProject(good);
    newer[1] = 12;

    const QString output = path("kept.png");
    const QByteArray previous("previous content");
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        QString says;
    } cases[] = {
        {"no arguments", {}, 2, "Usage: kubiqo-render"},
        {"one argument", {writeProject(good)}, 2, "Usage:"},
        {"unknown option", {"--frobnicate", writeProject(good), output}, 2, "--frobnicate"},
        {"bad size", {"--size", "0x20", writeProject(good), output}, 2, "--size"},
        {"size without a value", {writeProject(good), output, "--size"}, 2, "--size"},
        {"quality out of range", {"--quality", "101", writeProject(good), output}, 2, "--quality"},
        {"unknown output format", {writeProject(good), path("kept.webp")}, 2, ".jpg"},
        {"a flag given a value", {"--shadow=yes", writeProject(good), output}, 2, "--shadow=yes"},
        {"frame margin beyond 40", {"--frame", "41", writeProject(good), output}, 2, "--frame"},
        {"frame margin below 0", {"--frame=-1", writeProject(good), output}, 2, "--frame"},
        {"frame without a margin", {writeProject(good), output, "--frame"}, 2, "--frame needs a value"},
        {"transparent in a format without alpha",
         {"--transparent", writeProject(good), path("kept.jpg")},
         2,
         "--transparent"},
        {"missing project", {path("none.kbq"), output}, 3, "Cannot open file " + path("none.kbq")},
        {"truncated project",
         {writeFile(path("short.kbq"), EncodeProject(good).left(30)), output},
         3,
         "Stream read error"},
        {"newer project",
         {writeFile(path("newer.kbq"), newer), output},
         3,
         "File version is higher than than the program's. Get an update."},
        {"missing photo", {writeProject(missingPhoto, "m.kbq"), output}, 4, path("gone.jpg")},
        {"photo of another format", {writeProject(pngPhoto, "p.kbq"), output}, 4, path("photo.png")},
        {"damaged photo", {writeProject(damagedPhoto, "d.kbq"), output}, 4, path("damaged.jpg")},
        {"folder that does not exist",
         {writeProject(good), path("no/such/folder/out.png")},
         1,
         "Cannot create file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(output, previous);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.says)) << run.errors.toStdString();
        EXPECT_EQ(readFile(output), previous);
    }
    EXPECT_FALSE(QFileInfo::exists(path("no/such/folder/out.png")));

    // Success replaces the old file with a complete picture.
    ASSERT_EQ(runTool({"--size", "40x30", writeProject(good), output}).exitCode, 0);
    EXPECT_EQ(QImageReader(output).size(), QSize(40, 30));
}

TEST_F(RenderTest, HelpVersionAndTiming) {
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.errors.contains("--samples N"));
    for (const char* flag : {"--shadow ", "--reflection ", "--light ", "--frame MARGIN "})
        EXPECT_TRUE(help.errors.contains(flag)) << flag;
    const ToolRun version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.errors.startsWith("kubiqo-render 1.1")) << version.errors.toStdString();

    QProcessEnvironment timed = withoutDisplay();
    timed.insert("KUBIQO_RENDER_TIMING", "1");
    const ToolRun run = runTool({"--size", "64x48", writeProject(boxWithPhotos()), path("t.jpg")}, timed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    for (const char* phase : {"decode", "upload", "draw", "encode"})
        EXPECT_TRUE(run.errors.contains(QStringLiteral("phase %1 ").arg(phase))) << phase;
}

// A file manager's preview: a square PNG of the box fitted as --frame fits it, whatever the
// output is called; a damaged project gives no file (the file manager then shows its own icon).
TEST_F(RenderTest, AThumbnailIsASquarePngOfTheFittedBoxAndADamagedProjectGivesNone) {
    const QString project = writeProject(boxWithPhotos());
    ASSERT_EQ(runTool({"--thumbnail", "128", project, path("thumb")}).exitCode, 0);
    ASSERT_EQ(runTool({"--size", "128x128", "--frame", "8", project, path("framed.png")}).exitCode, 0);
    QImageReader reader(path("thumb"));
    EXPECT_EQ(reader.format(), "png");
    const QImage thumbnail = read(path("thumb"));
    EXPECT_EQ(thumbnail.size(), QSize(128, 128));
    EXPECT_EQ(thumbnail, read(path("framed.png"))) << "photos this small are not reduced";

    writeFile(path("damaged.kbq"), QByteArray("\x02\x0b\x06\xff", 4));
    const struct {
        QStringList arguments;
        int exitCode;
    } refused[] = {
        {{"--thumbnail", "128", path("damaged.kbq"), path("none.png")}, 3},
        {{"--thumbnail", "128", project, path("none.jpg")}, 2},
        {{"--thumbnail", "8", project, path("none.png")}, 2},
        {{"--thumbnail=128", "--format", "gif", project, path("none.png")}, 2},
    };
    for (const auto& run : refused) {
        SCOPED_TRACE(run.arguments.join(' ').toStdString());
        EXPECT_EQ(runTool(run.arguments).exitCode, run.exitCode);
        EXPECT_FALSE(QFileInfo::exists(run.arguments.last()));
    }
}

// Each setting of a picture is declared once, in the table of settings: the option parser takes
// its range from there and the batch list its column, and every text that lists the options and
// columns (the usage, the reference in docs/, the help page) names each of them.
TEST_F(RenderTest, EverySettingHasItsOptionColumnRangeAndDescription) {
    const QString source = QDir::cleanPath(QStringLiteral(KUBIQO_TEST_DATA "/../.."));
    const QString readme = QString::fromUtf8(readFile(source + "/docs/kubiqo-render.md"));
    const QString helpPage = QString::fromUtf8(readFile(source + "/help/Default.htm"));
    ASSERT_FALSE(readme.isEmpty());
    ASSERT_FALSE(helpPage.isEmpty());
    const ToolRun help = runTool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const QString usage = QString::fromLocal8Bit(help.output);
    const QString batchUsage = usage.mid(usage.indexOf("--batch JOBS.csv"));
    QSet<QString> options, columns;
    for (const ShotSetting& setting : ShotSettings()) {
        SCOPED_TRACE(setting.option.toStdString());
        EXPECT_FALSE(options.contains(setting.option) || columns.contains(setting.column))
            << "declared twice";
        options << setting.option;
        columns << setting.column;
        EXPECT_EQ(setting.column, setting.option.mid(2).replace('-', '_')) << "a column is its option's name";
        EXPECT_FALSE(setting.help.isEmpty()) << "says what it does";
        EXPECT_EQ(setting.takesValue(), !setting.valueName.isEmpty()) << "names its value in --help";
        EXPECT_TRUE(usage.contains(setting.usageLines())) << "--help shows its lines of the table";
        if (setting.kind == ShotSetting::Kind::Whole && setting.maximum <= 1000) {
            EXPECT_TRUE(setting.usageLines().contains(
                QStringLiteral("%1..%2").arg(setting.minimum).arg(setting.maximum)))
                << "--help gives its range";
        }
        const QRegularExpression option(QRegularExpression::escape(setting.option) + "\\b(?!-)");
        const QRegularExpression column("\\b" + setting.column + "\\b");
        EXPECT_TRUE(usage.contains(option)) << "--help";
        EXPECT_TRUE(batchUsage.contains(column)) << "the batch usage";
        EXPECT_TRUE(readme.contains('`' + setting.option + '`') ||
                    readme.contains('`' + setting.option + ' '))
            << "the reference's options";
        EXPECT_TRUE(readme.contains('`' + setting.column + '`')) << "the reference's columns";
        EXPECT_TRUE(helpPage.contains("<code>" + setting.option + "</code>") ||
                    helpPage.contains("<code>" + setting.option + ' '))
            << "the help page's options";
        EXPECT_TRUE(helpPage.contains("<code>" + setting.column + "</code>")) << "the help page's columns";
        if (setting.kind != ShotSetting::Kind::Whole) continue;
        for (const int beyond : {setting.minimum - 1, setting.maximum + 1}) {
            const ToolRun run =
                runTool({setting.option, QString::number(beyond), path("any.kbq"), path("any.png")});
            EXPECT_EQ(run.exitCode, 2) << beyond;
            EXPECT_TRUE(run.errors.contains(
                QStringLiteral("from %1 to %2").arg(setting.minimum).arg(setting.maximum)))
                << run.errors.toStdString();
        }
    }
}

namespace {
// The words a manual page's source sets in bold (".B a b", the bold arguments of ".BI", ".BR",
// ".IB" and ".RB", "\fBa\fR"), with troff's "\-" as a plain hyphen: the page names an option or
// a column so where it describes it.
QSet<QString> boldWordsOfManualPage(const QString& troff) {
    QStringList boldTexts;
    const QRegularExpression argument(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    const QRegularExpression fontMacro(QStringLiteral("^\\.(B|BI|BR|IB|RB) (.*)$"));
    for (const QString& line : troff.split('\n')) {
        const QRegularExpressionMatch macro = fontMacro.match(line);
        if (!macro.hasMatch()) continue;
        const QString name = macro.captured(1);
        int index = 0;
        for (const QRegularExpressionMatch& match : argument.globalMatch(macro.captured(2))) {
            const bool bold = name == QLatin1String("B") || (index++ % 2 == 0) == name.startsWith('B');
            if (bold) boldTexts << match.captured(1) + match.captured(2);
        }
    }
    for (const QRegularExpressionMatch& match :
         QRegularExpression(QStringLiteral("\\\\fB(.*?)\\\\f[RIP]")).globalMatch(troff))
        boldTexts << match.captured(1);
    QSet<QString> words;
    const QRegularExpression word(QStringLiteral("-*\\w[\\w-]*"));
    for (QString text : boldTexts)
        for (const QRegularExpressionMatch& match :
             word.globalMatch(text.replace(QLatin1String("\\-"), QLatin1String("-"))))
            words << match.captured();
    return words;
}

// Every option that kubiqo-render --help prints.
QSet<QString> optionsOfHelp(const QByteArray& help) {
    QSet<QString> options;
    for (const QRegularExpressionMatch& match :
         QRegularExpression(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"))
             .globalMatch(QString::fromLocal8Bit(help)))
        options << match.captured();
    return options;
}

// What the bash completion offers (its COMPREPLY, sorted, joined by spaces) for the words after
// "kubiqo-render", the last being the one completed, run in the folder given.
std::string bashCompletion(const QString& script, const QStringList& words, const QString& folder) {
    QProcess bash;
    bash.setWorkingDirectory(folder);
    bash.start(QStringLiteral("bash"),
               QStringList{"-c",
                           "source \"$1\"; shift; COMP_WORDS=(kubiqo-render \"$@\"); COMP_CWORD=$#; "
                           "_kubiqo_render; printf '%s\\n' \"${COMPREPLY[@]}\"",
                           "bash", script} +
                   words);
    if (!bash.waitForFinished(60000) || bash.exitStatus() != QProcess::NormalExit || bash.exitCode() != 0)
        return "bash failed: " + bash.readAllStandardError().toStdString();
    QStringList offered =
        QString::fromLocal8Bit(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    offered.sort();
    return offered.join(' ').toStdString();
}
} // namespace

// kubiqo-render(1) describes, below its synopsis, every option that --help prints and every option
// and batch column of the table of settings.
TEST_F(RenderTest, ManualPageDescribesEveryOptionAndColumn) {
    const QString source = QDir::cleanPath(QStringLiteral(KUBIQO_TEST_DATA "/../.."));
    const QString page = QString::fromUtf8(readFile(source + "/docs/man/kubiqo-render.1"));
    ASSERT_TRUE(page.contains("\n.SH OPTIONS\n"));
    const QSet<QString> described = boldWordsOfManualPage(page.mid(page.indexOf("\n.SH OPTIONS\n")));
    const ToolRun help = runTool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    QSet<QString> options = optionsOfHelp(help.output);
    ASSERT_TRUE(options.contains(QStringLiteral("--batch")));
    for (const ShotSetting& setting : ShotSettings()) {
        options << setting.option;
        EXPECT_TRUE(described.contains(setting.column))
            << "kubiqo-render(1) does not describe the column " << setting.column.toStdString();
    }
    for (const QString& option : options)
        EXPECT_TRUE(described.contains(option))
            << "kubiqo-render(1) does not describe " << option.toStdString();
}

// The bash completion offers exactly the options --help prints, the values of the options that
// take a word, and the files each argument takes (and folders to go into).
TEST_F(RenderTest, BashCompletionOffersOptionsValuesAndFiles) {
    const QString source = QDir::cleanPath(QStringLiteral(KUBIQO_TEST_DATA "/../.."));
    const QString script = source + "/data/completion/kubiqo-render";
    ASSERT_TRUE(QFileInfo(script).isFile()) << script.toStdString();
    const QString folder = path("completion");
    ASSERT_TRUE(QDir().mkpath(folder + "/photos"));
    for (const char* name : {"a.kbq", "B.KBQ", "p.png", "photo.jpeg", "jobs.csv", "notes.txt"})
        writeFile(folder + '/' + name, "x");

    const ToolRun help = runTool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    QStringList options = optionsOfHelp(help.output).values();
    options.sort();
    EXPECT_EQ(bashCompletion(script, {"--"}, folder), options.join(' ').toStdString());

    const struct {
        QStringList words;
        const char* offered; // sorted
    } cases[] = {
        {{"--format", ""}, "bmp gif jpg png tga"},
        {{"--format", "p"}, "png"},
        {{"--light-from", ""}, "left right"},
        {{"--samples", ""}, "16 2 4 8"},
        {{"--size", ""}, "4k landscape portrait square story"},
        {{"--size", "s"}, "square story"},
        {{""}, "B.KBQ a.kbq photos"},
        {{"--shadow", "--size", "80x60", ""}, "B.KBQ a.kbq photos"},
        {{"a.kbq", ""}, "p.png photos"},
        {{"--quality", "90", "a.kbq", "--light", ""}, "p.png photos"},
        {{"a.kbq", "out.png", ""}, ""},
        {{"--batch", ""}, "jobs.csv photos"},
        {{"--batch", "jobs.csv", ""}, ""},
        {{"--back", ""}, "p.png photo.jpeg photos"},
        {{"--wrap", "ph"}, "photo.jpeg photos"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(bashCompletion(script, test.words, folder), test.offered)
            << test.words.join(' ').toStdString();
}

TEST_F(RenderTest, NeedsNoDisplayEvenWhenOneIsNamedButAbsent) {
    // A display named but not there must not matter: the context comes from EGL alone.
    QProcessEnvironment env = withoutDisplay();
    env.insert("DISPLAY", ":97");
    const ToolRun run = runTool({"--size", "50x40", writeProject(boxWithPhotos()), path("x.bmp")}, env);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QImageReader(path("x.bmp")).size(), QSize(50, 40));
}

// A full disk: the picture that was there keeps its bytes, the tool says why and exits 1, for
// every format and whether nothing fits or all but the last KiB does.
TEST_F(RenderTest, FullDiskKeepsThePictureThatWasThereAndExitsOne) {
    const QString project = writeProject(boxWithPhotos());
    const struct {
        const char* name;
        QStringList options;
    } outputs[] = {{"a.bmp", {}}, {"a.jpg", {"--quality", "100"}}, {"a.png", {}}, {"a.tga", {}},
                   {"a.gif", {}}, {"b.png", {"--transparent"}}};
    for (const auto& output : outputs) {
        const QStringList arguments = output.options + QStringList{"--size", "160x120", project};
        const QString whole = path(QString("whole-") + output.name);
        ASSERT_EQ(runTool(arguments + QStringList{whole}).exitCode, 0) << output.name;
        const qint64 size = QFileInfo(whole).size();
        ASSERT_GT(size, 2048) << output.name;
        for (const qint64 room : {qint64(0), size - 1024}) {
            SCOPED_TRACE(std::string(output.name) + " with room for " + std::to_string(room));
            const QString target = writeFile(path(output.name), "yesterday's picture");
            const ToolRun run = runWithRoomFor(room, arguments + QStringList{target});
            EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(target + ": Stream write error")) << run.errors.toStdString();
            EXPECT_EQ(readFile(target), "yesterday's picture");
            EXPECT_EQ(QDir(temp.path()).entryList({QString(output.name) + "*"}, QDir::Files | QDir::Hidden),
                      QStringList{output.name});
        }
        QFile::remove(path(output.name));
    }
}

// Outputs that are not regular files are written through; "-" is the standard output.
TEST_F(RenderTest, PipesDevicesAndStandardOutputGetThePicture) {
    const QString project = writeProject(boxWithPhotos());
    const QStringList size = {"--size", "80x60"};
    ASSERT_EQ(runTool(size + QStringList{project, path("plain.png")}).exitCode, 0);
    const QByteArray plain = readFile(path("plain.png"));

    // A named pipe, with and without a picture extension: its reader gets the whole picture.
    for (const QStringList& naming : {QStringList{"pipe.png"}, QStringList{"pipe", "--format", "png"}}) {
        SCOPED_TRACE(naming.join(' ').toStdString());
        const QByteArray name = QFile::encodeName(path(naming.first()));
        ASSERT_EQ(mkfifo(name.constData(), 0600), 0);
        PipeReader reader(name);
        const ToolRun run = runTool(size + naming.mid(1) + QStringList{project, path(naming.first())});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(reader.received(), plain);
        struct stat status;
        ASSERT_EQ(::lstat(name.constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }

    // The standard output, in the format --format names.
    const ToolRun toStdout = runTool(size + QStringList{"--format", "png", project, "-"});
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.errors.toStdString();
    EXPECT_EQ(toStdout.output, plain);
    const ToolRun bmpToStdout = runTool(size + QStringList{"--format=BMP", project, "-"});
    EXPECT_EQ(bmpToStdout.exitCode, 0);
    EXPECT_TRUE(bmpToStdout.output.startsWith("BM"));

    // A link to a device that is always full: the failure is reported and the link stays.
    ASSERT_TRUE(QFile::link("/dev/full", path("full.png")));
    const ToolRun full = runTool(size + QStringList{project, path("full.png")});
    EXPECT_EQ(full.exitCode, 1) << full.errors.toStdString();
    EXPECT_TRUE(full.errors.contains("Stream write error")) << full.errors.toStdString();
    EXPECT_EQ(QFileInfo(path("full.png")).symLinkTarget(), "/dev/full");

    // What the format cannot be chosen from is a usage error.
    const struct {
        QStringList arguments;
        const char* says;
    } misuses[] = {
        {{project, "-"}, "--format"},
        {{"--format", "webp", project, "-"}, "--format"},
        {{"--format", "png", project, path("other.jpg")}, "does not match"},
        {{"--transparent", "--format", "jpg", project, "-"}, "--transparent"},
    };
    for (const auto& misuse : misuses) {
        const ToolRun run = runTool(misuse.arguments);
        EXPECT_EQ(run.exitCode, 2) << misuse.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(misuse.says)) << run.errors.toStdString();
        EXPECT_TRUE(run.output.isEmpty() || run.output.startsWith("Usage")) << "no picture";
    }
    EXPECT_FALSE(QFileInfo::exists(path("other.jpg")));
}

// Names as the system spells them: bytes that are not valid UTF-8 are a name like any other.
TEST_F(RenderTest, NamesThatAreNotUtf8Work) {
    const QByteArray folder = QFile::encodeName(temp.path());
    const QByteArray project = folder + "/caf\xe9.kbq";
    const QByteArray output = folder + "/r\xe9sultat\xff.png";
    writeFile(path("plain.kbq"), EncodeProject(boxWithPhotos()));
    ASSERT_EQ(::rename(QFile::encodeName(path("plain.kbq")).constData(), project.constData()), 0);

    ASSERT_EQ(runToolWithBytes({"--size", "40x30", project, output}), 0);
    const int fd = ::open(output.constData(), O_RDONLY);
    ASSERT_GE(fd, 0) << "written under its own name";
    char signature[8] = {};
    EXPECT_EQ(::read(fd, signature, 8), 8);
    ::close(fd);
    EXPECT_EQ(QByteArray(signature, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));

    // Written again, it is replaced and nothing else is left in the folder. (Qt cannot list or
    // remove these names either.)
    ASSERT_EQ(runToolWithBytes({"--size", "40x30", project, output}), 0);
    QList<QByteArray> names;
    if (DIR* listing = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(listing))
            if (entry->d_name[0] != '.' || std::strlen(entry->d_name) > 2) names << entry->d_name;
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, QList<QByteArray>({"caf\xe9.kbq", "front.jpg", "r\xe9sultat\xff.png", "side.bmp"}));
    EXPECT_EQ(runToolWithBytes({"--size", "40x30", folder + "/caf\xe8.kbq", output}), 3);
    ::unlink(project.constData());
    ::unlink(output.constData());
}

// A photo padded with comments to look able to hold a huge picture is a damaged photo.
TEST_F(RenderTest, PhotoPaddedWithCommentsIsRefusedAtOnce) {
    Shot record = boxWithPhotos();
    writeFile(path("padded.jpg"), PaddedJpeg(readFile(path("front.jpg")), 70 * 1024, 16384, 16384));
    record.FrontImageFile = path("padded.jpg");
    QElapsedTimer timer;
    timer.start();
    const ToolRun run = runTool({"--size", "40x30", writeProject(record), path("never.png")});
    EXPECT_EQ(run.exitCode, 4) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("Damaged JPEG file: 16384 x 16384 pixels")) << run.errors.toStdString();
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_FALSE(QFileInfo::exists(path("never.png")));
}

TEST_F(RenderTest, LookFlagsAnywhereOnTheLineEachDrawTheirOwnOption) {
    Shot r = boxWithPhotos();
    r.FogPreset = 0;
    const QString project = writeProject(r);
    const auto render = [&](const QStringList& arguments) {
        const QString out = path("look.png");
        QFile::remove(out);
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return read(out);
    };
    const QString out = path("look.png");
    const QImage plain = render({"--size", "240x180", project, out});
    ASSERT_EQ(plain.size(), QSize(240, 180));
    // Each flag alone, before or after the names, once or twice: one picture per option, each
    // unlike the plain one and unlike the others'.
    const struct {
        const char* flag;
        QStringList before, after;
    } cases[] = {
        {"--shadow", {"--shadow"}, {"--shadow", "--shadow"}},
        {"--reflection", {"--reflection"}, {"--reflection"}},
        {"--light", {"--light"}, {"--light", "--light"}},
    };
    QList<QImage> pictures;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const QImage first = render(c.before + QStringList{"--size", "240x180", project, out});
        const QImage second = render(QStringList{"--size", "240x180", project, out} + c.after);
        ASSERT_EQ(first.size(), plain.size());
        EXPECT_EQ(first, second) << "the place of a flag changes nothing";
        EXPECT_NE(first, plain);
        for (const QImage& other : pictures)
            EXPECT_NE(first, other);
        pictures << first;
    }
    const QImage all = render({"--light", "--size", "240x180", "--reflection", project, "--shadow", out});
    for (const QImage& one : pictures)
        EXPECT_NE(all, one);
    // Options end at "--": a name that looks like a flag is a name.
    const ToolRun named = runTool({"--size", "8x8", "--", project, "--shadow"});
    EXPECT_EQ(named.exitCode, 2) << "\"--shadow\" as an output name has no picture extension";
    EXPECT_TRUE(named.errors.contains("must end in")) << named.errors.toStdString();
}

// The tool reads photos as the window does: a JPEG stored on its side with an Exif orientation
// shows upright, and a PNG's transparent area shows white, its half transparent one blended with
// white, whatever colour the file keeps under them.
TEST_F(RenderTest, PhotosShowUprightAndTheirTransparentAreasWhite) {
    Shot r;
    r.ShapeForm = 3; // the flat picture, seen square on
    r.FieldWidth = r.FieldHeight = 50;
    r.Depth = 40;
    r.VerticalShift = r.HorizontalShift = 0;
    r.EyeAngle = 0;
    r.SideAngle = r.TiltAngle = 0;
    r.Turn = 0;
    r.BackgroundColor = 0x00404040;

    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               yellow = qRgb(255, 255, 0), white = qRgb(255, 255, 255);
    WriteOrientedJpeg(path("turned.jpg"), quarteredPhoto(96, 96, red, green, blue, yellow), 6, false);
    QImage corner(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            corner.setPixel(x, y,
                            y >= 32  ? qRgba(255, 0, 0, 255)
                            : x < 32 ? qRgba(0, 255, 0, 0)
                                     : qRgba(0, 0, 255, 128));
    ASSERT_TRUE(corner.save(path("corner.png"), "PNG"));

    const struct {
        const char* photo;
        QRgb quarters[4]; // top left, top right, bottom left, bottom right
        int tolerance;
    } cases[] = {
        {"turned.jpg", {red, green, blue, yellow}, 30},
        {"corner.png", {white, qRgb(127, 127, 255), red, red}, 3},
    };
    showView(200, 200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo);
        r.FrontImageFile = path(c.photo);
        const QString project = writeProject(r);
        const ToolRun run = runTool({"--size", "200x200", project, path("photo.bmp")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture = read(path("photo.bmp"));
        ASSERT_EQ(picture.size(), QSize(200, 200));
        // Where the front face's quarters lie, as the window draws the same project.
        ASSERT_TRUE(form->ReadProject(project));
        const QPointF centre = ProjectedPixel(*form, {0, 0, form->model().halfThick()}, picture.size());
        const QPointF topLeft = ProjectedPixel(
            *form, {-form->model().halfWidth(), form->model().halfHeight(), form->model().halfThick()},
            picture.size());
        const double dx = (centre.x() - topLeft.x()) / 2, dy = (centre.y() - topLeft.y()) / 2;
        ASSERT_GT(dx, 10);
        ASSERT_GT(dy, 10);
        for (int i = 0; i < 4; ++i) {
            const QRgb seen =
                picture.pixel(int(centre.x() + (i % 2 ? dx : -dx)), int(centre.y() + (i / 2 ? dy : -dy)));
            EXPECT_TRUE(ColorNear(seen, c.quarters[i], c.tolerance)) << "quarter " << i;
        }
    }
}

TEST_F(RenderTest, StudioSettingsDrawAsTheWindowDrawsThem) {
    // The window's settings come from its preferences, read at start-up.
    {
        QSettings ini(store->iniPath(), QSettings::IniFormat);
        const std::pair<const char*, const char*> look[] = {{"Look/Shadow", "1"},
                                                            {"Look/Reflection", "1"},
                                                            {"Look/Light", "1"},
                                                            {"Look/LightFromLeft", "1"},
                                                            {"Look/ShadowStrength", "80"},
                                                            {"Look/ShadowSoftness", "20"},
                                                            {"Look/ReflectionStrength", "55"}};
        for (const auto& [key, value] : look)
            ini.setValue(key, value);
    }
    form = std::make_unique<TForm1>();
    ASSERT_EQ(form->model().look().ShadowStrength, 80);
    showView(333, 207);
    Shot r = boxWithPhotos();
    r.FogPreset = 0;
    r.TiltAngle = -5;
    const QString project = writeProject(r);
    ASSERT_TRUE(form->ReadProject(project));
    QTest::qWait(50);
    const QImage window = frame().convertToFormat(QImage::Format_RGBA8888);
    const QStringList look = {"--shadow",
                              "--reflection",
                              "--light",
                              "--light-from",
                              "left",
                              "--shadow-strength",
                              "80",
                              "--shadow-softness=20",
                              "--reflection-strength",
                              "55"};
    const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
    const ToolRun run =
        runTool(look + QStringList{"--textures", "linear", "--size", size, project, path("tool.bmp")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QImage tool = read(path("tool.bmp"));
    ASSERT_EQ(tool.size(), window.size());
    int differing = 0, largest = 0;
    for (int y = 0; y < tool.height(); ++y)
        for (int x = 0; x < tool.width(); ++x) {
            const int d = channelDifference(tool.pixel(x, y), window.pixel(x, y));
            differing += d != 0;
            largest = std::max(largest, d);
        }
    EXPECT_LE(largest, 1);
    EXPECT_LE(differing, tool.width() * tool.height() / 1000) << differing << " pixels differ";

    // Each setting counts: with the defaults the picture is another one.
    const ToolRun defaults =
        runTool({"--shadow", "--reflection", "--light", "--size", size, project, path("d.bmp")});
    ASSERT_EQ(defaults.exitCode, 0) << defaults.errors.toStdString();
    EXPECT_NE(read(path("d.bmp")), tool);

    // Values outside what the settings take are usage errors.
    const struct {
        QStringList arguments;
        const char* message;
    } wrong[] = {
        {{"--shadow-strength", "101"}, "--shadow-strength needs a whole number from 0 to 100"},
        {{"--shadow-softness=-1"}, "--shadow-softness needs a whole number from 0 to 100"},
        {{"--reflection-strength", "half"}, "--reflection-strength needs a whole number from 0 to 100"},
        {{"--light-from", "above"}, "--light-from needs left or right"},
        {{"--light-from"}, "--light-from needs a value"},
        {{"--lens", "0"}, "--lens needs a whole number from 24 to 200"},
        {{"--lens=85mm"}, "--lens needs a whole number from 24 to 200"},
    };
    for (const auto& w : wrong) {
        const ToolRun refused = runTool(QStringList{project, path("never.png")} + w.arguments);
        EXPECT_EQ(refused.exitCode, 2) << w.message;
        EXPECT_TRUE(refused.errors.contains(w.message)) << refused.errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("never.png")));
}

namespace {
// The outline of a box drawn with a solid front photo on a background of its own.
struct DrawnBox {
    int height = 0;        // rows that show the box
    double frontEdges = 0; // the front face's shorter vertical edge over its longer one
};

DrawnBox measureBox(const QImage& picture, QRgb background, QRgb front) {
    DrawnBox box;
    int top = picture.height(), bottom = -1;
    std::vector<int> frontRows(size_t(picture.width()), 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (channelDifference(picture.pixel(x, y), background) > 8) top = std::min(top, y), bottom = y;
            if (channelDifference(picture.pixel(x, y), front) <= 40) ++frontRows[size_t(x)];
        }
    box.height = bottom - top + 1;
    // The front's height column by column runs straight from its left edge to its right one (its
    // first and last columns, where its corners cut in, left out): a line through the columns
    // between gives the edges' heights.
    const auto first = std::find_if(frontRows.begin(), frontRows.end(), [](int rows) { return rows > 0; });
    const auto last = std::find_if(frontRows.rbegin(), frontRows.rend(), [](int rows) { return rows > 0; });
    const double left = double(first - frontRows.begin()), right = double(frontRows.rend() - last - 1);
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int x = int(left + 0.15 * (right - left)); x <= int(right - 0.15 * (right - left)); ++x) {
        const double rows = frontRows[size_t(x)];
        n += 1, sx += x, sy += rows, sxx += double(x) * x, sxy += x * rows;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), offset = (sy - slope * sx) / n;
    const double leftEdge = offset + slope * left, rightEdge = offset + slope * right;
    box.frontEdges = std::min(leftEdge, rightEdge) / std::max(leftEdge, rightEdge);
    return box;
}
} // namespace

TEST_F(RenderTest, ALongLensKeepsTheBoxsHeightAndStraightensItsEdges) {
    const QRgb front = qRgb(220, 30, 30), background = qRgb(255, 255, 255);
    SaveResultBmp24(quarteredPhoto(32, 32, front, front, front, front), path("red.bmp"));
    SaveResultBmp24(
        quarteredPhoto(32, 32, qRgb(30, 160, 40), qRgb(30, 160, 40), qRgb(30, 160, 40), qRgb(30, 160, 40)),
        path("green.bmp"));
    // The forms that show the front's vertical edges, at their start views: seen from above, from
    // the side, and from the front leaning back.
    for (const int shape : {0, 1, 7, 8}) {
        SCOPED_TRACE(testing::Message() << "form " << shape);
        Shot r;
        r.ShapeForm = shape;
        r.FrontImageFile = path("red.bmp");
        r.SideImageFile = r.TopImageFile = path("green.bmp");
        r.BackgroundColor = 0x00FFFFFF;
        const TModeData& start = ViewModel::forms()[size_t(shape)];
        r.Depth = start.DepthStart, r.VerticalShift = start.VerticalStart;
        r.HorizontalShift = start.HorizontalStart, r.EyeAngle = start.EyeStart;
        r.SideAngle = float(start.SideStart), r.TiltAngle = float(start.TiltStart);
        const QString project = writeProject(r);
        for (const bool floor : {false, true}) {
            SCOPED_TRACE(floor ? "on the floor" : "no floor");
            const QStringList look = floor ? QStringList{"--shadow", "--reflection"} : QStringList{};
            ASSERT_EQ(runTool(look + QStringList{"--size", "400x400", project, path("view.bmp")}).exitCode,
                      0);
            ASSERT_EQ(
                runTool(look + QStringList{"--lens", "100", "--size", "400x400", project, path("tele.bmp")})
                    .exitCode,
                0);
            const DrawnBox view = measureBox(read(path("view.bmp")), background, front);
            const DrawnBox tele = measureBox(read(path("tele.bmp")), background, front);
            ASSERT_GT(view.height, 100);
            SCOPED_TRACE(testing::Message()
                         << "height " << view.height << " -> " << tele.height << ", front's edges "
                         << view.frontEdges << " -> " << tele.frontEdges);
            if (!floor) {
                EXPECT_NEAR(double(tele.height) / view.height, 1.0, 0.03);
            }
            EXPECT_GT(tele.frontEdges, view.frontEdges);
        }
    }
}

TEST_F(RenderTest, FitGivesTheBoxThePhotosProportionsAsTheWindowsCommandDoes) {
    const QRgb cover = qRgb(230, 60, 40);
    QImage photo(200, 300, QImage::Format_RGB888);
    photo.fill(cover);
    ASSERT_TRUE(photo.save(path("cover.png"), "PNG"));
    QImage spine(60, 300, QImage::Format_RGB888);
    spine.fill(qRgb(40, 90, 220));
    ASSERT_TRUE(spine.save(path("spine.png"), "PNG"));
    // A book seen square on, from far enough that all of it shows.
    Shot r;
    r.FrontImageFile = path("cover.png");
    r.SideImageFile = path("spine.png");
    r.ShapeForm = 8;
    r.FogPreset = 0;
    r.FieldWidth = r.FieldHeight = r.Thickness = 50;
    r.Depth = 60;
    r.VerticalShift = r.HorizontalShift = r.Turn = r.EyeAngle = 0;
    r.SideAngle = r.TiltAngle = 0;
    r.BackgroundColor = 0x00FFFFFF;
    const QString project = writeProject(r);
    const auto coverAspect = [&](const QImage& picture) {
        QRect shown;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (ColorNear(picture.pixel(x, y), cover, 6)) shown |= QRect(x, y, 1, 1);
        EXPECT_GT(shown.height(), 250);
        return double(shown.width()) / shown.height();
    };
    // The window's command gives the same box, so the same picture.
    showView(400, 400);
    ASSERT_TRUE(form->ReadProject(project));
    Control<QAction>(*form, "FitToPhotos1")->trigger();
    QTest::qWait(50);
    const QImage window = frame().convertToFormat(QImage::Format_RGBA8888);
    const QString size = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());

    ASSERT_EQ(runTool({"--size", size, project, path("plain.bmp")}).exitCode, 0);
    EXPECT_GT(std::abs(coverAspect(read(path("plain.bmp"))) - 2.0 / 3), 0.05) << "the bars stretch it";
    const ToolRun fitted = runTool({"--fit", "--size", size, project, path("fitted.bmp")});
    ASSERT_EQ(fitted.exitCode, 0) << fitted.errors.toStdString();
    const QImage tool = read(path("fitted.bmp"));
    EXPECT_NEAR(coverAspect(tool), 2.0 / 3, 2.0 / 3 / 100);
    ASSERT_EQ(window.size(), tool.size());
    int largest = 0;
    for (int y = 0; y < tool.height(); ++y)
        for (int x = 0; x < tool.width(); ++x)
            largest = std::max(largest, channelDifference(tool.pixel(x, y), window.pixel(x, y)));
    EXPECT_LE(largest, 1);
}

// A book from one wrap cover: green back, red spine with white lines of "text", blue front. The
// cover is cut at the spine's edges; the spine shows on the left face, the page edges (asked
// for) on the fore-edge, top and bottom; the back photo of its own takes the back's place.
TEST_F(RenderTest, AWrapCoverGivesTheBookItsBackSpineAndFrontAndPagesTheirEdges) {
    const QRgb back = WrapBackGreen, spine = WrapSpineRed, front = WrapFrontBlue;
    ASSERT_TRUE(MakeWrapCover(300, 60, 300, 400).save(path("wrap.png"), "PNG"));
    QImage own(300, 400, QImage::Format_RGB888);
    own.fill(qRgb(230, 200, 20));
    ASSERT_TRUE(own.save(path("own-back.png"), "PNG"));

    Shot r;
    r.ShapeForm = 8;
    r.FogPreset = 0;
    r.FieldWidth = 50, r.FieldHeight = 67, r.Thickness = 30;
    r.Depth = 80;
    r.VerticalShift = r.HorizontalShift = r.Turn = 0;
    r.EyeAngle = 0;
    r.TiltAngle = 15; // the top in view too
    r.BackgroundColor = 0x00303030;
    const auto shares = [&](float sideAngle, const QStringList& options) {
        r.SideAngle = sideAngle;
        const QString project = writeProject(r);
        const QString output = path("book.png");
        QFile::remove(output);
        const ToolRun run = runTool(QStringList(options) << "--size"
                                                         << "300x300" << project << output);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture = read(output);
        std::map<std::string, double> share;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                const int red = qRed(p), green = qGreen(p), blue = qBlue(p);
                if (ColorNear(p, back, 40)) share["back"] += 1;
                if (ColorNear(p, spine, 40)) share["spine"] += 1;
                if (ColorNear(p, front, 40)) share["front"] += 1;
                if (ColorNear(p, qRgb(230, 200, 20), 40)) share["own back"] += 1;
                // Warm off-white paper, darker lines included.
                if (red > 180 && red - blue >= 8 && red - blue <= 40 && std::abs(red - green) < 12)
                    share["paper"] += 1;
            }
        for (auto& [name, count] : share)
            count /= double(picture.width()) * picture.height();
        return share;
    };
    const QStringList wrapped = {"--wrap", path("wrap.png"), "--spine", "60"};

    // Turned so that the spine shows beside the front.
    auto seen = shares(30, wrapped);
    EXPECT_GT(seen["front"], 0.05);
    EXPECT_GT(seen["spine"], 0.004);
    EXPECT_LT(seen["back"], 0.0005) << "the back's green is cut off the front";
    // Turned the other way, the fore-edge and the top show paper with --pages, the spine's red
    // without.
    seen = shares(-40, QStringList(wrapped) << "--pages");
    EXPECT_GT(seen["front"], 0.05);
    EXPECT_GT(seen["paper"], 0.005);
    EXPECT_LT(seen["spine"], 0.0005);
    seen = shares(-40, wrapped);
    EXPECT_LT(seen["paper"], 0.0005);
    EXPECT_GT(seen["spine"], 0.005);
    // From behind: the back, not the front.
    seen = shares(180, wrapped);
    EXPECT_GT(seen["back"], 0.05);
    EXPECT_LT(seen["front"], 0.0005);
    // A back photo of its own shows there; the project keeps it and the page edges as well.
    seen = shares(180, {"--back", path("own-back.png")});
    EXPECT_GT(seen["own back"], 0.05);
    r.Additions.BackImageFile = path("own-back.png");
    r.Additions.PageEdges = true;
    seen = shares(180, {});
    EXPECT_GT(seen["own back"], 0.05);
    seen = shares(-40, {});
    EXPECT_GT(seen["paper"], 0.005);
    // A project's wrap cover gives the slots that name it (or nothing); a slot naming a photo of
    // its own shows that photo, as the window does after a photo is loaded over a cover's part.
    r.Additions = ProjectAdditions();
    r.Additions.WrapCoverFile = path("wrap.png");
    r.Additions.WrapSpineLeft = 300;
    r.Additions.WrapSpineRight = 360;
    r.FrontImageFile = path("own-back.png");
    r.SideImageFile = path("wrap.png");
    seen = shares(30, {});
    EXPECT_GT(seen["own back"], 0.05) << "the front's own photo";
    EXPECT_LT(seen["front"], 0.0005);
    EXPECT_GT(seen["spine"], 0.004) << "the spine cut from the cover";
    seen = shares(180, {});
    EXPECT_GT(seen["back"], 0.05) << "the back cut from the cover";
    r.FrontImageFile.clear();
    r.SideImageFile.clear();
    // A spine wider than the cover leaves no back or front: refused as a photo that cannot be used.
    r.Additions = ProjectAdditions();
    r.SideAngle = 30;
    const ToolRun wide =
        runTool({"--wrap", path("wrap.png"), "--spine", "700", writeProject(r), path("x.png")});
    EXPECT_EQ(wide.exitCode, 4) << wide.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("x.png")));
}

// The book turned to show its spine square on. Without --spine the cover is cut at the spine's
// edges found in it, not where the box's proportions put them (134 of the 860 columns, which
// would bring the back's green and the front's blue onto the spine); --spine and the edges a
// project keeps still win.
TEST_F(RenderTest, AWrapCoverIsCutAtTheSpineFoundInItUnlessTheSpineIsGiven) {
    ASSERT_TRUE(MakeWrapCover(400, 60, 400, 400).save(path("wrap.png"), "PNG"));
    Shot r = BookShowingItsSpine();
    const auto spineFace = [&](const QStringList& options) {
        const QString output = path("spine.png");
        QFile::remove(output);
        const ToolRun run = runTool(QStringList(options) << "--size"
                                                         << "300x300" << writeProject(r) << output);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return WrapColourShares(read(output));
    };
    const QString wrap = path("wrap.png");
    auto seen = spineFace({"--wrap", wrap});
    EXPECT_GT(seen["spine"], 0.05);
    EXPECT_LT(seen["back"], 0.0005);
    EXPECT_LT(seen["front"], 0.0005);
    seen = spineFace({"--wrap", wrap, "--spine", "200"});
    EXPECT_GT(seen["back"], 0.01) << "--spine wins";
    EXPECT_GT(seen["front"], 0.01) << "--spine wins";
    // A project's cover without its edges is cut at the edges found, as the window cuts it.
    r.Additions.WrapCoverFile = wrap;
    r.FrontImageFile = r.SideImageFile = wrap;
    seen = spineFace({});
    EXPECT_GT(seen["spine"], 0.05);
    EXPECT_LT(seen["back"], 0.0005);
    EXPECT_LT(seen["front"], 0.0005);
    r.Additions.WrapSpineLeft = 330;
    r.Additions.WrapSpineRight = 530;
    seen = spineFace({});
    EXPECT_GT(seen["back"], 0.01) << "the project's own edges win";
    EXPECT_GT(seen["front"], 0.01) << "the project's own edges win";
}

TEST_F(RenderTest, FrameFitsTheBoxWithItsShadowAndReflectionIntoThePicture) {
    // Shifted off the middle, under fog: the start form (a flat picture), a book and the box
    // lying flat, at 2000 x 2000 and 3000 x 2000, drawn in parts.
    Shot r = boxWithPhotos();
    for (const int shape : {3, 8, 5})
        for (const char* size : {"2000x2000", "3000x2000"}) {
            SCOPED_TRACE(testing::Message() << "form " << shape << " at " << size);
            r.ShapeForm = shape;
            const QString project = writeProject(r);
            const ToolRun run = runTool({"--shadow", "--reflection", "--light", "--frame", "8",
                                         "--transparent", "--size", size, project, path("framed.png")});
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            EXPECT_TRUE(FittedWithMargin(QImage(path("framed.png")), 8));
        }
    // Another margin, given the other way, with --fit changing the box first: the frame is of the
    // box as it is drawn.
    ASSERT_EQ(runTool({"--frame=25", "--fit", "--shadow", "--transparent", "--size", "900x600",
                       writeProject(boxWithPhotos()), path("framed.png")})
                  .exitCode,
              0);
    EXPECT_TRUE(FittedWithMargin(QImage(path("framed.png")), 25));
    // Without --frame, the picture as the view frames it.
    ASSERT_EQ(runTool({"--shadow", "--transparent", "--size", "900x600", writeProject(boxWithPhotos()),
                       path("view.png")})
                  .exitCode,
              0);
    EXPECT_FALSE(FittedWithMargin(QImage(path("view.png")), 25));
}

// A large photo of one-pixel black and white stripes on a book's spine drawn about 30 pixels
// wide: sampled smoothly the spine is an even middle grey; with the linear filter it speckles
// (each pixel hits a black or a white stripe, or a blend of the two, as the spacing beats).
TEST_F(RenderTest, SmoothTexturesTurnAStripedSpineIntoAnEvenGrey) {
    QImage stripes(2000, 1000, QImage::Format_RGB888);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    SaveResultBmp24(stripes, path("stripes.bmp"));
    // The spine's pixels are those where a plain green side photo shows, drawn at the same view.
    QImage green(2000, 1000, QImage::Format_RGB888);
    green.fill(qRgb(0, 255, 0));
    SaveResultBmp24(green, path("green.bmp"));
    QImage blue(700, 1000, QImage::Format_RGB888);
    blue.fill(qRgb(0, 0, 255));
    SaveResultBmp24(blue, path("front.bmp"));
    Shot book;
    book.ShapeForm = 8;
    book.FrontImageFile = path("front.bmp");
    book.SideAngle = 60; // the spine turned towards the viewer
    book.TiltAngle = 0;
    book.FogPreset = 0;
    book.BackgroundColor = 0x00FFFFFF;

    const auto draw = [&](const QString& side, const QString& textures, const QString& name) {
        Shot shot = book;
        shot.SideImageFile = path(side);
        const ToolRun run = runTool(
            {"--textures", textures, "--size", "400x300", writeProject(shot, name + ".kbq"), path(name)});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return read(path(name));
    };
    const QImage mask = draw("green.bmp", "linear", "mask.png");
    struct Spread {
        double mean = 0, variance = 0; // of the grey, and of the difference between neighbours
    };
    int spineWidth = 0;
    const auto spread = [&](const QImage& picture) {
        double sum = 0, neighbourSquares = 0;
        int pixels = 0, pairs = 0;
        spineWidth = 0;
        // Inner pixels of the spine only: both neighbours across are spine too.
        const auto inSpine = [&](int x, int y) { return mask.pixel(x, y) == qRgba(0, 255, 0, 255); };
        for (int y = 0; y < mask.height(); ++y) {
            int width = 0;
            for (int x = 1; x + 1 < mask.width(); ++x) {
                if (!inSpine(x, y)) continue;
                ++width;
                const double grey = qGray(picture.pixel(x, y));
                sum += grey;
                ++pixels;
                if (inSpine(x + 1, y)) {
                    const double step = grey - qGray(picture.pixel(x + 1, y));
                    neighbourSquares += step * step;
                    ++pairs;
                }
            }
            spineWidth = std::max(spineWidth, width);
        }
        EXPECT_GT(pairs, 1000);
        return Spread{pixels ? sum / pixels : 0, pairs ? neighbourSquares / pairs : 0};
    };
    const Spread linear = spread(draw("stripes.bmp", "linear", "linear.png"));
    const Spread smooth = spread(draw("stripes.bmp", "smooth", "smooth.png"));
    EXPECT_GE(spineWidth, 20);
    EXPECT_LE(spineWidth, 45);
    std::fprintf(stderr, "spine %d px wide: linear mean %.1f variance %.1f, smooth mean %.1f variance %.1f\n",
                 spineWidth, linear.mean, linear.variance, smooth.mean, smooth.variance);
    EXPECT_NEAR(smooth.mean, 127.5, 12.75);
    EXPECT_LE(smooth.variance * 2, linear.variance);
}

namespace {
// Plain colours for the faces of the six-photo box; far enough apart that a face's photo is
// never taken for another's.
const QRgb SideCyan = qRgb(30, 200, 200), TopGreen = qRgb(40, 200, 40), RightMagenta = qRgb(200, 40, 200),
           BottomYellow = qRgb(220, 200, 30);

// The share of a picture's pixels near a colour.
double shareOf(const QImage& picture, QRgb colour) {
    double near = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            near += ColorNear(picture.pixel(x, y), colour, 40);
    return near / (double(picture.width()) * picture.height());
}
} // namespace

// The right and bottom photos show on their own faces, in the window and in kubiqo-render, from
// the project and from --right/--bottom; the side photo stays on the left face and the top photo
// on the top. Without them the right face shows the side photo and the bottom the top photo.
TEST_F(RenderTest, TheRightAndBottomPhotosShowOnTheirOwnFaces) {
    const auto plainPhoto = [&](const char* name, QRgb colour) {
        QImage photo(40, 40, QImage::Format_RGB888);
        photo.fill(colour);
        EXPECT_TRUE(photo.save(path(name), "PNG"));
        return path(name);
    };
    Shot r;
    r.SideImageFile = plainPhoto("side.png", SideCyan);
    r.TopImageFile = plainPhoto("top.png", TopGreen);
    const QString right = plainPhoto("right.png", RightMagenta);
    const QString bottom = plainPhoto("bottom.png", BottomYellow);
    r.ShapeForm = 0;
    r.FogPreset = 0;
    r.FieldWidth = r.FieldHeight = 50;
    r.Thickness = 60;
    r.Depth = 80;
    r.VerticalShift = r.HorizontalShift = r.Turn = 0;
    r.EyeAngle = 0;
    r.BackgroundColor = 0x00303030;

    const struct {
        const char* view;
        float sideAngle, tilt;
        QRgb own, shared; // the face's own photo, and the one it shows without it
        bool otherSide;   // the face seen is the left or the top: its photo stays
    } views[] = {
        {"the right face", -40, 0, RightMagenta, SideCyan, false},
        {"the left face", 40, 0, SideCyan, RightMagenta, true},
        {"the bottom", 20, -25, BottomYellow, TopGreen, false},
        {"the top", 20, 25, TopGreen, BottomYellow, true},
    };
    const struct {
        const char* how;
        bool inProject;
        QStringList options;
    } givings[] = {
        {"neither", false, {}},
        {"from the project", true, {}},
        {"from the options", false, {"--right", right, "--bottom", bottom}},
    };
    showView(200, 200);
    for (const auto& v : views) {
        for (const auto& g : givings) {
            SCOPED_TRACE(std::string(v.view) + ", " + g.how);
            Shot shot = r;
            shot.SideAngle = v.sideAngle;
            shot.TiltAngle = v.tilt;
            if (g.inProject) {
                shot.Additions.RightImageFile = right;
                shot.Additions.BottomImageFile = bottom;
            }
            const QString project = writeProject(shot);
            const ToolRun run = runTool(QStringList(g.options) << "--size"
                                                               << "200x200" << project << path("six.png"));
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            std::vector<std::pair<std::string, QImage>> pictures = {{"kubiqo-render", read(path("six.png"))}};
            if (g.options.isEmpty()) {
                ASSERT_TRUE(form->ReadProject(project));
                QTest::qWait(50);
                pictures.emplace_back("window", frame());
            }
            const bool given = g.inProject || !g.options.isEmpty();
            for (const auto& [where, picture] : pictures) {
                SCOPED_TRACE(where);
                const QRgb shown = v.otherSide || given ? v.own : v.shared;
                const QRgb hidden = v.otherSide ? v.shared : given ? v.shared : v.own;
                EXPECT_GT(shareOf(picture, shown), 0.004);
                EXPECT_LT(shareOf(picture, hidden), 0.0005);
            }
        }
    }
}

namespace {
const QRgb StripeBlue = qRgb(30, 30, 160), StripeYellow = qRgb(240, 220, 40);

// Which stripe a pixel shows: 1 blue, 2 yellow, 0 a blend of the two or anything else.
int stripeOf(QRgb pixel) {
    if (ColorNear(pixel, StripeBlue, 30)) return 1;
    if (ColorNear(pixel, StripeYellow, 30)) return 2;
    return 0;
}

bool isBackgroundRed(QRgb pixel) {
    return qRed(pixel) > 150 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

// A box on a red background, the lens and the light left as the view has them.
Shot roundedBoxOnRed(int rounding) {
    Shot r;
    r.ShapeForm = 0;
    r.FogPreset = 0;
    r.FieldWidth = r.FieldHeight = 50;
    r.Thickness = 60;
    r.Depth = 50;
    r.VerticalShift = r.HorizontalShift = r.Turn = 0;
    r.BackgroundColor = 0x000000FF;
    r.Additions.EdgeRounding = rounding;
    return r;
}
} // namespace

// Fine stripes on the front and the side photos run over the rounded edge between them: at
// 1080 x 1080 the background shows nowhere inside the box, no column of the box is a line of
// its own, and from each column to the next the stripes go on (a shift of more than a pixel
// where the photos meet would show in many rows at once).
TEST_F(RenderTest, FineStripesRunOverARoundedEdgeWithoutASeamOrAGap) {
    QImage stripes(64, 256, QImage::Format_RGB888);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (y / 4) % 2 ? StripeYellow : StripeBlue);
    ASSERT_TRUE(stripes.save(path("stripes.png"), "PNG"));
    for (const int rounding : {10, 3}) {
        SCOPED_TRACE(rounding);
        Shot r = roundedBoxOnRed(rounding);
        r.FrontImageFile = r.SideImageFile = path("stripes.png");
        r.EyeAngle = 10;
        r.SideAngle = 30;
        r.TiltAngle = 0;
        const ToolRun run = runTool(
            {"--textures", "linear", "--size", "1080x1080", writeProject(r), path("stripes-box.png")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture = read(path("stripes-box.png"));

        // Each row's span of box, and no background within it.
        int redInside = 0, top = picture.height(), bottom = -1;
        std::vector<std::pair<int, int>> spans(size_t(picture.height()), {-1, -1});
        for (int y = 0; y < picture.height(); ++y) {
            int first = -1, last = -1;
            for (int x = 0; x < picture.width(); ++x)
                if (!isBackgroundRed(picture.pixel(x, y))) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) continue;
            spans[size_t(y)] = {first, last};
            top = std::min(top, y), bottom = std::max(bottom, y);
            for (int x = first + 2; x <= last - 2; ++x)
                redInside += isBackgroundRed(picture.pixel(x, y));
        }
        ASSERT_GT(bottom - top, 300) << "the box fills much of the picture";
        EXPECT_EQ(redInside, 0) << "background seen through the box";

        // The columns every row of the box's middle half covers.
        int left = 0, right = picture.width();
        for (int y = top + (bottom - top) / 4; y <= bottom - (bottom - top) / 4; ++y)
            left = std::max(left, spans[size_t(y)].first + 3),
            right = std::min(right, spans[size_t(y)].second - 3);
        ASSERT_GT(right - left, 200);
        const int y0 = top + (bottom - top) / 4, y1 = bottom - (bottom - top) / 4;
        int worstShift = 0, worstLine = 0;
        for (int x = left; x < right; ++x) {
            int changes = 0, disagreeing = 0, neither = 0, previous = 0;
            for (int y = y0; y <= y1; ++y) {
                const int here = stripeOf(picture.pixel(x, y)), next = stripeOf(picture.pixel(x + 1, y));
                neither += here == 0;
                if (here != 0 && previous != 0 && here != previous) ++changes;
                if (here != 0) previous = here;
                disagreeing += here != 0 && next != 0 && here != next;
            }
            // A stripe's edge slants by less than a pixel from one column to the next.
            worstShift = std::max(worstShift, disagreeing - changes);
            worstLine = std::max(worstLine, neither * 100 / (y1 - y0 + 1));
        }
        EXPECT_LE(worstShift, 2) << "stripes shifted where two columns meet";
        EXPECT_LT(worstLine, 60) << "a column that is mostly neither stripe: a seam";
    }
}

// Seen square on, the box's outline is a rectangle whose corners are quarter circles of the
// radius asked for (as far in as a circle is at each row below the top), and a sharp box's a
// rectangle.
TEST_F(RenderTest, TheOutlinesCornersFollowTheRadius) {
    QImage blue(40, 40, QImage::Format_RGB888);
    blue.fill(qRgb(30, 30, 200));
    ASSERT_TRUE(blue.save(path("blue.png"), "PNG"));
    for (const int rounding : {0, 5, 10}) {
        SCOPED_TRACE(rounding);
        Shot r = roundedBoxOnRed(rounding);
        r.FrontImageFile = path("blue.png");
        r.Thickness = 100;
        r.EyeAngle = 0;
        r.SideAngle = 0;
        r.TiltAngle = 0;
        const ToolRun run = runTool({"--size", "1080x1080", writeProject(r), path("outline.png")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture = read(path("outline.png"));
        int top = -1, bottom = -1;
        std::vector<int> firstOfRow(size_t(picture.height()), -1);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                if (!isBackgroundRed(picture.pixel(x, y))) {
                    firstOfRow[size_t(y)] = x;
                    break;
                }
            if (firstOfRow[size_t(y)] < 0) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        ASSERT_GT(top, 0);
        const int middle = (top + bottom) / 2;
        int rightOfMiddle = picture.width() - 1;
        while (isBackgroundRed(picture.pixel(rightOfMiddle, middle)))
            --rightOfMiddle;
        const SceneValues scene = SceneOfShot(r);
        const double radius =
            EdgeRadiusOf(scene) / (2 * scene.HalfWidth) * (rightOfMiddle - firstOfRow[size_t(middle)] + 1);
        if (rounding > 0) {
            ASSERT_GT(radius, 10) << "a corner large enough to measure";
        }
        // Each row's first pixel of the box, as the point where the outline crosses the row's
        // middle: its distance from the corner circle's centre (the radius in from the outline's
        // top and left) is the radius. Measured across the outline, not along a row, so that the
        // rows near the top, where a circle runs nearly level, count no more than the others.
        const double left = firstOfRow[size_t(middle)];
        double worst = 0;
        for (int below = 0; below < std::max(4, int(radius)); ++below) {
            const double x = firstOfRow[size_t(top + below)] - left, y = below + 0.5;
            const double off = rounding == 0 ? x : std::hypot(radius - x, radius - y) - radius;
            worst = std::max(worst, std::abs(off));
        }
        EXPECT_LT(worst, 1.5) << "pixels between the outline's corner and a circle of the radius";
    }
}

// The rounding as a project keeps it, as --round gives it and as a batch row's column gives it
// draws the same picture; --round 0 takes a project's rounding away, back to the sharp box.
TEST_F(RenderTest, TheRoundingOfAProjectAnOptionAndABatchColumnDrawAlike) {
    Shot sharp = boxWithPhotos();
    Shot rounded = sharp;
    rounded.Additions.EdgeRounding = 6;
    writeProject(sharp, "sharp.kbq");
    writeProject(rounded, "rounded.kbq");
    const auto draw = [&](const QStringList& arguments, const QString& output) {
        const ToolRun run = runTool(QStringList{"--size", "240x180"} << arguments << path(output));
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return read(path(output));
    };
    const QImage fromProject = draw({path("rounded.kbq")}, "project.png");
    EXPECT_EQ(draw({"--round", "6", path("sharp.kbq")}, "option.png"), fromProject);
    EXPECT_NE(fromProject, draw({path("sharp.kbq")}, "sharp.png"));
    EXPECT_EQ(draw({"--round", "0", path("rounded.kbq")}, "unrounded.png"), read(path("sharp.png")));
    writeFile(path("jobs.csv"), "output,project,round\nbatch.png,sharp.kbq,6\n");
    const ToolRun batch = runTool({"--batch", path("jobs.csv"), "--size", "240x180", "--jobs", "1"});
    ASSERT_EQ(batch.exitCode, 0) << batch.errors.toStdString();
    EXPECT_EQ(read(path("batch.png")), fromProject);
}

// The rounded box, with right and bottom photos of its own, in the fog: the window and
// kubiqo-render draw the same picture. The tool draws in bands, each with a projection of its
// own, and over the rounding's small faces that moves a few pixels of a corner by a few levels:
// allowed, but no more (another photo or a face left out would differ by far more).
TEST_F(RenderTest, TheRoundedBoxWithItsOwnRightAndBottomPhotosIsTheSameInTheWindowAndTheTool) {
    Shot r = boxWithPhotos();
    r.Additions.EdgeRounding = 7;
    r.Additions.RightImageFile = path("front.jpg");
    r.Additions.BottomImageFile = path("side.bmp");
    r.SideAngle = -35.5f;
    r.TiltAngle = -20.0f;
    const WindowAgainstTool compared = windowAgainstTool(r, 2);
    const QImage& tool = compared.tool;
    ASSERT_FALSE(tool.isNull());
    EXPECT_LE(compared.largest, 16);
    EXPECT_LE(compared.beyond, compared.pixels / 5000) << compared.beyond << " pixels differ by more than 2";
    const QString size = QStringLiteral("%1x%2").arg(tool.width()).arg(tool.height());
    // The rounding is drawn: the sharp box differs.
    r.Additions.EdgeRounding = 0;
    ASSERT_EQ(
        runTool({"--textures", "linear", "--size", size, writeProject(r, "sharp.kbq"), path("sharp.bmp")})
            .exitCode,
        0);
    EXPECT_NE(read(path("sharp.bmp")), tool);
}

namespace {
// How much of a transparent picture is covered, in pixels: the box's area, to a fraction of a
// pixel (its edges are partly covered).
double coveredArea(const QImage& picture) {
    double area = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            area += qAlpha(picture.pixel(x, y)) / 255.0;
    return area;
}
} // namespace

// A seamless loop: as the view frames it, frame 0 is the still at the shot's side angle and frame
// k the still turned by 360 * k / frames (to the left: the angle falls), pixel for pixel, the
// studio light and the shadow staying where they are; the step from the last frame back to the
// first is a step like the others. Drawn by one worker or by three, the frames are the same.
TEST_F(RenderTest, TurntableFramesAreTheStillsTurnedStepByStep) {
    Shot r = boxWithPhotos();
    const QStringList look = {"--shadow", "--reflection", "--light", "--size", "64x64"};
    const QString project = writeProject(r);
    for (const QString jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs.toStdString());
        const QString pattern = path("jobs" + jobs + "-%04d.png");
        const ToolRun run = runTool(look + QStringList{"--turntable", "8", "--jobs", jobs, project, pattern});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(QDir(temp.path()).entryList({"jobs" + jobs + "-*"}, QDir::Files | QDir::Hidden).size(), 8);
    }
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        Shot turned = r;
        turned.SideAngle = std::fmod(r.SideAngle - 45.0f * float(k), 360.0f);
        const QString still = path(QStringLiteral("still%1.png").arg(k));
        ASSERT_EQ(runTool(look + QStringList{writeProject(turned, "turned.kbq"), still}).exitCode, 0);
        const QImage frame = read(AnimationFrameName(path("jobs1-%04d.png"), k));
        EXPECT_EQ(frame, read(still));
        EXPECT_EQ(frame, read(AnimationFrameName(path("jobs3-%04d.png"), k)));
    }
    EXPECT_NE(read(path("jobs1-0000.png")), read(path("jobs1-0001.png")));
    // To the right, frame k is the left turn's frame 8 - k.
    ASSERT_EQ(runTool(look + QStringList{"--turntable", "8", "--direction", "right", project, path("right%04d.png")})
                  .exitCode,
              0);
    for (int k = 1; k < 8; ++k) {
        const QImage right = read(AnimationFrameName(path("right%04d.png"), k));
        const QImage left = read(AnimationFrameName(path("jobs1-%04d.png"), 8 - k));
        int differing = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                differing += channelDifference(right.pixel(x, y), left.pixel(x, y)) > 2;
        EXPECT_LE(differing, 4) << k << ": the same angle a whole turn apart";
    }
}

// "Fit the box" frames all of the turn at once: each frame is the view's picture of that angle
// zoomed by one and the same factor, so the box keeps its size from frame to frame, where each
// frame fitted on its own would be zoomed by a factor of its own and grow and shrink as it turns.
TEST_F(RenderTest, TurntableFramingHoldsStill) {
    Shot r = boxWithPhotos();
    r.TiltAngle = 0;
    r.Turn = 0;
    r.FieldWidth = 80;
    r.Thickness = 20;
    // All of it in the view's picture at every angle.
    r.HorizontalShift = r.VerticalShift = 0;
    r.Depth = 45;
    const QString project = writeProject(r);
    const QStringList options = {"--transparent", "--size", "300x300"};
    const QStringList fitted = options + QStringList{"--frame", "5"};
    ASSERT_EQ(runTool(fitted + QStringList{"--turntable", "12", project, path("fit%04d.png")}).exitCode, 0);
    std::vector<double> zoom, zoomAlone;
    for (int k = 0; k < 12; ++k) {
        Shot turned = r;
        turned.SideAngle = std::fmod(r.SideAngle - 30.0f * float(k), 360.0f);
        const QString still = writeProject(turned, "turned.kbq");
        ASSERT_EQ(runTool(options + QStringList{still, path("view.png")}).exitCode, 0);
        ASSERT_EQ(runTool(fitted + QStringList{still, path("alone.png")}).exitCode, 0);
        // The zoom of each side is the root of the area's.
        const double asView = coveredArea(read(path("view.png")));
        ASSERT_GT(asView, 400);
        zoom.push_back(std::sqrt(coveredArea(read(AnimationFrameName(path("fit%04d.png"), k))) / asView));
        zoomAlone.push_back(std::sqrt(coveredArea(read(path("alone.png"))) / asView));
    }
    const auto spread = [](const std::vector<double>& values) {
        const auto [least, most] = std::minmax_element(values.begin(), values.end());
        return (*most - *least) / *most;
    };
    EXPECT_LE(spread(zoom), 0.01) << "one zoom for every frame: " << testing::PrintToString(zoom);
    EXPECT_GT(spread(zoomAlone), 0.03) << "fitted one by one, the box would change its size: "
                                       << testing::PrintToString(zoomAlone);
}

// The output's name chooses the animation; MP4 is H.264 of even size (an odd size made even, as a
// note says), its frames all there; without kubiqo-video a clear message and nothing written.
TEST_F(RenderTest, TurntableVideoNeedsKubiqoVideoAndEvenSizes) {
    const QString project = writeProject(boxWithPhotos());
    const ToolRun run = runTool({"--turntable", "6", "--seconds", "2", "--size", "65x48", project, path("turn.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("note: a video needs an even width and height: 65x48 made 66x48"))
        << run.errors.toStdString();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                            "stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate", "-of",
                            "default=noprint_wrappers=1", path("turn.mp4")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString shown = QString::fromUtf8(probe.readAllStandardOutput());
    for (const char* wanted : {"codec_name=h264\n", "pix_fmt=yuv420p\n", "width=66\n", "height=48\n",
                               "nb_read_frames=6\n", "r_frame_rate=3/1\n"})
        EXPECT_TRUE(shown.contains(QLatin1String(wanted))) << wanted << " in " << shown.toStdString();

    // kubiqo-render alone, with no kubiqo-video beside it or on PATH.
    const QString alone = path("alone/kubiqo-render");
    ASSERT_TRUE(QDir().mkpath(path("alone")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KUBIQO_RENDER_EXE), alone));
    QProcessEnvironment env = withoutDisplay();
    env.insert("PATH", path("alone"));
    QProcess lone;
    lone.setProcessEnvironment(env);
    writeFile(path("old.webm"), "old");
    lone.start(alone, {"--turntable", "4", "--size", "32x32", project, path("old.webm")});
    ASSERT_TRUE(lone.waitForFinished(60000));
    EXPECT_EQ(lone.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(lone.readAllStandardError()).contains("need kubiqo-video (package kubiqo-video)"));
    EXPECT_EQ(readFile(path("old.webm")), "old");
    EXPECT_EQ(QDir(temp.path()).entryList({"*.webm*"}, QDir::Files | QDir::Hidden), QStringList{"old.webm"});
}

// Settings that make no turntable, or an output that names none, are refused before anything is
// drawn, each with its reason.
TEST_F(RenderTest, TurntableRefusesWhatMakesNoTurntable) {
    const QString project = writeProject(boxWithPhotos());
    const QStringList before = QDir(temp.path()).entryList(QDir::Files | QDir::Hidden);
    struct Case {
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"--turntable", "1", "turn.webp"}, "from 2 to 3600"},
        {{"--turntable", "3601", "turn.webp"}, "from 2 to 3600"},
        {{"--turntable", "8", "--seconds", "0", "turn.webp"}, "--seconds needs a number of seconds above 0"},
        {{"--turntable", "8", "--seconds", "-2", "turn.webp"}, "--seconds needs"},
        {{"--turntable", "8", "--seconds", "soon", "turn.webp"}, "--seconds needs"},
        {{"--turntable", "8", "--turns", "0", "turn.webp"}, "--turns needs a whole number from 1 to 100"},
        {{"--turntable", "8", "--direction", "up", "turn.webp"}, "--direction needs left or right"},
        {{"--turntable", "8", "turn.avi"}, "must end in .mp4, .webm, .webp or .gif"},
        {{"--turntable", "8", "turn.png"}, "PNG frames named with %04d"},
        {{"--turntable", "8", "turn%04d.mp4"}, "%04d numbers PNG frames"},
        {{"--turntable", "8", "--format", "gif", "turn.webp"}, "leave out --format"},
        {{"--turntable", "8", "--transparent", "turn.mp4"}, "MP4 (H.264) has no alpha"},
        {{"--turntable", "8", "--thumbnail", "64", "turn.webp"}, "--thumbnail does not go with --turntable"},
        {{"--turntable", "8", "-"}, "needs an output file"},
        {{"--seconds", "3", "still.png"}, "--seconds needs --turntable"},
        {{"--direction", "left", "still.png"}, "--direction needs --turntable"},
        {{"--jobs", "2", "still.png"}, "--jobs needs --turntable"},
        {{"still.mp4"}, "it needs --turntable FRAMES"},
        {{"still.webp"}, "it needs --turntable FRAMES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QStringList arguments;
        for (const QString& argument : c.arguments)
            arguments << (argument.contains('.') && !argument.startsWith('-') ? path(argument) : argument);
        arguments.insert(arguments.size() - 1, project);
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errors.contains(QLatin1String(c.says))) << run.errors.toStdString();
    }
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), before) << "nothing written";
}

// Stopped (Ctrl+C, a polite kill) or out of room, a turntable leaves no file and no temporary
// file, an old file as it was, a message and a failure's status.
TEST_F(RenderTest, TurntableStoppedOrOutOfRoomLeavesTheOldFile) {
    const QString project = writeProject(boxWithPhotos());
    for (const char* name : {"turn.webp", "turn.mp4", "turn%04d.png"}) {
        SCOPED_TRACE(name);
        const QString target = path(name), old = AnimationFrameName(target, 0);
        writeFile(old, "old");
        // Each frame alone fits: the whole does not (a frame does not for PNG frames).
        const ToolRun full = runWithRoomFor(QString(name).endsWith(".png") ? 1000 : 3000,
                                            {"--turntable", "60", "--size", "96x96", "--light", project, target});
        EXPECT_EQ(full.exitCode, 1) << full.errors.toStdString();
        EXPECT_TRUE(full.errors.contains(target)) << full.errors.toStdString();
        EXPECT_EQ(readFile(old), "old");
        EXPECT_EQ(QDir(temp.path()).entryList({"*turn*"}, QDir::Files | QDir::Hidden), QStringList{QFileInfo(old).fileName()});

        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(signal);
            QProcess process;
            QProcessEnvironment env = withoutDisplay();
            env.insert("KUBIQO_RENDER_TIMING", "1");
            process.setProcessEnvironment(env);
            process.setReadChannel(QProcess::StandardError);
            process.start(QStringLiteral(KUBIQO_RENDER_EXE), {"--turntable", "3600", "--size", "96x96", project, target});
            ASSERT_TRUE(process.waitForStarted());
            // Once the framing is done, the output is opened and the frames are being drawn.
            QByteArray said;
            while (!said.contains("phase framing") && process.waitForReadyRead(60000))
                said += process.readAllStandardError();
            ASSERT_TRUE(said.contains("phase framing")) << said.toStdString();
            ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
            ASSERT_TRUE(process.waitForFinished(60000));
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 1);
            said += process.readAllStandardError();
            EXPECT_TRUE(said.contains("Stopped: nothing was written")) << said.toStdString();
            EXPECT_EQ(readFile(old), "old");
            EXPECT_EQ(QDir(temp.path()).entryList({"*turn*"}, QDir::Files | QDir::Hidden), QStringList{QFileInfo(old).fileName()});
        }
        QFile::remove(old);
    }
}

namespace {
// A hard cover bound, its photos one colour each (front red, back blue, spine green) so that
// which face a pixel shows can be told, on black without fog, the eye level with it.
Shot boundHardCover(RenderTest& t) {
    QImage front(40, 56, QImage::Format_RGB888), back(40, 56, QImage::Format_RGB888),
        spine(12, 56, QImage::Format_RGB888);
    front.fill(qRgb(220, 30, 30));
    back.fill(qRgb(30, 30, 220));
    spine.fill(qRgb(30, 200, 30));
    SaveResultBmp24(front, t.path("red.bmp"));
    SaveResultBmp24(back, t.path("blue.bmp"));
    SaveResultBmp24(spine, t.path("green.bmp"));
    Shot r;
    r.ShapeForm = 8;
    r.FrontImageFile = t.path("red.bmp");
    r.SideImageFile = t.path("green.bmp");
    r.Additions.BackImageFile = t.path("blue.bmp");
    r.Additions.Book = BookShape::Bound;
    r.BackgroundColor = 0;
    r.FieldWidth = 60;
    r.FieldHeight = 60;
    r.Thickness = 100;
    r.Depth = 45;
    r.EyeAngle = 0;
    r.VerticalShift = 0;
    r.HorizontalShift = 0;
    r.Turn = 0;
    return r;
}

bool isRed(QRgb p) {
    return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80;
}
bool isBlue(QRgb p) {
    return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 80;
}
bool isPaper(QRgb p) {
    return qRed(p) > 180 && qGreen(p) > 180 && qBlue(p) > 160;
}
bool isBackground(QRgb p) {
    return qRed(p) < 20 && qGreen(p) < 20 && qBlue(p) < 20;
}
} // namespace

// Seen from the fore-edge side at a three-quarter view, a bound hard cover shows its pages set
// back between its boards: along a row across the middle, the front board's red, the paper of the
// fore-edge, then the back board's blue edge standing out beyond the paper before the background.
// The block shows no blue there: its back is flush with the paper.
TEST_F(RenderTest, ABoundHardCoverShowsItsPagesSetBackBetweenItsBoards) {
    for (const float sideAngle : {-50.0f, -62.0f}) {
        SCOPED_TRACE(sideAngle);
        Shot r = boundHardCover(*this);
        r.SideAngle = sideAngle;
        const auto rowOf = [&](const Shot& shot, const QString& name) {
            const ToolRun run = runTool({"--size", "480x480", writeProject(shot, name + ".kbq"), path(name + ".png")});
            EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
            const QImage picture = read(path(name + ".png"));
            // The runs of what the row shows, left to right: r(ed), p(aper), b(lue), k (background).
            QString runs;
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, picture.height() / 2);
                const QChar kind = isRed(p) ? 'r' : isPaper(p) ? 'p' : isBlue(p) ? 'b' : isBackground(p) ? 'k' : '?';
                if (kind != '?' && (runs.isEmpty() || runs.back() != kind)) runs += kind;
            }
            return runs;
        };
        EXPECT_TRUE(rowOf(r, "bound").contains("rpbk")) << rowOf(r, "bound").toStdString();
        r.Additions.Book = BookShape::Block;
        r.Additions.PageEdges = true;
        EXPECT_TRUE(rowOf(r, "block").contains("rpk")) << rowOf(r, "block").toStdString();
    }
}

// Seen from above, straight down on its top, the bound hard cover's outline is its boards' and
// its spine's: at the fore-edge the boards stand out beyond the pages by the overhang, and at the
// spine the outline bulges out from the straight line between the boards' ends by the spine's
// round. The block's outline is a rectangle at both ends.
TEST_F(RenderTest, ABoundHardCoverSeenFromAboveHasARoundSpineAndBoardsBeyondItsPages) {
    Shot r = boundHardCover(*this);
    r.SideAngle = 0;
    r.TiltAngle = 90;
    const auto outlineOf = [&](const Shot& shot, const QString& name) {
        const ToolRun run = runTool({"--size", "640x640", writeProject(shot, name + ".kbq"), path(name + ".png")});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture = read(path(name + ".png"));
        // Each row's leftmost and rightmost pixel of the book.
        std::vector<std::pair<int, int>> rows;
        for (int y = 0; y < picture.height(); ++y) {
            int left = -1, right = -1;
            for (int x = 0; x < picture.width(); ++x)
                if (!isBackground(picture.pixel(x, y))) {
                    if (left < 0) left = x;
                    right = x;
                }
            if (left >= 0) rows.push_back({left, right});
        }
        return rows;
    };
    const auto bound = outlineOf(r, "top-bound");
    r.Additions.Book = BookShape::Block;
    const auto block = outlineOf(r, "top-block");
    ASSERT_GT(bound.size(), 40u);
    ASSERT_GT(block.size(), 40u);
    // The middle row against the rows a tenth in from either end (within the boards' thickness
    // would be too close to the end at this scale).
    const auto middle = [](const auto& rows) { return rows[rows.size() / 2]; };
    const auto nearEnds = [](const auto& rows) {
        const size_t in = std::max<size_t>(1, rows.size() / 40);
        return std::pair{rows[in], rows[rows.size() - 1 - in]};
    };
    const auto [blockFirst, blockLast] = nearEnds(block);
    EXPECT_NEAR(middle(block).first, blockFirst.first, 1) << "the block's spine is straight";
    EXPECT_NEAR(middle(block).second, blockFirst.second, 1) << "the block's fore-edge is straight";

    const SceneValues scene = SceneOfShot(r);
    SceneValues boundScene = scene;
    boundScene.Binding = BookBinding::HardCover;
    const BoundBookMeasures m = BoundBookMeasuresOf(boundScene);
    const double pixelsPerUnit = double(middle(block).second - middle(block).first) / (2 * scene.HalfWidth);
    const auto [boundFirst, boundLast] = nearEnds(bound);
    // The spine's crown stands out from where the covers end by about the round's depth.
    const double bulge = (boundFirst.first + boundLast.first) / 2.0 - middle(bound).first;
    EXPECT_GT(bulge, 0.6 * m.spineBulge * pixelsPerUnit) << "spine bulge in pixels";
    EXPECT_LT(bulge, 1.3 * m.spineBulge * pixelsPerUnit);
    EXPECT_NEAR(middle(bound).first, middle(block).first, 2) << "its crown where the block's spine was";
    // The boards' ends reach the fore-edge; the pages between them sit back by the overhang.
    const double setBack = (boundFirst.second + boundLast.second) / 2.0 - middle(bound).second;
    EXPECT_GT(setBack, 0.5 * m.overhang * pixelsPerUnit) << "pages set back in pixels";
    EXPECT_LT(setBack, 1.6 * m.overhang * pixelsPerUnit);
}

// The bound book, rounded, with its own back: the window and kubiqo-render draw the same picture
// (as for the rounded box, a few pixels of the small faces may move by a few levels).
TEST_F(RenderTest, TheBoundBookIsTheSameInTheWindowAndTheTool) {
    for (const int shape : {0, 1}) {
        SCOPED_TRACE(shape);
        Shot r = boundHardCover(*this);
        r.ShapeForm = 8 + shape; // the hard cover, then the soft cover
        r.FrontImageFile = path("front.jpg");
        boxWithPhotos();
        r.Additions.EdgeRounding = 6;
        r.SideAngle = shape == 0 ? -40.0f : 55.0f;
        r.TiltAngle = -15;
        r.FogPreset = 1;
        const WindowAgainstTool compared = windowAgainstTool(r, 2);
        ASSERT_FALSE(compared.tool.isNull());
        EXPECT_LE(compared.largest, 16);
        EXPECT_LE(compared.beyond, compared.pixels / 5000) << compared.beyond << " pixels differ by more than 2";
    }
}

// The shape as a project keeps it, as --book gives it and as a batch row's column gives it draws
// the same picture; --book block takes a project's bound book back to the block, and a word the
// option does not know is a usage error.
TEST_F(RenderTest, TheBookShapeOfAProjectAnOptionAndABatchColumnDrawAlike) {
    Shot bound = boundHardCover(*this);
    bound.SideAngle = -40;
    Shot block = bound;
    block.Additions.Book = BookShape::Block;
    writeProject(block, "block.kbq");
    writeProject(bound, "bound.kbq");
    const auto draw = [&](const QStringList& arguments, const QString& output) {
        const ToolRun run = runTool(QStringList{"--size", "240x180"} << arguments << path(output));
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return read(path(output));
    };
    const QImage fromProject = draw({path("bound.kbq")}, "project.png");
    EXPECT_EQ(draw({"--book", "bound", path("block.kbq")}, "option.png"), fromProject);
    EXPECT_EQ(draw({"--book=BOUND", path("block.kbq")}, "upper.png"), fromProject);
    EXPECT_NE(fromProject, draw({path("block.kbq")}, "block.png"));
    EXPECT_EQ(draw({"--book", "block", path("bound.kbq")}, "unbound.png"), read(path("block.png")));
    writeFile(path("jobs.csv"), "output,project,book\nbatch.png,block.kbq,bound\nbad.png,block.kbq,round\n");
    const ToolRun batch = runTool({"--batch", path("jobs.csv"), "--size", "240x180", "--jobs", "1"});
    EXPECT_EQ(batch.exitCode, 6) << "the row with a shape it does not know fails alone";
    EXPECT_TRUE(batch.errors.contains("--book needs block or bound")) << batch.errors.toStdString();
    EXPECT_EQ(read(path("batch.png")), fromProject);
    const ToolRun wrong = runTool({"--book", "hard", path("bound.kbq"), path("wrong.png")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(path("wrong.png")));
}
