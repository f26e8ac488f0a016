// The view in the window maximised on the screen (the script starts a window manager on a
// 1600 x 1000 virtual screen): the CPU time while nothing changes, the frames a second a drag
// shows, where the time of a frame goes (drawing the scene, composing the window), and whether
// the picture shown after each kind of change is the one a frame drawn afresh gives (what a view
// redrawing without pause would show next).
#include "benchsupport.h"

#include "app/mainbox.h"
#include "common/errorreport.h"
#include "gl/glpanel.h"
#include "gl/qimagepictures.h"
#include "picture/driverblocks.h"
#include "scene/glbmp.h"
#include "scene/mybase.h"
#include "scene/scenedraw.h"

#include <GL/gl.h>
#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {
TGLPanel* viewOf(TForm1& form) {
    return form.findChild<TGLPanel*>("GLPanel1");
}

// Runs the event loop for a while as the program does, sleeping while there is nothing to do.
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Frames shown and the process's cost while the event loop runs for `ms`.
struct Span {
    Cost cost;
    uint64_t frames = 0;
    double framesPerSecond() const { return cost.wallMs > 0 ? double(frames) * 1000 / cost.wallMs : 0; }
    double cpuPerFrame() const { return frames ? cost.cpuMs / double(frames) : 0; }
};

Span watch(TGLPanel& view, const std::function<void()>& work) {
    Span span;
    const uint64_t first = view.framesDrawn();
    span.cost = costOf(work);
    span.frames = view.framesDrawn() - first;
    return span;
}

// A drag across the view: the mouse moves a pixel every few milliseconds, faster than frames come.
Span drag(TForm1& form, int ms) {
    TGLPanel& view = *viewOf(form);
    const QPoint start(view.width() / 2, view.height() / 2);
    QTest::mousePress(&view, Qt::LeftButton, {}, start);
    int step = 0;
    QTimer mover;
    mover.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        ++step;
        // Back and forth over 200 pixels, so the box stays in sight.
        const int dx = (step / 200) % 2 ? 200 - step % 200 : step % 200;
        QTest::mouseMove(&view, start + QPoint(dx, 0));
    });
    mover.start(4);
    const Span span = watch(view, [&] { runEventLoop(ms); });
    mover.stop();
    QTest::mouseRelease(&view, Qt::LeftButton, {}, start);
    return span;
}

// CPU time of drawing the scene alone into the view's framebuffer, per frame.
double sceneDrawMs(TForm1& form, int frames) {
    TGLPanel& view = *viewOf(form);
    view.makeCurrent();
    auto face = [&](int slot) { return const_cast<TGLBMP*>(&form.texture(slot)); };
    const SceneTextures textures{face(0), face(1), face(2), nullptr, nullptr};
    const Cost cost = costOf([&] {
        for (int i = 0; i < frames; ++i) {
            DrawScene(form.model().scene(), textures);
            glFinish();
        }
    });
    view.doneCurrent();
    return cost.cpuMs / frames;
}

// CPU time of a frame that only composes the window again (the view's last picture held), per frame.
double composeMs(TForm1& form, int frames) {
    TGLPanel& view = *viewOf(form);
    view.HoldFrame(true);
    const Span span = watch(view, [&] {
        for (int i = 0; i < frames; ++i) {
            const uint64_t before = view.framesDrawn();
            view.update();
            if (!QTest::qWaitFor([&] { return view.framesDrawn() > before; }, 2000)) break;
        }
    });
    view.HoldFrame(false);
    return span.cpuPerFrame();
}

// The view as it shows now, read from its framebuffer without drawing.
QImage shownPicture(TGLPanel& view) {
    view.makeCurrent();
    QImage shown;
    GrabViewToBitmap(shown);
    view.doneCurrent();
    return shown.convertToFormat(QImage::Format_RGB888);
}

// Pixels that differ between what the view shows once it has rested after a change and a frame
// drawn afresh for the same state.
int pixelsChangedByARedraw(TGLPanel& view) {
    runEventLoop(300);
    const QImage shown = shownPicture(view);
    const QImage fresh = view.grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    if (shown.size() != fresh.size()) return shown.width() * shown.height();
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != fresh.pixel(x, y)) ++differing;
    return differing;
}

QAction* menuItem(TForm1& form, const char* caption) {
    for (QAction* action : form.findChildren<QAction*>())
        if (QString(action->text()).remove('&') == QLatin1String(caption)) return action;
    fprintf(stderr, "no menu item \"%s\"\n", caption);
    return nullptr;
}
} // namespace

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    TForm1::setProgramFolder(dir.path());
    auto form = std::make_unique<TForm1>();
    form->showMaximized();
    TGLPanel& view = *viewOf(*form);
    if (!QTest::qWaitFor([&] { return view.isInitialised() && form->isMaximized(); }, 10000))
        fprintf(stderr, "the window did not show maximised\n");
    runEventLoop(1500);
    printf("the view in the window maximised on the screen, view %dx%d (medians of %d runs):\n", view.width(),
           view.height(), runs);

    std::vector<double> idleCpu, idleFps, dragFps, dragCpu, scene, compose;
    for (int i = 0; i < runs; ++i) {
        const Span idle = watch(view, [] { runEventLoop(5000); });
        idleCpu.push_back(idle.cost.cpuMs / idle.cost.wallMs * 100);
        idleFps.push_back(idle.framesPerSecond());
        const Span dragged = drag(*form, 3000);
        dragFps.push_back(dragged.framesPerSecond());
        dragCpu.push_back(dragged.cpuPerFrame());
        scene.push_back(sceneDrawMs(*form, 20));
        compose.push_back(composeMs(*form, 20));
        runEventLoop(500);
    }
    printf("  %-44s %8.1f %% of a core (goal <= 5), %.1f frames a second\n", "at rest: CPU",
           medianOf(idleCpu), medianOf(idleFps));
    printf("  %-44s %8.1f frames a second (goal >= 30), %.1f ms CPU a frame\n", "a drag", medianOf(dragFps),
           medianOf(dragCpu));
    printf("  %-44s %8.1f ms CPU\n", "a frame: drawing the scene", medianOf(scene));
    printf("  %-44s %8.1f ms CPU\n", "a frame: composing the window (picture held)", medianOf(compose));

    // After each kind of change, the picture shown must be the one a fresh frame gives.
    writeTestPhoto(dir.filePath("photo.jpg"), 1200, 800);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a bar (depth)", [&] { form->findChild<QScrollBar*>("tbDepth")->setValue(40); }},
        {"the angle box", [&] { form->findChild<QSpinBox*>("seEye")->setValue(12); }},
        {"a drag", [&] { drag(*form, 300); }},
        {"a look option (floor shadow)", [&] { menuItem(*form, "Floor shadow")->trigger(); }},
        {"fog", [&] { form->findChild<QAction*>("BoxFog3")->trigger(); }},
        {"background colour",
         [&] {
             form->setBackgroundColor(0x2040C0);
             form->ApplyBackgroundColor();
         }},
        {"a photo", [&] { form->loadPhotoReporting(0, dir.filePath("photo.jpg")); }},
        {"a form", [&] { menuItem(*form, "CD jewel box")->trigger(); }},
        {"a resize", [&] { form->showNormal(); }},
    };
    int unequal = 0;
    for (const auto& [what, change] : changes) {
        change();
        const int differing = pixelsChangedByARedraw(view);
        unequal += differing > 0;
        printf("  %-44s %8d pixels differ from a fresh frame\n",
               (QString("after ") + what).toUtf8().constData(), differing);
    }
    printf("  %-44s %8s (goal: all equal)\n", "pictures after the changes", unequal ? "UNEQUAL" : "equal");
    return 0;
}
