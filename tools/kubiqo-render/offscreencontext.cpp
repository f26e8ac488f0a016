/*
 * Gets a current OpenGL context from EGL with no window and no surface. The factory builds an
 * object, runs its open step and hands it out only if no error text came back; otherwise the
 * object dies there and its destructor undoes just the steps that succeeded. A shared atomic count
 * of initialized displays decides which destructor terminates EGL.
 */
#include "offscreencontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <atomic>
#include <cstring>

namespace {

// Matches whole names only: EGL_KHR_image is found inside EGL_KHR_image_base but rejected, as an
// underscore follows, and the search goes on one character later. A null list, which EGL gives
// when a query fails, counts as having no extensions.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == '\0' || at[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// eglGetError also resets the error, so this has to run before any other EGL call on the thread.
QString eglErrorText(const char* step) {
    return QStringLiteral("%1 failed (EGL error 0x%2)").arg(step).arg(eglGetError(), 0, 16);
}

// Contexts of several threads share the one surfaceless display: the last one to go ends it.
std::atomic<int> surfacelessOpen{0};

class SurfacelessContext : public OffscreenContext {
  public:
    ~SurfacelessContext() override {
        if (display == EGL_NO_DISPLAY) return;
        // A context that is still current is only marked for deletion, so it is released first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        if (--surfacelessOpen == 0) eglTerminate(display);
    }

    // Empty when the context is current; otherwise why not.
    QString open() {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
            return QStringLiteral("EGL has no surfaceless platform");
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return QStringLiteral("EGL has no eglGetPlatformDisplayEXT");
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) return eglErrorText("eglGetPlatformDisplayEXT");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            // With no display set, the destructor returns early and does not lower a count that
            // was never raised.
            display = EGL_NO_DISPLAY;
            return eglErrorText("eglInitialize");
        }
        ++surfacelessOpen;
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        if (!hasExtension(extensions, "EGL_KHR_surfaceless_context") ||
            !hasExtension(extensions, "EGL_KHR_no_config_context"))
            return QStringLiteral("EGL cannot make a context without a surface");
        // The bound API is per thread and starts as OpenGL ES, so each opening thread has to
        // choose desktop OpenGL before creating its context.
        if (!eglBindAPI(EGL_OPENGL_API)) return eglErrorText("eglBindAPI(EGL_OPENGL_API)");
        // No version asked: a compatibility context, so the fixed-function pipeline is there.
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT) return eglErrorText("eglCreateContext");
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return eglErrorText("eglMakeCurrent");
        return QString();
    }

    void* procAddress(const char* name) override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
    QString kind() const override { return QStringLiteral("EGL surfaceless"); }

  private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

template <class Context> std::unique_ptr<OffscreenContext> openContext(QString& reason) {
    auto context = std::make_unique<Context>();
    reason = context->open();
    if (!reason.isEmpty()) return nullptr;
    return context;
}

} // namespace

std::unique_ptr<OffscreenContext> CreateSurfacelessContext(QString& reason) {
    return openContext<SurfacelessContext>(reason);
}
