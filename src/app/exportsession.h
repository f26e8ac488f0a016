#pragma once
// The window while it draws and writes an export (a picture or a turntable): the view keeps
// painting between the parts, a long export shows its progress with Cancel, and encoding runs
// on a thread of its own.
#include "app/mainbox.h"
#include "gl/glpanel.h"
#include "scene/mysimplegl.h"
#include "scene/scenepicture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QString>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QOpenGLContext;

// Raises a flag for the length of one export and clears it on every way out.
class FlagGuard {
  public:
    explicit FlagGuard(bool& flag) : flag(flag) { flag = true; }
    ~FlagGuard() { flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

  private:
    bool& flag;
};

// Encoding a large picture takes seconds: it runs on a thread of its own while the view keeps
// painting. User input waits, so no command can start on the half-done export.
template <class Work> void runAside(Work work) {
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

// The user pressed Cancel in the progress dialog.
struct ExportCancelled {};

// The window while an export draws and writes: the view keeps painting between the parts, and
// an export that takes more than a second shows its progress with a Cancel button. The dialog
// is window-modal, so only it takes input; before it shows, no input is taken at all.
class ExportSession {
  public:
    // While the picture is drawn and written nothing the view shows can change (only the progress
    // dialog takes input), so the view's frames show its last picture again instead of drawing the
    // scene, which would take the renderer from the export; a resized view still draws.
    // One frame is asked for each time the window gets its events, rather than the view's own
    // loop drawing frame after frame meanwhile.
    // `title` is the progress dialog's.
    ExportSession(QWidget* owner, TGLPanel& view, const QString& text, const QString& title)
        : progress(text, TForm1::tr("&Cancel"), 0, 1, owner), view(view), viewWasHeld(view.isHoldingFrame()),
          viewWasRunning(view.isRunning()) {
        view.HoldFrame(true);
        view.SetRunning(false);
        progress.setWindowTitle(title);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.setValue(0);
        sinceEvents.start();
    }

    ~ExportSession() {
        view.HoldFrame(viewWasHeld);
        // A window closed meanwhile stays stopped.
        if (viewWasRunning && view.isVisible()) view.SetRunning(true);
    }
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // The context is the caller's while the window paints: `leave` gives the view its own state
    // back, `enter` takes the context again.
    void setContextSwitch(std::function<void()> leaveContext, std::function<void()> enterContext) {
        leave = std::move(leaveContext);
        enter = std::move(enterContext);
    }

    // Shows how far the picture is, with each frame of the view.
    void setProgressText(std::function<void(int done, int total)> show) { showProgress = std::move(show); }

    void partsDone(int done, int total) {
        partsDrawn = done;
        parts = total;
        keepAlive(false);
    }

    // Lets the window paint, at most once an interval unless `now`; throws ExportCancelled once
    // Cancel was pressed.
    void keepAlive(bool now) {
        if (!now && sinceEvents.elapsed() < PaintInterval) return;
        if (leave) leave();
        // A shown modal progress dialog lets events through in setValue() itself, and whatever
        // paints may leave another context current: all of it between leave and enter.
        // (Setting the first value again would start its clock again.)
        if (partsDrawn > 0) {
            progress.setMaximum(parts);
            progress.setValue(partsDrawn);
        }
        // Any change of the window (the status text too) has it composed again, so all of them
        // come with the view's frame.
        if (!sinceFrame.isValid() || sinceFrame.elapsed() >= FrameInterval) {
            if (showProgress && partsDrawn > 0) showProgress(partsDrawn, parts);
            view.update();
            sinceFrame.start();
        }
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        sinceEvents.restart();
        if (enter) enter();
        if (progress.wasCanceled()) throw ExportCancelled{};
    }

    // The picture is drawn; what is left cannot be stopped half-way.
    void writing(const QString& text) {
        progress.setLabelText(text);
        progress.setCancelButton(nullptr);
    }

  private:
    // The window gets its events at least this often, apart from the time one part takes, and the
    // view shows a frame at least every FrameInterval: with a software renderer, composing the
    // window for a frame takes about 10 ms from the export.
    static constexpr qint64 PaintInterval = 25;
    static constexpr qint64 FrameInterval = 45;
    QProgressDialog progress;
    TGLPanel& view;
    const bool viewWasHeld;
    const bool viewWasRunning;
    QElapsedTimer sinceEvents;
    QElapsedTimer sinceFrame;
    int partsDrawn = 0, parts = 1;
    std::function<void()> leave, enter;
    std::function<void(int, int)> showProgress;
};

// The view's context's entry points beyond OpenGL 1.1, for the picture's framebuffers.
std::function<void*(const char*)> entryPointsOf(QOpenGLContext* context);

// An exported or copied picture samples its photos smoothly, whatever the view does.
SceneValues sampledSmoothly(SceneValues scene);

// Runs `draw` with the view's context current and hooks that let the window paint between the
// parts. The view gets its own framebuffer and projection back whenever it paints and after
// every way out.
void drawWithTheView(TGLPanel& panel, TSimpleGL& scene, const std::function<QSize()>& viewSize,
                     QLabel& status, ExportSession& session,
                     const std::function<void(const PictureRenderHooks&)>& draw);

// `name` in `folder`, with one separator between them.
QString joinedPath(const QString& folder, const QString& name);
