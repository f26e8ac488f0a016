#include "phasetimer.h"

#include <QtGlobal>
#include <cstdio>

PhaseTimer::PhaseTimer() : enabled(qEnvironmentVariable("KUBIQO_RENDER_TIMING") == QLatin1String("1")) {
    clock.start();
}

void PhaseTimer::phaseDone(const char* name) {
    if (!enabled) return;
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    std::fprintf(stderr, "kubiqo-render: phase %s %.1f ms\n", name, milliseconds);
    clock.restart();
}
