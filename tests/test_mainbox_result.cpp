// Writing the view as a result file.
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "common/shellhelpers.h"
#include "gl/glpanel.h"
#include "support/formfixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QtEndian>

namespace {
// Runs the form's write click against a private temp folder and a frozen clock, so each test can
// predict the exact file name and then inspect the bytes, the error list and the form's busy
// flags. Settings go through the registry store, and a test must call showView before a write that
// should produce a picture.
class ResultTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // The trailing slash matters: tests append the file name directly. The folder itself is
        // not created here, since that is left to the write.
        outputFolder = temp.filePath("out") + "/";
        MyRegistry->WriteString("Preference", "Output Folder", outputFolder);
        MyRegistry->WriteString("Preference", "BaseName", "Shot");
        // 1 Mar 2025 14:30:00 gives the stamp 7604167.
        setClockForTesting([] { return QDateTime(QDate(2025, 3, 1), QTime(14, 30)); });
    }
    void TearDown() override {
        // Drops the frozen time so that it cannot carry over into the next test.
        setClockForTesting(nullptr);
        FormTest::TearDown();
    }
    QString outputFolder;
};

// Decodes the file with the external djpeg tool and discards the pixels. Gives -1 if the tool
// cannot be started or takes over ten seconds, so a missing djpeg fails the test too.
int djpegExitCode(const QString& path) {
    QProcess djpeg;
    djpeg.start("djpeg", {"-outfile", "/dev/null", path});
    if (!djpeg.waitForFinished(10000)) return -1;
    return djpeg.exitCode();
}
} // namespace

TEST_F(ResultTest, WriteMakesAStampedJpegOfTheViewsSize) {
    showView();
    form->sbWriteClick();
    const QString name = outputFolder + "Shot7604167.jpg";
    ASSERT_TRUE(QFile::exists(name)) << "the folder is created and the stamped name used";
    const QByteArray bytes = readFile(name);
    // FF C0 and FF C2 are the JPEG frame markers for baseline and progressive. Compressed data
    // follows an FF byte with a stuffed zero or a restart marker, so it cannot imitate either.
    EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC0", 2))) << "baseline";
    EXPECT_FALSE(bytes.contains(QByteArray("\xFF\xC2", 2))) << "not progressive";
    EXPECT_EQ(djpegExitCode(name), 0);
    const QImage written(name);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), GLPanel1()->size());
    // The tolerance of 6 allows for JPEG's lossy colours.
    EXPECT_TRUE(ColorNear(written.pixel(written.width() / 2, written.height() / 2), qRgb(255, 185, 151), 6));
    EXPECT_TRUE(ColorNear(written.pixel(2, written.height() - 3), qRgb(255, 255, 255), 6));
    EXPECT_FALSE(form->isWriting());
    EXPECT_FALSE(form->isBusy());
    EXPECT_EQ(QDir(outputFolder).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST_F(ResultTest, BmpFormatWritesA24BitFileWithPaddedRows) {
    MyRegistry->WriteInteger("Preference", "Output format", 1);
    showView();
    form->sbWriteClick();
    const QByteArray bytes = readFile(outputFolder + "Shot7604167.bmp");
    ASSERT_GE(bytes.size(), 54);
    const int width = GLPanel1()->width(), height = GLPanel1()->height();
    // BMP rows are padded to a multiple of four bytes: a width of 101 needs 303 bytes, and (303 +
    // 3) / 4 * 4 gives 304.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    EXPECT_EQ(bytes.size(), 54 + rowBytes * height);
    // Offsets 28, 18 and 22 hold bit depth, width and height in the 54 bytes of headers. A
    // positive height means the rows are stored bottom-up.
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 28), 24);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 18), width);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 22), height);
}

TEST_F(ResultTest, OtherFormatsWriteNothing) {
    MyRegistry->WriteInteger("Preference", "Output format", 3);
    showView();
    form->sbWriteClick();
    EXPECT_TRUE(QDir(outputFolder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(form->isBusy());
}

TEST_F(ResultTest, TwoWritesATenthOfASecondApartGetTwoNames) {
    showView();
    form->sbWriteClick();
    // 14:30 is 0.604167 of a day, the stamp's last six digits. One unit there is 0.0864 s, so 100
    // ms is enough to change the name.
    setClockForTesting([] { return QDateTime(QDate(2025, 3, 1), QTime(14, 30, 0, 100)); });
    form->sbWriteClick();
    EXPECT_EQ(QDir(outputFolder).entryList(QDir::Files).size(), 2);
}

TEST_F(ResultTest, AFolderThatCannotBeMadeIsReportedAndTheNextWriteWorks) {
    // A file where the output folder should be: nothing can be created inside it.
    writeFile(temp.filePath("out"), "in the way");
    showView();
    // Cleared so that the count below covers the write alone.
    shownErrors().clear();
    EXPECT_FALSE(runReportingErrors([&] { form->sbWriteClick(); }));
    ASSERT_EQ(shownErrors().size(), 1);
    EXPECT_TRUE(shownErrors().first().startsWith("Cannot create file " + outputFolder + "Shot7604167"))
        << shownErrors().first().toStdString();
    EXPECT_FALSE(form->isWriting());
    EXPECT_FALSE(form->isBusy());
    // With the obstacle gone, the same form must create the folder and write, which shows the
    // failure left no state behind.
    QFile::remove(temp.filePath("out"));
    form->sbWriteClick();
    EXPECT_TRUE(QFile::exists(outputFolder + "Shot7604167.jpg"));
}

TEST_F(ResultTest, WritingKeepsThePictureOnScreenAsTheUserSetIt) {
    showView();
    cbFog()->setCurrentIndex(2);
    form->cbFogChange();
    // Pure green reads the same in RGB and BGR order.
    form->setBackgroundColor(0x00FF00);
    form->ApplyBackgroundColor();
    cbMode()->setCurrentIndex(6);
    form->cbModeChange();
    form->sbWriteClick();
    EXPECT_EQ(form->model().fogPreset(), 2);
    EXPECT_EQ(form->backgroundColor(), 0x00FF00u);
    EXPECT_EQ(cbMode()->currentIndex(), 6);
    EXPECT_EQ(form->outputFolder(), outputFolder) << "the output settings come from the store";
}

TEST_F(ResultTest, NoViewNoPicture) {
    form->sbWriteClick(); // never shown: there is no framebuffer to read
    EXPECT_EQ(prompts->messages,
              QStringList{"Can not allocate enough video memory. Try again with a smaller image."});
    // The missing framebuffer has to be noticed before the output folder is created.
    EXPECT_FALSE(QDir(outputFolder).exists());
    EXPECT_FALSE(form->isBusy());
}

TEST_F(ResultTest, BrowseOpensTheOutputFolder) {
    form->sbBrowseClick();
    EXPECT_EQ(shell->opened, QStringList{form->outputFolder()});
}

// A full disk keeps the picture of the same name that was there and reports the failure,
// whether nothing fits or all but the last KiB does.
TEST_F(ResultTest, FullDiskKeepsThePictureThatWasThereAndSaysSo) {
    showView();
    for (const int format : {0, 1}) {
        MyRegistry->WriteInteger("Preference", "Output format", format);
        const QString name = outputFolder + (format == 0 ? "Shot7604167.jpg" : "Shot7604167.bmp");
        form->sbWriteClick();
        const qint64 whole = QFileInfo(name).size();
        // Keeps whole - 1024 well above zero, so the second pass really fails late in the file.
        ASSERT_GT(whole, 2048);
        for (const qint64 room : {qint64(0), whole - 1024}) {
            SCOPED_TRACE(name.toStdString() + " with room for " + std::to_string(room));
            // The frozen clock makes the next write aim at this same name.
            writeFile(name, "yesterday's picture");
            shownErrors().clear();
            bool ended = false;
            {
                // The limit is confined to this block, so the checks and the next writeFile run
                // without it.
                FileSizeLimit full(room);
                ended = !runReportingErrors([&] { form->sbWriteClick(); });
            }
            EXPECT_TRUE(ended);
            EXPECT_EQ(shownErrors(), QStringList({"Stream write error"}));
            EXPECT_EQ(readFile(name), "yesterday's picture");
            // Hidden files are listed too, so a leftover dot file would also fail this.
            EXPECT_EQ(QDir(outputFolder).entryList(QDir::Files | QDir::Hidden),
                      QStringList({QFileInfo(name).fileName()}));
            EXPECT_FALSE(form->isWriting());
            EXPECT_FALSE(form->isBusy());
        }
        // The next format's listing must contain only its own file.
        QFile::remove(name);
    }
}
