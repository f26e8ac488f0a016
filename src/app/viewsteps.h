#pragma once
// Undo and redo of the view: each user action becomes one step holding the shot before and after
// it (its output folder left out: a setting of the result, so undoing a step never moves it). A step puts a
// whole state back, so steps never depend on how the values were changed; the window applies a state as a
// user's change would.
#include "shot/shot.h"

#include <QString>
#include <QUndoCommand>
#include <functional>

// The user actions that make a step, each named in the Edit menu ("Undo width").
enum class StepKind {
    Drag,
    Width,
    Height,
    Thickness,
    Depth,
    VerticalShift,
    HorizontalShift,
    Turn,
    Angle,
    ViewAngles, // both angles typed in the View angles dialog
    Form,
    Fog,
    Size,
    Colour,
    Studio,
    Shadow,
    Reflection,
    Light,
    Fit,
    FrontPhoto,
    SidePhoto,
    TopPhoto,
    BackPhoto,
    RightPhoto,
    BottomPhoto,
    WrapCover,
    PageEdges,
    EdgeRounding,
    BookShape,
};

// The name after "Undo" and "Redo".
QString StepName(StepKind kind);
// Whether a run of such changes on one control makes one step (the bars, the wheel, the angle).
bool StepMergesRuns(StepKind kind);
// The photo step of a slot (0 front/back, 1 left/right, 2 top/bottom, 3 back, 4 right, 5 bottom).
StepKind PhotoStep(int slot);

// One step. The change is already on screen when it is pushed, so its first redo does nothing;
// later ones, and undo, hand the state to apply.
class ViewStep : public QUndoCommand {
  public:
    using Apply = std::function<void(const Shot&)>;
    // joinsRun: the step continues the run of the step below it (same control, soon enough).
    ViewStep(StepKind kind, Shot before, Shot after, bool joinsRun, Apply apply);
    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;
    StepKind kind() const { return kind_; }
    const Shot& before() const { return before_; }
    const Shot& after() const { return after_; }

  private:
    StepKind kind_;
    Shot before_, after_;
    bool joinsRun_;
    bool done_ = true; // on screen already when pushed
    Apply apply_;
};
