#pragma once
// Times the phases of one render and, when KUBIQO_RENDER_TIMING=1, prints them to stderr.
#include <QElapsedTimer>
#include <QString>

class PhaseTimer {
  public:
    PhaseTimer();
    // Ends the phase running since the last call (or since construction) under this name.
    void phaseDone(const char* name);
    // Milliseconds since the last phase ended or the last lap; starts the next lap. For phases
    // that take turns (waiting for a decode, uploading it), summed by the caller.
    double lap();
    // Reports a phase summed from laps.
    void phaseTook(const char* name, double milliseconds);

  private:
    bool enabled;
    QElapsedTimer clock;
};
