#pragma once
// A main window on a temporary key store, with scripted prompts and a recording shell.
#include "app/mainbox.h"
#include "support/testsupport.h"

#include "app/formwidgets.h"
#include "gl/glpanel.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMatrix4x4>
#include <QPointF>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVector3D>
#include <gtest/gtest.h>
#include <memory>

// A control of the window by its object name (its member's name); fails the test when missing.
template <class W> W* Control(const TForm1& form, const char* name) {
    W* control = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Shows the window with the view at the given size and waits for the first frames.
    void showView(int width = 400, int height = 300);
    // The view's current frame, top row first.
    QImage frame();
    QRgb pixelAt(double fx, double fy); // position as a fraction of the view's size
    // Drags on the view from the current angles to these (reachable in half degrees).
    void dragTo(float side, float tilt);

    // The window's controls, as a user reaches them.
#define KUBIQO_CONTROL(Type, name)                                                                           \
    Type* name() const {                                                                                     \
        return Control<Type>(*form, #name);                                                                  \
    }
    KUBIQO_CONTROL(QScrollBar, tbBreed)
    KUBIQO_CONTROL(QScrollBar, tbHeight)
    KUBIQO_CONTROL(QScrollBar, tbThick)
    KUBIQO_CONTROL(QScrollBar, tbDepth)
    KUBIQO_CONTROL(QScrollBar, tbVertical)
    KUBIQO_CONTROL(QScrollBar, tbHoriz)
    KUBIQO_CONTROL(QScrollBar, tbTurn)
    KUBIQO_CONTROL(QScrollBar, tbImageWidth)
    KUBIQO_CONTROL(QScrollBar, tbImageHeight)
    KUBIQO_CONTROL(QSpinBox, seEye)
    KUBIQO_CONTROL(QComboBox, cbMode)
    KUBIQO_CONTROL(QComboBox, cbClass)
    KUBIQO_CONTROL(QComboBox, cbFog)
    KUBIQO_CONTROL(ColorPanel, pColor)
    KUBIQO_CONTROL(ImageView, imFront)
    KUBIQO_CONTROL(ImageView, imSide)
    KUBIQO_CONTROL(ImageView, imTop)
    KUBIQO_CONTROL(QLabel, lbBreed)
    KUBIQO_CONTROL(QLabel, lbHeight)
    KUBIQO_CONTROL(QLabel, lbThick)
    KUBIQO_CONTROL(QLabel, lbDepth)
    KUBIQO_CONTROL(QLabel, lbVertical)
    KUBIQO_CONTROL(QLabel, lbHoriz)
    KUBIQO_CONTROL(QLabel, lbTurn)
    KUBIQO_CONTROL(QLabel, lbProject)
    KUBIQO_CONTROL(TGLPanel, GLPanel1)
    KUBIQO_CONTROL(QTimer, TimerUpdate)
    KUBIQO_CONTROL(QToolButton, sbWrite)
    KUBIQO_CONTROL(QToolButton, sbBrowse)
    KUBIQO_CONTROL(QToolButton, sbSetColor)
    KUBIQO_CONTROL(QAction, Checkupdateautomatically1)
    KUBIQO_CONTROL(QAction, Selectfrontimage1)
    KUBIQO_CONTROL(QAction, Selectsideimage1)
    KUBIQO_CONTROL(QAction, Selecttopimage1)
    KUBIQO_CONTROL(QAction, Website1)
    KUBIQO_CONTROL(QAction, Saveproject1)
    KUBIQO_CONTROL(QAction, Openproject1)
    KUBIQO_CONTROL(QAction, NewProject1)
    KUBIQO_CONTROL(QAction, Contents1)
    KUBIQO_CONTROL(QAction, Emailsupport1)
#undef KUBIQO_CONTROL
    // The status bar's panels: 0 side angle, 1 tilt angle, 2 output folder.
    QLabel* StatusPanel(int index) const {
        return Control<QLabel>(*form, QStringLiteral("StatusPanel%1").arg(index).toLatin1().constData());
    }

    std::unique_ptr<TempStore> store;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<RecordingShell> shell;
    std::unique_ptr<TForm1> form;
    QTemporaryDir temp;
    QTemporaryDir programFolder; // where the window makes Output/ and Projects/
};

// The draw routine's model-view transform, built on the CPU independently of GL.
QMatrix4x4 ModelViewOf(const TForm1& form);
// Where a point of the box lands in a view of the given size, in pixels, top row first.
QPointF ProjectedPixel(const TForm1& form, QVector3D point, QSize view);
// Whether a face with this centre and outward normal faces the camera.
bool FaceSeen(const TForm1& form, QVector3D centre, QVector3D normal);

// Colours compared per channel within a tolerance.
::testing::AssertionResult ColorNear(QRgb actual, QRgb expected, int tolerance = 2);
