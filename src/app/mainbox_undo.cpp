// Undo and redo of the view: the Edit menu and the steps the user's actions make. Each step
// holds the view's values before and after the action (those a project keeps, and the studio
// look); undo and redo put one of them back as a user's change would, photos included.
//
// One step per action: a drag on the view (press to release), a form, fog, size class, colour,
// look option, studio dialog session (its OK), Fit to photos, a photo loaded into a slot. A run
// of moves on one bar or the angle box (its arrows, the wheel, keys, the slider) is one step
// while its changes come less than a second apart or its slider is held; any other action, an
// undo or redo, a save, or a new press on a slider starts a new one. A run that ends where it
// began leaves no step. New and Open start afresh with nothing to undo.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "common/errorreport.h"
#include "picture/kubiqoerror.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "project/projectview.h"
#include "shot/shotphotos.h"
#include "shot/shotview.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QUndoStack>
#include <new>

namespace {
// The platform's keys for an edit command, and the usual ones every user may try.
QList<QKeySequence> keysFor(QKeySequence::StandardKey standard, const QList<QKeySequence>& usual) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    for (const QKeySequence& key : usual)
        if (!keys.contains(key)) keys << key;
    return keys;
}
} // namespace

void TForm1::buildEditMenu() {
    ViewSteps = new QUndoStack(this);
    ViewSteps->setObjectName("ViewSteps");
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName("EditMenu");
    Undo1 = edit->addAction(tr("&Undo"));
    Undo1->setObjectName("Undo1");
    Undo1->setShortcuts(keysFor(QKeySequence::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)}));
    Redo1 = edit->addAction(tr("&Redo"));
    Redo1->setObjectName("Redo1");
    Redo1->setShortcuts(keysFor(QKeySequence::Redo, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                     QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    Undo1->setEnabled(false);
    Redo1->setEnabled(false);
    connect(ViewSteps, &QUndoStack::canUndoChanged, Undo1, &QAction::setEnabled);
    connect(ViewSteps, &QUndoStack::canRedoChanged, Redo1, &QAction::setEnabled);
    connect(ViewSteps, &QUndoStack::undoTextChanged, Undo1, [this](const QString& step) {
        Undo1->setText(step.isEmpty() ? tr("&Undo") : tr("&Undo %1").arg(step));
    });
    connect(ViewSteps, &QUndoStack::redoTextChanged, Redo1, [this](const QString& step) {
        Redo1->setText(step.isEmpty() ? tr("&Redo") : tr("&Redo %1").arg(step));
    });
    connect(Undo1, &QAction::triggered, this, [this] { undoStep(); });
    connect(Redo1, &QAction::triggered, this, [this] { redoStep(); });
}

void TForm1::connectStepEvents() {
    // Changes a bar or the angle box makes outside any other action are the user's own moves.
    const std::pair<QScrollBar*, StepKind> bars[] = {{tbBreed, StepKind::Width},
                                                     {tbHeight, StepKind::Height},
                                                     {tbThick, StepKind::Thickness},
                                                     {tbDepth, StepKind::Depth},
                                                     {tbVertical, StepKind::VerticalShift},
                                                     {tbHoriz, StepKind::HorizontalShift},
                                                     {tbTurn, StepKind::Turn}};
    for (const auto& [bar, kind] : bars) {
        connect(bar, &QScrollBar::valueChanged, this, [this, bar = bar, kind = kind] {
            if (stepDepth == 0) recordStep(kind, bar->isSliderDown());
        });
        connect(bar, &QScrollBar::sliderPressed, this, [this] { breakStepRun(); });
    }
    connect(seEye, &QSpinBox::valueChanged, this, [this] {
        if (stepDepth == 0) recordStep(StepKind::Angle);
    });
}

Shot TForm1::currentViewState() const {
    Shot state = currentShot();
    state.OutputFolder.clear();
    return state;
}

void TForm1::recordStep(StepKind kind, bool held) {
    if (!ViewSteps) return;
    if (kind != stepRunKind) stepRunOpen = false;
    const Shot now = currentViewState();
    if (now == stepBase) return;
    const bool joinsRun = stepRunOpen && (held || stepRunClock.elapsed() < stepRunMs);
    ViewSteps->push(
        new ViewStep(kind, stepBase, now, joinsRun, [this](const Shot& state) { applyViewState(state); }));
    stepBase = now;
    stepRunKind = kind;
    stepRunOpen = StepMergesRuns(kind);
    stepRunClock.restart();
}

void TForm1::asUserStep(StepKind kind, const std::function<void()>& action) {
    const bool outermost = stepDepth == 0;
    {
        const StepsQuiet quiet(*this);
        try {
            action();
        } catch (...) {
            // What the action changed before it failed is still one step.
            if (outermost) recordStep(kind);
            throw;
        }
    }
    if (outermost) recordStep(kind);
}

void TForm1::startStepsAfresh() {
    if (!ViewSteps) return;
    ViewSteps->clear();
    stepBase = currentViewState();
    breakStepRun();
}

void TForm1::undoStep() {
    // A drag going on owns the angles until the button is released.
    if (view.dragging() || !ViewSteps->canUndo()) return;
    breakStepRun();
    ViewSteps->undo();
}

void TForm1::redoStep() {
    if (view.dragging() || !ViewSteps->canRedo()) return;
    breakStepRun();
    ViewSteps->redo();
}

void TForm1::applyViewState(const Shot& state) {
    const StepsQuiet quiet(*this);
    const Shot& r = state;
    const Shot was = currentShot();
    // The lists take the selections and their handlers do what a choice does (the large class
    // maximises the window, the fog mode is set); the values then come as the state has them.
    if (r.SizeClass != was.SizeClass) {
        cbClass->setCurrentIndex(r.SizeClass);
        cbClassChange();
    }
    if (r.FogPreset != was.FogPreset) {
        cbFog->setCurrentIndex(r.FogPreset);
        cbFogChange();
    }
    cbMode->setCurrentIndex(r.ShapeForm);
    pColor->setColor(uint32_t(r.BackgroundColor));
    Shot values = r;
    values.OutputFolder = OutputFolder;
    ApplyShotToView(values, view);
    showModel();

    // Only the slots whose photo changes load: a photo that cannot be read any more keeps its
    // path, as a project's does, and shows the placeholder. A wrap cover whose file or edges
    // change is cut again, into the slots that take it.
    QStringList missing;
    const ProjectAdditions& add = r.Additions;
    const QString& wrap = add.WrapCoverFile;
    const bool wrapChanged = wrap != Edited.Additions.WrapCoverFile ||
                             add.WrapSpineLeft != Edited.Additions.WrapSpineLeft ||
                             add.WrapSpineRight != Edited.Additions.WrapSpineRight;
    const QString wanted[] = {r.FrontImageFile,  r.SideImageFile,    r.TopImageFile,
                              add.BackImageFile, add.RightImageFile, add.BottomImageFile};
    const auto fromWrap = [&](int slot) { return SlotShowsWrapCover(r, slot); };
    // Also cut again when a slot goes back to the cover from a photo of its own.
    bool needWrap = wrapChanged && !wrap.isEmpty();
    for (int slot = 0; slot < SlotCount; ++slot)
        if (fromWrap(slot) && slotPath(slot) != wrap) needWrap = true;
    bool wrapLoaded = false;
    if (needWrap) {
        try {
            wrapLoaded = applyWrapCover(wrap, add.WrapSpineLeft, add.WrapSpineRight);
        } catch (const KubiqoError&) {
        } catch (const std::bad_alloc&) {
        }
        if (!wrapLoaded) missing << wrap;
    }
    Edited.Additions.WrapCoverFile = wrap;
    Edited.Additions.WrapSpineLeft = add.WrapSpineLeft;
    Edited.Additions.WrapSpineRight = add.WrapSpineRight;
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (fromWrap(slot)) {
            if (needWrap && !wrapLoaded) resetSlotToPlaceholder(slot);
            slotPath(slot) = wrap;
            continue;
        }
        if (slotPath(slot) == wanted[slot]) continue;
        bool loaded = false;
        if (!wanted[slot].isEmpty()) {
            try {
                loaded = loadPhotoFrom(slot, wanted[slot]);
            } catch (const KubiqoError&) {
            } catch (const std::bad_alloc&) {
            }
            if (!loaded) missing << wanted[slot];
        }
        if (!loaded) {
            resetSlotToPlaceholder(slot);
            slotPath(slot) = wanted[slot];
        }
    }
    if (add.EdgeRounding != view.edgeRounding()) {
        setEdgeRoundingShown(add.EdgeRounding);
        EdgeRoundingChoice = add.EdgeRounding;
        runReportingErrors([this] { writeLookPreferences(); });
    }
    if (add.Book != view.bookShape()) {
        setBookShapeShown(add.Book);
        BookShapeChoice = add.Book;
        runReportingErrors([this] { writeLookPreferences(); });
    }
    if (add.PageEdges != view.pageEdges()) {
        setPageEdgesShown(add.PageEdges);
        PageEdgesChoice = add.PageEdges;
        runReportingErrors([this] { writeLookPreferences(); });
    }

    const bool colourChanged = uint32_t(r.BackgroundColor) != uint32_t(was.BackgroundColor);
    const bool lookChanged = state.Look != view.look();
    if (lookChanged) showLook(state.Look);
    // The store follows as after the user's own choice of colour or look.
    if (colourChanged) runReportingErrors([this] { WritePreferences(); });
    if (lookChanged && !colourChanged) runReportingErrors([this] { writeLookPreferences(); });
    stepBase = currentViewState();
    noteViewChange();
    if (!missing.isEmpty())
        prompts().message(this, tr("These photos could not be loaded:\n") + missing.join('\n'));
}
