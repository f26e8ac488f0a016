// The view's frame time with the studio look (floor shadow, reflection and light all on) against
// the plain view, in the shown window with a project's photos: frames drawn in a fixed time, one
// after the other, alternating the two, medians of the runs; once with the box standing still
// (each frame asks for the next, as nothing changes) and once while a drag turns it a little for
// every frame (the shadow is made anew then).
#include "benchsupport.h"

#include "app/mainbox.h"
#include "common/errorreport.h"
#include "gl/glpanel.h"
#include "picture/driverblocks.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
// The Box menu's check items, found by their captions as a user finds them.
void setStudioLook(TForm1& form, bool on) {
    for (const char* caption : {"Floor shadow", "Reflection", "Studio light"}) {
        bool found = false;
        for (QAction* action : form.findChildren<QAction*>()) {
            if (QString(action->text()).remove('&') != QLatin1String(caption) || !action->isCheckable())
                continue;
            found = true;
            if (action->isChecked() != on) action->trigger();
        }
        if (!found) fprintf(stderr, "no menu item \"%s\"\n", caption);
    }
}

// Milliseconds per frame over `spanMs` of frames one after the other; while `turning`, a drag
// moves the mouse by a pixel after every frame, so each frame shows the box half a degree further
// round (and the view draws the next frame for it); standing, each frame asks for the next.
double frameTime(TForm1& form, int spanMs, bool turning) {
    TGLPanel* view = form.findChild<TGLPanel*>("GLPanel1");
    int x = 0;
    QMetaObject::Connection drag;
    if (turning) {
        form.GLPanel1MouseDown(x, 0);
        drag = QObject::connect(view, &TGLPanel::OnGLDraw, &form, [&] { form.GLPanel1MouseMove(++x, 0); });
    } else {
        drag = QObject::connect(view, &QOpenGLWidget::frameSwapped, view, [view] { view->update(); });
        view->update();
    }
    QTest::qWait(300); // the first frames after a change settle the look's state
    const uint64_t first = view->framesDrawn();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(spanMs);
    const uint64_t frames = view->framesDrawn() - first;
    const double ms = frames ? double(clock.nsecsElapsed()) / 1e6 / double(frames) : 0.0;
    QObject::disconnect(drag);
    if (turning) form.GLPanel1MouseUp();
    return ms;
}
} // namespace

int main(int argc, char** argv) {
    AdviseHugePagesForDriverBlocks();
    TForm1::prepareSurfaceFormat();
    KubiqoApplication app(argc, argv);
    const int runs = argc > 1 ? atoi(argv[1]) : 5;
    const QString project = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir dir;
    auto form = shownWindow(800, 600, dir.path());
    if (!readProjectIfNamed(*form, project)) return 1;
    printf("view frame time, 800x600, %s (median of %d runs of 2 s):\n",
           project.isEmpty() ? "placeholder photos" : "three 24 MP photos", runs);
    for (const bool turning : {false, true}) {
        std::vector<double> plain, studio;
        for (int i = 0; i < runs; ++i) {
            setStudioLook(*form, false);
            plain.push_back(frameTime(*form, 2000, turning));
            setStudioLook(*form, true);
            studio.push_back(frameTime(*form, 2000, turning));
        }
        setStudioLook(*form, false);
        const double plainMs = medianOf(plain), studioMs = medianOf(studio);
        const char* state = turning ? "turning" : "standing";
        printf("  %-9s %-45s %8.2f ms\n", state, "plain", plainMs);
        printf("  %-9s %-45s %8.2f ms\n", state, "floor shadow + reflection + studio light", studioMs);
        printf("  %-9s %-45s %8.2f\n", state, "ratio", plainMs > 0 ? studioMs / plainMs : 0.0);
    }
    return 0;
}
