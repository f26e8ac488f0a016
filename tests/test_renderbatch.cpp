// kubiqo-render --batch, run as its own process with no display: a job list drawn into pictures.
#include "gl/qimagepictures.h"
#include "picture/resultfiles.h"
#include "project/projectfile.h"
#include "support/testsupport.h"
#include "support/wrapcovers.h"

#include <QDir>
#include <gif_lib.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/types.h>
#include <utility>

#ifndef KUBIQO_RENDER_EXE
// Lets the source compile when the build defines no path to the tool; SetUp checks the path before
// a test uses it.
#define KUBIQO_RENDER_EXE ""
#endif

namespace {

// What one run of the tool left behind. exitCode keeps -1 unless the process ended by itself, so a
// run that crashed, hung or never started cannot match the codes 0, 2 and 6 that the tests expect.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

// Runs the tool to its end and gathers its result. The display variables are taken out of the
// inherited environment, so a developer's desktop session cannot help a tool that has to draw
// without one. A run that fails to start, takes over five minutes or dies by a signal comes back
// with exitCode -1 and a "did not finish" text, which the tests print with their failed checks.
ToolRun runTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KUBIQO_RENDER_TIMING"})
        env.remove(name);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KUBIQO_RENDER_EXE), arguments);
    process.write(input);
    // Ends the tool's standard input once the written bytes are through. A run with "--batch -"
    // reads its list from there, and without the end of input it would wait for more until the
    // timeout.
    process.closeWriteChannel();
    ToolRun run;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        // Collects the killed process before the QProcess object goes out of scope, since
        // destroying it while the process still runs makes Qt warn and wait there instead.
        process.waitForFinished();
        run.errors = "did not finish: " + process.errorString();
        return run;
    }
    run.exitCode = process.exitCode();
    // Both streams land in one text, standard error first, so a test can look for a message
    // without knowing which stream carries it. A check that the text starts with a message thus
    // looks at standard error whenever that is not empty.
    run.errors = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    return run;
}

// Brings a picture of whatever file type to one pixel format, because QImage's comparison also
// looks at the format and could call equal pixels different. A file that is missing or unreadable
// gives a null picture, which stays null through the conversion; callers test for that before they
// compare two pictures.
QImage read(const QString& path) {
    return QImage(path).convertToFormat(QImage::Format_RGBA8888);
}

// Gives each test a fresh temporary folder holding three photos and two projects. Tests write a
// job list there with writeList, run the tool on it with runTool, then look at the pictures, the
// messages and the report. Since googletest builds a new fixture for each test, nothing one test
// writes reaches another.
class RenderBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT here keeps the test body from running, so a missing tool shows up as one
        // clear message with its path instead of a row of failed comparisons.
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QFileInfo(QStringLiteral(KUBIQO_RENDER_EXE)).isExecutable()) << KUBIQO_RENDER_EXE;
        // The three photos differ in size, proportions and colours, so a photo put on the wrong
        // face changes the picture. The two BMP files keep their pixels exactly; the JPEG does
        // not, but each run decodes the same file.
        SaveResultJpeg(quarteredPhoto(64, 48, qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200),
                                      qRgb(220, 220, 40)),
                       path("front.jpg"), 90);
        SaveResultBmp24(quarteredPhoto(16, 40, qRgb(250, 120, 0), qRgb(0, 120, 250), qRgb(90, 0, 90),
                                       qRgb(240, 240, 240)),
                        path("side.bmp"));
        SaveResultBmp24(
            quarteredPhoto(40, 16, qRgb(10, 10, 10), qRgb(120, 250, 0), qRgb(0, 90, 90), qRgb(250, 250, 250)),
            path("top.bmp"));
        Shot r;
        // Full paths, so the project finds its photos from a list in any folder. The test with
        // lists in the folders "one" and "two" depends on this.
        r.FrontImageFile = path("front.jpg");
        r.SideImageFile = path("side.bmp");
        r.ShapeForm = 0;
        r.FogPreset = 1;
        r.BackgroundColor = 0x00406080;
        r.Thickness = 70;
        r.Turn = 150;
        r.SideAngle = 35.5f;
        r.TiltAngle = 20.0f;
        writeFile(path("box.kbq"), EncodeProject(r));
        // The book project is the box project with only the form and the page edges changed; the
        // photos, angles, fog and background set above carry over.
        r.ShapeForm = 8;
        r.Additions.PageEdges = true;
        writeFile(path("book.kbq"), EncodeProject(r));
    }

    QString path(const QString& name) const { return temp.filePath(name); }

    // A list in the temporary folder; relative names in it start there.
    QString writeList(const QByteArray& text, const QString& name = "jobs.csv") {
        return writeFile(path(name), text);
    }

    // Twelve small jobs, three of them broken each in its own way (rows 4, 8 and 11).
    QByteArray twelveJobs() const {
        // The header is row 1 in the tool's messages, so the fourth, eighth and eleventh jobs are
        // reported as rows 5, 9 and 12. The good jobs between them vary in form given by number or
        // name, background, shadow, samples, size and file type. garbage.kbq is not made by SetUp:
        // a test using this list writes it first, so that the row fails on the file's content and
        // not on its absence.
        return "output,project,front,side,top,form,size,background,shadow,samples\n"
               "out/p1.png,box.kbq,,,,,64x48,,,\n"
               "out/p2.png,book.kbq,,,,,64x48,,yes,\n"
               "out/p3.png,,front.jpg,side.bmp,top.bmp,CD jewel box,64x48,#336699,,\n"
               "out/broken-photo.png,,front.jpg,nowhere.bmp,top.bmp,2,64x48,,,\n"
               "out/p5.jpg,,front.jpg,side.bmp,,0,64x48,,,\n"
               "out/p6.png,box.kbq,,,,,48x48,,,4\n"
               "out/p7.png,,front.jpg,,top.bmp,pizza box,64x48,#000000,,\n"
               "out/broken-project.png,garbage.kbq,,,,,64x48,,,\n"
               "out/p9.bmp,book.kbq,,,,,64x48,,no,\n"
               "out/p10.png,,front.jpg,side.bmp,top.bmp,9,64x48,,,\n"
               "out/broken-value.png,box.kbq,,,,,64 by 48,,,\n"
               "out/p12.gif,box.kbq,,,,,32x32,,,\n";
    }

    // The nine outputs of twelveJobs that must succeed, without their folder, because reportLines
    // keys its map by the bare file name. The gaps at p4, p8 and p11 are the broken jobs.
    QStringList goodOutputs() const {
        return {"p1.png", "p2.png", "p3.png", "p5.jpg", "p6.png", "p7.png", "p9.bmp", "p10.png", "p12.gif"};
    }

    // Removes the folder and all that was written to it when the fixture is destroyed.
    QTemporaryDir temp;
};

// The report's lines after its header, by output.
std::map<QString, QStringList> reportLines(const QString& path) {
    // Gives for each output four fields: the output, the state, a number and the message. An
    // unreadable report gives an empty map, which the callers' checks on its size catch. Two
    // limits come with the simple parsing: an output path must hold no comma, and two outputs with
    // the same file name in different folders would share one entry.
    QFile file(path);
    std::map<QString, QStringList> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    const QList<QByteArray> all = file.readAll().split('\n');
    // Starts at 1 to pass over the header. The line end after the last job leaves an empty last
    // piece, which the loop skips.
    for (int i = 1; i < all.size(); ++i) {
        if (all[i].isEmpty()) continue;
        QStringList fields = QString::fromUtf8(all[i]).split(',');
        // The message may hold commas; it is last.
        const QString message = fields.mid(3).join(',');
        // Puts the message back together as a single fourth field. A line "a.png,failed,0,x, y"
        // splits into five pieces; mid(3) joins the last two to "x, y", so index 3 is the whole
        // message, and it exists even where the message is empty.
        fields = fields.mid(0, 3) << message;
        lines[QFileInfo(fields[0]).fileName()] = fields;
    }
    return lines;
}

TEST_F(RenderBatchTest, BrokenRowsFailAloneWithRowAndCauseAndTheReportHasEveryJob) {
    // Present but unreadable as a project, so row 9 fails while decoding and its message has to
    // name this file.
    writeFile(path("garbage.kbq"), "not a project");
    const QString list = writeList(twelveJobs());
    // The outputs' folder is made as needed.
    const ToolRun run = runTool({"--batch", list, "--jobs", "2", "--report", path("report.csv")});
    // The code 6 stands for a batch that ran through its list with some jobs failing, unlike 2 for
    // a list that could not be read.
    EXPECT_EQ(run.exitCode, 6) << qPrintable(run.errors);
    for (const QString& name : goodOutputs()) {
        const QImage picture = read(path("out/" + name));
        EXPECT_FALSE(picture.isNull()) << qPrintable(name);
    }
    const QStringList outputs = QDir(path("out")).entryList(QDir::Files);
    // Nine files and no more: a failed job must not leave a broken or empty picture under its
    // output's name.
    EXPECT_EQ(outputs.size(), 9) << qPrintable(outputs.join(' '));
    EXPECT_EQ(read(path("out/p6.png")).size(), QSize(48, 48));
    EXPECT_EQ(read(path("out/p12.gif")).size(), QSize(32, 32));

    // The row number goes to the messages and the output name to the report, so each failure can
    // be looked up in both. The text for row 9 stops after the number, as its cause is checked
    // separately with the full path of the project.
    const struct {
        const char* line;
        const char* output;
    } failures[] = {
        {"row 5: Cannot load the photo ", "broken-photo.png"},
        {"row 9: ", "broken-project.png"},
        {"row 12: --size needs WIDTHxHEIGHT", "broken-value.png"},
    };
    for (const auto& failure : failures)
        EXPECT_TRUE(run.errors.contains(QString("kubiqo-render: ") + failure.line)) << failure.line << "\n"
                                                                                    << qPrintable(run.errors);
    EXPECT_TRUE(run.errors.contains("nowhere.bmp")) << qPrintable(run.errors);
    // Counting the prefix makes sure that each broken row is reported once and that no good row is
    // reported at all.
    EXPECT_EQ(run.errors.count(QStringLiteral("kubiqo-render: row ")), 3) << qPrintable(run.errors);
    EXPECT_TRUE(run.errors.contains("12 of 12 jobs: 9 written, 0 skipped, 3 failed"))
        << qPrintable(run.errors);

    const std::map<QString, QStringList> report = reportLines(path("report.csv"));
    ASSERT_EQ(report.size(), 12u);
    for (const QString& name : goodOutputs()) {
        ASSERT_EQ(report.count(name), 1u) << qPrintable(name);
        EXPECT_EQ(report.at(name)[1], "written");
        EXPECT_GT(report.at(name)[2].toDouble(), 0.0);
        EXPECT_EQ(report.at(name)[3], "");
    }
    for (const auto& failure : failures) {
        ASSERT_EQ(report.count(failure.output), 1u) << failure.output;
        EXPECT_EQ(report.at(failure.output)[1], "failed");
        EXPECT_FALSE(report.at(failure.output)[3].isEmpty());
    }
    // The same cause appears in both places, but only the message on the error stream carries the
    // row number; the report's line is already tied to its job by the output.
    EXPECT_TRUE(run.errors.contains("row 9: " + path("garbage.kbq") + ": ")) << qPrintable(run.errors);
    EXPECT_TRUE(report.at("broken-project.png")[3].startsWith(path("garbage.kbq") + ": "));
}

TEST_F(RenderBatchTest, ShardsTogetherAreTheWholeListWithoutOverlap) {
    writeFile(path("garbage.kbq"), "not a project");
    const QString list = writeList(twelveJobs());
    QSet<QString> seen;
    int total = 0;
    // Twelve jobs over three shards give four each. The broken jobs, counted from 0, are 3, 7 and
    // 10, which fall to shards 0, 1 and 1 by their remainder modulo 3. Shard 2 therefore has no
    // failure, which is why both 0 and 6 are allowed as exit codes.
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const QString report = path(QString("report-%1.csv").arg(shard[0]));
        const ToolRun run = runTool({"--batch", list, "--shard", shard, "--report", report, "--quiet"});
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 6) << qPrintable(run.errors);
        const std::map<QString, QStringList> lines = reportLines(report);
        EXPECT_EQ(lines.size(), 4u) << shard;
        for (const auto& [output, fields] : lines) {
            // The set finds an output that two shards both took, and the total finds one that none
            // took; with both at 12 the shards divide the list exactly.
            EXPECT_FALSE(seen.contains(output)) << qPrintable(output) << " in two shards";
            seen.insert(output);
            ++total;
        }
    }
    EXPECT_EQ(total, 12);
    EXPECT_EQ(seen.size(), 12);
    // Every N-th job from K: rows 2, 5, 8, 11 (jobs 0, 3, 6, 9) are shard 0.
    const std::map<QString, QStringList> first = reportLines(path("report-0.csv"));
    for (const char* output : {"p1.png", "broken-photo.png", "p7.png", "p10.png"})
        EXPECT_EQ(first.count(output), 1u) << output;
}

TEST_F(RenderBatchTest, SkipExistingRedoesNothingAndFinishesTheMissingOnes) {
    QByteArray text = "output,project\n";
    for (int i = 1; i <= 5; ++i)
        text += QString("out/s%1.png,box.kbq\n").arg(i).toUtf8();
    const QString list = writeList(text);
    // Fills the folder first, at the size given on the command line, since the list has no size
    // column. The later run uses the same list and size, so it differs only in skipping and in the
    // number of workers.
    ASSERT_EQ(runTool({"--batch", list, "--size", "40x30"}).exitCode, 0);
    std::map<QString, QDateTime> times;
    // Taken before two of the files are removed, so the three that stay can be compared with their
    // times from the first run.
    for (int i = 1; i <= 5; ++i)
        times[QString("out/s%1.png").arg(i)] = QFileInfo(path(QString("out/s%1.png").arg(i))).lastModified();
    ASSERT_TRUE(QFile::remove(path("out/s2.png")));
    ASSERT_TRUE(QFile::remove(path("out/s5.png")));
    // File times have at least millisecond steps here; a redone file would get a later one.
    QThread::msleep(20);

    const ToolRun run = runTool({"--batch", list, "--size", "40x30", "--skip-existing", "--jobs", "2"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    EXPECT_TRUE(run.errors.contains("5 of 5 jobs: 2 written, 3 skipped, 0 failed")) << qPrintable(run.errors);
    // An exact match of the times shows that the skipped files were not written again, even with
    // the same pixels.
    for (int i : {1, 3, 4})
        EXPECT_EQ(QFileInfo(path(QString("out/s%1.png").arg(i))).lastModified(),
                  times[QString("out/s%1.png").arg(i)])
            << i;
    for (int i : {2, 5})
        EXPECT_EQ(read(path(QString("out/s%1.png").arg(i))).size(), QSize(40, 30)) << i;
}

TEST_F(RenderBatchTest, SamePicturesAsTheSingleRunAndWithOneOrTwoWorkers) {
    const QByteArray text = "output,project,front,side,top,form,fit,back\n"
                            "box.png,box.kbq,,,,,,\n"
                            "book.png,book.kbq,,,,,yes,top.bmp\n"
                            "photos.png,,front.jpg,side.bmp,top.bmp,0,,\n";
    // The folders must exist before writeList puts a list in them. Separate folders also keep the
    // second run from overwriting the pictures of the first, as both lists name the same outputs.
    for (const char* folder : {"one", "two"})
        QDir(temp.path()).mkdir(folder);
    // The lists sit in their own folders: outputs land there, the photos are named by the
    // projects with full paths, and the photo rows name them relative to the list.
    QByteArray relative = text;
    relative.replace("box.kbq", path("box.kbq").toUtf8())
        .replace("book.kbq", path("book.kbq").toUtf8())
        .replace("front.jpg", "../front.jpg")
        .replace("side.bmp,", "../side.bmp,")
        .replace("top.bmp", "../top.bmp");
    const ToolRun one =
        runTool({"--batch", writeList(relative, "one/jobs.csv"), "--size", "80x60", "--jobs", "1"});
    const ToolRun two =
        runTool({"--batch", writeList(relative, "two/jobs.csv"), "--size", "80x60", "--jobs", "2"});
    ASSERT_EQ(one.exitCode, 0) << qPrintable(one.errors);
    ASSERT_EQ(two.exitCode, 0) << qPrintable(two.errors);
    for (const char* name : {"box.png", "book.png", "photos.png"}) {
        const QImage a = read(path(QString("one/") + name)), b = read(path(QString("two/") + name));
        // Two null pictures compare as equal, so the first is checked for being a picture; the
        // comparison then covers the second as well.
        ASSERT_FALSE(a.isNull()) << name;
        EXPECT_EQ(a, b) << name;
    }
    // The single run of each project draws the same pixels.
    const ToolRun box = runTool({"--size", "80x60", path("box.kbq"), path("single-box.png")});
    // The options repeat the book row's columns: its "yes" under fit becomes --fit and its top.bmp
    // under back becomes --back. The box row sets neither, so its single run above needs only the
    // size.
    const ToolRun book = runTool(
        {"--size", "80x60", "--fit", "--back", path("top.bmp"), path("book.kbq"), path("single-book.png")});
    ASSERT_EQ(box.exitCode, 0) << qPrintable(box.errors);
    ASSERT_EQ(book.exitCode, 0) << qPrintable(book.errors);
    EXPECT_EQ(read(path("single-box.png")), read(path("one/box.png")));
    EXPECT_EQ(read(path("single-book.png")), read(path("one/book.png")));
    // Guards the comparisons above, which would also hold if the tool drew the same picture for
    // whatever it was given.
    EXPECT_NE(read(path("one/box.png")), read(path("one/photos.png")));
}

// A book from its print cover alone, and a row's background over a project's: each as the same
// job given another way.
TEST_F(RenderBatchTest, AWrapCoverAloneMakesABookAndARowsBackgroundWinsOverTheProjects) {
    const QImage back =
        quarteredPhoto(50, 60, qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 0));
    const QImage spine =
        quarteredPhoto(20, 60, qRgb(250, 250, 0), qRgb(0, 250, 250), qRgb(250, 0, 250), qRgb(9, 9, 9));
    const QImage front =
        quarteredPhoto(50, 60, qRgb(30, 60, 90), qRgb(90, 60, 30), qRgb(160, 200, 240), qRgb(240, 200, 160));
    // Lays the three parts side by side as a printed cover: 50 columns of back, 20 of spine and 50
    // of front make 120. Column 65 comes from the spine's column 15, and column 100 from the
    // front's column 30. BMP keeps the pixels unchanged, so cutting at 50 and 70 gives back
    // exactly the separate parts saved below.
    QImage wrap(120, 60, QImage::Format_RGB888);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            wrap.setPixel(x, y,
                          x < 50   ? back.pixel(x, y)
                          : x < 70 ? spine.pixel(x - 50, y)
                                   : front.pixel(x - 70, y));
    SaveResultBmp24(wrap, path("wrap.bmp"));
    SaveResultBmp24(back, path("back-part.bmp"));
    SaveResultBmp24(spine, path("spine-part.bmp"));
    SaveResultBmp24(front, path("front-part.bmp"));
    Shot coloured = DecodeProject(readFile(path("box.kbq")));
    // The project's number holds red in its lowest byte: 0x00302010 is red 0x10, green 0x20 and
    // blue 0x30, the same colour as #102030 in the list. Written in the list's order it would be
    // another colour, and the two pictures would differ.
    coloured.BackgroundColor = 0x00302010;
    writeFile(path("coloured.kbq"), EncodeProject(coloured));

    // The spine column takes either a width or a photo: 20 in the first row says how many columns
    // of the wrap are spine, while the second row names a file. The last two rows draw the same
    // box, one with the colour from the row and one with it from the project.
    const QByteArray list = "output,form,wrap,spine,front,side,back,project,background\n"
                            "wrapped.png,hard cover book,wrap.bmp,20,,,,,\n"
                            "parts.png,hard cover book,,,front-part.bmp,spine-part.bmp,back-part.bmp,,\n"
                            "row-colour.png,,,,,,,box.kbq,#102030\n"
                            "project-colour.png,,,,,,,coloured.kbq,\n";
    const ToolRun run = runTool({"--batch", writeList(list), "--size", "80x60", "--jobs", "1"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    const QImage wrapped = read(path("wrapped.png"));
    ASSERT_FALSE(wrapped.isNull());
    EXPECT_EQ(wrapped, read(path("parts.png"))) << "the cover fills back, spine and front";
    const QImage rowColour = read(path("row-colour.png"));
    ASSERT_FALSE(rowColour.isNull());
    EXPECT_EQ(rowColour, read(path("project-colour.png")));
    // The corner lies outside the box, so it shows the bare background. This ties the colour to
    // its real channels, which two equal pictures alone could not do.
    EXPECT_EQ(rowColour.pixel(0, 0), qRgba(0x10, 0x20, 0x30, 255));
}

// More photos than a worker keeps, all of one size: whatever the worker keeps or lets go, each
// job shows its own photo.
TEST_F(RenderBatchTest, MorePhotosThanAWorkerKeepsAndEachJobShowsItsOwn) {
    constexpr int Jobs = 16;
    QByteArray list = "output,front,side,top,form\n";
    for (int i = 0; i < Jobs; ++i) {
        // Runs from 10 to 235 in steps of 15, so shade and 250 - shade both stay within 0 to 255.
        // For the last job, 10 + 15 * 15 = 235 and 250 - 235 = 15. The steps keep neighbouring
        // photos visibly apart even after JPEG compression.
        const int shade = 10 + i * 15;
        SaveResultJpeg(quarteredPhoto(64, 48, qRgb(shade, 30, 250 - shade), qRgb(250 - shade, shade, 30),
                                      qRgb(30, 250 - shade, shade), qRgb(shade, shade, 200)),
                       path(QStringLiteral("front%1.jpg").arg(i)), 90);
        list += QStringLiteral("out/p%1.png,front%1.jpg,side.bmp,top.bmp,0\n").arg(i).toUtf8();
    }
    // One worker takes all sixteen jobs, so whatever it keeps from earlier jobs is in play for the
    // later ones. With more workers each would see fewer photos.
    const ToolRun batch = runTool({"--batch", writeList(list), "--size", "80x60", "--jobs", "1"});
    ASSERT_EQ(batch.exitCode, 0) << qPrintable(batch.errors);
    QList<QImage> pictures;
    for (int i = 0; i < Jobs; ++i) {
        pictures.append(read(path(QStringLiteral("out/p%1.png").arg(i))));
        ASSERT_FALSE(pictures.last().isNull()) << i;
        // Compares each picture with all earlier ones, 120 pairs in all, so a photo carried over
        // from any earlier job is found and not just one from the job right before.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << "job " << i << " shows the photo of job " << j;
    }
    // The last jobs, drawn by a worker that drew nothing before, are the same pictures.
    for (int i = Jobs - 3; i < Jobs; ++i) {
        // A list name of its own for each job. Its output goes beside the list and not into "out",
        // so the batch's pictures stay as they were.
        const QString alone = QStringLiteral("alone%1.csv").arg(i);
        writeList(QStringLiteral("output,front,side,top,form\nalone%1.png,front%1.jpg,side.bmp,top.bmp,0\n")
                      .arg(i)
                      .toUtf8(),
                  alone);
        const ToolRun single = runTool({"--batch", path(alone), "--size", "80x60", "--jobs", "1"});
        ASSERT_EQ(single.exitCode, 0) << qPrintable(single.errors);
        EXPECT_EQ(read(path(QStringLiteral("alone%1.png").arg(i))), pictures[i]) << i;
    }
}

// A book turned to show its spine square on, from rows with a wrap cover: without a spine
// column the cover is cut at the spine's edges found in it (the box's proportions would give 134
// of its 860 columns to the spine, the back's green and the front's blue with them); a row's
// spine wins, and leaves the next row of the worker that keeps the cover alone.
TEST_F(RenderBatchTest, WrapRowsAreCutAtTheSpineFoundInTheCoverUnlessTheRowGivesIt) {
    // The cover is 400 + 60 + 400 = 860 columns wide, with the spine at columns 400 to 459. A cut
    // of 134 columns would take 74 from the back and the front, which the colour shares below
    // would show.
    ASSERT_TRUE(MakeWrapCover(400, 60, 400, 400).save(path("wrap.png"), "PNG"));
    Shot r = BookShowingItsSpine();
    writeFile(path("spine-on.kbq"), EncodeProject(r));
    // The order of the rows matters, as one worker draws them in turn: the row with its own spine
    // width sits between two without, so the last row shows whether that width stuck to the kept
    // cover.
    const QString list = writeList("output,project,wrap,spine\n"
                                   "found.png,spine-on.kbq,wrap.png,\n"
                                   "given.png,spine-on.kbq,wrap.png,200\n"
                                   "found-again.png,spine-on.kbq,wrap.png,\n");
    const ToolRun batch = runTool({"--batch", list, "--size", "300x300", "--jobs", "1"});
    ASSERT_EQ(batch.exitCode, 0) << qPrintable(batch.errors);
    for (const char* name : {"found.png", "found-again.png"}) {
        const auto seen = WrapColourShares(read(path(name)));
        EXPECT_GT(seen.at("spine"), 0.05) << name;
        // Next to nothing instead of exactly zero leaves room for a few blended pixels at the
        // edges of the spine.
        EXPECT_LT(seen.at("back"), 0.0005) << name;
        EXPECT_LT(seen.at("front"), 0.0005) << name;
    }
    const auto given = WrapColourShares(read(path("given.png")));
    // A spine of 200 columns is 140 wider than the printed one, so the cut must bring in parts of
    // the back and the front. This proves that the row's number was used and not the edges found
    // in the cover.
    EXPECT_GT(given.at("back"), 0.01);
    EXPECT_GT(given.at("front"), 0.01);
}

TEST_F(RenderBatchTest, AJobDrawsAsInAFreshContextWhateverTheWorkerDrewBefore) {
    // Fog in the mode last set (a fog selection outside the list) after a job with linear fog:
    // a worker's context must not hand the earlier job's fog mode on.
    Shot r;
    r.ShapeForm = 8;
    r.FogPreset = 9;
    r.Thickness = 100;
    r.SideAngle = 40;
    r.EyeAngle = 10;
    r.BackgroundColor = 0x000000FF;
    writeFile(path("lastfog.kbq"), EncodeProject(r));
    // box.kbq has to come first and both jobs must go to one worker, or no earlier fog state would
    // be there to leak into the second job. The single run that follows draws the same project in
    // a new process and serves as the reference.
    const QString list = writeList("output,project\nfirst.png,box.kbq\nsecond.png,lastfog.kbq\n");
    const ToolRun batch = runTool({"--batch", list, "--size", "80x60", "--jobs", "1"});
    ASSERT_EQ(batch.exitCode, 0) << qPrintable(batch.errors);
    const ToolRun single = runTool({"--size", "80x60", path("lastfog.kbq"), path("single.png")});
    ASSERT_EQ(single.exitCode, 0) << qPrintable(single.errors);
    EXPECT_EQ(read(path("second.png")), read(path("single.png")));
}

TEST_F(RenderBatchTest, InterruptStopsAfterTheRunningJobsWithTheSummaryAndNoHalfFile) {
    QByteArray text = "output,project\n";
    // Sixty jobs at 400x300 with one worker give the batch enough work to be still running when
    // the signal arrives.
    for (int i = 1; i <= 60; ++i)
        text += QString("out/i%1.png,box.kbq\n").arg(i).toUtf8();
    const QString list = writeList(text);
    for (const int signal : {SIGINT, SIGTERM}) {
        // Clears the pictures of the round before. A leftover i1.png would end the wait below at
        // once, and the signal could reach the tool before it had drawn anything.
        QDir(path("out")).removeRecursively();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        QProcess process;
        process.setProcessEnvironment(env);
        // Started directly and not through runTool, which returns only after the process has
        // ended; here the test has to send a signal while it runs.
        process.start(QStringLiteral(KUBIQO_RENDER_EXE),
                      {"--batch", list, "--size", "400x300", "--jobs", "1", "--report", path("report.csv")});
        ASSERT_TRUE(process.waitForStarted());
        // Once the first picture is there, the batch is under way.
        for (int wait = 0; wait < 3000 && !QFileInfo::exists(path("out/i1.png")); ++wait)
            QThread::msleep(10);
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        // A process killed by the signal itself would count as crashed, so a normal exit shows
        // that the tool took the signal and ended on its own terms. Its code is 6, as for a batch
        // with failed jobs.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), 6) << signal << qPrintable(errors);
        EXPECT_TRUE(errors.contains("kubiqo-render: stopped; ")) << qPrintable(errors);
        // Only whole pictures, no temporary files, and the report has every job.
        const QStringList written = QDir(path("out")).entryList(QDir::Files);
        EXPECT_GE(written.size(), 1);
        EXPECT_LT(written.size(), 60) << "not stopped";
        for (const QString& name : written) {
            EXPECT_TRUE(name.endsWith(".png")) << qPrintable(name);
            EXPECT_FALSE(read(path("out/" + name)).isNull()) << qPrintable(name);
        }
        const std::map<QString, QStringList> report = reportLines(path("report.csv"));
        EXPECT_EQ(report.size(), 60u);
        int notRun = 0;
        for (const auto& [output, fields] : report)
            notRun += fields[1] == "not run";
        // Each job is either written or marked "not run", with no third state: with 7 pictures in
        // the folder, the report must have 53 jobs not run. A job cut off halfway would upset this
        // sum.
        EXPECT_EQ(notRun, 60 - written.size());
    }
}

TEST_F(RenderBatchTest, ListsThatCannotBeReadExitTwoAndWriteNothing) {
    const struct {
        const char* name;
        QByteArray text; // empty name: the list does not exist
    } cases[] = {
        {"missing list", QByteArray()},
        {"empty list", QByteArray("")},
        {"header without output", "project,size\nbox.kbq,10x10\n"},
        {"unknown column", "output,project,colour\nx.png,box.kbq,red\n"},
        {"quote left open", "output,project\n\"x.png,box.kbq\n"},
        {"text after a closing quote", "output,project\n\"x\"y.png,box.kbq\n"},
    };
    for (const auto& c : cases) {
        // Chosen by the case's name, because the empty list has no text either but must exist as a
        // file. The QByteArray makes this a comparison of the characters; two plain char pointers
        // would compare only their addresses.
        const QString list =
            c.name == QByteArray("missing list") ? path("no-such.csv") : writeList(c.text, "bad.csv");
        const ToolRun run = runTool({"--batch", list});
        EXPECT_EQ(run.exitCode, 2) << c.name << ": " << qPrintable(run.errors);
        EXPECT_TRUE(run.errors.startsWith("kubiqo-render: ")) << c.name << ": " << qPrintable(run.errors);
        // The cases that name x.png also hold a row that reads like a job, so this shows that a
        // bad list is refused before any of its jobs is drawn.
        EXPECT_FALSE(QFileInfo::exists(path("x.png"))) << c.name;
    }
    // Shards count from 0, so of three the last is 2/3 and 3/3 is out of range. A worker count of
    // 0 is refused with the same code as a bad list.
    EXPECT_EQ(runTool({"--batch", writeList("output,project\n"), "--shard", "3/3"}).exitCode, 2);
    EXPECT_EQ(runTool({"--batch", writeList("output,project\n"), "--jobs", "0"}).exitCode, 2);
}

TEST_F(RenderBatchTest, QuotedFieldsCrLfAndStandardInput) {
    // A name with a comma and a doubled quote, a form's name in quotes, CRLF line ends; the
    // list comes on standard input, so relative names start in the working folder.
    const QByteArray text = "output,\"project\",size\r\n"
                            "\"" +
                            path("a \"\"b\"\", c.png").toUtf8() + "\",\"" + path("box.kbq").toUtf8() +
                            "\",20x20\r\n"
                            "\r\n" +
                            path("plain.png").toUtf8() + ",,20x20\r\n";
    const ToolRun run = runTool({"--batch", "-", "--report", path("report.csv")}, text);
    EXPECT_EQ(run.exitCode, 6) << qPrintable(run.errors);
    EXPECT_EQ(read(path("a \"b\", c.png")).size(), QSize(20, 20)) << qPrintable(run.errors);
    EXPECT_TRUE(run.errors.contains("row 4: neither a project nor photos")) << qPrintable(run.errors);
    QFile report(path("report.csv"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // Read as raw text, since reportLines would split the name at its comma. The report has to
    // quote the name again and double its inner quotes, just as the list did.
    const QByteArray reported = report.readAll();
    EXPECT_TRUE(reported.contains("\"" + path("a \"\"b\"\", c.png").toUtf8() + "\",written,"))
        << reported.constData();
}

} // namespace

// The columns right and bottom give those faces their photos, in a row of photos and over a
// project, as --right and --bottom do; a row without them shows the side and top photos there.
TEST_F(RenderBatchTest, RightAndBottomColumnsGiveThoseFacesTheirPhotos) {
    // Each two of these colours differ by at least 160 in some channel, far more than twice the
    // tolerance of 40 used below, so a pixel can never count for two photos.
    const QRgb side = qRgb(30, 200, 200), top = qRgb(40, 200, 40), right = qRgb(200, 40, 200),
               bottom = qRgb(220, 200, 30);
    for (const auto& [name, colour] : {std::pair{"side.png", side}, std::pair{"top.png", top},
                                       std::pair{"right.png", right}, std::pair{"bottom.png", bottom}}) {
        QImage photo(40, 40, QImage::Format_RGB888);
        photo.fill(colour);
        ASSERT_TRUE(photo.save(path(name), "PNG"));
    }
    Shot six;
    six.SideImageFile = "side.png"; // beside the project, found as its other photos are
    six.TopImageFile = "top.png";
    six.ShapeForm = 0;
    six.Thickness = 60;
    six.Depth = 80;
    six.VerticalShift = six.HorizontalShift = six.Turn = 0;
    six.EyeAngle = 0;
    // The two negative angles turn the box so that the faces that right and bottom cover come into
    // view. The first two rows of the list repeat the same angles, depth and thickness in columns,
    // so all the pictures show the same pose.
    six.SideAngle = -40;
    six.TiltAngle = -25;
    writeFile(path("six.kbq"), EncodeProject(six));

    const QByteArray list = "output,form,side,top,right,bottom,side_angle,tilt,eye,depth,thickness,project\n"
                            "own.png,0,side.png,top.png,right.png,bottom.png,-40,-25,0,80,60,\n"
                            "shared.png,0,side.png,top.png,,,-40,-25,0,80,60,\n"
                            "project.png,,,,right.png,bottom.png,,,,,,six.kbq\n";
    const ToolRun run = runTool({"--batch", writeList(list), "--size", "120x120", "--jobs", "1"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    // The part of the picture, from 0 to 1, that is close to a colour: a pixel counts if its
    // largest channel difference is at most 40. Against 200, 40, 200 the pixel 170, 20, 210 is off
    // by 30 at most and counts, while 150, 40, 200 is off by 50 and does not. The tolerance lets a
    // face be somewhat shaded or blended and still count.
    const auto share = [](const QImage& picture, QRgb colour) {
        double near = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                near += std::max({std::abs(qRed(picture.pixel(x, y)) - qRed(colour)),
                                  std::abs(qGreen(picture.pixel(x, y)) - qGreen(colour)),
                                  std::abs(qBlue(picture.pixel(x, y)) - qBlue(colour))}) <= 40;
        return near / (double(picture.width()) * picture.height());
    };
    for (const char* name : {"own.png", "project.png"}) {
        SCOPED_TRACE(name);
        const QImage picture = read(path(name));
        // The picture has 14400 pixels, so above 0.004 means at least 58 of them and below 0.0005
        // at most 7: enough to tell a visible face from a few stray edge pixels.
        EXPECT_GT(share(picture, right), 0.004);
        EXPECT_GT(share(picture, bottom), 0.004);
        EXPECT_LT(share(picture, side), 0.0005);
        EXPECT_LT(share(picture, top), 0.0005);
    }
    // The same pose without the two columns, so the colours swap roles: the side and top photos
    // must be seen, and no trace of the other two, which the rows before and after use on the same
    // worker.
    const QImage shared = read(path("shared.png"));
    EXPECT_GT(share(shared, side), 0.004);
    EXPECT_GT(share(shared, top), 0.004);
    EXPECT_LT(share(shared, right), 0.0005);
    EXPECT_LT(share(shared, bottom), 0.0005);
    // The project's row is the single run with the options.
    const ToolRun single = runTool({"--size", "120x120", "--right", path("right.png"), "--bottom",
                                    path("bottom.png"), path("six.kbq"), path("single.png")});
    ASSERT_EQ(single.exitCode, 0) << qPrintable(single.errors);
    EXPECT_EQ(read(path("single.png")), read(path("project.png")));
}

// A row's turntable columns draw its turntable as the options do; the command line's --turntable
// holds for every row; a row whose turntable cannot be fails alone.
TEST_F(RenderBatchTest, TurntableColumnsDrawEachRowsTurntable) {
    // The %04d in the first output is filled with the frame's number, from 0000 to 0003 for four
    // frames, while a GIF output holds its frames in one file. The last row asks for one frame,
    // below the least number of two, and is row 4 counting the header.
    const QString list = writeList("output,project,turntable,seconds,turns,direction\n"
                                   "out/a%04d.png,box.kbq,4,,,\n"
                                   "out/b.gif,box.kbq,6,3,2,right\n"
                                   "out/c.gif,box.kbq,1,,,\n");
    const ToolRun run = runTool({"--batch", list, "--size", "32x32", "--jobs", "2"});
    EXPECT_EQ(run.exitCode, 6) << qPrintable(run.errors);
    EXPECT_TRUE(run.errors.contains("row 4: ")) << qPrintable(run.errors);
    EXPECT_TRUE(run.errors.contains("from 2 to 3600")) << qPrintable(run.errors);
    // Hidden files are listed too, so a temporary file left behind would show, as would anything
    // from the failed row. QDir sorts by name, which fixes the order of the expected list.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a0000.png", "a0001.png", "a0002.png", "a0003.png", "b.gif"}));
    // The same frames as a single run draws.
    ASSERT_EQ(runTool({"--turntable", "4", "--size", "32x32", path("box.kbq"), path("single%04d.png")}).exitCode, 0);
    for (const char* frame : {"0000", "0001", "0002", "0003"})
        EXPECT_EQ(read(path("out/a") + frame + ".png"), read(path("single") + frame + ".png")) << frame;
    // Six frames over two turns of three seconds: a frame a second.
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path("out/b.gif")).constData(), &error);
    ASSERT_TRUE(gif);
    // Reads the whole file into memory; the count of images and the saved extension blocks used
    // below are filled in only by this.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 6);
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &control), GIF_OK);
    // GIF counts delays in hundredths of a second: two turns of 3 seconds are 6 seconds, over 6
    // frames that is 1 second each, thus 100.
    EXPECT_EQ(control.DelayTime, 100);
    DGifCloseFile(gif, &error);

    // The list has no turntable column, so the three frames can only come from the option. It has
    // its own list name, and its outputs begin with d, so the filter below leaves out the pictures
    // of the first run.
    const ToolRun defaults = runTool({"--batch", writeList("output,project\nout/d%04d.png,box.kbq\n", "d.csv"),
                                      "--turntable", "3", "--size", "32x32"});
    EXPECT_EQ(defaults.exitCode, 0) << qPrintable(defaults.errors);
    EXPECT_EQ(QDir(path("out")).entryList({"d*"}, QDir::Files), (QStringList{"d0000.png", "d0001.png", "d0002.png"}));
}

// The form column takes the cases by their names in any case, and by their numbers after the
// ten; a name that is none is refused with the numbers there are.
TEST_F(RenderBatchTest, TheFormColumnTakesTheCasesByNameInAnyCase) {
    // A cover with three flat colours, 50 columns of back, 20 of spine and 50 of front, so the
    // forms that share it differ only by their shape and not by their photo.
    QImage wrap(120, 60, QImage::Format_RGB888);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            wrap.setPixel(x, y, x < 50 ? qRgb(200, 0, 0) : x < 70 ? qRgb(250, 250, 0) : qRgb(30, 60, 200));
    SaveResultBmp24(wrap, path("wrap.bmp"));
    // Each name is paired with its number in another row. The spellings vary in case, and one has
    // spaces around it that must not count. "DVD keep" is the beginning of a real name and must
    // still be refused; as the ninth job it is row 10.
    const QByteArray list = "output,form,wrap\n"
                            "dvd-name.png,DVD keep case,wrap.bmp\n"
                            "dvd-shout.png,DVD KEEP CASE,wrap.bmp\n"
                            "dvd-number.png,10,wrap.bmp\n"
                            "blu-name.png,blu-RAY Keep Case,wrap.bmp\n"
                            "blu-number.png,11,wrap.bmp\n"
                            "jewel-name.png,  clear cd jewel case ,wrap.bmp\n"
                            "jewel-number.png,12,wrap.bmp\n"
                            "book.png,soft cover book,wrap.bmp\n"
                            "unknown.png,DVD keep,wrap.bmp\n";
    const ToolRun run = runTool({"--batch", writeList(list), "--size", "64x64", "--jobs", "1"});
    EXPECT_EQ(run.exitCode, 6) << qPrintable(run.errors);
    EXPECT_TRUE(run.errors.contains("row 10: form needs 0..12 or a form's name, not \"DVD keep\""))
        << qPrintable(run.errors);
    EXPECT_FALSE(QFileInfo::exists(path("unknown.png")));
    for (const auto& [a, b] : {std::pair{"dvd-name.png", "dvd-number.png"}, std::pair{"dvd-shout.png", "dvd-number.png"},
                               std::pair{"blu-name.png", "blu-number.png"},
                               std::pair{"jewel-name.png", "jewel-number.png"}}) {
        SCOPED_TRACE(a);
        const QImage named = read(path(a));
        ASSERT_FALSE(named.isNull());
        EXPECT_EQ(named, read(path(b)));
    }
    const QImage dvd = read(path("dvd-number.png")), blu = read(path("blu-number.png")),
                 jewel = read(path("jewel-number.png")), book = read(path("book.png"));
    // Without these, the equal pairs above would prove little: they would also hold if the form
    // column were ignored and each row drew the same shape.
    EXPECT_NE(dvd, blu);
    EXPECT_NE(dvd, jewel);
    EXPECT_NE(dvd, book);
    EXPECT_NE(blu, jewel);
}
