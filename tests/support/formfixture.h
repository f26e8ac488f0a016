#pragma once
// A main window on a temporary key store, with scripted prompts and a recording shell.
#include "app/mainbox.h"
#include "support/testsupport.h"

#include <QImage>
#include <QMatrix4x4>
#include <QPointF>
#include <QVector3D>
#include <gtest/gtest.h>
#include <memory>

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Shows the window with the view at the given size and waits for the first frames.
    void showView(int width = 400, int height = 300);
    // The view's current frame, top row first.
    QImage frame();
    QRgb pixelAt(double fx, double fy); // position as a fraction of the view's size

    std::unique_ptr<TempStore> store;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<RecordingShell> shell;
    std::unique_ptr<TForm1> form;
    QTemporaryDir temp;
};

// The draw routine's model-view transform, built on the CPU independently of GL.
QMatrix4x4 ModelViewOf(const TForm1& form);
// Where a point of the box lands in a view of the given size, in pixels, top row first.
QPointF ProjectedPixel(const TForm1& form, QVector3D point, QSize view);
// Whether a face with this centre and outward normal faces the camera.
bool FaceSeen(const TForm1& form, QVector3D centre, QVector3D normal);

// Colours compared per channel within a tolerance.
::testing::AssertionResult ColorNear(QRgb actual, QRgb expected, int tolerance = 2);
