#pragma once
// Calls one bound callback at a fixed period on the GUI thread for as long as it exists.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

class TMyTimer {
  public:
    TMyTimer(uint16_t Interval, std::function<void()> OnTimer);
    ~TMyTimer();
    TMyTimer(const TMyTimer&) = delete;
    TMyTimer& operator=(const TMyTimer&) = delete;

    uint16_t Interval;
    bool isTicking() const;

    // The message shown when the timer cannot be started.
    static constexpr const char* FailureText = "window error";
    static constexpr const char* FailureCaption = "testing";
    // How that message reaches the user: a warning on standard error unless a program with
    // windows installs its message box here. Returns the previous one.
    using FailureReport = void (*)(const char* caption, const char* text);
    static FailureReport setFailureReport(FailureReport report);

  private:
    std::function<void()> OnTimer;
    std::unique_ptr<QTimer> timer;
};
