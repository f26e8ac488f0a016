/*
 * One clock is read and restarted at every lap, so a phase summed from laps never overlaps its
 * neighbours; it runs even when printing is off.
 */
#include "phasetimer.h"

#include <QtGlobal>
#include <cstdio>

PhaseTimer::PhaseTimer() : enabled(qEnvironmentVariable("KUBIQO_RENDER_TIMING") == QLatin1String("1")) {
    clock.start();
}

double PhaseTimer::lap() {
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    return milliseconds;
}

void PhaseTimer::phaseTook(const char* name, double milliseconds) {
    if (enabled) std::fprintf(stderr, "kubiqo-render: phase %s %.1f ms\n", name, milliseconds);
}

void PhaseTimer::phaseDone(const char* name) {
    phaseTook(name, lap());
}
