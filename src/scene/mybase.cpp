/*
 * Passes the life-cycle calls on to the owned children in list order; the main object also keeps
 * its window's handles and turns the frame count into a rate at each timer tick.
 */
#include "scene/mybase.h"

#include "picture/mytimer.h"
#include "scene/glbmp.h"

TGLList::~TGLList() {
    // Children go from the last entry to the first.
    while (!Children.empty())
        Children.pop_back();
}

void TGLList::InitGL() {
    for (auto& child : Children)
        child.Object->InitGL();
}

void TGLList::PrepareGL() {
    for (auto& child : Children)
        child.Object->PrepareGL();
}

TGLCustomMain::TGLCustomMain() : FrameTimer(std::make_unique<TMyTimer>(1000, [this] { FrameTick(); })) {}

TGLCustomMain::~TGLCustomMain() {
    FrameTimer.reset();
}

void TGLCustomMain::FrameTick() {
    FramesPerSecond = FrameCounter;
    FrameCounter = 0;
}

void TGLCustomMain::Attach(void* window, void* deviceContext, bool closeOnEscape) {
    Window = window;
    DeviceContext = deviceContext;
    CloseOnEscape = closeOnEscape;
    // The qualified call reaches the children but skips an override of PrepareGL in a derived
    // class.
    TGLList::PrepareGL();
}
