#pragma once
// A small object model for GL scenes: a base with the life-cycle operations, a list that passes
// them on to its children, and a main object tied to a window that counts frames once a second.
#include <QString>
#include <memory>
#include <vector>

class TMyTimer;

class TGLBase {
  public:
    TGLBase() = default;
    virtual ~TGLBase() = default;
    virtual void InitGL() {}
    virtual void PrepareGL() {}
};

class TGLDataAware : public TGLBase {};
class TGLSolid : public TGLDataAware {};

class TGLList : public TGLSolid {
  public:
    TGLList() = default;
    ~TGLList() override;
    void InitGL() override;
    void PrepareGL() override;
    // Children in list order, owned; the text is the child's class name.
    struct Child {
        QString ClassName;
        std::unique_ptr<TGLBase> Object;
    };
    std::vector<Child> Children;
};

class TGLCustomMain : public TGLList {
  public:
    TGLCustomMain();
    ~TGLCustomMain() override;
    virtual void FrameTick();
    virtual void Attach(void* Window, void* DeviceContext, bool CloseOnEscape);

    int FrameCounter = 20;
    int FramesPerSecond = 0;
    std::unique_ptr<TMyTimer> FrameTimer;
    void* Window = nullptr;
    void* DeviceContext = nullptr;
    bool CloseOnEscape = false;
};
