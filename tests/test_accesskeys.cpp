// Access keys: how they are chosen, and that every dialog's buttons and field labels have one each,
// none twice.
#include "common/accesskeys.h"
#include "common/myexceptdlg.h"
#include "common/mymsgdlg.h"
#include "dialogs/anglesdlg.h"
#include "dialogs/exportdlg.h"
#include "dialogs/mycheckupdate.h"
#include "dialogs/settingdlg.h"
#include "dialogs/studiodlg.h"
#include "platform/prompts.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Joins the texts into a std::string, so that a failed check can print the whole set and a clash
// can be seen beside its rival.
std::string show(const QStringList& texts) {
    return texts.join(" | ").toStdString();
}
} // namespace

// The pairs are read from the left: in "&&&Both" the first two ampersands are one literal
// ampersand and the third marks the B. Keys come back as capitals, so "E&xit" gives X, and an
// ampersand with nothing after it marks nothing and stays in the plain text.
TEST(AccessKeys, KeyAndPlainTextOfAText) {
    const struct {
        QString text;
        QChar key;
        QString plain;
    } cases[] = {
        {"&Files", 'F', "Files"},
        {"E&xit", 'X', "Exit"},
        {"Save project &as...", 'A', "Save project as..."},
        {"Tom && &Jerry", 'J', "Tom & Jerry"},
        {"&&&Both", 'B', "&Both"},
        {"No key", QChar(), "No key"},
        {"Trailing &", QChar(), "Trailing &"},
        {"&1 a&&b.kbq", '1', "1 a&b.kbq"},
        {"", QChar(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AccessKeyOf(c.text), c.key);
        EXPECT_EQ(WithoutAccessKey(c.text), c.plain);
    }
    EXPECT_EQ(EscapeAccessKeys("Tom & Jerry & co"), "Tom && Jerry && co");
    // Escaping doubles each ampersand, giving "a&&b&&&&c", and removing the keys halves them
    // again, so a text with pairs of its own survives the round trip.
    EXPECT_EQ(WithoutAccessKey(EscapeAccessKeys("a&b&&c")), "a&b&&c");
    // Unescaped, this text would have D as its key.
    EXPECT_TRUE(AccessKeyOf(EscapeAccessKeys("R&D notes")).isNull());
}

// The expected texts pin the order of preference: a word's initial first, then a letter inside a
// word. "ab" alone would get its A, but "a" has no other letter, so "ab" has to give way and take
// B. The rows without expected texts may be solved in more than one way and are held to the rules
// only.
TEST(AccessKeys, EachTextGetsALetterOfItsOwnThatNoOtherHas) {
    const struct {
        const char* name;
        QStringList texts;
        QString taken;
        QStringList expected; // empty: only the rules are checked
    } cases[] = {
        {"word initials first",
         {"New project", "Open project...", "Browse"},
         "",
         {"&New project", "&Open project...", "&Browse"}},
        {"keys already there stay", {"E&xit", "Export", "Edit"}, "", {"E&xit", "&Export", "E&dit"}},
        {"an initial taken: the next word's",
         {"Save project", "Save project as..."},
         "",
         {"&Save project", "Save &project as..."}},
        {"taken keys are left", {"Files", "Fog"}, "F", {"F&iles", "F&og"}},
        {"a literal ampersand is no letter", {"R&&D", "Road"}, "", {"&R&&D", "R&oad"}},
        {"an earlier text moves to free a short one's only letter", {"ab", "a"}, "", {"a&b", "&a"}},
        {"a short text among long ones", {"Settings", "Browse", "Set", "Write"}, "BFH", {}},
        {"case does not matter", {"apple", "Avocado"}, "", {"&apple", "A&vocado"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList keyed = WithAccessKeys(c.texts, c.taken);
        // The loop below indexes both lists by the same i, so a differing size has to stop the
        // test here.
        ASSERT_EQ(keyed.size(), c.texts.size());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(keyed, c.expected) << show(keyed);
        }
        QString keys;
        for (int i = 0; i < keyed.size(); ++i) {
            SCOPED_TRACE(keyed[i].toStdString());
            // Both sides are compared without their marks, because a text may come in with a key
            // already, as "E&xit" does.
            EXPECT_EQ(WithoutAccessKey(keyed[i]), WithoutAccessKey(c.texts[i])) << "the text stays";
            EXPECT_EQ(AccessKeyMarks(keyed[i]), 1);
            const QChar key = AccessKeyOf(keyed[i]);
            EXPECT_FALSE(keys.contains(key)) << "used twice";
            // Only a key that was handed out has to avoid the taken letters; a text that brought
            // its own mark keeps it.
            if (AccessKeyOf(c.texts[i]).isNull()) {
                EXPECT_FALSE(c.taken.contains(key));
            }
            // The search for repeats is case sensitive and still finds "apple" against "Avocado",
            // since AccessKeyOf gives capitals.
            keys += key;
        }
    }
}

// The first three texts have only the letters A and B between them, so two get a key and one goes
// without. Which one is left over is not laid down, so the checks add up over all three.
TEST(AccessKeys, TextsWhoseLettersDoNotGoRoundAreLeftAsTheyAre) {
    const QStringList keyed = WithAccessKeys({"Ab", "ba", "ab", "...", ""});
    EXPECT_EQ(AccessKeyMarks(keyed[0]) + AccessKeyMarks(keyed[1]) + AccessKeyMarks(keyed[2]), 2);
    EXPECT_EQ(
        AccessKeyOf(keyed[0]).isNull() + AccessKeyOf(keyed[1]).isNull() + AccessKeyOf(keyed[2]).isNull(), 1);
    EXPECT_EQ(keyed[3], "...");
    EXPECT_EQ(keyed[4], "");
}

// Every dialog of the program: each button, ticked group and field label has one key, and no key
// is used twice in the dialog.
TEST(AccessKeys, EveryDialogHasOneKeyOnEachButtonAndFieldLabelNoneTwice) {
    TempStore store;
    ScriptedPrompts prompts;
    // The table holds makers, not dialogs: each dialog is built in its own turn of the loop and
    // destroyed at the end of it, so no two exist together.
    const std::map<std::string, std::function<std::unique_ptr<QDialog>()>> dialogs = {
        {"Export", [] { return std::make_unique<TExportDialog>(QSize(400, 300), QSize(8000, 8000), 16); }},
        {"Settings", [] { return std::make_unique<TSettings>(); }},
        {"Check update", [] { return std::make_unique<TCheckUpdate>(); }},
        {"Confirm", [] { return std::make_unique<TConfirmDlg>(); }},
        {"Error report", [] { return std::make_unique<TFrmExcept>(); }},
        {"Studio", [] { return std::make_unique<TStudioDialog>(StudioLook()); }},
        {"View angles", [] { return std::make_unique<TAnglesDialog>(30.f, -12.f); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> dialog = make();
        QStringList texts;
        // A button without text, such as one showing only a picture, has nowhere to carry a key
        // and is passed over.
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (!button->text().isEmpty()) texts << button->text();
        // A label passes its key on to its buddy, so one without a buddy is plain text and needs
        // no key.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy()) texts << label->text();
        // A group box is not a QAbstractButton, so the search for buttons misses it although its
        // title can be ticked by key.
        for (QGroupBox* group : dialog->findChildren<QGroupBox*>())
            if (group->isCheckable()) texts << group->title();
        // With nothing collected the loop below would pass without checking a single key.
        ASSERT_FALSE(texts.isEmpty());
        QString keys;
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(AccessKeyMarks(text), 1);
            EXPECT_FALSE(keys.contains(AccessKeyOf(text))) << show(texts);
            keys += AccessKeyOf(text);
        }
    }
}

// Alt and a label's letter takes the focus to its box; Alt and a button's letter presses it.
TEST(AccessKeys, TheAnglesDialogAnswersItsKeys) {
    TAnglesDialog dialog(10.f, 20.f);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Qt matches access keys against the active window, so the key presses below would do nothing
    // before the dialog is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 3000));
    const auto labelOf = [&](QWidget* box) {
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->buddy() == box) return label;
        // The cast gives both returns the type QLabel*, which a lambda without a declared return
        // type needs.
        return static_cast<QLabel*>(nullptr);
    };
    for (QSpinBox* box : {dialog.seTiltAngle, dialog.seSideAngle}) {
        QLabel* label = labelOf(box);
        ASSERT_NE(label, nullptr);
        const QChar key = AccessKeyOf(label->text());
        ASSERT_FALSE(key.isNull());
        QTest::keyClick(&dialog, key.toLatin1(), Qt::AltModifier);
        EXPECT_TRUE(box->hasFocus()) << label->text().toStdString();
    }
    QTest::keyClick(&dialog, AccessKeyOf(dialog.btCancel->text()).toLatin1(), Qt::AltModifier);
    // The button shows itself pressed for a moment first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));
    // An accepted dialog hides as well, so only the result shows that the Cancel button was the
    // one pressed.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The program's message boxes: each button one key, none twice; the key answers the box.
TEST(AccessKeys, MessageBoxesAnswerTheirButtonsKeys) {
    QtPrompts real;
    const struct {
        const char* name;
        std::function<int()> ask;
        QStringList buttons; // as shown, keys removed
        const char* pressed;
        int expected;
    } cases[] = {
        {"message",
         [&] {
             // A message has no answer to give back, so the lambda returns 0 to fit the table.
             real.message(nullptr, "Said.");
             return 0;
         },
         {"OK"},
         "OK",
         0},
        {"save the changes",
         [&] { return int(real.askToSave(nullptr, "Save?")); },
         {"Save", "Discard", "Cancel"},
         "Discard",
         int(SaveChoice::Discard)},
        {"yes or no",
         [&] { return int(real.confirm(nullptr, "Go?", ConfirmButtons::YesNo)); },
         {"Yes", "No"},
         "Yes",
         1},
        {"OK or Cancel",
         [&] { return int(real.confirm(nullptr, "Go?", ConfirmButtons::OkCancel)); },
         {"OK", "Cancel"},
         "Cancel",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The timer's lambda holds references to these two. They are declared before the timer and
        // so outlive it.
        QStringList shown;
        bool answered = false;
        QTimer answer;
        // Asking blocks until the box closes, so the answer has to come from inside the box's own
        // event loop. The timer ticks every 20 ms: ticks before the box is up return at once and
        // try again, and after the first answer further ticks do nothing.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || answered) return;
            QApplication::setActiveWindow(box);
            QAbstractButton* press = nullptr;
            for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                shown << button->text();
                // The shown texts carry their marks, so they are compared with the marks removed.
                if (WithoutAccessKey(button->text()) == c.pressed) press = button;
            }
            answered = true;
            // The press goes to the box and not to the button, so only the key can find the
            // button. The later rejection has the box as its context, so it is dropped if the box
            // is destroyed first.
            if (press) QTest::keyClick(box, AccessKeyOf(press->text()).toLower().toLatin1(), Qt::AltModifier);
            // Whatever happened, the box goes, so that a failure does not hang the test.
            QTimer::singleShot(2000, box, [box] { static_cast<QDialog*>(box)->reject(); });
        });
        answer.start(20);
        EXPECT_EQ(c.ask(), c.expected);
        QStringList plain;
        QString keys;
        for (const QString& text : shown) {
            plain << WithoutAccessKey(text);
            EXPECT_EQ(AccessKeyMarks(text), 1) << text.toStdString();
            EXPECT_FALSE(keys.contains(AccessKeyOf(text))) << show(shown);
            keys += AccessKeyOf(text);
        }
        // The order in which the buttons are found need not be the order in the table, so both
        // lists are sorted; a missing or additional button still shows.
        plain.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(plain, expected);
    }
}
