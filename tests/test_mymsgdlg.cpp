#include "common/mymsgdlg.h"
#include "common/myregistry.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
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
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

bool hasBluePixel(const QPixmap& picture) {
    const QImage image = picture.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.blue() > 150 && c.red() < 80 && c.green() < 120) return true;
        }
    return false;
}
} // namespace

TEST_F(ConfirmTest, FirstShowingAsksWithTheFiveLines) {
    script.modalAnswers.push_back([](QDialog& dialog) {
        auto& confirm = dynamic_cast<TConfirmDlg&>(dialog);
        EXPECT_EQ(confirm.size(), QSize(362, 126));
        EXPECT_EQ(memoLines(confirm.Memo1),
                  QStringList({"Automatic update check will be activated.",
                               "Uncheck menu Help\\Automatic update check to disable.",
                               "This feature needs internet connection where",
                               "no personal information will be sent out.",
                               "Continue the automatic update check?"}));
        EXPECT_TRUE(confirm.Memo1->isReadOnly());
        EXPECT_EQ(confirm.Image1->pixmap().size(), QSize(42, 38));
        EXPECT_TRUE(hasBluePixel(confirm.Image1->pixmap()));
        EXPECT_EQ(confirm.cbNoMore->text(), "Don't show this message again");
        EXPECT_FALSE(confirm.cbNoMore->isChecked());
        EXPECT_FALSE(confirm.bCancel->isHidden());
        EXPECT_EQ(confirm.bOK->geometry(), QRect(192, 0, 75, 25));
        EXPECT_EQ(confirm.bCancel->geometry(), QRect(272, 0, 75, 25));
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
        EXPECT_EQ(confirm.bOK->pos(), QPoint(272, 0));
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
        dialog.FormDestroy();
        EXPECT_EQ(stored(), "1");
        MyRegistry->WriteString("Dialogs", "AutoUpdateCheck", "0");
    } // released: the choice was stored already
    EXPECT_EQ(stored(), "0");
    {
        TConfirmDlg dialog;
        ASSERT_TRUE(dialog.Prepare("AutoUpdateCheck", "text", 1));
        dialog.cbNoMore->setChecked(true);
        dialog.setResult(QDialog::Rejected);
    }
    EXPECT_EQ(stored(), "-1");
}
