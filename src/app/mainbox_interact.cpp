// Turning the box with the mouse, the wheel, scroll-bar tracking and resizing.
#include "app/mainbox.h"
#include "common/rounding.h"
#include "scene/mysimplegl.h"

#include <QScrollBar>

void TForm1::GLPanel1MouseDown(int X, int Y) {
    view.beginDrag(X, Y);
}

void TForm1::GLPanel1MouseMove(int X, int Y) {
    if (view.dragTo(X, Y)) ShowAngles();
}

void TForm1::GLPanel1MouseUp() {
    const bool dragged = view.dragging();
    view.endDrag();
    // Press to release is one step.
    if (dragged && stepDepth == 0) recordStep(StepKind::Drag);
}

bool TForm1::FormMouseWheel(int WheelDelta) {
    if (auto* bar = qobject_cast<QScrollBar*>(focusWidget()))
        bar->setValue(bar->value() + roundHalfEvenInt(WheelDelta / 100.0));
    return true;
}

void TForm1::tbDepthScroll() {
    tbThickChange();
}

void TForm1::GLPanel1Resize(int Width, int Height) {
    Scene->SetProjection(Width, Height);
}
