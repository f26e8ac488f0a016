#pragma once
// A main window on a temporary key store, with scripted prompts and a recording shell.
#include "app/mainbox.h"
#include "support/testsupport.h"

#include <QImage>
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

// Colours compared per channel within a tolerance.
::testing::AssertionResult ColorNear(QRgb actual, QRgb expected, int tolerance = 2);
