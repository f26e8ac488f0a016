#pragma once
#include <QApplication>
#include <QString>
#include <functional>

// The one place where an error that ends a command is shown: a message box with its text.
// The sink can be replaced (tests record the texts instead of showing boxes).
using ErrorSink = std::function<void(const QString&)>;
ErrorSink setErrorSink(ErrorSink sink);
void showErrorMessage(const QString& text);

// Runs one command the way the event loop does: a KubiqoError or std::exception shows its
// message, a SilentAbort is dropped. Returns true when the command ended normally.
bool runReportingErrors(const std::function<void()>& command);

// The application object: every event handler runs under runReportingErrors.
class KubiqoApplication : public QApplication {
  public:
    KubiqoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
