// Project files on the main window: open, save, save as, new, and what a damaged file leaves behind.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "dialogs/settingdlg.h"
#include "picture/jpegcodec.h"
#include "project/filervalues.h"
#include "project/projectfile.h"
#include "scene/glbmp.h"
#include "shot/shotphotos.h"
#include "support/formfixture.h"
#include "support/projectsamples.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <functional>
#include <ostream>

// Readable failures when two records differ.
void PrintTo(const Shot& r, std::ostream* os) {
    *os << "{v" << r.Version << " '" << r.FrontImageFile.toStdString() << "' '"
        << r.SideImageFile.toStdString() << "' '" << r.TopImageFile.toStdString() << "' '"
        << r.OutputFolder.toStdString() << "' class " << r.SizeClass << " fog " << r.FogPreset << " form "
        << r.ShapeForm << " colour " << r.BackgroundColor << " result " << r.ResultWidth << "x"
        << r.ResultHeight << " field " << r.FieldWidth << "," << r.FieldHeight << "," << r.Thickness
        << " depth " << r.Depth << " shift " << r.VerticalShift << "," << r.HorizontalShift << " turn "
        << r.Turn << " eye " << r.EyeAngle << " angles " << r.SideAngle << "," << r.TiltAngle << "}";
}

namespace {

// A record as the window writes it into a file: with each photo's path relative to the file.
Shot asSavedIn(Shot record, const QString& projectFile) {
    // The record comes in by value, so the paths are added to a copy and the caller can go on
    // comparing its own record with the window.
    RememberRelativePhotoPaths(record, projectFile);
    return record;
}
const QString InUse = "Can not overwrite. File %1 is in use.";
const QString NewerVersion = "File version is higher than than the program's. Get an update.";

// The 89-byte example project: front photo C:\Photos\box.jpg, output folder C:\Out\, form 3.
QByteArray workedExample() {
    // The readable texts are joined between the hex pieces. A text of another length would move
    // every tag behind it, so the size of 89 bytes and ExampleTagOffsets have to change along with
    // it. The first test compares these bytes with the encoded record, so the two descriptions
    // cannot drift apart unnoticed.
    QByteArray b = QByteArray::fromHex("020B0611") + "C:\\Photos\\box.jpg" +
                   QByteArray::fromHex("060006000607") + "C:\\Out\\" +
                   QByteArray::fromHex("020202000203"
                                       "04FFFFFF00"
                                       "032003032003"
                                       "023202320232"
                                       "021E0202020002000203"
                                       "0500000000000000F00340"
                                       "0500000000000000F003C0");
    return b;
}

Shot workedExampleRecord() {
    return WorkedExampleRecord();
}

// Where each of the 21 tags stands in the example.
const int ExampleTagOffsets[21] = {0,  2,  21, 23, 25, 34, 36, 38, 40, 45, 48,
                                   51, 53, 55, 57, 59, 61, 63, 65, 67, 78};

QImage plain(int width, int height, QColor color) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(color);
    return picture;
}

// Red and green stand on top, blue and yellow below. With four different corners, a picture that
// gets mirrored, turned or flipped on its way to the frame no longer matches.
QImage quadrants(int size) {
    QImage picture(size, size, QImage::Format_RGB888);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            picture.setPixelColor(x, y,
                                  y < size / 2 ? (x < size / 2 ? Qt::red : Qt::green)
                                               : (x < size / 2 ? Qt::blue : Qt::yellow));
    return picture;
}

QString writeJpeg(const QString& path, const QImage& picture) {
    // The row length is passed on its own because QImage pads each row to a multiple of four
    // bytes: a row of 30 pixels holds 90 bytes but takes up 92.
    EncodeJpegFile(path, picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine()),
                   false, 95);
    return path;
}

QImage placeholder(int slot) {
    // These are rebuilt here as plain colours so that the tests can compare whole images. Size and
    // colour have to equal what the window shows in an empty slot: 140 by 100 for the front, 20 by
    // 100 for the side, 100 by 20 for the top. The slot must be 0, 1 or 2.
    const QImage pictures[] = {plain(140, 100, QColor(255, 185, 151)), plain(20, 100, QColor(150, 203, 203)),
                               plain(100, 20, QColor(168, 255, 168))};
    return pictures[slot];
}

// Everything a project command may touch, to show that a refused file touches none of it.
struct WindowState {
    // The record is what the window reports as its project; the other members are read from the
    // model, the controls and the textures, so a refused file that changed only one of these
    // layers is still caught.
    Shot record;
    QImage thumbs[3], shown[3];
    std::vector<uint8_t> textures[3];
    float halves[3], depth, vertical, horizontal, turn, side, tilt, back[3];
    int eye, resultMaximum;
    uint8_t fog;
    QString modeName, projectFile, projectLabel, projectFolder, dataFolder;
    bool busy;

    static WindowState of(const TForm1& f) {
        WindowState s;
        s.record = f.currentShot();
        const QImage* thumbs[] = {&f.thumbnail(0), &f.thumbnail(1), &f.thumbnail(2)};
        const ImageView* views[] = {Control<ImageView>(f, "imFront"), Control<ImageView>(f, "imSide"),
                                    Control<ImageView>(f, "imTop")};
        const TGLBMP* textures[] = {&f.texture(0), &f.texture(1), &f.texture(2)};
        for (int i = 0; i < 3; ++i) {
            s.thumbs[i] = *thumbs[i];
            s.shown[i] = views[i]->picture();
            s.textures[i].assign(textures[i]->Pixels.begin(), textures[i]->Pixels.end());
        }
        s.halves[0] = f.model().halfWidth(), s.halves[1] = f.model().halfHeight(),
        s.halves[2] = f.model().halfThick();
        s.depth = f.model().depth(), s.vertical = f.model().verticalShift(),
        s.horizontal = f.model().horizontalShift(), s.turn = f.model().turn();
        s.side = f.model().sideAngle(), s.tilt = f.model().tiltAngle();
        s.back[0] = f.model().scene().BackRed, s.back[1] = f.model().scene().BackGreen,
        s.back[2] = f.model().scene().BackBlue;
        // The maximum of the width bar follows the size class, for example 800 for class 2, so a
        // class that was applied to the bars without reaching the record would show here.
        s.eye = f.model().eyeAngle(), s.resultMaximum = Control<QScrollBar>(f, "tbImageWidth")->maximum(),
        s.fog = f.model().fogPreset();
        s.modeName = f.model().form().Name, s.projectFile = f.projectFile(),
        s.projectLabel = Control<QLabel>(f, "lbProject")->text();
        s.projectFolder = f.projectFolder(), s.dataFolder = f.dataFolder(), s.busy = f.isBusy();
        return s;
    }
};

::testing::AssertionResult Same(const WindowState& a, const WindowState& b) {
    auto failure = [](const char* what) { return ::testing::AssertionFailure() << what << " changed"; };
    if (!(a.record == b.record))
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(a.record) << " became " << ::testing::PrintToString(b.record);
    for (int i = 0; i < 3; ++i) {
        if (a.thumbs[i] != b.thumbs[i] || a.shown[i] != b.shown[i]) return failure("a thumbnail");
        if (a.textures[i] != b.textures[i]) return failure("a texture");
        // The floats are compared exactly. A refused file has to leave them alone, and even a
        // value set again with a rounding error would count as a change.
        if (a.halves[i] != b.halves[i] || a.back[i] != b.back[i])
            return failure("an extent or the background");
    }
    if (a.depth != b.depth || a.vertical != b.vertical || a.horizontal != b.horizontal || a.turn != b.turn ||
        a.side != b.side || a.tilt != b.tilt || a.eye != b.eye)
        return failure("the view");
    if (a.resultMaximum != b.resultMaximum || a.fog != b.fog || a.modeName != b.modeName)
        return failure("the class, fog or form");
    if (a.projectFile != b.projectFile || a.projectLabel != b.projectLabel ||
        a.projectFolder != b.projectFolder || a.dataFolder != b.dataFolder)
        return failure("a project name or folder");
    if (a.busy != b.busy) return failure("Busy");
    return ::testing::AssertionSuccess();
}

// Makes a file that even root cannot replace for as long as it lives.
class ImmutableFile {
  public:
    explicit ImmutableFile(QString path) : path(std::move(path)) {
        // this->path is needed because the parameter of the same name has been moved from by now.
        // chattr +i asks Linux to forbid any change to the file; without the rights, the tool or a
        // file system that supports it, made stays false.
        made = QProcess::execute("chattr", {"+i", this->path}) == 0;
    }
    ~ImmutableFile() {
        // The flag has to come off again before the temporary folder is cleaned up, or the file
        // could not be deleted. It is touched only if this object set it.
        if (made) QProcess::execute("chattr", {"-i", path});
    }
    // A copy would lift the lock when it is destroyed, while the original still counts on it.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool made = false;

  private:
    QString path;
};
} // namespace

// Adds helpers that work the window as a user would: the answer for a dialog is queued first, then
// the handler that opens the dialog is called. In the other order the dialog would find no answer
// waiting.
class ProjectTest : public FormTest {
  protected:
    QString file(const QString& name) const { return temp.filePath(name); }
    QString project(const QString& name, const Shot& record) {
        // The record is encoded as it stands, without a call that adds relative paths, so a photo
        // is named by the path the test put in.
        return writeFile(file(name), EncodeProject(record));
    }
    void open(const QString& path) {
        prompts->openAnswers.push_back(path);
        // An error raised while opening ends up as text in shownErrors and does not stop the test.
        // The result is dropped here, so a test that expects success has to look at shownErrors or
        // the window itself.
        runReportingErrors([&] { form->sbOpenProjectClick(); });
    }
    void choosePhoto(int slot, const QString& path) {
        prompts->openAnswers.push_back(path);
        // ASSERT leaves only this helper when it fails; the test that called it goes on.
        ASSERT_TRUE(form->LoadSourceImage(slot, false));
    }
    // The handler is passed as a member pointer, so one helper serves the class, fog and form
    // boxes. It runs after the index is set, so that it acts on the new choice.
    void select(QComboBox* box, int index, void (TForm1::*handler)()) {
        box->setCurrentIndex(index);
        (form.get()->*handler)();
    }
    // A picture far from the start-up one in every value the file holds.
    void makeDistinctState() {
        choosePhoto(0, writeJpeg(file("front.jpg"), quadrants(64)));
        choosePhoto(1, writeJpeg(file("side.jpg"), plain(16, 64, Qt::magenta)));
        // The class is chosen before the result size, because it sets the limit of the size bars.
        // Class 1 ends at 500, so the 321 and 123 below are kept as they are.
        select(cbClass(), 1, &TForm1::cbClassChange);
        select(cbFog(), 2, &TForm1::cbFogChange);
        select(cbMode(), 5, &TForm1::cbModeChange);
        // Red is the lowest byte, so this is red 0x99, green 0x66 and blue 0x33. Setting the
        // number and applying it are two separate calls.
        form->setBackgroundColor(0x00336699);
        form->ApplyBackgroundColor();
        tbImageWidth()->setValue(321);
        tbImageHeight()->setValue(123);
        tbBreed()->setValue(17);
        tbHeight()->setValue(88);
        tbThick()->setValue(33);
        tbDepth()->setValue(44);
        tbVertical()->setValue(-55);
        tbHoriz()->setValue(66);
        tbTurn()->setValue(-777);
        seEye()->setValue(21);
        // Both angles end in a half, which a float holds exactly and which brings out the rounding
        // of the status text in the save test.
        dragTo(12.5f, -7.5f);
        const QString output = temp.path() + "/out/";
        prompts->modalAnswers.push_back([output](QDialog& d) {
            static_cast<TSettings&>(d).eFolder->setText(output);
            return int(QDialog::Accepted);
        });
        form->sbSettingsClick();
        ASSERT_EQ(form->outputFolder(), output);
    }
};

TEST_F(ProjectTest, WorkedExampleRestoresEveryValueAndLoadsItsPhotoSilently) {
    // The bytes and the record are checked against each other before either is used, so a later
    // failure points to reading and not to the sample.
    ASSERT_EQ(workedExample().size(), 89);
    ASSERT_EQ(EncodeProject(workedExampleRecord()), workedExample());
    // The window is moved well away from the example first, so a value that the file failed to
    // restore does not pass by accident.
    makeDistinctState();
    const QString path = writeFile(file("example.kbq"), workedExample());
    open(path);

    EXPECT_EQ(form->currentShot(), workedExampleRecord());
    EXPECT_FLOAT_EQ(form->model().depth(), 30.0f);
    EXPECT_FLOAT_EQ(form->model().verticalShift(), 2.0f);
    EXPECT_EQ(form->model().eyeAngle(), 3);
    EXPECT_EQ(form->model().form().Name, "vertical rotated image");
    EXPECT_FLOAT_EQ(form->model().scene().BackRed, 1.0f);
    EXPECT_EQ(form->projectFile(), path);
    EXPECT_EQ(lbProject()->text(), "example.kbq");
    EXPECT_FALSE(form->isBusy());
    // The photo was looked for without a dialog; it is not on this machine, so the slot shows its
    // placeholder, keeps the path and the user is told once.
    EXPECT_EQ(prompts->openRequests.size(), 3) << "two photos and the project, no photo dialog";
    EXPECT_EQ(form->thumbnail(0), placeholder(0));
    EXPECT_EQ(form->thumbnail(1), placeholder(1)) << "the photo of the last picture does not stay";
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains("C:\\Photos\\box.jpg"));
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(ProjectTest, OutOfRangeValuesAreClampedByTheControls) {
    // Each case holds two edits of the same base record: what goes into the file and what the
    // window must report back. Only the differences need to be written down.
    struct Case {
        const char* what;
        std::function<void(Shot&)> stored, expected;
    };
    // Besides plain limits, the list covers how the class sets the width limit: 900 becomes 300 in
    // class 0, 600 becomes 500 in class 1 and 100000 becomes 800 in the example's own class. An
    // unknown class or fog number leaves no entry selected, which reads back as -1.
    const Case cases[] = {
        {"depth", [](Shot& r) { r.Depth = 200; }, [](Shot& r) { r.Depth = 80; }},
        {"depth low", [](Shot& r) { r.Depth = -5; }, [](Shot& r) { r.Depth = 2; }},
        {"eye", [](Shot& r) { r.EyeAngle = 99; }, [](Shot& r) { r.EyeAngle = 60; }},
        {"eye low", [](Shot& r) { r.EyeAngle = -1; }, [](Shot& r) { r.EyeAngle = 0; }},
        {"small result", [](Shot& r) { r.SizeClass = 0, r.ResultWidth = 900, r.ResultHeight = 0; },
         [](Shot& r) { r.SizeClass = 0, r.ResultWidth = 300, r.ResultHeight = 1; }},
        {"medium result", [](Shot& r) { r.SizeClass = 1, r.ResultWidth = 600, r.ResultHeight = 400; },
         [](Shot& r) { r.SizeClass = 1, r.ResultWidth = 500, r.ResultHeight = 400; }},
        {"large result", [](Shot& r) { r.ResultWidth = 100000; }, [](Shot& r) { r.ResultWidth = 800; }},
        {"unknown class", [](Shot& r) { r.SizeClass = 7, r.ResultWidth = 150; },
         [](Shot& r) { r.SizeClass = -1, r.ResultWidth = 100, r.ResultHeight = 100; }},
        {"bars",
         [](Shot& r) {
             // All six bars are pushed past an end at once. Field size and thickness end up within
             // 1 to 100, the shifts within -300 to 300 and the turn stops at -1800; for example
             // 101 becomes 100 and -301 becomes -300.
             r.FieldWidth = 0, r.FieldHeight = 101, r.Thickness = 1000, r.VerticalShift = 400,
             r.HorizontalShift = -301, r.Turn = -2000;
         },
         [](Shot& r) {
             r.FieldWidth = 1, r.FieldHeight = 100, r.Thickness = 100, r.VerticalShift = 300,
             r.HorizontalShift = -300, r.Turn = -1800;
         }},
        {"unknown fog", [](Shot& r) { r.FogPreset = 9; }, [](Shot& r) { r.FogPreset = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shot stored = workedExampleRecord();
        // With no front photo there is nothing to report as missing, which the check for no
        // messages after the loop relies on.
        stored.FrontImageFile.clear();
        stored.SideAngle = 10.0f; // differs from the form's start so the file's value shows
        Shot expected = stored;
        c.stored(stored);
        c.expected(expected);
        ASSERT_TRUE(form->ReadProject(project("clamp.kbq", stored)));
        EXPECT_EQ(form->currentShot(), expected);
        EXPECT_FLOAT_EQ(form->model().depth(), float(expected.Depth));
        EXPECT_EQ(form->model().eyeAngle(), expected.EyeAngle);
    }
    EXPECT_TRUE(prompts->messages.isEmpty());
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(ProjectTest, FormOutsideTheTableKeepsTheCurrentRow) {
    select(cbMode(), 5, &TForm1::cbModeChange);
    // FormCount is the first number past the table. The last entry is the smallest int, written as
    // a subtraction because 2147483648 does not fit an int. Row 5 is selected once before the
    // loop, so its name has to outlast all four files.
    for (int shape : {ViewModel::FormCount, -1, 1 << 20, -2147483647 - 1}) {
        SCOPED_TRACE(shape);
        Shot stored = workedExampleRecord();
        stored.FrontImageFile.clear();
        stored.ShapeForm = shape;
        stored.Depth = 40;
        stored.SideAngle = 15.0f;
        ASSERT_TRUE(form->ReadProject(project("shape.kbq", stored)));
        EXPECT_EQ(cbMode()->currentIndex(), -1);
        EXPECT_EQ(form->model().form().Name, "CD jewel box") << "no row outside the table is read";
        EXPECT_EQ(tbDepth()->value(), 40) << "the values after the form are still applied";
        EXPECT_FLOAT_EQ(form->model().sideAngle(), 15.0f);
    }
}

TEST_F(ProjectTest, AnglesStoredAsIntegersReadAsFloats) {
    FilerWriter w;
    w.writeInteger(11);
    // The order of writing is the file format: version, three photo paths and the output folder,
    // then fourteen integers from the size class to the eye angle, and last the two angles, 21
    // values in all.
    for (int i = 0; i < 4; ++i)
        w.writeText(QString());
    for (int value : {2, 0, 3, 0xFFFFFF, 800, 800, 50, 50, 50, 30, 2, 0, 0, 3})
        w.writeInteger(value);
    w.writeInt8(30);     // 02 1E
    w.writeInt32(-1000); // 04 ...
    // The second angle takes five bytes, a tag and a 32-bit number, so the two bytes of the first
    // one start seven from the end. This makes sure that the short integer form is really what
    // gets read.
    ASSERT_EQ(w.bytes().mid(w.bytes().size() - 7, 2), QByteArray::fromHex("021E"));
    ASSERT_TRUE(form->ReadProject(writeFile(file("int.kbq"), w.bytes())));
    EXPECT_EQ(form->model().sideAngle(), 30.0f);
    // No limit is applied to the angle on reading: -1000 arrives unchanged.
    EXPECT_EQ(form->model().tiltAngle(), -1000.0f);
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(ProjectTest, NewerVersionIsRefusedOlderOnesAreRead) {
    makeDistinctState();
    const WindowState before = WindowState::of(*form);
    // 0C is 12, one above the version 11 of the example, and 7F is 127, the largest positive
    // number one signed byte can hold.
    for (const char* version : {"0C", "7F"}) {
        SCOPED_TRACE(version);
        QByteArray bytes = workedExample();
        // Only the first two bytes are replaced, the tag and the version number, so the rest of
        // the file stays readable and the refusal can come only from the version.
        bytes.replace(0, 2, QByteArray::fromHex(QByteArray("02") + version));
        EXPECT_FALSE(form->ReadProject(writeFile(file("new.kbq"), bytes)));
        EXPECT_TRUE(Same(before, WindowState::of(*form)));
    }
    // A larger number in a wider tag, with nothing after it.
    open(writeFile(file("wide.kbq"), QByteArray::fromHex("0400000100")));
    // The file ends right after the version, yet the message is about the version and no read
    // error appears, so the version is checked before anything after it is read.
    EXPECT_TRUE(Same(before, WindowState::of(*form)));
    EXPECT_EQ(prompts->messages, QStringList({NewerVersion, NewerVersion, NewerVersion}));
    EXPECT_TRUE(shownErrors().isEmpty());

    // FF is accepted, so the byte is taken as the signed number -1 and not as 255. Older versions
    // are read with the same layout as version 11.
    for (const char* version : {"00", "FF", "0B"}) {
        SCOPED_TRACE(version);
        select(cbMode(), 5, &TForm1::cbModeChange);
        QByteArray bytes = workedExample();
        bytes.replace(0, 2, QByteArray::fromHex(QByteArray("02") + version));
        prompts->messages.clear();
        EXPECT_TRUE(form->ReadProject(writeFile(file("old.kbq"), bytes)));
        EXPECT_EQ(form->currentShot(), workedExampleRecord());
        EXPECT_EQ(prompts->messages.size(), 1) << "only the missing photo is reported";
    }
}

TEST_F(ProjectTest, TruncatedOrMistaggedFileChangesNothing) {
    makeDistinctState();
    // Saving first gives the window a project name and folder, so that the comparison can also
    // show a refused file putting its own name there.
    prompts->saveAnswers.push_back(file("current.kbq"));
    ASSERT_TRUE(form->SaveProject());
    const WindowState before = WindowState::of(*form);
    const QByteArray example = workedExample();
    prompts->messages.clear();

    // Each damaged file goes through the open command, must give exactly one error and leave the
    // window as it was. Since nothing may change, one state taken up front serves all the files.
    auto check = [&](const QByteArray& bytes, const QString& expectedError) {
        shownErrors().clear();
        open(writeFile(file("damaged.kbq"), bytes));
        EXPECT_EQ(shownErrors(), QStringList({expectedError}));
        EXPECT_TRUE(Same(before, WindowState::of(*form)));
    };
    // Every length from 0 to 88 is tried, so the cut falls between values as well as inside texts
    // and numbers. The empty file is among them.
    for (int length = 0; length < example.size(); ++length) {
        SCOPED_TRACE(length);
        check(example.left(length), "Stream read error");
    }
    for (int value = 0; value < 21; ++value) {
        SCOPED_TRACE(value + 1);
        // None of these four tags may be accepted in any of the 21 places, whether a text, an
        // integer or an angle belongs there.
        for (char tag : {'\x00', '\x07', '\x13', '\xFF'}) {
            QByteArray bytes = example;
            // The offsets lead straight to the tag. The first path, for example, starts at 2 and
            // takes 19 bytes, two more than its 17 characters, so the next tag stands at 21.
            bytes[ExampleTagOffsets[value]] = tag;
            check(bytes, "Invalid property value");
        }
    }
    // A text tag where an integer belongs, and the other way round.
    QByteArray textForInteger = example;
    // Index 5 is the first integer after the version and the four texts; index 2 further down is
    // the second photo path.
    textForInteger[ExampleTagOffsets[5]] = '\x06';
    check(textForInteger, "Invalid property value");
    QByteArray integerForText = example;
    integerForText[ExampleTagOffsets[2]] = '\x02';
    check(integerForText, "Invalid property value");
    EXPECT_TRUE(prompts->messages.isEmpty());
}

TEST_F(ProjectTest, OpeningRestoresThePhotosAndPutsPlaceholdersOnMissingOnes) {
    const QString front = writeJpeg(file("front.jpg"), plain(40, 30, Qt::red));
    const QString top = writeJpeg(file("top.jpg"), plain(40, 30, Qt::blue));
    const QString damaged = writeFile(file("damaged.jpg"), "no picture at all");
    const QString missing = file("missing.jpg");
    // Photos of an earlier picture in every slot.
    for (int slot = 0; slot < 3; ++slot)
        choosePhoto(slot, writeJpeg(file(QString("old%1.jpg").arg(slot)), plain(8, 8, Qt::green)));

    // The three slots cover three outcomes: a photo that is there, one that is missing and one
    // that was never named. Only the missing one is worth a message.
    Shot record = workedExampleRecord();
    record.FrontImageFile = front;
    record.SideImageFile = missing;
    record.TopImageFile.clear();
    open(project("photos.kbq", record));
    EXPECT_EQ(form->photoPath(0), front);
    EXPECT_EQ(form->texture(0).Width, 40) << "the photo itself, not a thumbnail";
    EXPECT_TRUE(ColorNear(form->thumbnail(0).pixel(5, 5), qRgb(255, 0, 0), 12));
    EXPECT_EQ(form->photoPath(1), missing) << "the path stays in the project";
    EXPECT_EQ(form->thumbnail(1), placeholder(1));
    EXPECT_EQ(imSide()->picture(), placeholder(1));
    EXPECT_EQ(form->texture(1).Width, 20);
    EXPECT_EQ(form->texture(1).Height, 100);
    EXPECT_TRUE(form->photoPath(2).isEmpty());
    EXPECT_EQ(form->thumbnail(2), placeholder(2));
    EXPECT_EQ(form->texture(2).Width, 100);
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains(missing));
    EXPECT_FALSE(prompts->messages[0].contains(front));

    // A damaged photo is listed with the missing ones, not reported as an error of its own.
    prompts->messages.clear();
    record.FrontImageFile = damaged;
    record.SideImageFile = missing;
    record.TopImageFile = top;
    open(project("photos2.kbq", record));
    EXPECT_EQ(form->thumbnail(0), placeholder(0));
    EXPECT_EQ(form->texture(2).Width, 40);
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains(damaged));
    EXPECT_TRUE(prompts->messages[0].contains(missing));
    EXPECT_FALSE(prompts->messages[0].contains(top));
    EXPECT_TRUE(shownErrors().isEmpty());

    // All photos present: nothing to say.
    prompts->messages.clear();
    record.FrontImageFile = front;
    record.SideImageFile = top;
    open(project("photos3.kbq", record));
    EXPECT_TRUE(prompts->messages.isEmpty());
    EXPECT_EQ(form->texture(1).Width, 40);
}

TEST_F(ProjectTest, SavedProjectReopensWithTheSameValuesAndPhotos) {
    makeDistinctState();
    const Shot saved = form->currentShot();
    const WindowState before = WindowState::of(*form);
    const QString path = file("round.kbq");
    prompts->saveAnswers.push_back(path);
    form->sbSaveProjectClick();

    ASSERT_EQ(prompts->saveRequests.size(), 1);
    const FileDialogRequest& asked = prompts->saveRequests[0];
    EXPECT_EQ(asked.title, "Save project as");
    EXPECT_EQ(asked.filter, "Kubiqo Project (*.kbq)|*.kbq|All files|*.*");
    EXPECT_EQ(asked.defaultSuffix, "kbq");
    EXPECT_TRUE(asked.confirmOverwrite);
    EXPECT_EQ(asked.initialFolder, before.projectFolder);
    // The file holds the relative photo paths as well, so the record has to go through asSavedIn
    // before the bytes can match.
    EXPECT_EQ(readFile(path), EncodeProject(asSavedIn(saved, path)));
    EXPECT_EQ(form->projectFile(), path);
    EXPECT_EQ(lbProject()->text(), "round.kbq");
    EXPECT_EQ(form->projectFolder(), temp.path() + "/");
    EXPECT_FALSE(form->isBusy());

    // A second save goes to the same file without asking.
    tbDepth()->setValue(50);
    form->sbSaveProjectClick();
    EXPECT_EQ(prompts->saveRequests.size(), 1);
    // The file is read back, because the absence of a second dialog alone would not prove that
    // anything was written.
    EXPECT_EQ(DecodeProject(readFile(path)).Depth, 50);
    // Depth goes back to 44 and is saved once more, so that the file again agrees with the record
    // taken at the start.
    tbDepth()->setValue(44);
    form->sbSaveProjectClick();

    form->sbNewProjectClick(); // answered No
    // If New had left the old values in place, reopening the file would prove nothing.
    ASSERT_FALSE(form->currentShot() == saved);
    open(path);
    const FileDialogRequest& openAsked = prompts->openRequests.back();
    EXPECT_EQ(openAsked.filter, "Kubiqo Project (*.kbq)|*.kbq");
    EXPECT_TRUE(openAsked.title.isEmpty());
    EXPECT_TRUE(openAsked.fileName.isEmpty()) << "a new project has no file";
    EXPECT_EQ(openAsked.initialFolder, temp.path() + "/");

    EXPECT_EQ(form->currentShot(), saved);
    // 12.5 lies halfway and goes to the even neighbour 12.
    EXPECT_EQ(StatusPanel(0)->text(), "Side angle = 12");
    EXPECT_EQ(StatusPanel(1)->text(), "Tilt angle = -8"); // -7.5, the half to the even neighbour
    const WindowState after = WindowState::of(*form);
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(after.thumbs[slot], before.thumbs[slot]) << slot;
        EXPECT_EQ(after.textures[slot], before.textures[slot]) << slot;
    }
    EXPECT_EQ(after.thumbs[2], placeholder(2));
    EXPECT_EQ(form->projectFile(), path);
    EXPECT_EQ(lbProject()->text(), "round.kbq");
    EXPECT_TRUE(prompts->messages.isEmpty());
}

TEST_F(ProjectTest, NewAnsweredSaveOnANeverSavedProjectAndCancelledChangesNothing) {
    makeDistinctState();
    const WindowState before = WindowState::of(*form);
    prompts->saveChoiceAnswers.push_back(SaveChoice::Save);
    // An empty path is what a cancelled file dialog gives back, here and in the other tests.
    prompts->saveAnswers.push_back(QString());
    form->sbNewProjectClick();
    EXPECT_EQ(prompts->saveQuestions, QStringList({"Saving the project first?"}));
    EXPECT_TRUE(prompts->confirmations.isEmpty());
    EXPECT_EQ(prompts->saveRequests.size(), 1);
    // The user asked for a save that did not happen, so starting over would lose the work; New has
    // to stop instead.
    EXPECT_TRUE(Same(before, WindowState::of(*form)));
}

TEST_F(ProjectTest, NewAnsweredSaveOnASavedProjectSavesItThenStartsOver) {
    makeDistinctState();
    const QString path = file("kept.kbq");
    prompts->saveAnswers.push_back(path);
    ASSERT_TRUE(form->SaveProject());
    // The change is made after the save, so finding 1234 in the file shows that New saved again.
    tbTurn()->setValue(1234);
    const Shot changed = form->currentShot();
    prompts->saveChoiceAnswers.push_back(SaveChoice::Save);
    form->sbNewProjectClick();
    EXPECT_EQ(prompts->saveRequests.size(), 1) << "the project already has a file";
    EXPECT_EQ(DecodeProject(readFile(path)), asSavedIn(changed, path));
    EXPECT_TRUE(form->projectFile().isEmpty());
    EXPECT_EQ(cbMode()->currentIndex(), 3);
}

TEST_F(ProjectTest, NewAnsweredDiscardStartsAnEmptyProject) {
    makeDistinctState();
    prompts->saveAnswers.push_back(file("old.kbq"));
    ASSERT_TRUE(form->SaveProject());
    tbTurn()->setValue(1234);
    prompts->saveChoiceAnswers.push_back(SaveChoice::Discard);
    form->sbNewProjectClick();
    EXPECT_EQ(prompts->saveQuestions, QStringList({"Saving the project first?"}));

    EXPECT_TRUE(form->projectFile().isEmpty());
    EXPECT_TRUE(lbProject()->text().isEmpty());
    EXPECT_EQ(cbMode()->currentIndex(), 3);
    EXPECT_EQ(cbClass()->currentIndex(), 2);
    EXPECT_EQ(cbFog()->currentIndex(), 0);
    EXPECT_EQ(form->model().fogPreset(), 0);
    // Class 2 has to be applied and not just selected: the maximum goes from the 500 of class 1
    // back to 800.
    EXPECT_EQ(tbImageWidth()->maximum(), 800);
    EXPECT_EQ(tbDepth()->value(), 30);
    const QString paths[] = {form->photoPath(0), form->photoPath(1), form->photoPath(2)};
    const QImage thumbs[] = {form->thumbnail(0), form->thumbnail(1), form->thumbnail(2)};
    const TGLBMP* textures[] = {&form->texture(0), &form->texture(1), &form->texture(2)};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(paths[slot].isEmpty());
        EXPECT_EQ(thumbs[slot], placeholder(slot));
        EXPECT_EQ(textures[slot]->Width, placeholder(slot).width()) << "textures go back to the placeholders";
    }
    EXPECT_TRUE(prompts->messages.isEmpty());

    // With no file any more, save asks for a name again.
    form->sbSaveProjectClick();
    EXPECT_EQ(prompts->saveRequests.size(), 2);
}

TEST_F(ProjectTest, SaveAsCancelledKeepsTheProjectName) {
    prompts->saveAnswers.push_back(file("first.kbq"));
    form->sbSaveProjectClick();
    ASSERT_EQ(form->projectFile(), file("first.kbq"));
    prompts->saveAnswers.push_back(QString());
    form->Saveprojectas1Click();
    EXPECT_EQ(form->projectFile(), file("first.kbq"));
    EXPECT_EQ(lbProject()->text(), "first.kbq");
    EXPECT_EQ(prompts->saveRequests.size(), 2) << "save as always asks";

    prompts->saveAnswers.push_back(file("second.kbq"));
    form->Saveprojectas1Click();
    EXPECT_EQ(form->projectFile(), file("second.kbq"));
    EXPECT_EQ(lbProject()->text(), "second.kbq");
    EXPECT_TRUE(QFile::exists(file("second.kbq")));
}

TEST_F(ProjectTest, FileThatCannotBeReplacedStaysAsItWas) {
    const QString path = file("locked.kbq");
    prompts->saveAnswers.push_back(path);
    ASSERT_TRUE(form->SaveProject());
    const QByteArray original = readFile(path);
    tbDepth()->setValue(70);
    const WindowState before = WindowState::of(*form);

    ImmutableFile lock(path);
    // Locking needs rights and a file system that supports it, so the test is skipped, not failed,
    // where the lock cannot be had.
    if (!lock.made) GTEST_SKIP() << "chattr cannot lock files here";
    EXPECT_FALSE(form->SaveProject());
    EXPECT_EQ(prompts->messages, QStringList({InUse.arg(path)}));
    EXPECT_EQ(readFile(path), original);
    EXPECT_TRUE(Same(before, WindowState::of(*form)));
    EXPECT_TRUE(shownErrors().isEmpty());
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList({"locked.kbq"}))
        << "no temporary file left";

    // A new project that was to be saved first is not started.
    prompts->saveChoiceAnswers.push_back(SaveChoice::Save);
    // A save that fails stops New in the same way as a cancelled save dialog does.
    form->sbNewProjectClick();
    EXPECT_EQ(prompts->saveQuestions, QStringList({"Saving the project first?"}));
    EXPECT_TRUE(Same(before, WindowState::of(*form)));
}

// A full disk: Save and Save as over an existing project keep its bytes and report the error,
// whether nothing fits or all but the last byte does.
TEST_F(ProjectTest, FullDiskKeepsTheProjectThatWasThereAndSaysSo) {
    const QString mine = file("mine.kbq"), other = file("other.kbq");
    // Both files are written from the same unchanged window, so the bytes read from mine.kbq can
    // serve as the expected content of other.kbq as well.
    prompts->saveAnswers.push_back(other);
    ASSERT_TRUE(form->SaveProject());
    prompts->saveAnswers.push_back(mine);
    form->Saveprojectas1Click();
    ASSERT_EQ(form->projectFile(), mine);
    const QByteArray original = readFile(mine);
    // After this the window holds different values, so a save that got through would show in the
    // bytes.
    makeDistinctState();
    const QString folder = form->projectFolder(), label = lbProject()->text();

    for (const qint64 room : {qint64(0), qint64(original.size() - 1)}) {
        SCOPED_TRACE(room);
        shownErrors().clear();
        bool ended = false;
        {
            // The limit lasts only to the end of this block, because the steps after it need to
            // write files normally again.
            FileSizeLimit full(room);
            // runReportingErrors returns false when the command ended with an error, so ended
            // becomes true in that case.
            ended = !runReportingErrors([&] { form->sbSaveProjectClick(); });
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(shownErrors(), QStringList({"Stream write error"}));
        EXPECT_EQ(readFile(mine), original);

        shownErrors().clear();
        prompts->saveAnswers.push_back(other);
        {
            FileSizeLimit full(room);
            ended = !runReportingErrors([&] { form->Saveprojectas1Click(); });
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(shownErrors(), QStringList({"Stream write error"}));
        EXPECT_EQ(readFile(other), original);
        // A Save as that failed must not move the window over to the new file: folder and label
        // still belong to the project that was open.
        EXPECT_EQ(form->projectFolder(), folder);
        EXPECT_EQ(lbProject()->text(), label);
        EXPECT_FALSE(form->isBusy());
        EXPECT_TRUE(prompts->messages.isEmpty());
        // The pattern ends in a star and hidden files are included, so a leftover temporary file
        // with an added suffix or a leading dot would turn up. The photos of makeDistinctState do
        // not match it.
        EXPECT_EQ(QDir(temp.path()).entryList({"*.kbq*"}, QDir::Files | QDir::Hidden),
                  QStringList({"mine.kbq", "other.kbq"}));
    }
    // With room again the save goes through.
    ASSERT_TRUE(form->SaveProject());
    EXPECT_NE(readFile(form->projectFile()), original);
}

TEST_F(ProjectTest, FileThatCannotBeCreatedEndsTheSave) {
    makeDistinctState();
    prompts->saveAnswers.push_back(file("first.kbq"));
    ASSERT_TRUE(form->SaveProject());
    const QString blocker = writeFile(file("plain-file"), "not a folder");
    // A path below a plain file cannot be created by anyone, not even root, so this works without
    // special rights.
    const QString path = blocker + "/project.kbq";
    const QString folder = form->projectFolder(), label = lbProject()->text();

    prompts->saveAnswers.push_back(path);
    EXPECT_FALSE(runReportingErrors([&] { form->Saveprojectas1Click(); }));
    EXPECT_EQ(shownErrors(), QStringList({"Cannot create file " + path}));
    EXPECT_EQ(form->projectFolder(), folder);
    EXPECT_EQ(lbProject()->text(), label);
    EXPECT_FALSE(form->isBusy());
    EXPECT_TRUE(prompts->messages.isEmpty());
}

TEST_F(ProjectTest, OpenCancelledOrOnAMissingFileDoesNothing) {
    makeDistinctState();
    prompts->saveAnswers.push_back(file("mine.kbq"));
    ASSERT_TRUE(form->SaveProject());
    const WindowState before = WindowState::of(*form);
    open(QString());
    EXPECT_TRUE(Same(before, WindowState::of(*form)));
    open(file("nowhere.kbq"));
    EXPECT_TRUE(Same(before, WindowState::of(*form)));
    open(temp.path()); // a folder is no project either
    EXPECT_TRUE(Same(before, WindowState::of(*form)));
    EXPECT_EQ(prompts->openRequests.back().fileName, file("mine.kbq"));
    EXPECT_TRUE(prompts->messages.isEmpty());
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(ProjectTest, ReopenedProjectShowsTheSavedPicture) {
    showView(400, 300);
    select(cbClass(), 1, &TForm1::cbClassChange); // keeps the window at its size
    choosePhoto(0, writeJpeg(file("q.jpg"), quadrants(128)));
    select(cbMode(), 4, &TForm1::cbModeChange);
    dragTo(20, -12);
    tbTurn()->setValue(150);
    form->setBackgroundColor(0x00604020);
    form->ApplyBackgroundColor();
    const QImage saved = frame();

    prompts->saveAnswers.push_back(file("view.kbq"));
    ASSERT_TRUE(form->SaveProject());
    choosePhoto(0, writeJpeg(file("other.jpg"), plain(32, 32, Qt::gray)));
    select(cbMode(), 0, &TForm1::cbModeChange);
    form->setBackgroundColor(0x00FFFFFF);
    form->ApplyBackgroundColor();
    const QImage changed = frame();
    ASSERT_EQ(changed.size(), saved.size());
    // The change has to be visible, or the comparison after reopening would succeed without
    // restoring anything.
    ASSERT_NE(changed, saved);

    open(file("view.kbq"));
    const QImage reopened = frame();
    ASSERT_EQ(reopened.size(), saved.size());
    // ColorNear gets a tolerance of 2, so tiny rounding in drawing does not count; beyond that not
    // one pixel may differ.
    int differing = 0;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            differing += !ColorNear(reopened.pixel(x, y), saved.pixel(x, y), 2);
    EXPECT_EQ(differing, 0);

    // Pictures to look at by eye: KUBIQO_SHOT_DIR=/some/folder ./test_mainbox_project
    const QString shots = qEnvironmentVariable("KUBIQO_SHOT_DIR");
    if (!shots.isEmpty()) {
        saved.save(shots + "/project-saved.png");
        changed.save(shots + "/project-changed.png");
        reopened.save(shots + "/project-reopened.png");
        form->grab().save(shots + "/project-window.png");
    }
}

// Open and New replace a changed project only after the question closing asks: Cancel (also what
// Escape answers) and a save that does not happen keep everything; nothing changed, no question.
TEST_F(ProjectTest, OpenAndNewAskBeforeChangesAreLost) {
    const QString other = project("other.kbq", workedExampleRecord());
    // run queues the file answer it needs before it triggers its command, so it can be called
    // several times in a row. Open and New ask in different words, hence the question per command.
    struct Command {
        const char* name;
        std::function<void()> run;
        QString question;
    };
    const QString changedQuestion = "The project Untitled has changed. Save the changes?";
    const Command commands[] = {
        {"Open menu item",
         [&] {
             prompts->openAnswers.push_back(other);
             Openproject1()->trigger();
         },
         changedQuestion},
        {"Open button",
         [&] {
             prompts->openAnswers.push_back(other);
             Control<QToolButton>(*form, "sbOpenProject")->click();
         },
         changedQuestion},
        {"New menu item", [&] { NewProject1()->trigger(); }, "Saving the project first?"},
        {"New button", [&] { Control<QToolButton>(*form, "sbNewProject")->click(); },
         "Saving the project first?"},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        form->sbNewProjectClick(); // a fresh, unchanged project
        prompts->saveQuestions.clear();
        seEye()->setValue(44);
        ASSERT_TRUE(form->isWindowModified());
        const WindowState before = WindowState::of(*form);

        prompts->saveChoiceAnswers.push_back(SaveChoice::Cancel);
        command.run();
        EXPECT_EQ(prompts->saveQuestions, QStringList({command.question}));
        EXPECT_TRUE(Same(before, WindowState::of(*form))) << "Cancel";
        EXPECT_TRUE(form->isWindowModified());

        prompts->saveChoiceAnswers.push_back(SaveChoice::Save);
        prompts->saveAnswers.push_back(QString()); // the save dialog is cancelled
        command.run();
        EXPECT_TRUE(Same(before, WindowState::of(*form))) << "a save that did not happen";
        EXPECT_TRUE(form->isWindowModified());

        prompts->saveChoiceAnswers.push_back(SaveChoice::Discard);
        command.run();
        EXPECT_FALSE(form->isWindowModified());
        EXPECT_NE(form->model().eyeAngle(), 44) << "Discard goes on";

        // Nothing changed since: no question.
        prompts->saveQuestions.clear();
        // Runs that stopped at the question may leave file answers queued. They are removed so
        // that the run below uses the one it queues itself, and again afterwards for the next
        // command.
        prompts->openAnswers.clear();
        command.run();
        EXPECT_TRUE(prompts->saveQuestions.isEmpty());
        prompts->openAnswers.clear();
    }
}

// A save chosen at the question writes the changes before the other project opens.
TEST_F(ProjectTest, OpenAnsweredSaveWritesTheChangesFirst) {
    const QString mine = file("mine.kbq");
    prompts->saveAnswers.push_back(mine);
    ASSERT_TRUE(form->SaveProject());
    tbTurn()->setValue(1234);
    const Shot changed = form->currentShot();
    const QString other = project("other.kbq", workedExampleRecord());
    prompts->saveChoiceAnswers.push_back(SaveChoice::Save);
    open(other);
    EXPECT_EQ(prompts->saveQuestions, QStringList({"The project mine.kbq has changed. Save the changes?"}));
    // There are no photos in this project, so no relative paths come in and the record can be
    // compared directly.
    EXPECT_EQ(DecodeProject(readFile(mine)), changed);
    EXPECT_EQ(form->projectFile(), other);
}

// A drop only reads the file: whatever the source proposes, the window never answers "move" (a file
// manager would delete the original). A source that offers only a move is told nothing was taken.
TEST_F(ProjectTest, DropsAreTakenAsCopiesNeverAsMoves) {
    form->show();
    const QString photo = writeJpeg(file("dropped.jpg"), quadrants(64));
    const QString dropped = project("dropped.kbq", form->currentShot()); // no photos to miss
    struct Case {
        const char* name;
        Qt::DropActions offered;
        Qt::KeyboardModifiers modifiers; // Shift makes a move the proposed action
        Qt::DropAction answered;
    };
    const Case cases[] = {
        {"copy or move, move proposed", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, Qt::CopyAction},
        {"copy or move", Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, Qt::CopyAction},
        {"move only", Qt::MoveAction, Qt::NoModifier, Qt::IgnoreAction}};
    for (const Case& c : cases) {
        for (const QString& path : {photo, dropped}) {
            SCOPED_TRACE(std::string(c.name) + " " + path.toStdString());
            // The project is emptied each time, or the photo or name checked below could still be
            // there from the round before.
            form->sbNewProjectClick();
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            // The events go to the window, so the centre of the front picture is converted to
            // window coordinates. A photo dropped there belongs in slot 0.
            const QPointF at = imFront()->mapTo(form.get(), imFront()->rect().center());
            QDragEnterEvent enter(at.toPoint(), c.offered, &data, Qt::LeftButton, c.modifiers);
            // Enter, move and drop are sent in the order of a real drag to the native window,
            // which passes them on to the widgets. The window handle exists because the form was
            // shown first.
            QApplication::sendEvent(form->windowHandle(), &enter);
            EXPECT_TRUE(enter.isAccepted());
            EXPECT_EQ(enter.dropAction(), c.answered);
            QDragMoveEvent move(at.toPoint(), c.offered, &data, Qt::LeftButton, c.modifiers);
            QApplication::sendEvent(form->windowHandle(), &move);
            EXPECT_EQ(move.dropAction(), c.answered);
            QDropEvent drop(at, c.offered, &data, Qt::LeftButton, c.modifiers);
            QApplication::sendEvent(form->windowHandle(), &drop);
            // The drop is accepted even when the answer is IgnoreAction: the file is still read,
            // but the source gets no reason to delete it.
            EXPECT_TRUE(drop.isAccepted());
            EXPECT_EQ(drop.dropAction(), c.answered);
            QApplication::processEvents(); // the file is read once the drop has returned
            if (path == photo)
                EXPECT_EQ(form->photoPath(0), photo);
            else
                EXPECT_EQ(form->projectFile(), dropped);
            EXPECT_TRUE(QFileInfo::exists(path));
        }
    }
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
}

// The platform's standard keys reach the project commands and the help page through the window.
TEST_F(ProjectTest, StandardKeysRunTheProjectCommandsAndHelp) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Without a window manager nothing activates the window by itself; shortcuts need it active.
    QApplication::setActiveWindow(form.get());
    const QString first = file("keys.kbq");
    prompts->saveAnswers.push_back(first);
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(form->projectFile(), first) << "Ctrl+S saves, asking for a name the first time";
    EXPECT_TRUE(QFileInfo::exists(first));

    const QString second = file("keys-as.kbq");
    prompts->saveAnswers.push_back(second);
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->projectFile(), second) << "Ctrl+Shift+S saves as";

    // The project was saved just before, so no question about changes comes between the key and
    // the file dialog.
    prompts->openAnswers.push_back(first);
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->projectFile(), first) << "Ctrl+O opens";

    QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(form->projectFile().isEmpty()) << "Ctrl+N starts a new project";

    shell->opened.clear();
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_EQ(shell->opened.size(), 1) << "F1 opens the help page";
    EXPECT_TRUE(shell->opened.first().endsWith("Default.htm"));

    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible()) << "Ctrl+Q closes the window";
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
}

// Files > "Recent projects": the last eight opened or saved, newest first, kept for the next start;
// one that has gone is named and leaves the list.
TEST_F(ProjectTest, RecentProjectsListTheLastEightNewestFirst) {
    // The menu is looked up on every call, because the window is replaced halfway through the test
    // and a pointer kept from before would be dangling. The full path is read from each action's
    // data, not from its text.
    const auto shownPaths = [&] {
        QStringList paths;
        for (QAction* item : form->findChild<QMenu*>("RecentProjects1")->actions())
            paths << item->data().toString();
        return paths;
    };
    QStringList expected;
    for (int i = 0; i < 10; ++i) {
        const QString path = project(QStringLiteral("p%1.kbq").arg(i), form->currentShot());
        open(path);
        expected.prepend(path);
    }
    // Ten files were opened, so p9 to p2 remain, newest first, and p1 and p0 have dropped out.
    expected = expected.mid(0, 8);
    EXPECT_EQ(shownPaths(), expected);
    // Opening one again moves it to the front, once; saving counts too.
    open(expected[3]);
    // expected[3] is p6. Moved to the front it gives p6, p9, p8, p7, p5 and so on, still eight
    // entries without a duplicate.
    expected.move(3, 0);
    EXPECT_EQ(shownPaths(), expected);
    const QString saved = file("saved.kbq");
    prompts->saveAnswers.push_back(saved);
    form->Saveprojectas1Click();
    expected.prepend(saved);
    // The list is full, so the new entry pushes out the oldest, p2.
    expected.removeLast();
    EXPECT_EQ(shownPaths(), expected);

    // Kept for the next start.
    form.reset();
    form = std::make_unique<TForm1>();
    EXPECT_EQ(shownPaths(), expected);

    // The first entry opens its project; a missing one is named and taken off.
    QMenu* menu = form->findChild<QMenu*>("RecentProjects1");
    menu->actions().at(1)->trigger();
    EXPECT_EQ(form->projectFile(), expected[1]);
    QFile::remove(expected[2]);
    prompts->messages.clear();
    // Opening p6 swapped only the first two entries, so place 2 still belongs to p9, the file just
    // removed.
    form->findChild<QMenu*>("RecentProjects1")->actions().at(2)->trigger();
    EXPECT_EQ(prompts->messages, QStringList({"The project " + expected[2] + " does not exist."}));
    EXPECT_EQ(form->projectFile(), expected[1]) << "the project on screen stays";
    EXPECT_FALSE(shownPaths().contains(expected[2]));
    // Number 1 in the store is the newest entry. p6 was the last project that opened, and the
    // failed attempt did not change that.
    EXPECT_EQ(MyRegistry->ReadString("Recent projects", "1", QString()), expected[1]);
}

// A project written with additions (a back photo, page edges, a wrap cover) keeps them through an
// open and a save; New starts without them; a damaged block is reported and the project's 21
// values still open.
TEST_F(ProjectTest, AdditionsAfterTheValuesSurviveOpenAndSaveAndADamagedBlockIsReported) {
    Shot stored;
    stored.Depth = 44;
    stored.Additions.BackImageFile = file("back.png");
    stored.Additions.PageEdges = true;
    stored.Additions.WrapCoverFile = file("wrap.png");
    stored.Additions.WrapSpineLeft = 10;
    stored.Additions.WrapSpineRight = 20;
    // The window shows them, so their pictures are there to be read.
    ASSERT_TRUE(plain(30, 40, Qt::green).save(stored.Additions.BackImageFile, "PNG"));
    ASSERT_TRUE(plain(60, 40, Qt::red).save(stored.Additions.WrapCoverFile, "PNG"));
    const QByteArray bytes = EncodeProject(stored);
    ASSERT_TRUE(form->ReadProject(writeFile(file("extras.kbq"), bytes)));
    EXPECT_TRUE(prompts->messages.isEmpty());
    const QString again = file("again.kbq");
    prompts->saveAnswers.push_back(again);
    form->Saveprojectas1Click();
    // The cover fills the front and the spine, which named no photo: they now name it.
    Shot shown = stored;
    // asSavedIn works on the photos the record names, so front and side must name the cover before
    // it is applied.
    shown.FrontImageFile = shown.SideImageFile = stored.Additions.WrapCoverFile;
    EXPECT_EQ(DecodeProject(readFile(again)).Additions, asSavedIn(shown, again).Additions);

    prompts->saveChoiceAnswers.push_back(SaveChoice::Discard);
    form->sbNewProjectClick();
    EXPECT_FALSE(HasProjectAdditions(form->currentShot()));

    // Cutting three bytes off the end hits only the additions, which come after the 21 values. The
    // additions are then dropped as a whole and the values are used, so the read still counts as a
    // success.
    ASSERT_TRUE(form->ReadProject(writeFile(file("cut.kbq"), bytes.left(bytes.size() - 3))));
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains("damaged")) << prompts->messages[0].toStdString();
    EXPECT_EQ(tbDepth()->value(), 44);
    EXPECT_FALSE(HasProjectAdditions(form->currentShot()));
}
