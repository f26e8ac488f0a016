/*
 * Turns view changes into undo commands that carry complete Shot values and a callback to apply
 * them. The kind of a step gives its menu text and decides whether it may merge. When a step is
 * pushed, QUndoStack calls redo, then compares ids with the step below and offers the new one to
 * its mergeWith.
 */
#include "app/viewsteps.h"

#include <QCoreApplication>
#include <utility>

// There is no default case, so a compiler can warn when a new kind has no name; a value outside
// the enum gives an empty string.
QString StepName(StepKind kind) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("ViewStep", text); };
    switch (kind) {
    case StepKind::Drag:
        return tr("drag");
    case StepKind::Width:
        return tr("width");
    case StepKind::Height:
        return tr("height");
    case StepKind::Thickness:
        return tr("thickness");
    case StepKind::Depth:
        return tr("depth");
    case StepKind::VerticalShift:
        return tr("vertical shift");
    case StepKind::HorizontalShift:
        return tr("horizontal shift");
    case StepKind::Turn:
        return tr("turn");
    case StepKind::Angle:
        return tr("angle");
    case StepKind::ViewAngles:
        return tr("view angles");
    case StepKind::Form:
        return tr("form");
    case StepKind::Fog:
        return tr("fog");
    case StepKind::Size:
        return tr("size");
    case StepKind::Colour:
        return tr("background colour");
    case StepKind::Studio:
        return tr("studio");
    case StepKind::Shadow:
        return tr("floor shadow");
    case StepKind::Reflection:
        return tr("reflection");
    case StepKind::Light:
        return tr("studio light");
    case StepKind::Fit:
        return tr("fit to photos");
    case StepKind::FrontPhoto:
        return tr("front/back image");
    case StepKind::SidePhoto:
        return tr("left/right image");
    case StepKind::TopPhoto:
        return tr("top/bottom image");
    case StepKind::BackPhoto:
        return tr("back image");
    case StepKind::RightPhoto:
        return tr("right image");
    case StepKind::BottomPhoto:
        return tr("bottom image");
    case StepKind::WrapCover:
        return tr("wrap cover");
    case StepKind::PageEdges:
        return tr("page edges");
    case StepKind::EdgeRounding:
        return tr("round edges");
    case StepKind::BookShape:
        return tr("book shape");
    }
    return QString();
}

// A kind not listed here keeps each change as a separate undo step.
bool StepMergesRuns(StepKind kind) {
    switch (kind) {
    case StepKind::EdgeRounding:
    case StepKind::Width:
    case StepKind::Height:
    case StepKind::Thickness:
    case StepKind::Depth:
    case StepKind::VerticalShift:
    case StepKind::HorizontalShift:
    case StepKind::Turn:
    case StepKind::Angle:
        return true;
    default:
        return false;
    }
}

// Slot 0 and any number outside 1 to 5 fall to the front photo.
StepKind PhotoStep(int slot) {
    switch (slot) {
    case 1:
        return StepKind::SidePhoto;
    case 2:
        return StepKind::TopPhoto;
    case 3:
        return StepKind::BackPhoto;
    case 4:
        return StepKind::RightPhoto;
    case 5:
        return StepKind::BottomPhoto;
    default:
        return StepKind::FrontPhoto;
    }
}

ViewStep::ViewStep(StepKind kind, Shot before, Shot after, bool joinsRun, Apply apply)
    : kind_(kind), before_(std::move(before)), after_(std::move(after)), joinsRun_(joinsRun),
      apply_(std::move(apply)) {
    setText(StepName(kind));
}

void ViewStep::undo() {
    // Clearing the flag is what lets the next redo get past its early return.
    done_ = false;
    apply_(before_);
}

void ViewStep::redo() {
    // QUndoStack::push calls redo at once; done_ starts true, so that call leaves the view alone.
    if (done_) return;
    done_ = true;
    apply_(after_);
}

int ViewStep::id() const {
    // Qt offers a merge only between equal ids other than -1. Width has enum value 1, so its id is
    // 1001.
    return StepMergesRuns(kind_) ? 1000 + int(kind_) : -1;
}

bool ViewStep::mergeWith(const QUndoCommand* other) {
    const auto* next = dynamic_cast<const ViewStep*>(other);
    // The newer step decides whether it continues the run; this step's own flag plays no part.
    if (!next || next->kind_ != kind_ || !next->joinsRun_) return false;
    // Keeping before_ and taking the newer after_ spans the run: widths 10 to 12 and 12 to 15
    // become 10 to 15.
    after_ = next->after_;
    // A run that ends where it began changes nothing: the step goes.
    setObsolete(after_ == before_);
    return true;
}
