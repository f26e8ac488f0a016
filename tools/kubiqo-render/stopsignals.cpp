#include "stopsignals.h"

#include <atomic>

namespace {
std::atomic<bool> stopRequested{false};

// The first signal asks for a stop; a second one ends the process at once, as it would have.
extern "C" void requestStop(int signal) {
    if (stopRequested.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}
} // namespace

bool StopRequested() {
    return stopRequested;
}

StopSignals::StopSignals() {
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInterrupt);
    sigaction(SIGTERM, &action, &oldTerminate);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGTERM, &oldTerminate, nullptr);
}
