/*
 * Runs a QTimer from construction to destruction and forwards each timeout to the bound callback.
 * A timer that cannot start is reported once, from the constructor, through a function pointer
 * shared by all timers, so a replacement must be installed before the first timer is built.
 */
#include "picture/mytimer.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {
void warnOnStandardError(const char* caption, const char* text) {
    qWarning("%s: %s", caption, text);
}

TMyTimer::FailureReport& failureReport() {
    static TMyTimer::FailureReport report = warnOnStandardError;
    return report;
}
} // namespace

TMyTimer::FailureReport TMyTimer::setFailureReport(FailureReport report) {
    const FailureReport previous = failureReport();
    // Null restores the default, so the stored pointer stays callable.
    failureReport() = report ? report : warnOnStandardError;
    return previous;
}

TMyTimer::TMyTimer(uint16_t interval, std::function<void()> onTimer)
    : Interval(interval), OnTimer(std::move(onTimer)), timer(std::make_unique<QTimer>()) {
    timer->setInterval(Interval);
    // The lambda holds this object's address, which is why the object must not move.
    QObject::connect(timer.get(), &QTimer::timeout, [this] {
        if (OnTimer) OnTimer();
    });
    // A Qt timer can only run on a thread with an event loop; the GUI thread has one.
    const bool canStart = QCoreApplication::instance() != nullptr &&
                          QThread::currentThread() == QCoreApplication::instance()->thread();
    if (canStart) timer->start();
    if (!timer->isActive()) failureReport()(FailureCaption, FailureText);
}

TMyTimer::~TMyTimer() {
    timer->stop();
}

bool TMyTimer::isTicking() const {
    return timer->isActive();
}
