#pragma once
// Ctrl+C and a polite kill (SIGINT, SIGTERM) as a request to stop, while a StopSignals lives: a
// batch ends after the jobs that are being drawn, a turntable after the frame being drawn,
// leaving nothing behind. A second signal ends the process at once, as it would have.
#include <csignal>

// Whether a stop was asked for.
bool StopRequested();

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction oldInterrupt = {}, oldTerminate = {};
};
