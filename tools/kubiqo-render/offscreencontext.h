#pragma once
// A current OpenGL context without a window, from EGL on Mesa's surfaceless platform: it needs no
// display at all, so kubiqo-render links no windowing library.
#include <QString>
#include <memory>

class OffscreenContext {
  public:
    virtual ~OffscreenContext() = default;
    // An entry point beyond OpenGL 1.1 (framebuffer objects), or nullptr.
    virtual void* procAddress(const char* name) = 0;
    // Which kind of context this is, for diagnostics.
    virtual QString kind() const = 0;
};

// Nullptr, with the reason in `reason`, when EGL cannot give a surfaceless context. Each thread
// may open one of its own; it is current on the thread that opened it.
std::unique_ptr<OffscreenContext> CreateSurfacelessContext(QString& reason);
