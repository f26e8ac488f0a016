// The view's frame time with the studio look (floor shadow, reflection and light all on) against
// the plain view, in the shown window with a project's photos: frames drawn in a fixed time while
// the view runs freely, alternating the two, medians of the runs.
#include "benchsupport.h"

#include "app/mainbox.h"
#include "common/errorreport.h"
#include "gl/driverblocks.h"
#include "gl/glpanel.h"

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
            if (QString(action->text()).remove('&') != QLatin1String(caption) || !action->isCheckable()) continue;
            found = true;
            if (action->isChecked() != on) action->trigger();
        }
        if (!found) fprintf(stderr, "no menu item \"%s\"\n", caption);
    }
}

// Milliseconds per frame over `spanMs` of free running.
double frameTime(TForm1& form, int spanMs) {
    TGLPanel* view = form.findChild<TGLPanel*>("GLPanel1");
    QTest::qWait(300); // the first frames after a change settle the look's state
    const uint64_t first = view->framesDrawn();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(spanMs);
    const uint64_t frames = view->framesDrawn() - first;
    return frames ? double(clock.nsecsElapsed()) / 1e6 / double(frames) : 0.0;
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
    std::vector<double> plain, studio;
    for (int i = 0; i < runs; ++i) {
        setStudioLook(*form, false);
        plain.push_back(frameTime(*form, 2000));
        setStudioLook(*form, true);
        studio.push_back(frameTime(*form, 2000));
    }
    setStudioLook(*form, false);
    const double plainMs = medianOf(plain), studioMs = medianOf(studio);
    printf("view frame time, 800x600, %s (median of %d runs of 2 s):\n",
           project.isEmpty() ? "placeholder photos" : "three 24 MP photos", runs);
    printf("  %-40s %8.2f ms\n", "plain", plainMs);
    printf("  %-40s %8.2f ms\n", "floor shadow + reflection + studio light", studioMs);
    printf("  %-40s %8.2f\n", "ratio", plainMs > 0 ? studioMs / plainMs : 0.0);
    return 0;
}
