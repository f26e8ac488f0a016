#pragma once
#include "gl/mybase.h"

// The main window's scene: fixed GL state, and viewport and perspective on every resize.
class TSimpleGL : public TGLCustomMain {
  public:
    TSimpleGL() = default;
    void InitGL() override;
    void Attach(void* Window, void* DeviceContext, bool CloseOnEscape) override;
    void SetProjection(int Width, int Height);
};
