// Undo and redo of the view through the window: the Edit menu and its keys, one step per user
// action, runs of moves on one control, the modified mark, and New and Open starting afresh.
#include "dialogs/studiodlg.h"
#include "project/projectview.h"
#include "support/formfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <sstream>
#include <vector>

namespace {
// Everything a user sees of the view: the model's values, the controls, the photos.
struct Seen {
    // The model's values come first and the controls' own follow, so many settings are held twice.
    // An undo that restores the model but leaves a bar or list behind makes two snapshots differ.
    int form, sizeClass, fog, resultWidth, resultHeight;
    int width, height, thick, depth, vertical, horizontal, turn, eye;
    // The angles are compared as printed text at the stream's default six significant digits, so a
    // difference beyond that goes unnoticed here. The drag test compares the floats themselves.
    float side, tilt;
    uint32_t colour, panelColour;
    int formList, fogList, classList;
    // Filled in the order of the array in seen(): breed, height, thick, depth, vertical,
    // horizontal, turn. The 7 here, the entries there and the loop's limit have to change
    // together.
    int bars[7];
    int eyeBox;
    StudioLook look;
    QString paths[3];
    QImage thumbs[3];

    // Equality rests on the text of describe(), so a new field counts only once it is printed
    // there. The thumbnails are not in the text: when they alone differ, a failure prints two
    // identical descriptions.
    bool operator==(const Seen& o) const { return describe() == o.describe() && sameThumbs(o); }
    bool sameThumbs(const Seen& o) const {
        return thumbs[0] == o.thumbs[0] && thumbs[1] == o.thumbs[1] && thumbs[2] == o.thumbs[2];
    }
    // Serves both the comparison and the failure messages. The separators keep neighbouring
    // numbers apart: shifts 1 and 23 print as 1/23, and 12 and 3 as 12/3, where bare digits would
    // make them equal.
    std::string describe() const {
        std::ostringstream out;
        out << "form " << form << " class " << sizeClass << " fog " << fog << " result " << resultWidth << "x"
            << resultHeight << " extents " << width << "/" << height << "/" << thick << " depth " << depth
            << " shifts " << vertical << "/" << horizontal << " turn " << turn << " eye " << eye << " angles "
            << side << "/" << tilt << " colour " << colour << "/" << panelColour << " lists " << formList
            << "/" << fogList << "/" << classList << " bars";
        for (int bar : bars)
            out << " " << bar;
        out << " eyebox " << eyeBox << " look " << look.Shadow << look.Reflection << look.Light
            << look.LightFromLeft << " " << look.ShadowStrength << "/" << look.ShadowSoftness << "/"
            << look.ReflectionStrength << " photos";
        // The quotes make an empty slot show as '' instead of vanishing among the spaces.
        for (const QString& path : paths)
            out << " '" << path.toStdString() << "'";
        return out.str();
    }
};

// Must stay in the namespace of Seen, where GoogleTest finds it by argument-dependent lookup.
// Without it a failed EXPECT_EQ would print raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.describe();
}

QImage placeholderThumb(int slot) {
    return SlotPlaceholder(slot);
}

class UndoTest : public FormTest {
  protected:
    void SetUp() override {
        // The base set-up comes before the first use of form here. The test about pauses lowers
        // the run time again for itself; the others keep these 30 seconds.
        FormTest::SetUp();
        // A run's moves join however slowly a loaded machine delivers them.
        form->setStepRunMs(30000);
    }
    // Takes a copy of the whole visible state. A QImage shares its pixels until one side writes to
    // them, so a snapshot taken before an action still holds the old thumbnails after it.
    Seen seen() const {
        const ViewModel& m = form->model();
        Seen s{};
        s.form = m.formIndex();
        s.sizeClass = m.sizeClass();
        s.fog = m.fogPreset();
        s.resultWidth = m.resultWidth();
        s.resultHeight = m.resultHeight();
        s.width = m.fieldWidth();
        s.height = m.fieldHeight();
        s.thick = m.thickness();
        s.depth = m.depth();
        s.vertical = m.verticalShift();
        s.horizontal = m.horizontalShift();
        s.turn = m.turn();
        s.eye = m.eyeAngle();
        s.side = m.sideAngle();
        s.tilt = m.tiltAngle();
        s.colour = m.backgroundColor();
        s.panelColour = form->backgroundColor();
        s.formList = Control<QComboBox>(*form, "cbBoxForm")->currentIndex();
        s.fogList = Control<QComboBox>(*form, "cbBoxFog")->currentIndex();
        s.classList = cbClass()->currentIndex();
        // The loop below copies these by index. Snapshots are compared only with one another, so
        // the order matters just for reading a failure message.
        const QScrollBar* bars[] = {tbBreed(),    tbHeight(), tbThick(), tbDepth(),
                                    tbVertical(), tbHoriz(),  tbTurn()};
        for (int i = 0; i < 7; ++i)
            s.bars[i] = bars[i]->value();
        s.eyeBox = seEye()->value();
        s.look = m.look();
        for (int slot = 0; slot < 3; ++slot) {
            s.paths[slot] = form->photoPath(slot);
            s.thumbs[slot] = form->thumbnail(slot);
        }
        return s;
    }
    QAction* undoItem() const { return Control<QAction>(*form, "Undo1"); }
    QAction* redoItem() const { return Control<QAction>(*form, "Redo1"); }
    // Sends the keys where a real keyboard would: to the focused widget, or to the window when
    // nothing has the focus. A focused edit field thus gets its chance to claim Ctrl+Z, which the
    // angle box test relies on. The window has to be active first, since Qt reports no focus
    // widget and matches no window shortcuts otherwise.
    void keys(const QKeySequence& key) {
        QApplication::setActiveWindow(form.get());
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keySequence(target, key);
    }
    void undo() { keys(QKeySequence(Qt::CTRL | Qt::Key_Z)); }
    // Both sequences belong to the same menu item; the flag picks one so that tests can cover each
    // of them.
    void redo(bool withY) {
        keys(withY ? QKeySequence(Qt::CTRL | Qt::Key_Y) : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    }
    // A user's key on a control that has the focus.
    void keyOn(QWidget* control, Qt::Key key, int times = 1) {
        // Activation comes before setFocus because a widget gains the real focus only in the
        // active window. The key is then clicked separately for each count, so three clicks are
        // three moves that the window has to join into one step.
        QApplication::setActiveWindow(form.get());
        control->setFocus();
        for (int i = 0; i < times; ++i)
            QTest::keyClick(control, key);
    }
    // Goes through the midpoint, so a drag holds two moves: from (100, 100) to (160, 130) the
    // first ends at (130, 115). A step recorded per move instead of per drag would therefore show
    // up.
    void dragOnView(QPoint from, QPoint to) {
        QTest::mousePress(GLPanel1(), Qt::LeftButton, {}, from);
        QTest::mouseMove(GLPanel1(), (from + to) / 2);
        QTest::mouseMove(GLPanel1(), to);
        QTest::mouseRelease(GLPanel1(), Qt::LeftButton, {}, to);
    }
    // One notch is an angle delta of 120, Qt's unit for a standard wheel click, and the positive
    // sign means rolled away from the user. Each event is delivered before sendEvent returns, so
    // the view has reacted when the loop ends.
    void wheelOnView(int notches) {
        const QPointF at = GLPanel1()->rect().center();
        for (int i = 0; i < notches; ++i) {
            QWheelEvent event(at, GLPanel1()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(GLPanel1(), &event);
        }
    }
    // Writes a plain picture into the temporary folder and returns its path. The check is an
    // EXPECT because the ASSERT macros return without a value and do not compile in a function
    // that returns one.
    QString photo(const char* name, int width, int height, QRgb colour) {
        QImage picture(width, height, QImage::Format_RGB888);
        picture.fill(colour);
        const QString path = temp.filePath(name);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }
    // The answer is queued before the trigger, because the file prompt is answered while the
    // action runs.
    void choosePhoto(const char* item, const QString& path) {
        prompts->openAnswers.push_back(path);
        Control<QAction>(*form, item)->trigger();
    }
    QString menuText(QAction* item) const { return item->text(); }
};

// The user's actions, each the way a user does it.
struct StepCase {
    const char* name;
    // undoText is expected after the action and again after its redo, redoText after its undo. The
    // ampersand marks the menu's access key and is part of the text.
    QString undoText, redoText;
    // The test's actions capture its local variables by reference, so a case must not outlive the
    // test body that builds it.
    std::function<void()> act;
};
} // namespace

TEST_F(UndoTest, TheEditMenuFollowsFilesWithUndoAndRedoOnTheUsualKeys) {
    const QList<QAction*> menus = form->menuBar()->actions();
    // An ASSERT, since the lines below index up to 3 and a shorter list would be read out of
    // range.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "&Files");
    EXPECT_EQ(menus[1]->text(), "&Edit");
    EXPECT_EQ(menus[2]->text(), "&Box");
    EXPECT_EQ(menus[3]->text(), "&Help");
    const QList<QAction*> items = menus[1]->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], undoItem());
    EXPECT_EQ(items[1], redoItem());
    EXPECT_EQ(undoItem()->text(), "&Undo");
    EXPECT_EQ(redoItem()->text(), "&Redo");
    EXPECT_FALSE(undoItem()->isEnabled()) << "nothing to undo at start";
    EXPECT_FALSE(redoItem()->isEnabled());
    const QList<QKeySequence> undoKeys = undoItem()->shortcuts(), redoKeys = redoItem()->shortcuts();
    EXPECT_TRUE(undoKeys.contains(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_TRUE(redoKeys.contains(QKeySequence(QStringLiteral("Ctrl+Shift+Z"))));
    EXPECT_TRUE(redoKeys.contains(QKeySequence(QStringLiteral("Ctrl+Y"))));
    // The platform may bind further keys to undo and redo than the ones named above, so every
    // standard binding has to be present as well.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Undo))
        EXPECT_TRUE(undoKeys.contains(key)) << key.toString().toStdString();
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Redo))
        EXPECT_TRUE(redoKeys.contains(key)) << key.toString().toStdString();
    // No other command of the window answers to these keys.
    for (QAction* action : form->findChildren<QAction*>()) {
        // Two enabled actions with the same key in one window make the shortcut ambiguous in Qt,
        // and then neither is triggered.
        if (action == undoItem() || action == redoItem()) continue;
        for (const QKeySequence& key : action->shortcuts())
            EXPECT_FALSE(undoKeys.contains(key) || redoKeys.contains(key))
                << action->text().toStdString() << " " << key.toString().toStdString();
    }
    // Nothing to undo: the keys change nothing.
    showView(320, 240);
    const Seen start = seen();
    undo();
    redo(true);
    EXPECT_EQ(seen(), start);
}

TEST_F(UndoTest, EachKindOfActionIsOneStepThatTheKeysUndoAndRedo) {
    showView(400, 300);
    // The first three pictures agree on a box 300 wide, 450 high and 60 thick. The other cover is
    // 450 by 300 and of another colour, so replacing the first changes both path and thumbnail.
    const QString cover = photo("cover.png", 300, 450, qRgb(220, 40, 30));
    const QString spine = photo("spine.png", 60, 450, qRgb(30, 60, 200));
    const QString lid = photo("lid.png", 300, 60, qRgb(20, 160, 40));
    const QString otherCover = photo("other.png", 450, 300, qRgb(240, 220, 20));
    // The cases run in this order on one window, each starting from the state the one before left
    // after its redo. The second front photo needs the first, and the undo counts after the loop
    // rely on the last five cases, so a new case at the end shifts them.
    const StepCase cases[] = {
        {"a drag on the view", "&Undo drag", "&Redo drag",
         [&] {
             dragOnView({100, 100}, {160, 130});
         }},
        {"the wheel over the view moves the focused distance bar, two notches one step", "&Undo depth",
         "&Redo depth",
         [&] {
             // The wheel acts on the bar that has the focus although the pointer is over the view,
             // so the focus has to be set first.
             tbDepth()->setFocus();
             wheelOnView(2);
         }},
        {"keys on the width bar", "&Undo width", "&Redo width", [&] { keyOn(tbBreed(), Qt::Key_Right, 3); }},
        {"a click on the turn bar's page area", "&Undo turn", "&Redo turn",
         [&] {
             // Clicks at three quarters of the width, at x 150 on a bar 200 wide, to hit the
             // groove right of the handle. The default click in the centre could land on the
             // handle itself.
             QScrollBar* bar = tbTurn();
             QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
         }},
        {"the angle box's arrows", "&Undo angle", "&Redo angle", [&] { keyOn(seEye(), Qt::Key_Up, 2); }},
        {"a form from the Box menu's keys", "&Undo form", "&Redo form",
         [&] { keys(QKeySequence(QStringLiteral("Ctrl+9"))); }},
        {"a form from the Box group's list", "&Undo form", "&Redo form",
         [&] { keyOn(Control<QComboBox>(*form, "cbBoxForm"), Qt::Key_Up); }},
        {"fog from the Box group's list", "&Undo fog", "&Redo fog",
         [&] { keyOn(Control<QComboBox>(*form, "cbBoxFog"), Qt::Key_Down); }},
        {"a size class from the Box menu", "&Undo size", "&Redo size",
         [&] { Control<QAction>(*form, "BoxClass0")->trigger(); }},
        {"the background colour", "&Undo background colour", "&Redo background colour",
         [&] {
             prompts->colorAnswers.push_back(QColor(10, 20, 30));
             QTest::mouseClick(sbSetColor(), Qt::LeftButton);
         }},
        {"the floor shadow's check box", "&Undo floor shadow", "&Redo floor shadow",
         [&] {
             // Aims half the height in from the left edge, on the box itself. A check box ignores
             // clicks on the empty space beyond its label, where the centre of a wide one may lie.
             QCheckBox* box = Control<QCheckBox>(*form, "cbShadow");
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
         }},
        {"a session of the studio dialog", "&Undo studio", "&Redo studio",
         [&] {
             // The queued function plays the user while the dialog is open: it changes three
             // controls and accepts. All of that must come back with a single undo.
             prompts->modalAnswers.push_back([](QDialog& d) {
                 // A cast to a reference throws if some other dialog opens, so the test fails
                 // there instead of going on with a null pointer.
                 auto& dialog = dynamic_cast<TStudioDialog&>(d);
                 dialog.gbReflection->setChecked(true);
                 dialog.seReflectionStrength->setValue(80);
                 dialog.gbLight->setChecked(true);
                 return int(QDialog::Accepted);
             });
             Control<QAction>(*form, "Studio1")->trigger();
         }},
        {"angles typed in the View angles dialog", "&Undo view angles", "&Redo view angles",
         [&] {
             // Both angles change in one accepted dialog, so one undo has to restore the pair.
             prompts->modalAnswers.push_back([](QDialog& dialog) {
                 dialog.findChild<QSpinBox*>("seSideAngle")->setValue(40);
                 dialog.findChild<QSpinBox*>("seTiltAngle")->setValue(-15);
                 return int(QDialog::Accepted);
             });
             Control<QAction>(*form, "ViewAngles1")->trigger();
         }},
        {"a front photo into an empty slot", "&Undo front/back image", "&Redo front/back image",
         [&] { choosePhoto("Selectfrontimage1", cover); }},
        {"a side photo", "&Undo left/right image", "&Redo left/right image",
         [&] { choosePhoto("Selectsideimage1", spine); }},
        {"a top photo", "&Undo top/bottom image", "&Redo top/bottom image",
         [&] { choosePhoto("Selecttopimage1", lid); }},
        {"another front photo over the first", "&Undo front/back image", "&Redo front/back image",
         [&] { choosePhoto("Selectfrontimage1", otherCover); }},
        {"Fit to photos by its key", "&Undo fit to photos", "&Redo fit to photos",
         [&] { keys(QKeySequence(QStringLiteral("Ctrl+F"))); }},
    };
    bool withY = false;
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen before = seen();
        c.act();
        const Seen after = seen();
        // Stops here if nothing happened: there would be no step of this case, and the undo below
        // would take back the previous one.
        ASSERT_FALSE(after == before) << "the action changed the view";
        EXPECT_EQ(undoItem()->text(), c.undoText);
        EXPECT_TRUE(undoItem()->isEnabled());
        // A new action drops whatever could be redone, and the item falls back to its bare text.
        EXPECT_FALSE(redoItem()->isEnabled());
        EXPECT_EQ(redoItem()->text(), "&Redo");

        undo();
        EXPECT_EQ(seen(), before) << "one undo puts the whole action back";
        EXPECT_EQ(redoItem()->text(), c.redoText);
        // Undo sets the controls again. If those changes were recorded like a user's, they would
        // form a new step and empty the redo side.
        EXPECT_TRUE(redoItem()->isEnabled()) << "undoing made no step of its own";
        // Flipped before use, so the first case is redone with Ctrl+Y, the second with
        // Ctrl+Shift+Z, and so on in turn.
        withY = !withY;
        redo(withY);
        EXPECT_EQ(seen(), after) << (withY ? "Ctrl+Y" : "Ctrl+Shift+Z") << " redoes it";
        EXPECT_EQ(undoItem()->text(), c.undoText);
        EXPECT_FALSE(redoItem()->isEnabled());
        EXPECT_EQ(redoItem()->text(), "&Redo");
    }
    // The photos come back as they were loaded: empty slots show their placeholders again.
    for (int i = 0; i < 3; ++i)
        undo();
    // The three undos took back the fit, the other cover and the top photo. That leaves the first
    // cover and the spine in place and slot 2 empty.
    EXPECT_EQ(form->photoPath(0), cover);
    EXPECT_EQ(form->photoPath(1), spine);
    EXPECT_TRUE(form->photoPath(2).isEmpty());
    EXPECT_EQ(form->thumbnail(2), placeholderThumb(2));
    // These two take back the side photo and then the first front photo, which empties the
    // remaining slots.
    undo();
    undo();
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(form->photoPath(slot).isEmpty()) << slot;
        EXPECT_EQ(form->thumbnail(slot), placeholderThumb(slot)) << slot;
    }
    // All the way back to the start, then forward again to the end.
    while (undoItem()->isEnabled())
        undo();
    EXPECT_EQ(undoItem()->text(), "&Undo");
    // The drag was the first case, so its name on the redo item shows that the walk back reached
    // the oldest step and kept the way forward.
    EXPECT_EQ(redoItem()->text(), "&Redo drag");
    EXPECT_FALSE(form->isWindowModified()) << "back where the project started";
    while (redoItem()->isEnabled())
        redo(false);
    EXPECT_EQ(form->photoPath(0), otherCover);
    EXPECT_EQ(undoItem()->text(), "&Undo fit to photos");
    EXPECT_TRUE(form->isWindowModified());
    // The picture files all still exist, so bringing photos back gives no cause for a message.
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
    EXPECT_TRUE(shownErrors().isEmpty()) << shownErrors().join('\n').toStdString();
}

TEST_F(UndoTest, TheKeysUndoTheViewAlsoWhileTheAngleBoxHasTheFocus) {
    showView(320, 240);
    const int eye = seEye()->value();
    keyOn(seEye(), Qt::Key_Up, 3);
    // Each Up raises the box by one. Stopping here on a mismatch keeps the checks below from
    // blaming undo for a key that did not arrive.
    ASSERT_EQ(seEye()->value(), eye + 3);
    // Without the focus the keys would go to another widget, and the test would say nothing about
    // the box, whose text field has an undo of its own.
    ASSERT_TRUE(seEye()->hasFocus());
    undo();
    EXPECT_EQ(seEye()->value(), eye);
    EXPECT_EQ(form->model().eyeAngle(), eye);
    redo(false);
    EXPECT_EQ(form->model().eyeAngle(), eye + 3);
}

TEST_F(UndoTest, ARunOnOneControlIsOneStepUntilAnotherActionOrAPause) {
    showView(320, 240);
    // The positions after each action, from the start.
    std::vector<std::pair<int, int>> positions{{tbHoriz()->value(), tbVertical()->value()}};
    // Adds the state after a step: index 0 is the start, 1 follows the four moves right, 2 the
    // vertical moves, 3 the single move. The fourth step is left unmarked, since its result is
    // where the undoing begins.
    const auto mark = [&] { positions.emplace_back(tbHoriz()->value(), tbVertical()->value()); };
    keyOn(tbHoriz(), Qt::Key_Right, 4); // one run
    mark();
    keyOn(tbVertical(), Qt::Key_Right, 2); // another control: a step of its own
    mark();
    keyOn(tbHoriz(), Qt::Key_Right, 1); // back, after another action: a new step
    mark();
    // Lowered only now, so the steps above could be split by the change of control alone and not
    // by a slow machine. The wait of 300 ms then outlasts the 200 ms of a run.
    form->setStepRunMs(200);
    QTest::qWait(300);
    keyOn(tbHoriz(), Qt::Key_Right, 1); // longer after than a run waits: a new step
    // A bar already at its end would not move and would leave no step, so the test first makes
    // sure that the moves took effect.
    ASSERT_NE(positions[1].first, positions[0].first);
    ASSERT_NE(positions[2].second, positions[1].second);
    ASSERT_NE(tbHoriz()->value(), positions[3].first);

    // Newest first, in the order in which undo meets the steps.
    const char* names[] = {"&Undo horizontal shift", "&Undo horizontal shift", "&Undo vertical shift",
                           "&Undo horizontal shift"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(undoItem()->text(), names[i]);
        undo();
        // Undo number i must land on the state before its step: i = 0 gives positions[3], and i =
        // 3 gives positions[0], the start.
        const auto [horizontal, vertical] = positions[size_t(3 - i)];
        EXPECT_EQ(tbHoriz()->value(), horizontal);
        EXPECT_EQ(tbVertical()->value(), vertical);
        EXPECT_EQ(form->model().horizontalShift(), horizontal);
        EXPECT_EQ(form->model().verticalShift(), vertical);
    }
    EXPECT_FALSE(undoItem()->isEnabled());

    // A run that ends where it began leaves nothing to undo; an undo ends a run.
    keyOn(tbHoriz(), Qt::Key_Right, 2);
    // The moves back follow at once on the same bar, so they join the run, which then ends at its
    // starting value.
    keyOn(tbHoriz(), Qt::Key_Left, 2);
    EXPECT_FALSE(undoItem()->isEnabled());
    keyOn(tbDepth(), Qt::Key_Right, 2);
    undo();
    // Had this move joined the undone run, the single undo below would not leave the list of steps
    // empty.
    keyOn(tbDepth(), Qt::Key_Right, 1);
    EXPECT_FALSE(redoItem()->isEnabled()) << "a new move drops what was undone";
    undo();
    EXPECT_EQ(tbDepth()->value(), form->model().depth());
    EXPECT_FALSE(undoItem()->isEnabled()) << "the move after the undo was a step of its own";
}

TEST_F(UndoTest, TheModifiedMarkFollowsUndoBackToTheSavedStateAndRedoAwayFromIt) {
    showView(320, 240);
    QApplication::setActiveWindow(form.get());
    dragOnView({50, 50}, {90, 60});
    ASSERT_TRUE(form->isWindowModified());
    prompts->saveAnswers.push_back(temp.filePath("saved.kbq"));
    keys(QKeySequence(QStringLiteral("Ctrl+S")));
    ASSERT_FALSE(form->isWindowModified());
    // The saved state now lies in the middle of the history: the drag before it, the width run
    // after it.
    EXPECT_EQ(undoItem()->text(), "&Undo drag") << "saving keeps the steps";

    keyOn(tbBreed(), Qt::Key_Left, 2);
    EXPECT_TRUE(form->isWindowModified());
    undo();
    EXPECT_FALSE(form->isWindowModified()) << "back at the saved state";
    EXPECT_FALSE(form->viewChangedSinceSaved());
    redo(true);
    EXPECT_TRUE(form->isWindowModified()) << "away from it again";
    // The first undo returns to the saved state and the second goes past it, back before the drag.
    // The mark therefore has to compare positions, not just ask whether something was undone.
    undo();
    undo();
    EXPECT_TRUE(form->isWindowModified()) << "before the saved state is a change too";
    redo(false);
    EXPECT_FALSE(form->isWindowModified());
    // The [*] is Qt's placeholder for the modified mark. windowTitle() returns it literally,
    // whether the mark is shown or not.
    EXPECT_TRUE(form->windowTitle().startsWith("saved[*]"));

    // A move on the bar right after a save is a step of its own, not part of a run before it.
    keyOn(tbBreed(), Qt::Key_Left, 1);
    prompts->saveAnswers.push_back(temp.filePath("saved.kbq"));
    keys(QKeySequence(QStringLiteral("Ctrl+S")));
    // Same bar, same direction and well within the run time, so only the save separates the two
    // moves. If they were joined, the undo would go back past the saved state and the window would
    // count as modified.
    keyOn(tbBreed(), Qt::Key_Left, 1);
    undo();
    EXPECT_FALSE(form->isWindowModified());
}

TEST_F(UndoTest, OpenAndNewStartAfreshWithNothingToUndo) {
    showView(320, 240);
    const QString project = temp.filePath("plain.kbq");
    prompts->saveAnswers.push_back(project);
    form->sbSaveProjectClick();
    // The turn run and the form are two steps, and undoing the form leaves one on each side. Open
    // then has both an undo and a redo to clear.
    keyOn(tbTurn(), Qt::Key_Right, 5);
    Control<QAction>(*form, "BoxForm8")->trigger();
    undo();
    ASSERT_TRUE(undoItem()->isEnabled());
    ASSERT_TRUE(redoItem()->isEnabled());

    prompts->openAnswers.push_back(project);
    keys(QKeySequence(QStringLiteral("Ctrl+O"))); // the changes are discarded
    ASSERT_EQ(form->projectFile(), project);
    EXPECT_FALSE(undoItem()->isEnabled());
    EXPECT_FALSE(redoItem()->isEnabled());
    EXPECT_EQ(undoItem()->text(), "&Undo");
    EXPECT_EQ(redoItem()->text(), "&Redo");
    // Disabled items alone would not prove it, so the key is pressed as well and the view must
    // stay as it was opened.
    const Seen opened = seen();
    undo();
    EXPECT_EQ(seen(), opened);

    // Gives New a step to clear, and shows that steps are recorded again after Open.
    Control<QAction>(*form, "BoxFog2")->trigger();
    EXPECT_EQ(undoItem()->text(), "&Undo fog");
    keys(QKeySequence(QStringLiteral("Ctrl+N")));
    ASSERT_TRUE(form->projectFile().isEmpty());
    EXPECT_FALSE(undoItem()->isEnabled());
    EXPECT_EQ(undoItem()->text(), "&Undo");
    EXPECT_FALSE(form->isWindowModified());
    const Seen fresh = seen();
    undo();
    EXPECT_EQ(seen(), fresh);

    // A project that cannot be read keeps the steps as they were.
    Control<QAction>(*form, "BoxFog1")->trigger();
    const QString broken = writeFile(temp.filePath("broken.kbq"), "not a project");
    prompts->openAnswers.push_back(broken);
    keys(QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(undoItem()->text(), "&Undo fog");
    shownErrors().clear();
}

TEST_F(UndoTest, APhotoThatHasGoneComesBackAsItsPathWithThePlaceholder) {
    showView(320, 240);
    const QString first = photo("first.png", 200, 100, qRgb(200, 30, 30));
    const QString second = photo("second.png", 100, 200, qRgb(30, 30, 200));
    choosePhoto("Selectfrontimage1", first);
    choosePhoto("Selectfrontimage1", second);
    ASSERT_EQ(form->photoPath(0), second);
    // Removed only after the second photo has replaced it, so the step back leads to a file that
    // no longer exists.
    ASSERT_TRUE(QFile::remove(first));
    undo();
    EXPECT_EQ(form->photoPath(0), first) << "the step's path, as a project keeps one it cannot load";
    EXPECT_EQ(form->thumbnail(0), placeholderThumb(0));
    // Exactly one message, from the undo: loading the two photos earlier gave none.
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages.first().contains(first)) << prompts->messages.first().toStdString();
    // The second file is still there, so the failed load on the way back has not harmed the way
    // forward.
    redo(false);
    EXPECT_EQ(form->photoPath(0), second);
    EXPECT_NE(form->thumbnail(0), placeholderThumb(0));
    // A refused photo changes nothing, so it is no step.
    const QString bad = writeFile(temp.filePath("bad.png"), "not a picture");
    choosePhoto("Selectfrontimage1", bad);
    EXPECT_EQ(form->photoPath(0), second);
    EXPECT_EQ(undoItem()->text(), "&Undo front/back image");
    // The refused file left no step in between, so one undo goes from the second photo straight to
    // the first.
    undo();
    EXPECT_EQ(form->photoPath(0), first);
}

TEST_F(UndoTest, TheKeysWaitForADragToEndAndTheDragIsThenOneStep) {
    showView(320, 240);
    // Puts an older step beneath the drag. An undo let through during the drag would find it and
    // move the depth bar.
    keyOn(tbDepth(), Qt::Key_Right, 2);
    const float side0 = form->model().sideAngle(), tilt0 = form->model().tiltAngle();
    const int depth = tbDepth()->value();
    // Pressed without a release, so the drag is still going on through the undo below.
    QTest::mousePress(GLPanel1(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(GLPanel1(), QPoint(80, 60));
    const float side1 = form->model().sideAngle();
    ASSERT_NE(side1, side0);
    undo(); // the button is still down: the drag owns the angles
    EXPECT_EQ(tbDepth()->value(), depth);
    EXPECT_EQ(form->model().sideAngle(), side1);
    QTest::mouseMove(GLPanel1(), QPoint(120, 80));
    QTest::mouseRelease(GLPanel1(), Qt::LeftButton, {}, QPoint(120, 80));
    EXPECT_EQ(undoItem()->text(), "&Undo drag");
    undo();
    // Compared as exact floats: the undo has to bring back the stored angles, not calculate them
    // from the mouse's path.
    EXPECT_EQ(form->model().sideAngle(), side0);
    EXPECT_EQ(form->model().tiltAngle(), tilt0);
    EXPECT_EQ(tbDepth()->value(), depth) << "the whole drag, and nothing before it";
    // A click without a move changes nothing and is no step.
    QTest::mouseClick(GLPanel1(), Qt::LeftButton, {}, QPoint(60, 60));
    // The drag is already undone, so the depth run is on top again. A step made by the click would
    // show its own name here.
    EXPECT_EQ(undoItem()->text(), "&Undo depth");
}
