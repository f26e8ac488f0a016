#pragma once
// Times the phases of one render and, when KUBIQO_RENDER_TIMING=1, prints them to stderr.
#include <QElapsedTimer>
#include <QString>

class PhaseTimer {
  public:
    PhaseTimer();
    // Ends the phase running since the last call (or since construction) under this name.
    void phaseDone(const char* name);

  private:
    bool enabled;
    QElapsedTimer clock;
};
