#include "gl/mytimer.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

TMyTimer::TMyTimer(uint16_t interval, std::function<void()> onTimer)
    : Interval(interval), OnTimer(std::move(onTimer)), timer(std::make_unique<QTimer>()) {
    timer->setInterval(Interval);
    QObject::connect(timer.get(), &QTimer::timeout, [this] {
        if (OnTimer)
            OnTimer();
    });
    // A Qt timer can only run on a thread with an event loop; the GUI thread has one.
    const bool canStart = QCoreApplication::instance() != nullptr &&
                          QThread::currentThread() == QCoreApplication::instance()->thread();
    if (canStart)
        timer->start();
    if (!timer->isActive())
        QMessageBox::warning(nullptr, FailureCaption, FailureText);
}

TMyTimer::~TMyTimer() { timer->stop(); }

bool TMyTimer::isTicking() const { return timer->isActive(); }
