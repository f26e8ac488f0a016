/*
 * Drives a TSettings dialog through its own widgets and checks what ends up in OutputFormat, in
 * the folder field and in the dialog result. Format tests go through pick(), which stands in for
 * the user, and then read OutputFormat and which widgets are hidden. Folder tests queue answers in
 * ScriptedPrompts before clicking the folder button, then compare the prompts recorded there with
 * the text in eFolder. The answers must be queued first, because the click runs the whole exchange
 * before it returns.
 */
#include "dialogs/settingdlg.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Picks an entry the way a user does: the popup's choice arrives as "activated".
// The folder chooser hands folders back ending in a separator.
QString asChosen(const QString& folder) {
    // Expects a folder without a trailing separator: "/tmp/x" becomes "/tmp/x/", but "/tmp/x/"
    // would come out with two.
    return QDir::toNativeSeparators(folder) + QDir::separator();
}

// QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the signal is
// emitted by hand after the index has moved. Without it the dialog's handler would not run and
// OutputFormat would keep its old value.
void pick(TSettings& dialog, int index) {
    dialog.cbFormat->setCurrentIndex(index);
    emit dialog.cbFormat->activated(index);
}

// Asks isHidden rather than isVisible, because a child of a dialog that was never shown is not
// visible even when nothing has hidden it. The result is false as soon as either the label or the
// spin box is hidden.
bool qualityShown(const TSettings& dialog) {
    return !dialog.lbQuality->isHidden() && !dialog.seQuality->isHidden();
}

} // namespace

TEST(SettingsDialog, OpensWithNoFormatPickedAndQualityShown) {
    TSettings dialog;
    EXPECT_EQ(dialog.windowTitle(), "Settings");
    ASSERT_EQ(dialog.cbFormat->count(), 2);
    EXPECT_EQ(dialog.cbFormat->itemText(0), "JPG image");
    EXPECT_EQ(dialog.cbFormat->itemText(1), "BMP image");
    EXPECT_EQ(dialog.cbFormat->currentIndex(), -1);
    EXPECT_EQ(dialog.cbFormat->currentText(), "");
    EXPECT_TRUE(qualityShown(dialog));
    EXPECT_FALSE(dialog.cbTransparent->isHidden());
    EXPECT_EQ(dialog.seQuality->value(), 70);
    EXPECT_TRUE(dialog.eFolder->isReadOnly());
}

TEST(SettingsDialog, HandedInFormatStaysUntilAPick) {
    TSettings dialog;
    // 3 is no index in the two-entry list, so the test can tell a value kept as handed in from one
    // the dialog set itself.
    dialog.OutputFormat = 3;
    dialog.OutputTransparent = true;
    EXPECT_EQ(dialog.OutputFormat, 3);
    pick(dialog, 1);
    EXPECT_EQ(dialog.OutputFormat, 1);
    EXPECT_TRUE(dialog.OutputTransparent); // never touched by the dialog
}

TEST(SettingsDialog, FormatPicksShowQualityForJpegOnly) {
    TSettings dialog;
    pick(dialog, 1);
    EXPECT_EQ(dialog.OutputFormat, 1);
    EXPECT_FALSE(qualityShown(dialog));
    EXPECT_TRUE(dialog.cbTransparent->isHidden());

    // Going back from BMP makes the handler show the quality again; a first pick of JPG would pass
    // on the opening state alone. The transparency box stays hidden after either pick.
    pick(dialog, 0);
    EXPECT_EQ(dialog.OutputFormat, 0);
    EXPECT_TRUE(qualityShown(dialog));
    EXPECT_TRUE(dialog.cbTransparent->isHidden());
}

TEST(SettingsDialog, SelectingFromCodeRunsNoHandler) {
    TSettings dialog;
    dialog.OutputFormat = 0;
    // Only the index moves here. OutputFormat stays 0 and the quality stays shown, although entry
    // 1 would hide it when picked.
    dialog.cbFormat->setCurrentIndex(1);
    EXPECT_EQ(dialog.OutputFormat, 0);
    EXPECT_TRUE(qualityShown(dialog));
}

TEST(SettingsDialog, TypedTextSelectsNoEntry) {
    TSettings dialog;
    dialog.show();
    pick(dialog, 0);
    // Selecting everything makes the typed keys replace "JPG image" instead of being added to it.
    dialog.cbFormat->lineEdit()->selectAll();
    QTest::keyClicks(dialog.cbFormat->lineEdit(), "PNG");
    EXPECT_EQ(dialog.cbFormat->currentText(), "PNG");
    // Text that matches no entry is stored as 255, outside the list's indexes 0 and 1, and hides
    // the quality as BMP does.
    EXPECT_EQ(dialog.OutputFormat, 255);
    EXPECT_FALSE(qualityShown(dialog));
    EXPECT_EQ(dialog.cbFormat->count(), 2);

    // Typing an entry's exact text is that entry.
    dialog.cbFormat->lineEdit()->selectAll();
    // No activated signal is emitted by the test here, so the typing alone has to bring
    // OutputFormat from 255 to 1.
    QTest::keyClicks(dialog.cbFormat->lineEdit(), "BMP image");
    EXPECT_EQ(dialog.OutputFormat, 1);
}

TEST(SettingsDialog, QualityIsHeldToItsRangeAndStepsByFive) {
    TSettings dialog;
    // Values outside 10 to 100 are pulled to the nearer end: 5 becomes 10, one step up gives 15,
    // and 120 becomes 100.
    dialog.seQuality->setValue(5);
    EXPECT_EQ(dialog.seQuality->value(), 10);
    dialog.seQuality->stepUp();
    EXPECT_EQ(dialog.seQuality->value(), 15);
    dialog.seQuality->setValue(120);
    EXPECT_EQ(dialog.seQuality->value(), 100);

    // Typing does not change it.
    dialog.show();
    dialog.seQuality->setValue(50);
    // The spin box's line edit has no public getter, so it is looked up as a child widget.
    auto* edit = dialog.seQuality->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    QTest::keyClicks(dialog.seQuality, "9");
    EXPECT_EQ(dialog.seQuality->value(), 50);
}

// A new QDialog already holds 0, the value of Rejected, so OK goes first and Cancel then has an
// Accepted to replace.
TEST(SettingsDialog, OkAndCancelCloseWithTheirResults) {
    TSettings dialog;
    dialog.show();
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.show();
    dialog.btnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The prompts are declared before the dialog, so they exist before it is built and outlive it when
// the members are destroyed in reverse order.
class SettingsFolder : public ::testing::Test {
  protected:
    ScriptedPrompts prompts;
    QTemporaryDir temp;
    TSettings dialog;
    // Read-only stops the user's typing but not setText. This text is both the folder the chooser
    // should start in and the one that must survive a cancel.
    void SetUp() override { dialog.eFolder->setText("/old/folder/"); }
};

TEST_F(SettingsFolder, ExistingFolderIsTaken) {
    prompts.folderAnswers.push_back(temp.path());
    dialog.SpeedButton1->click();
    ASSERT_EQ(prompts.folderCaptions, QStringList{"Select output folder"});
    EXPECT_EQ(prompts.folderStarts.value(0), "/old/folder/");
    EXPECT_EQ(dialog.eFolder->text(), asChosen(temp.path()));
    EXPECT_TRUE(prompts.confirmations.isEmpty());
}

TEST_F(SettingsFolder, CancelledChooserChangesNothing) {
    prompts.folderAnswers.push_back("");
    dialog.SpeedButton1->click();
    EXPECT_EQ(dialog.eFolder->text(), "/old/folder/");
    EXPECT_TRUE(prompts.confirmations.isEmpty());
}

TEST_F(SettingsFolder, MissingFolderIsCreatedOnOk) {
    // Three levels are missing, so creating only the last one would fail; the parents have to be
    // made too.
    const QString missing = temp.path() + "/a/b/c";
    prompts.folderAnswers.push_back(missing);
    prompts.confirmAnswers.push_back(true);
    dialog.SpeedButton1->click();
    ASSERT_EQ(prompts.confirmations.size(), 1);
    EXPECT_EQ(prompts.confirmations[0],
              "Directory " + asChosen(missing) + " does not exists. Create it first?");
    EXPECT_EQ(prompts.confirmButtons.value(0), ConfirmButtons::OkCancel);
    EXPECT_TRUE(QDir(missing).exists());
    EXPECT_EQ(dialog.eFolder->text(), asChosen(missing));
}

TEST_F(SettingsFolder, MissingFolderLeftAloneOnCancel) {
    const QString missing = temp.path() + "/never";
    prompts.folderAnswers.push_back(missing);
    prompts.confirmAnswers.push_back(false);
    dialog.SpeedButton1->click();
    EXPECT_EQ(prompts.confirmations.size(), 1);
    EXPECT_FALSE(QDir(missing).exists());
    EXPECT_EQ(dialog.eFolder->text(), "/old/folder/");
}

TEST_F(SettingsFolder, FolderThatCannotBeMadeIsEnteredAnyway) {
    // A plain file stands where the parent folder would have to be, so creating "sub" below it
    // must fail even after the user agrees.
    const QString blocker = writeFile(temp.path() + "/file", "x");
    const QString impossible = blocker + "/sub";
    prompts.folderAnswers.push_back(impossible);
    prompts.confirmAnswers.push_back(true);
    dialog.SpeedButton1->click();
    EXPECT_FALSE(QDir(impossible).exists());
    EXPECT_EQ(dialog.eFolder->text(), asChosen(impossible));
}

// F4 opens on the format results are written in; a stored number that is no entry leaves the list
// empty, and a pick afterwards works as before.
TEST(SettingsDialog, OpensOnTheCurrentFormat) {
    struct Case {
        uint8_t stored;
        int shownIndex;
        QString shownText;
        bool quality;
    };
    const Case cases[] = {{0, 0, "JPG image", true}, {1, 1, "BMP image", false}, {3, -1, "", true}};
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.stored));
        TSettings dialog;
        // Set before show(), since the list takes its entry from this field when the dialog opens.
        dialog.OutputFormat = c.stored;
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.cbFormat->currentIndex(), c.shownIndex);
        EXPECT_EQ(dialog.cbFormat->currentText(), c.shownText);
        EXPECT_EQ(qualityShown(dialog), c.quality);
        EXPECT_EQ(dialog.OutputFormat, c.stored) << "showing the format changes nothing";
        // Picks the entry not shown: 0 gives 1 and 1 gives 0, while -1 is first raised to 0 and so
        // gives 1.
        pick(dialog, 1 - std::max(c.shownIndex, 0));
        EXPECT_EQ(dialog.OutputFormat, 1 - std::max(c.shownIndex, 0));
        dialog.hide();
    }
}
