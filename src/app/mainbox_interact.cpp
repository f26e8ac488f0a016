// Turning the box with the mouse, the wheel, scroll-bar tracking and resizing.
#include "app/mainbox.h"
#include "common/rounding.h"
#include "gl/glpanel.h"
#include "gl/mysimplegl.h"

#include <QApplication>
#include <QScrollBar>

void TForm1::GLPanel1MouseDown(int X, int Y) {
    Dragging = true;
    DragStartSide = SideAngle;
    DragLastX = X;
    DragStartX = X;
    DragStartTilt = TiltAngle;
    DragLastY = Y;
    DragStartY = Y;
}

void TForm1::GLPanel1MouseMove(int X, int Y) {
    if (!Dragging)
        return;
    // Always from the position at the press, so a drag is exact and reversible.
    if (X != DragLastX) {
        SideAngle = float(X - DragStartX) * SideStep + DragStartSide;
        DragLastX = X;
    }
    if (Y != DragLastY) {
        TiltAngle = float(Y - DragStartY) * TiltStep + DragStartTilt;
        DragLastY = Y;
    }
    ShowAngles();
}

void TForm1::GLPanel1MouseUp() { Dragging = false; }

bool TForm1::FormMouseWheel(int WheelDelta) {
    if (auto* bar = qobject_cast<QScrollBar*>(focusWidget()))
        bar->setValue(bar->value() + roundHalfEvenInt(WheelDelta / 100.0));
    return true;
}

void TForm1::tbDepthScroll() {
    tbThickChange();
    QApplication::processEvents();
    GLPanel1->Render();
}

void TForm1::GLPanel1Resize(int Width, int Height) { Scene->SetProjection(Width, Height); }
