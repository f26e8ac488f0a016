/*
 * Exercises the export settings along their whole path: the stored "Export" section, the value
 * struct read from it, the dialog that shows and edits it, and the write back. The fixture tests
 * go through a temporary INI file and look at its raw text as well as at what the reader returns.
 * The plain dialog tests need no store; they build a dialog from a view size, a size limit and a
 * sample limit, and drive its controls directly. The previewer and the file chooser are callbacks,
 * so the tests put recording functions in their place and need neither a renderer nor a real file
 * dialog.
 */
#include "common/myregistry.h"
#include "dialogs/exportdlg.h"
#include "platform/prompts.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A 4:3 shape, which decides in many cases below whether the aspect lock is ticked and how large
// the preview is.
const QSize View(400, 300);
const QSize Limit(16384, 16384);

// The store under test and the INI file beneath it. Members are built in the order declared, so
// the temporary file's place is set up before the store is opened.
class ExportSettingsTest : public ::testing::Test {
  protected:
    TempStore temp;
    TMyRegistry store{"\\Software\\Tarvel\\Kubiqo\\"};

    // Reads the file through a separate QSettings object, so a test sees the text as written and
    // not as the store would convert it back. A key that is absent gives an empty string.
    QString stored(const char* ident) {
        QSettings ini(temp.iniPath(), QSettings::IniFormat);
        return ini.value(QStringLiteral("Export/") + ident).toString();
    }
};

// Picks a size as a user would. QComboBox emits activated only for user interaction, not for
// setCurrentIndex, so the signal is emitted by hand; without it a handler tied to activated would
// not run.
void pickSize(TExportDialog& dialog, int item) {
    dialog.cbSize->setCurrentIndex(item);
    emit dialog.cbSize->activated(item);
}

QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

TEST_F(ExportSettingsTest, NothingStoredGivesTheViewSizeFourSamplesPngOpaqueQuality90) {
    // Stays empty when nothing is stored: absent values take their defaults without being reported
    // as problems.
    QStringList problems;
    const ExportSettings s = ReadExportSettings(store, View, &problems);
    EXPECT_EQ(s.Width, 400);
    EXPECT_EQ(s.Height, 300);
    EXPECT_EQ(s.Samples, 4);
    EXPECT_EQ(s.Format, "png");
    EXPECT_FALSE(s.Transparent);
    EXPECT_EQ(s.Quality, 90);
    EXPECT_TRUE(problems.isEmpty());

    // The same defaults again, now as the controls show them. The view's own size counts as a
    // preset here and not as "Custom".
    TExportDialog dialog(View, Limit, 16);
    dialog.setSettings(s);
    EXPECT_EQ(dialog.windowTitle(), "Export picture");
    EXPECT_EQ(dialog.cbSize->currentText(), "View size (400 x 300)");
    EXPECT_TRUE(dialog.cbKeepAspect->isChecked());
    EXPECT_EQ(dialog.cbSamples->currentText(), "4 samples");
    EXPECT_EQ(dialog.cbFormat->currentText(), "PNG");
    EXPECT_FALSE(dialog.cbTransparent->isChecked());
    EXPECT_EQ(dialog.seQuality->value(), 90);
}

TEST_F(ExportSettingsTest, ValuesGoToTheExportSectionInTheStoresEncodingsAndComeBack) {
    // Every value differs from its default, so one that was not written or not read back would
    // show up as the default.
    const ExportSettings written{1600, 1200, 8, "tga", true, 55};
    WriteExportSettings(store, written);
    EXPECT_EQ(stored("Width"), "1600");
    EXPECT_EQ(stored("Height"), "1200");
    EXPECT_EQ(stored("Samples"), "8");
    EXPECT_EQ(stored("Format"), "tga");
    EXPECT_EQ(stored("Transparent"), "1");
    EXPECT_EQ(stored("Quality"), "55");
    const ExportSettings read = ReadExportSettings(store, View);
    EXPECT_EQ(read.Width, 1600);
    EXPECT_EQ(read.Height, 1200);
    EXPECT_EQ(read.Samples, 8);
    EXPECT_EQ(read.Format, "tga");
    EXPECT_TRUE(read.Transparent);
    EXPECT_EQ(read.Quality, 55);

    // A second write replaces the first. False and zero are stored as "0" and the keys stay, so
    // they can be told from values never stored.
    WriteExportSettings(store, ExportSettings{10, 20, 0, "jpg", false, 90});
    EXPECT_EQ(stored("Transparent"), "0");
    EXPECT_EQ(stored("Samples"), "0");
}

TEST_F(ExportSettingsTest, OddStoredValuesOpenTheDialogWithSomethingItOffers) {
    // One odd value per case, with the others absent. Text that is no number and sizes below 1
    // fall back to the default, while numbers beyond a range are brought to its nearest end.
    const struct {
        const char* ident;
        const char* value;
        QSize size;
        const char* samples;
        const char* format;
        int quality;
    } cases[] = {
        {"Format", "PNG", {400, 300}, "4 samples", "PNG", 90},
        {"Format", "GIF", {400, 300}, "4 samples", "GIF", 90},
        {"Format", "exe", {400, 300}, "4 samples", "PNG", 90},
        {"Width", "wide", {400, 300}, "4 samples", "PNG", 90},
        {"Width", "0", {400, 300}, "4 samples", "PNG", 90},
        {"Height", "-5", {400, 300}, "4 samples", "PNG", 90},
        {"Width", "99999", {16384, 300}, "4 samples", "PNG", 90},
        {"Samples", "3", {400, 300}, "2 samples", "PNG", 90},
        {"Samples", "1", {400, 300}, "Off", "PNG", 90},
        {"Samples", "64", {400, 300}, "16 samples", "PNG", 90},
        {"Quality", "500", {400, 300}, "4 samples", "PNG", 100},
        {"Quality", "0", {400, 300}, "4 samples", "PNG", 1},
    };
    // Stored sample counts go down to the nearest one offered: 3 gives 2, 1 gives "Off", and 64
    // gives 16, the most this dialog has.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ident) + "=" + c.value);
        {
            // The inner scope matters: QSettings writes its changes out when it is destroyed, so
            // the file is complete before the new store below reads it.
            QSettings ini(temp.iniPath(), QSettings::IniFormat);
            // Removes the whole group, so that the value of the case before does not leak into
            // this one.
            ini.remove("Export");
            ini.setValue(QStringLiteral("Export/") + c.ident, QString::fromLatin1(c.value));
        }
        TMyRegistry fresh("\\Software\\Tarvel\\Kubiqo\\");
        TExportDialog dialog(View, Limit, 16);
        dialog.setSettings(ReadExportSettings(fresh, View));
        const ExportSettings shown = dialog.settings();
        // Loading settings does not apply the aspect lock: a width of 99999 is cut to 16384 and
        // the height stays 300, where the 4:3 lock would have made it 12288.
        EXPECT_EQ(QSize(shown.Width, shown.Height), c.size);
        EXPECT_EQ(dialog.cbSamples->currentText(), c.samples);
        EXPECT_EQ(dialog.cbFormat->currentText(), c.format);
        EXPECT_EQ(shown.Quality, c.quality);
    }
}

TEST(ExportDialog, PresetsSetTheSizeAndTypedSizesShowTheirPreset) {
    TExportDialog dialog(View, Limit, 16);
    EXPECT_EQ(items(dialog.cbSize), QStringList({"View size (400 x 300)", "1920 x 1080", "3000 x 3000",
                                                 "3840 x 2160", "Square 1080 x 1080", "Portrait 1080 x 1350",
                                                 "Story 1080 x 1920", "Landscape 1200 x 628", "Custom"}));
    // Item 3 is 3840 x 2160. Picking it has to untick the lock, or the height would be forced to
    // 2880 to keep 4:3.
    pickSize(dialog, 3);
    EXPECT_EQ(dialog.settings().Width, 3840);
    EXPECT_EQ(dialog.settings().Height, 2160);
    EXPECT_FALSE(dialog.cbKeepAspect->isChecked()); // 16:9 is not the view's 4:3
    // With the lock off, the two sizes can be typed one after the other. Were it still on, a width
    // of 3000 would pull the height to 2250.
    dialog.seWidth->setValue(3000);
    dialog.seHeight->setValue(3000);
    EXPECT_EQ(dialog.cbSize->currentText(), "3000 x 3000");
    // One pixel off is enough to leave the preset, as only an exact match of both sides shows its
    // name.
    dialog.seHeight->setValue(2999);
    EXPECT_EQ(dialog.cbSize->currentText(), "Custom");
    // The sizes people post at: picked by name, and shown by name when typed.
    pickSize(dialog, 6);
    EXPECT_EQ(QSize(dialog.settings().Width, dialog.settings().Height), QSize(1080, 1920));
    dialog.seWidth->setValue(1200);
    dialog.seHeight->setValue(628);
    EXPECT_EQ(dialog.cbSize->currentText(), "Landscape 1200 x 628");
    // Going back to the view's size ticks the lock again, since the shape matches once more.
    pickSize(dialog, 0);
    EXPECT_EQ(QSize(dialog.settings().Width, dialog.settings().Height), View);
    EXPECT_TRUE(dialog.cbKeepAspect->isChecked());
}

TEST(ExportDialog, TheLockKeepsTheViewsAspectBothWays) {
    // An uneven shape, so that most results have to be rounded and the direction of the
    // calculation shows.
    TExportDialog dialog(QSize(333, 207), Limit, 16);
    ASSERT_TRUE(dialog.cbKeepAspect->isChecked());
    dialog.seWidth->setValue(3330);
    EXPECT_EQ(dialog.seHeight->value(), 2070);
    dialog.seHeight->setValue(1000);
    EXPECT_EQ(dialog.seWidth->value(), 1609); // 1000 * 333 / 207 = 1608.7
    dialog.cbKeepAspect->setChecked(false);
    // With the lock off, a new width leaves the height at 1000.
    dialog.seWidth->setValue(500);
    EXPECT_EQ(dialog.seHeight->value(), 1000);
    // Ticking it again brings the height back to the view's shape.
    dialog.cbKeepAspect->setChecked(true);
    // The width is kept and the height follows from it: 500 * 207 / 333 = 310.8, rounded to 311.
    EXPECT_EQ(dialog.seHeight->value(), 311);
    // Clamped sizes stay within the limit even when the lock asks for more.
    dialog.seWidth->setValue(16384);
    EXPECT_LE(dialog.seHeight->value(), 16384);
}

TEST(ExportDialog, OnlyWhatTheImplementationDrawsIsOffered) {
    // The limits differ per side, so mixing up width and height would be noticed. Four samples at
    // most cuts the list after "4 samples".
    TExportDialog small(View, QSize(2048, 4096), 4);
    EXPECT_EQ(small.seWidth->maximum(), 2048);
    EXPECT_EQ(small.seHeight->maximum(), 4096);
    EXPECT_EQ(items(small.cbSamples), QStringList({"Off", "2 samples", "4 samples"}));
    // Presets wider than the limit are shown but cannot be picked.
    const auto enabled = [&](int item) {
        // Qt::UserRole - 1 is the role under which the combo box's standard item model keeps an
        // item's flags. No value means the default flags, which include enabled; 0 means no flags
        // at all, so the item cannot be picked.
        return small.cbSize->itemData(item, Qt::UserRole - 1).toInt() != 0 ||
               !small.cbSize->itemData(item, Qt::UserRole - 1).isValid();
    };
    EXPECT_TRUE(enabled(0));
    // 1920 x 1080 fits within 2048 x 4096, while the next two presets are 3000 and 3840 wide.
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));
    EXPECT_FALSE(enabled(3));

    // One sample per pixel is no multisampling, so "Off" is the one choice left.
    TExportDialog none(View, Limit, 1);
    EXPECT_EQ(items(none.cbSamples), QStringList({"Off"}));
    TExportDialog all(View, Limit, 16);
    EXPECT_EQ(items(all.cbSamples),
              QStringList({"Off", "2 samples", "4 samples", "8 samples", "16 samples"}));
}

TEST(ExportDialog, QualityForJpegAndTransparencyForPngTgaAndGifOnly) {
    TExportDialog dialog(View, Limit, 16);
    EXPECT_EQ(items(dialog.cbFormat), QStringList({"PNG", "JPEG", "BMP", "TGA", "GIF"}));
    const struct {
        const char* format;
        bool quality, transparent;
    } cases[] = {{"png", false, true},
                 {"jpg", true, false},
                 {"bmp", false, false},
                 {"tga", false, true},
                 {"gif", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Items are found by the format id kept as their data, because the label can differ from
        // it: "jpg" is shown as "JPEG".
        dialog.cbFormat->setCurrentIndex(dialog.cbFormat->findData(QString(c.format)));
        EXPECT_EQ(dialog.settings().Format, c.format);
        EXPECT_EQ(dialog.seQuality->isEnabled(), c.quality);
        EXPECT_EQ(dialog.cbTransparent->isEnabled(), c.transparent);
        ExportSettings s = dialog.settings();
        // Set by hand, since the box may be disabled or unticked for this format. With
        // transparency asked for, the answer depends on the format alone.
        s.Transparent = true;
        EXPECT_EQ(ExportKeepsAlpha(s), c.transparent);
    }
}

TEST(ExportDialog, ReturnAccepts) {
    // Return has to work from an edit field, from a combo box and from the dialog itself.
    // Accepting hides the dialog, so each pass makes its own.
    for (const char* where : {"width", "samples", "dialog"}) {
        SCOPED_TRACE(where);
        TExportDialog dialog(View, Limit, 16);
        dialog.show();
        // Focus and key handling need a window that is really on screen, so the test waits for it
        // before typing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QWidget* target = QString(where) == "width"     ? static_cast<QWidget*>(dialog.seWidth)
                          : QString(where) == "samples" ? static_cast<QWidget*>(dialog.cbSamples)
                                                        : static_cast<QWidget*>(&dialog);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(ExportSettingsTest, TheFrameAndTheSaveFolderAreKeptWithTheOtherValues) {
    const ExportSettings defaults = ReadExportSettings(store, View);
    EXPECT_FALSE(defaults.FitBox);
    EXPECT_EQ(defaults.FrameMargin, 8);
    EXPECT_TRUE(defaults.SaveFolder.isEmpty());

    // The braces fill the first six fields; those for the frame and the folder are set by name
    // below.
    ExportSettings written{640, 480, 4, "png", false, 90};
    written.FitBox = true;
    written.FrameMargin = 12;
    written.SaveFolder = QStringLiteral("/home/someone/shots");
    WriteExportSettings(store, written);
    EXPECT_EQ(stored("FitBox"), "1");
    EXPECT_EQ(stored("FrameMargin"), "12");
    EXPECT_EQ(stored("SaveFolder"), QStringLiteral("/home/someone/shots"));
    const ExportSettings read = ReadExportSettings(store, View);
    EXPECT_TRUE(read.FitBox);
    EXPECT_EQ(read.FrameMargin, 12);
    EXPECT_EQ(read.SaveFolder, written.SaveFolder);

    TExportDialog dialog(View, Limit, 16);
    dialog.setSettings(read);
    EXPECT_EQ(dialog.cbFrame->currentText(), "Fit the box");
    EXPECT_EQ(dialog.seMargin->value(), 12);
    EXPECT_TRUE(dialog.seMargin->isEnabled());
    // The folder is not among the shown controls checked here, yet the dialog must hand it back,
    // or accepting would lose it.
    EXPECT_EQ(dialog.settings().SaveFolder, written.SaveFolder);
    dialog.cbFrame->setCurrentIndex(0);
    EXPECT_EQ(dialog.cbFrame->currentText(), "As the view");
    EXPECT_FALSE(dialog.seMargin->isEnabled()) << "a margin only for a fitted box";
    EXPECT_FALSE(dialog.settings().FitBox);

    // Margins beyond what the dialog offers are brought within it.
    const struct {
        const char* value;
        int margin;
    } cases[] = {{"-3", 0}, {"0", 0}, {"40", 40}, {"99", 40}, {"wide", 8}};
    // Numbers are clamped to 0 to 40, so -3 gives 0 and 99 gives 40. Text that is no number gives
    // the default, 8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The unnamed QSettings object is destroyed at the end of this statement, which writes the
        // value out before the new store is opened.
        QSettings(temp.iniPath(), QSettings::IniFormat).setValue("Export/FrameMargin", c.value);
        TMyRegistry fresh("\\Software\\Tarvel\\Kubiqo\\");
        EXPECT_EQ(ReadExportSettings(fresh, View).FrameMargin, c.margin);
    }
}

TEST(ExportDialog, ThePreviewShowsThePictureOfTheSettingsAtTheirShapeOnceForABurstOfChanges) {
    TExportDialog dialog(View, Limit, 16);
    QList<std::pair<ExportSettings, QSize>> calls;
    // Records each request and paints one flat colour per frame mode, so the pixels in the label
    // tell which settings the shown picture was made from.
    dialog.setPreviewer([&](const ExportSettings& s, QSize size) {
        calls.append({s, size});
        QImage picture(size, QImage::Format_RGBA8888);
        picture.fill(s.FitBox ? Qt::red : Qt::blue);
        return picture;
    });
    // Setting the previewer only schedules a preview; it is drawn once events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.last().second, QSize(200, 150)); // the view's 4:3 fills the preview
    ASSERT_FALSE(dialog.lbPreview->pixmap().isNull());
    EXPECT_EQ(dialog.lbPreview->pixmap().toImage().pixel(10, 10), QColor(Qt::blue).rgb());

    // The steps run on one dialog and build on each other, so their order matters: the margin of
    // 20 set in the second is still reported in the last, where the box is no longer fitted.
    const struct {
        const char* change;
        std::function<void()> make;
        QSize size;
        bool fit;
        int margin;
    } cases[] = {
        {"fit the box", [&] { dialog.cbFrame->setCurrentIndex(1); }, {200, 150}, true, 8},
        {"margin", [&] { dialog.seMargin->setValue(20); }, {200, 150}, true, 20},
        // The lock changes the height with the width: one preview for both.
        {"width", [&] { dialog.seWidth->setValue(800); }, {200, 150}, true, 20},
        {"wide preset", [&] { pickSize(dialog, 3); }, {200, 112}, true, 20},
        {"tall size", [&] { dialog.seHeight->setValue(7680); }, {75, 150}, true, 20},
        {"as the view", [&] { dialog.cbFrame->setCurrentIndex(0); }, {75, 150}, false, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Forgets the requests of earlier steps, so the count below is for this change alone.
        calls.clear();
        c.make();
        EXPECT_TRUE(calls.isEmpty()) << "drawn once the event loop is back";
        QCoreApplication::processEvents();
        ASSERT_EQ(calls.size(), 1);
        // The preview is the largest picture of the export's shape within 200 x 150. For 3840 x
        // 2160 the width decides: 200 * 2160 / 3840 = 112.5, cut to 112. For 3840 x 7680 the
        // height does: 150 * 3840 / 7680 = 75.
        EXPECT_EQ(calls[0].second, c.size);
        EXPECT_EQ(calls[0].first.FitBox, c.fit);
        EXPECT_EQ(calls[0].first.FrameMargin, c.margin);
        EXPECT_EQ(dialog.lbPreview->pixmap().size(), c.size);
        EXPECT_EQ(dialog.lbPreview->pixmap().toImage().pixel(1, 1), QColor(c.fit ? Qt::red : Qt::blue).rgb());
    }

    // A transparent picture shows over a chequer board; one that cannot be drawn, not at all.
    dialog.cbTransparent->setChecked(true);
    dialog.setPreviewer([](const ExportSettings&, QSize size) {
        QImage clear(size, QImage::Format_RGBA8888);
        clear.fill(Qt::transparent);
        return clear;
    });
    // Draws at once, without waiting for the event loop.
    dialog.updatePreview();
    const QImage shown = dialog.lbPreview->pixmap().toImage();
    // Two points eight pixels apart in a row fall on squares of different shades; over a plain
    // background they would be equal.
    EXPECT_NE(shown.pixel(1, 1), shown.pixel(9, 1));
    dialog.setPreviewer([](const ExportSettings&, QSize) { return QImage(); });
    dialog.updatePreview();
    EXPECT_TRUE(dialog.lbPreview->pixmap().isNull());
    EXPECT_EQ(dialog.lbPreview->text(), "No preview");
}

TEST(ExportDialog, SaveAsNamesTheFileItsExtensionChoosesTheFormatAndTheFolderIsKept) {
    TExportDialog dialog(View, Limit, 16);
    dialog.setStampedName("/pictures/out/", "Shot");
    EXPECT_TRUE(dialog.namedFile().isEmpty());
    EXPECT_EQ(dialog.btSaveAs->text(), "Save &as...");
    QList<FileDialogRequest> asked;
    // One answer must be queued before each click, as the chooser below takes the front without
    // checking for an empty queue.
    std::deque<QString> answers;
    dialog.setFileChooser([&](const FileDialogRequest& request) {
        asked.append(request);
        const QString answer = answers.front();
        answers.pop_front();
        return answer;
    });
    const struct {
        const char* answer;
        const char* formatBefore;
        const char* startFolder;
        const char* named;
        const char* format;
    } cases[] = {
        // A picture's extension chooses the format, in any letter case and spelling.
        {"/tmp/a/cover.JPEG", "png", "/pictures/out/", "/tmp/a/cover.JPEG", "jpg"},
        {"/tmp/b/cover.tga", "png", "/tmp/a", "/tmp/b/cover.tga", "tga"},
        // Another extension keeps the chosen format and the name as it is.
        {"/tmp/c/cover.image", "gif", "/tmp/b", "/tmp/c/cover.image", "gif"},
        // Cancel keeps the file named before.
        {"", "bmp", "/tmp/c", "/tmp/c/cover.image", "bmp"},
    };
    // The cases share one dialog, and each starts in the folder of the file named before it: the
    // first in the stamped name's folder, the second in /tmp/a. After the cancelled one the folder
    // is still /tmp/c.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        dialog.cbFormat->setCurrentIndex(dialog.cbFormat->findData(QString(c.formatBefore)));
        answers.push_back(c.answer);
        QTest::mouseClick(dialog.btSaveAs, Qt::LeftButton);
        ASSERT_FALSE(asked.isEmpty());
        // Taking the request out leaves the list empty, so the check above proves that this very
        // click asked.
        const FileDialogRequest request = asked.takeLast();
        EXPECT_EQ(request.initialFolder, c.startFolder);
        EXPECT_EQ(request.defaultSuffix, c.formatBefore);
        EXPECT_TRUE(request.confirmOverwrite);
        EXPECT_EQ(request.title, "Export picture as");
        // The dialog opens on the current format.
        EXPECT_TRUE(request.filter.startsWith(QString(c.formatBefore).toUpper().replace("JPG", "JPEG")))
            << request.filter.toStdString();
        // In the cancelled case the format was changed to bmp beforehand, yet the name keeps
        // ".image": only an extension known as a picture's is replaced.
        EXPECT_EQ(dialog.namedFile(), c.named);
        EXPECT_EQ(dialog.settings().Format, c.format);
    }
    EXPECT_EQ(dialog.settings().SaveFolder, "/tmp/c");
    // The format changed later gives a picture's extension the new one.
    answers.push_back("/tmp/d/box.png");
    QTest::mouseClick(dialog.btSaveAs, Qt::LeftButton);
    // The file's .png had set the format to PNG, so this is a real change and the name has to
    // follow it.
    dialog.cbFormat->setCurrentIndex(dialog.cbFormat->findData(QString("jpg")));
    EXPECT_EQ(dialog.namedFile(), "/tmp/d/box.jpg");
    EXPECT_TRUE(dialog.lbFile->toolTip().endsWith("box.jpg"));
}

TEST(ExportDialog, EveryAccessKeyIsUsedOnceAndTheNewControlsHaveOne) {
    TExportDialog dialog(View, Limit, 16);
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts << button->text();
    QString keys;
    for (const QString& text : texts) {
        // A single ampersand marks the next letter as the access key, and a doubled one stands for
        // the character itself. Letters are lowered because access keys ignore case.
        const qsizetype at = text.indexOf('&');
        if (at >= 0 && at + 1 < text.size() && text[at + 1] != '&') keys += text[at + 1].toLower();
    }
    // A letter used twice is reported with all the texts, so the clash can be found from the
    // message.
    for (const QChar key : keys)
        EXPECT_EQ(keys.count(key), 1)
            << "&" << QString(key).toStdString() << " in " << texts.join(", ").toStdString();
    for (QWidget* control : {static_cast<QWidget*>(dialog.cbFrame), static_cast<QWidget*>(dialog.seMargin)}) {
        // A combo box or spin box has no caption of its own, so its key sits in the row's label.
        // The key moves the focus only if the control is that label's buddy.
        const auto* label = qobject_cast<QLabel*>(dialog.findChild<QFormLayout*>()->labelForField(control));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains('&')) << label->text().toStdString();
        EXPECT_EQ(label->buddy(), control);
    }
    EXPECT_TRUE(dialog.btSaveAs->text().contains('&'));
}
TEST(ExportDialog, TheFileRowShowsTheStampedNameAndShortensALongPathInItsMiddle) {
    TExportDialog dialog(View, Limit, 16);
    dialog.setStampedName("/pictures/out/", "Shot");
    dialog.show();
    // The positions and widths compared below are settled only once the window is shown and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.lbFile->text(), "/pictures/out/Shot<stamp>.png");
    // Beside each other, within the dialog.
    EXPECT_LT(dialog.lbFile->geometry().right(), dialog.btSaveAs->geometry().left());
    EXPECT_LE(dialog.btSaveAs->geometry().right(), dialog.width());
    EXPECT_GT(dialog.lbFile->width(), 200);
    // The folder alone is 132 characters, far more than the label can show. It has no trailing
    // slash, unlike the one above.
    const QString folder = "/pictures/" + QString(40, 'a') + "/" + QString(40, 'b') + "/" + QString(40, 'c');
    dialog.setStampedName(folder, "Shot");
    const QString shown = dialog.lbFile->text();
    EXPECT_TRUE(shown.startsWith("/pictures/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("Shot<stamp>.png")) << shown.toStdString();
    // The character is the ellipsis that stands for the part left out; start and file name both
    // stay readable.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Measured in the label's own font, as the number of characters says little about the width.
    EXPECT_LE(dialog.lbFile->fontMetrics().horizontalAdvance(shown), dialog.lbFile->width());
    // A wider dialog shows more of it.
    dialog.resize(dialog.width() + 300, dialog.height());
    // Lets pending resize and layout work finish, so the label has shortened the path anew for its
    // new width.
    QCoreApplication::processEvents();
    EXPECT_GT(dialog.lbFile->text().size(), shown.size());
}
