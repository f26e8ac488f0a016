/*
 * Checks a notice dialog that can be silenced for good, and the stored text that remembers the
 * choice. ShowDialogText looks up the notice's key under Dialogs in MyRegistry: a positive number
 * means yes without asking, a negative one means no, and anything else brings up TConfirmDlg. With
 * the box ticked, the way the dialog was left is written back when it is released. The later tests
 * use TConfirmDlg directly and call Prepare first, which fills in the texts and the key.
 */
#include "common/accesskeys.h"
#include "common/mymsgdlg.h"
#include "common/myregistry.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {
class ConfirmTest : public ::testing::Test {
  protected:
    TempStore temp;
    ScriptedPrompts script;

    void SetUp() override { MyRegistry = std::make_unique<TMyRegistry>("\\Software\\Tarvel\\Kubiqo\\"); }
    void TearDown() override { MyRegistry.reset(); }

    QString stored() { return MyRegistry->ReadString("Dialogs", "AutoUpdateCheck", "(none)"); }
};

enum class Close { OK, Cancel, CloseBox };

// Answers the next dialog like a user: ticks the box or not, then leaves by the given way.
std::function<int(QDialog&)> userAnswer(Close way, bool tick) {
    // way and tick are copied into the returned function, which runs after userAnswer has ended.
    // The box is set first because the click on a button ends the dialog.
    return [way, tick](QDialog& dialog) {
        auto& confirm = dynamic_cast<TConfirmDlg&>(dialog);
        confirm.cbNoMore->setChecked(tick);
        if (way == Close::OK)
            confirm.bOK->click();
        else if (way == Close::Cancel)
            confirm.bCancel->click();
        else
            return int(QDialog::Rejected); // the close box rejects without a button
        return dialog.result();
    };
}

QStringList memoLines(const QPlainTextEdit* memo) {
    QStringList lines;
    // Walks the blocks, one for each line of the text itself, so lines wrapped on screen do not
    // change the result.
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

bool hasBluePixel(const QPixmap& picture) {
    const QImage image = picture.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Looks for the icon's colour without fixing its exact pixels. Pure blue (0, 0, 255)
            // passes, white fails on red and green, and a pixel with alpha 200 or less is ignored
            // whatever its colour.
            if (c.alpha() > 200 && c.blue() > 150 && c.red() < 80 && c.green() < 120) return true;
        }
    return false;
}
} // namespace

TEST_F(ConfirmTest, FirstShowingAsksWithTheFiveLines) {
    script.modalAnswers.push_back([](QDialog& dialog) {
        auto& confirm = dynamic_cast<TConfirmDlg&>(dialog);
        EXPECT_EQ(memoLines(confirm.Memo1),
                  QStringList({"Automatic update check will be activated.",
                               "Uncheck menu Help\\Automatic update check to disable.",
                               "This feature needs internet connection where",
                               "no personal information will be sent out.",
                               "Continue the automatic update check?"}));
        EXPECT_TRUE(confirm.Memo1->isReadOnly());
        EXPECT_EQ(confirm.Image1->pixmap().size(), QSize(42, 38));
        EXPECT_TRUE(hasBluePixel(confirm.Image1->pixmap()));
        EXPECT_EQ(WithoutAccessKey(confirm.cbNoMore->text()), "Don't show this message again");
        EXPECT_FALSE(confirm.cbNoMore->isChecked());
        // For a child widget isHidden tells of an explicit hide, while isVisible would be false
        // here simply because the dialog is not shown yet.
        EXPECT_FALSE(confirm.bCancel->isHidden());
        confirm.show();
        // The show above settles the geometry; before it the buttons need not have their final
        // places.
        EXPECT_LT(confirm.bOK->geometry().right(), confirm.bCancel->geometry().left()) << "OK, then Cancel";
        EXPECT_GT(confirm.bOK->geometry().left(), confirm.cbNoMore->geometry().right());
        confirm.bOK->click();
        return dialog.result();
    });
    EXPECT_TRUE(ShowDialogText(AutoUpdateCheckText, nullptr));
    EXPECT_EQ(script.modalTitles, QStringList{"Confirmation"});
    EXPECT_EQ(AutoUpdateCheckText.Kind, 1);
    EXPECT_EQ(AutoUpdateCheckText.Key, "AutoUpdateCheck");
}

TEST_F(ConfirmTest, AnswerNowAndWhatLaterCallsDo) {
    struct Case {
        Close way;
        bool tick;
        bool now;
        const char* stored;
        bool later;       // a later call's result when no dialog answers (the default closes it)
        int dialogsShown; // over both calls
    };
    // OK without a tick returns true and leaves the entry alone, so the second call asks again; no
    // answer is queued for it, the dialog is closed, and the result is false after two dialogs. OK
    // with a tick stores 1, so the second call returns true without a second dialog. Cancel or the
    // close box with a tick stores -1, which answers false from then on.
    const Case cases[] = {
        {Close::OK, false, true, "(none)", false, 2},
        {Close::Cancel, false, false, "(none)", false, 2},
        {Close::CloseBox, false, false, "(none)", false, 2},
        {Close::OK, true, true, "1", true, 1},
        // A refusal with the box ticked must never turn into consent for good.
        {Close::Cancel, true, false, "-1", false, 1},
        {Close::CloseBox, true, false, "-1", false, 1},
    };
    for (const Case& c : cases) {
        // 0 counts as undecided and wipes the choice of the case before. Because the entry then
        // exists, (none) in the table is compared as 0 below.
        MyRegistry->WriteString("Dialogs", "AutoUpdateCheck", "0");
        script.modalTitles.clear();
        script.modalAnswers = {userAnswer(c.way, c.tick)};
        EXPECT_EQ(ShowDialogText(AutoUpdateCheckText, nullptr), c.now) << int(c.way) << c.tick;
        EXPECT_EQ(stored(), c.stored == QString("(none)") ? "0" : c.stored) << int(c.way) << c.tick;
        EXPECT_EQ(ShowDialogText(AutoUpdateCheckText, nullptr), c.later) << int(c.way) << c.tick;
        EXPECT_EQ(script.modalTitles.size(), c.dialogsShown) << int(c.way) << c.tick;
    }
}

TEST_F(ConfirmTest, StoredTextDecidesWhetherToAsk) {
    struct Case {
        const char* stored;
        bool shown;
        bool result; // with the dialog answered OK when it is shown
    };
    // The sign of the stored number decides: 5 acts like 1, and -3 like -1. Text that is no
    // number, such as abc, is treated like 0 and the dialog asks.
    for (const Case& c :
         {Case{"0", true, true}, Case{"abc", true, true}, Case{"", true, true}, Case{"1", false, true},
          Case{"5", false, true}, Case{"-1", false, false}, Case{"-3", false, false}}) {
        MyRegistry->WriteString("Dialogs", "AutoUpdateCheck", c.stored);
        script.modalTitles.clear();
        script.modalAnswers = {userAnswer(Close::OK, false)};
        EXPECT_EQ(ShowDialogText(AutoUpdateCheckText, nullptr), c.result) << c.stored;
        EXPECT_EQ(script.modalTitles.size(), c.shown ? 1 : 0) << c.stored;
        script.modalAnswers.clear();
    }
}

TEST_F(ConfirmTest, InformationLayoutHasOnlyOkInCancelsPlace) {
    const TDialogText notice{2, "SomeNotice", "Just so you know."};
    script.modalAnswers.push_back([](QDialog& dialog) {
        auto& confirm = dynamic_cast<TConfirmDlg&>(dialog);
        EXPECT_TRUE(confirm.bCancel->isHidden());
        confirm.show();
        // Where Cancel stands in the confirmation layout: at the right end of the buttons' row.
        EXPECT_EQ(confirm.bOK->geometry().right(), confirm.Panel1->contentsRect().right());
        EXPECT_EQ(confirm.Image1->pixmap().size(), QSize(37, 37));
        EXPECT_TRUE(hasBluePixel(confirm.Image1->pixmap()));
        EXPECT_EQ(memoLines(confirm.Memo1), QStringList{"Just so you know."});
        confirm.bOK->click();
        return dialog.result();
    });
    EXPECT_TRUE(ShowDialogText(notice, nullptr));
    EXPECT_EQ(script.modalTitles, QStringList{"Information"});
}

TEST_F(ConfirmTest, MemoLinesSplitAtEveryLineFeed) {
    struct Case {
        const char* text;
        QStringList lines;
    };
    // A line feed at the end opens one more, empty line, so the first text has two line feeds and
    // gives three lines.
    for (const Case& c :
         {Case{"one\ntwo\n", {"one", "two", ""}}, Case{"", {""}}, Case{"\n\nthree", {"", "", "three"}}}) {
        TConfirmDlg dialog;
        ASSERT_TRUE(dialog.Prepare("Lines", c.text, 1));
        EXPECT_EQ(memoLines(dialog.Memo1), c.lines) << c.text;
        EXPECT_EQ(dialog.FDialogKey, "Lines");
    }
}

TEST_F(ConfirmTest, ChoiceIsStoredOnceWhenTheDialogIsReleased) {
    {
        TConfirmDlg dialog;
        ASSERT_TRUE(dialog.Prepare("AutoUpdateCheck", "text", 1));
        dialog.cbNoMore->setChecked(true);
        dialog.setResult(QDialog::Accepted);
        // FormDestroy stores 1 here, then the entry is set back to 0. A second store from the
        // destructor would put the 1 back, so the 0 read after the block shows that the choice is
        // stored once.
        dialog.FormDestroy();
        EXPECT_EQ(stored(), "1");
        MyRegistry->WriteString("Dialogs", "AutoUpdateCheck", "0");
    } // released: the choice was stored already
    EXPECT_EQ(stored(), "0");
    {
        TConfirmDlg dialog;
        ASSERT_TRUE(dialog.Prepare("AutoUpdateCheck", "text", 1));
        dialog.cbNoMore->setChecked(true);
        // This time the destructor alone does the storing, and a tick together with Rejected gives
        // -1. Prepare could return true again because the block above left 0 behind.
        dialog.setResult(QDialog::Rejected);
    }
    EXPECT_EQ(stored(), "-1");
}

// Every text whole at the font in use: the check box gets at least the width its text needs, and
// the five lines of the notice fit the message without wrapping or a scroll bar.
TEST_F(ConfirmTest, EveryTextIsWholeAtTheFontInUse) {
    const QFont platformFont = QApplication::font();
    // The application font is global. The destructor puts it back on each way out of the test,
    // including the early return of a failed ASSERT.
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{platformFont};
    QFont large = platformFont;
    large.setPointSizeF(platformFont.pointSizeF() * 1.6);
    QFont pixels = platformFont;
    pixels.setPixelSize(11);
    QFont wide("DejaVu Sans");
    wide.setPixelSize(17);
    for (const QFont& font : {platformFont, large, pixels, wide}) {
        // Set before the dialog is built, so that its sizes are worked out with this font.
        QApplication::setFont(font);
        for (const int kind : {1, 2}) {
            TConfirmDlg dialog;
            ASSERT_TRUE(dialog.Prepare("Layout", AutoUpdateCheckText.Text, uint8_t(kind)));
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QString where = font.toString() + " kind " + QString::number(kind);
            // The dialog grows to two thirds of the screen at most and wraps beyond; a small
            // virtual screen cannot show the widest fonts on one line.
            int longest = 0;
            for (const QString& line : QString(AutoUpdateCheckText.Text).split('\n'))
                longest = std::max(longest, QFontMetrics(font).horizontalAdvance(line));
            // On a screen 1200 pixels wide the limit is 800, so a longest line above 740 skips
            // this font and kind instead of failing. The checks below thus apply where the text
            // has room to stand unwrapped.
            if (longest + 60 > dialog.screen()->availableSize().width() * 2 / 3) continue;
            EXPECT_GE(dialog.cbNoMore->width(), dialog.cbNoMore->sizeHint().width()) << qPrintable(where);
            for (QPushButton* button : {dialog.bOK, dialog.bCancel})
                EXPECT_GE(button->width(), button->sizeHint().width()) << qPrintable(where);
            EXPECT_EQ(dialog.Memo1->verticalScrollBar()->maximum(), 0) << "nothing hidden below";
            EXPECT_FALSE(dialog.Memo1->verticalScrollBar()->isVisible()) << qPrintable(where);
            EXPECT_FALSE(dialog.Memo1->horizontalScrollBar()->isVisible()) << qPrintable(where);
            EXPECT_EQ(dialog.Memo1->document()->blockCount(), 5);
            // blockCount would still be 5 if a line wrapped; lineCount of the layout tells how
            // many rows a block takes on screen.
            for (QTextBlock block = dialog.Memo1->document()->begin(); block.isValid(); block = block.next())
                EXPECT_EQ(block.layout()->lineCount(), 1) << qPrintable(where + ": " + block.text());
            // Nothing overlaps: the message, the box and the buttons lie inside the dialog.
            EXPECT_TRUE(dialog.rect().contains(dialog.Memo1->geometry())) << qPrintable(where);
            EXPECT_TRUE(dialog.rect().contains(dialog.Panel1->geometry())) << qPrintable(where);
            EXPECT_LE(dialog.Memo1->geometry().bottom(), dialog.Panel1->geometry().top())
                << qPrintable(where);
        }
    }
}

TEST_F(ConfirmTest, AMessageTooLongForTheScreenScrolls) {
    QStringList lines;
    // Two hundred lines exceed the height of usual screens, so the dialog has to stop at the
    // available height and leave the rest to the scroll bar, the reverse of the test above.
    for (int i = 1; i <= 200; ++i)
        lines << QString("Line %1 of a notice far longer than any screen").arg(i);
    TConfirmDlg dialog;
    ASSERT_TRUE(dialog.Prepare("Long", lines.join('\n'), 1));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_LE(dialog.height(), dialog.screen()->availableSize().height());
    EXPECT_TRUE(dialog.Memo1->verticalScrollBar()->isVisible());
    EXPECT_GT(dialog.Memo1->verticalScrollBar()->maximum(), 0);
}
