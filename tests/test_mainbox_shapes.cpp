// Shape forms, the derived geometry and its labels, dragging and the wheel.
#include "app/mainbox.h"
#include "project/projectfile.h"
#include "support/formfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <functional>
#include <limits>

using ShapeTest = FormTest;

// An item's position in the combo box is also the index of its form in ViewModel::forms(), so the
// names and the numbers have to stay in the same order. A form inserted in one and not in the
// other would give shapes the scales and starts of their neighbours.
TEST_F(ShapeTest, TableHoldsTheTenFormsThenTheCasesInItemOrder) {
    struct Row {
        const char* name;
        int w, h, t, depth, vertical, horizontal, side, tilt, turn, eye;
    };
    // The columns follow the fields of Row: three scales, the starts of the bars, the starting
    // angles, and the eye angle. The two rotated images have a thickness scale of 0, which makes
    // them flat.
    const Row rows[] = {{"Top view vertical box", 70, 100, 30, 25, 0, 0, 36, 0, 0, 40},
                        {"Side view vertical box", 70, 100, 30, 31, -2, 0, 28, -2, 0, 28},
                        {"Front view vertical box", 70, 100, 30, 31, 0, 0, 28, 0, 0, 0},
                        {"vertical rotated image", 100, 100, 0, 30, 2, 0, 30, -30, 0, 3},
                        {"horizontal rotated image", 100, 70, 0, 27, 0, 9, 30, -30, 0, 3},
                        {"CD jewel box", 80, 4, 80, 28, -1, -6, 31, 16, 0, 12},
                        {"Pizza box", 80, 11, 80, 27, 0, -7, 30, 14, 0, 20},
                        {"Shoes box", 40, 26, 80, 21, 4, -16, 34, 6, 0, 20},
                        {"Hard cover book", 78, 107, 18, 32, 0, 0, 24, -25, 0, 8},
                        {"Soft cover book", 78, 107, 10, 34, 0, 0, 33, -25, 0, 0},
                        {"DVD keep case", 76, 107, 8, 34, 0, 0, 30, -20, 0, 6},
                        {"Blu-ray keep case", 93, 107, 9, 34, 0, 0, 30, -20, 0, 6},
                        {"Clear CD jewel case", 114, 100, 8, 44, 0, 0, 30, -20, 0, 6}};
    ASSERT_EQ(cbMode()->count(), 13);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cbMode()->itemText(i), rows[i].name);
        const TModeData& m = ViewModel::forms()[size_t(i)];
        const Row& r = rows[i];
        // Comparing two arrays puts ten fields into one check, and a failure prints both rows. The
        // parentheses around each array are needed because the preprocessor would otherwise split
        // the macro's arguments at the commas inside the braces.
        EXPECT_EQ(
            (std::array<int, 10>{m.WidthScale, m.HeightScale, m.ThickScale, m.DepthStart, m.VerticalStart,
                                 m.HorizontalStart, m.SideStart, m.TiltStart, m.TurnStart, m.EyeStart}),
            (std::array<int, 10>{r.w, r.h, r.t, r.depth, r.vertical, r.horizontal, r.side, r.tilt, r.turn,
                                 r.eye}));
    }
}

// The expected numbers belong together: index 3 has scales 100, 100 and 0 and the starts 30 for
// depth, 30 for side, -30 for tilt and 3 for the eye. Changing that row of the table changes this
// test too.
TEST_F(ShapeTest, StartsOnTheVerticalRotatedImageWithLargeClass) {
    EXPECT_EQ(cbMode()->currentIndex(), 3);
    EXPECT_EQ(cbClass()->currentIndex(), 2);
    EXPECT_EQ(tbImageWidth()->maximum(), 800);
    EXPECT_EQ(tbImageHeight()->value(), 800);
    EXPECT_FLOAT_EQ(form->model().halfWidth(), 1.001f);
    EXPECT_FLOAT_EQ(form->model().halfHeight(), 1.001f);
    EXPECT_FLOAT_EQ(form->model().halfThick(), 0.001f);
    EXPECT_EQ(lbBreed()->text(), "100");
    EXPECT_EQ(lbThick()->text(), "0");
    EXPECT_EQ(tbDepth()->value(), 30);
    EXPECT_FLOAT_EQ(form->model().sideAngle(), 30.0f);
    EXPECT_FLOAT_EQ(form->model().tiltAngle(), -30.0f);
    EXPECT_EQ(seEye()->value(), 3);
    EXPECT_EQ(StatusPanel(0)->text(), "Side angle = 30");
    EXPECT_EQ(StatusPanel(1)->text(), "Tilt angle = -30");
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
}

// The numbers fit a half extent of position * scale / 5000 + 0.001. With the width scale 70,
// position 1 gives 0.014 + 0.001 = 0.015 and position 100 gives 1.4 + 0.001 = 1.401. The label
// shows the same extent without the 0.001, times 100: 140.
TEST_F(ShapeTest, ExtentsFollowTheBarsAndTheFormScale) {
    cbMode()->setCurrentIndex(0); // width scale 70
    // The test calls the handler itself after setting the index. The bars need no such call:
    // setting their value is enough for the model and the label to follow.
    form->cbModeChange();
    tbBreed()->setValue(1);
    EXPECT_FLOAT_EQ(form->model().halfWidth(), 0.015f);
    tbBreed()->setValue(100);
    EXPECT_FLOAT_EQ(form->model().halfWidth(), 1.401f);
    EXPECT_EQ(lbBreed()->text(), "140");
    // A flat form stays flat at every thickness.
    cbMode()->setCurrentIndex(4);
    form->cbModeChange();
    // The thickness scale of form 4 is 0, so the position drops out and the 0.001 is what remains.
    // It keeps a flat form from having no thickness at all.
    for (int position : {1, 50, 100}) {
        tbThick()->setValue(position);
        EXPECT_FLOAT_EQ(form->model().halfThick(), 0.001f);
    }
}

// The turn bar counts tenths of a degree and its label shows whole degrees. 15 is 1.5 and goes up
// to 2, 25 is 2.5 and goes down to 2, 35 is 3.5 and goes up to 4. Rounding halves away from zero
// would show 3 for 25 and fail here.
TEST_F(ShapeTest, LabelsRoundHalvesToEven) {
    const std::pair<int, const char*> turns[] = {{1800, "180"}, {15, "2"}, {25, "2"}, {35, "4"}, {-15, "-2"}};
    for (const auto& [position, label] : turns) {
        tbTurn()->setValue(position);
        EXPECT_EQ(lbTurn()->text(), label) << position;
    }
}

TEST_F(ShapeTest, SelectingAFormKeepsTheTurnAndAppliesItsStart) {
    tbTurn()->setValue(300);
    cbMode()->setCurrentIndex(5);
    form->cbModeChange();
    // The turn start of this form is 0, yet the 300 set before stays: choosing a form leaves the
    // user's turn alone while depth, position, angles and eye take the values of the form's row.
    // The model holds the turn in the bar's units, not in degrees.
    EXPECT_FLOAT_EQ(form->model().turn(), 300.0f);
    EXPECT_EQ(tbDepth()->value(), 28);
    EXPECT_EQ(tbHoriz()->value(), -6);
    EXPECT_EQ(tbVertical()->value(), -1);
    EXPECT_EQ(seEye()->value(), 12);
    EXPECT_FLOAT_EQ(form->model().sideAngle(), 31.0f);
    EXPECT_FLOAT_EQ(form->model().tiltAngle(), 16.0f);
    EXPECT_EQ(StatusPanel(0)->text(), "Side angle = 31");
}

// A combo box without a selection has index -1, which is no index into the table of forms. The
// handler has to leave the model on the form it had.
TEST_F(ShapeTest, NoSelectionIsIgnored) {
    const TModeData before = form->model().form();
    cbMode()->setCurrentIndex(-1);
    form->cbModeChange();
    EXPECT_EQ(form->model().form().Name, before.Name);
}

TEST_F(ShapeTest, SizeClassesSetTheResultRangeAndLargeMaximises) {
    // The form starts maximised, so the state is cleared first. Otherwise the check after the loop
    // would hold without the Large class doing anything.
    form->setWindowState(Qt::WindowNoState);
    // Index -1, no class selected, gives a range of 100. Large comes last because the check after
    // the loop looks at the window state it leaves.
    const std::pair<int, int> classes[] = {{0, 300}, {1, 500}, {-1, 100}, {2, 800}};
    for (const auto& [index, maximum] : classes) {
        cbClass()->setCurrentIndex(index);
        form->cbClassChange();
        EXPECT_EQ(tbImageWidth()->maximum(), maximum);
        EXPECT_EQ(tbImageHeight()->value(), maximum);
    }
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    cbClass()->setCurrentIndex(0);
    form->cbClassChange();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized) << "a smaller class never restores the window";
}

// A pixel turns the view by half a degree, counted from where the button went down. From 100 to
// 160 is 60 pixels, so 12.5 + 30 = 42.5. At 37, 10 it is -63 and -40 pixels, so 12.5 - 31.5 = -19
// and -3 - 20 = -23.
TEST_F(ShapeTest, DraggingIsExactAndReversible) {
    dragTo(12.5f, -3.0f);
    form->GLPanel1MouseDown(100, 50);
    form->GLPanel1MouseMove(160, 50);
    EXPECT_FLOAT_EQ(form->model().sideAngle(), 42.5f);
    form->GLPanel1MouseMove(37, 10);
    EXPECT_FLOAT_EQ(form->model().sideAngle(), 12.5f - 31.5f);
    EXPECT_FLOAT_EQ(form->model().tiltAngle(), -23.0f);
    EXPECT_EQ(StatusPanel(1)->text(), "Tilt angle = -23");
    // Back at the point of the press the angles must be the starting ones again, with no drift
    // left over from the moves between.
    form->GLPanel1MouseMove(100, 50);
    EXPECT_FLOAT_EQ(form->model().sideAngle(), 12.5f);
    EXPECT_FLOAT_EQ(form->model().tiltAngle(), -3.0f);
    form->GLPanel1MouseUp();
    form->GLPanel1MouseMove(500, 500);
    EXPECT_FLOAT_EQ(form->model().sideAngle(), 12.5f) << "no drag after the release";
}

// The steps are the wheel delta divided by 100, with halves rounded to even: 120 is 1.2 and moves
// 1, 150 is 1.5 and moves 2, 250 is 2.5 and moves 2, 350 is 3.5 and moves 4, and 50 is 0.5 and
// moves nothing.
TEST_F(ShapeTest, WheelMovesTheFocusedBarByRoundedSteps) {
    form->show();
    tbDepth()->setFocus();
    QApplication::processEvents();
    // The handler acts on the widget with the focus, and the focus settles only once the window is
    // shown and its events have run. Without this check a missing focus would look like a wheel
    // that fails to move the bar.
    ASSERT_EQ(form->focusWidget(), tbDepth());
    const std::pair<int, int> steps[] = {{120, 1}, {150, 2}, {250, 2}, {350, 4}, {50, 0}, {-120, -1}};
    for (const auto& [delta, moved] : steps) {
        // Each delta starts from 30 again, so the moves don't add up.
        tbDepth()->setValue(30);
        EXPECT_TRUE(form->FormMouseWheel(delta));
        EXPECT_EQ(tbDepth()->value(), 30 + moved) << delta;
    }
    tbDepth()->setValue(30);
    form->FormMouseWheel(120);
    EXPECT_EQ(lbDepth()->text(), "31");
    // 80 is the upper end of the depth bar: a step up from there leaves it in place.
    tbDepth()->setValue(80);
    form->FormMouseWheel(120);
    EXPECT_EQ(tbDepth()->value(), 80);

    seEye()->setFocus();
    QApplication::processEvents();
    const int eye = seEye()->value();
    form->FormMouseWheel(120);
    EXPECT_EQ(seEye()->value(), eye) << "the wheel moves scroll bars only";
}

TEST_F(ShapeTest, ResetProjectPutsThePlaceholdersBack) {
    const QString photo = temp.path() + "/x.bmp";
    QImage picture(4, 4, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(photo, "BMP"));
    prompts->openAnswers.push_back(photo);
    ASSERT_TRUE(form->LoadSourceImage(0, false));
    ASSERT_EQ(form->photoPath(0), photo);
    // Any value other than the 50 expected below will do, so that the reset has something to undo.
    tbBreed()->setValue(7);
    form->ResetProject();
    EXPECT_TRUE(form->photoPath(0).isEmpty());
    EXPECT_EQ(tbBreed()->value(), 50);
    // The reset brings its own eye angle of 30, not the 3 the window starts with on its first
    // form.
    EXPECT_EQ(seEye()->value(), 30);
    EXPECT_EQ(form->thumbnail(0).size(), QSize(140, 100));
    EXPECT_EQ(form->thumbnail(0).pixelColor(0, 0), QColor(255, 185, 151));
    EXPECT_EQ(form->thumbnail(1).size(), QSize(20, 100));
    EXPECT_EQ(form->thumbnail(1).pixelColor(19, 99), QColor(150, 203, 203));
    EXPECT_EQ(form->thumbnail(2).size(), QSize(100, 20));
    EXPECT_EQ(form->thumbnail(2).pixelColor(5, 5), QColor(168, 255, 168));
}

// The label converts a float to an integer, which C++ leaves undefined for NaN and for values out
// of range. NaN has to become 0, 3e38 the largest int, and -2.5 rounds to the even -2.
TEST_F(ShapeTest, AnglesBeyondAnyIntegerStillShow) {
    const std::pair<float, const char*> angles[] = {
        {std::numeric_limits<float>::quiet_NaN(), "Side angle = 0"},
        {3e38f, "Side angle = 2147483647"},
        {-2.5f, "Side angle = -2"}};
    for (const auto& [angle, text] : angles) {
        // A project file can hold any float.
        Shot record = form->currentShot();
        // The record is a copy of the current shot, so the side angle is the one value that
        // differs when it is applied.
        record.SideAngle = angle;
        form->applyShot(record);
        EXPECT_EQ(StatusPanel(0)->text(), text);
    }
}

namespace {
// Answers the next modal dialog as a user of the View angles dialog: types the angles into its
// boxes (empty: leaves a box as shown) and presses OK or Cancel. Records what the boxes showed.
struct AnglesAnswer {
    QString side, tilt;
    bool ok = true;
    QString shownSide = {}, shownTilt = {};
    // Taken before anything is typed, so it tells which box the dialog itself gave the focus to.
    QString focusedName = {};
};

// The queued function keeps a reference to the answer and runs only when the dialog opens, so the
// answer has to live until then.
void answerAngles(ScriptedPrompts& prompts, AnglesAnswer& answer) {
    prompts.modalAnswers.push_back([&answer](QDialog& dialog) {
        auto* side = dialog.findChild<QSpinBox*>("seSideAngle");
        auto* tilt = dialog.findChild<QSpinBox*>("seTiltAngle");
        // Another dialog than the expected one is rejected, which leaves the recorded texts empty
        // and fails the caller's checks.
        if (!side || !tilt) return int(QDialog::Rejected);
        answer.shownSide = side->text();
        answer.shownTilt = tilt->text();
        answer.focusedName = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
        for (const auto& [box, typed] : {std::pair{side, answer.side}, std::pair{tilt, answer.tilt}}) {
            if (typed.isEmpty()) continue;
            box->setFocus();
            // Selecting everything first makes the typed text replace the old number instead of
            // being inserted into it. Tab then leaves the box, which makes it take the text as its
            // value.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Tab);
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>(answer.ok ? "btOk" : "btCancel"), Qt::LeftButton);
        return dialog.result();
    });
}
} // namespace

// The angles are typed in a dialog from the Box menu or a double-click on the status bar: the view
// turns as a drag to the same angles turns it, and the status bar shows them.
TEST_F(ShapeTest, TypedAnglesTurnTheViewAsADragDoes) {
    showView(240, 180);
    dragTo(12.5f, -7.5f);
    // What a drag to 40, -15 shows, to compare the typed angles' frame with.
    dragTo(40.0f, -15.0f);
    QTest::qWait(150);
    const QImage dragged = frame();
    dragTo(12.5f, -7.5f);
    QTest::qWait(150);
    // If both angles drew the same picture, the comparison at the end would prove nothing.
    ASSERT_NE(frame(), dragged);

    // The cases run in order on one form, and each starts from the angles the one before left.
    // Cancel therefore expects 40 and -15 again, and an empty text expects the previous angle. Of
    // -3599 the box refuses the last digit, as it would leave the range, so -359 stays.
    const struct {
        const char* how;
        std::function<void()> open;
        QString side, tilt;
        bool ok;
        float expectSide, expectTilt;
        const char* focused;
    } cases[] = {
        {"the menu, OK", [&] { Control<QAction>(*form, "ViewAngles1")->trigger(); }, "40", "-15", true, 40.f,
         -15.f, "seSideAngle"},
        {"the menu, Cancel", [&] { Control<QAction>(*form, "ViewAngles1")->trigger(); }, "100", "100", false,
         40.f, -15.f, "seSideAngle"},
        {"a double-click on the tilt", [&] { QTest::mouseDClick(StatusPanel(1), Qt::LeftButton); }, "", "-90",
         true, 40.f, -90.f, "seTiltAngle"},
        {"a double-click on the side; beyond the range",
         [&] { QTest::mouseDClick(StatusPanel(0), Qt::LeftButton); }, "-3599", "", true, -359.f, -90.f,
         "seSideAngle"},
        {"back to the dragged view", [&] { QTest::mouseDClick(StatusPanel(0), Qt::LeftButton); }, "40", "-15",
         true, 40.f, -15.f, "seSideAngle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString sideShown = StatusPanel(0)->text().section("= ", 1),
                      tiltShown = StatusPanel(1)->text().section("= ", 1);
        AnglesAnswer answer{c.side, c.tilt, c.ok};
        answerAngles(*prompts, answer);
        // Counting the titles before and after shows that the action opened exactly one dialog,
        // not none and not two.
        const int asked = int(prompts->modalTitles.size());
        c.open();
        ASSERT_EQ(int(prompts->modalTitles.size()), asked + 1);
        EXPECT_EQ(prompts->modalTitles.last(), "View angles");
        // The dialog shows the angles as the status bar does, whole degrees (12.5 shows 12).
        EXPECT_EQ(answer.shownSide, sideShown + QChar(0xB0));
        EXPECT_EQ(answer.shownTilt, tiltShown + QChar(0xB0));
        EXPECT_EQ(answer.focusedName, c.focused);
        EXPECT_FLOAT_EQ(form->model().sideAngle(), c.expectSide);
        EXPECT_FLOAT_EQ(form->model().tiltAngle(), c.expectTilt);
        EXPECT_EQ(StatusPanel(0)->text(), QStringLiteral("Side angle = %1").arg(int(c.expectSide)));
        EXPECT_EQ(StatusPanel(1)->text(), QStringLiteral("Tilt angle = %1").arg(int(c.expectTilt)));
    }
    QTest::qWait(150);
    // The last case typed the angles of the drag, so the pictures must agree to the pixel.
    EXPECT_EQ(frame(), dragged);
    EXPECT_TRUE(form->isWindowModified()) << "the angles are the project's";
}

// The Angle box takes typed digits within 0..60 and still steps with its arrows; the view follows.
TEST_F(ShapeTest, TheAngleBoxTakesTypedDigits) {
    QSpinBox* angle = seEye();
    angle->setFocus();
    // The box refuses a character that can't lead to a value in its range. Of 99 the second 9 is
    // dropped, leaving 9; the x and the minus sign are dropped too, leaving 2 and 5.
    const struct {
        const char* typed;
        int value;
    } cases[] = {{"45", 45}, {"7", 7}, {"60", 60}, {"99", 9}, {"x2", 2}, {"-5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::keyClick(angle, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(angle, c.typed);
        EXPECT_EQ(angle->value(), c.value);
        EXPECT_EQ(form->model().eyeAngle(), c.value);
    }
    // The last typed value was 5, so one step up gives 6.
    QTest::keyClick(angle, Qt::Key_Up);
    EXPECT_EQ(form->model().eyeAngle(), 6);
    angle->setValue(60);
    QTest::keyClick(angle, Qt::Key_Up);
    EXPECT_EQ(angle->value(), 60) << "the arrows stop at the end of the range";
}
