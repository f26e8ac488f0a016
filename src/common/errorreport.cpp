/*
 * Gives failed commands one way to the user. Event handlers run through notify, which wraps them
 * in runReportingErrors; that turns an exception into text for showErrorMessage, and the text goes
 * to the installed sink or else to a message box.
 */
#include "common/errorreport.h"
#include "common/programicon.h"
#include "picture/mytimer.h"

#include "picture/kubiqoerror.h"

#include <QMessageBox>
#include <new>

namespace {
ErrorSink& sink() {
    // Built on the first call, so it does not depend on the order of static initialisation.
    static ErrorSink current;
    return current;
}
} // namespace

ErrorSink setErrorSink(ErrorSink replacement) {
    // The old sink is handed back so that a caller can restore it; installing an empty one brings
    // the message box back.
    ErrorSink previous = std::move(sink());
    sink() = std::move(replacement);
    return previous;
}

void showErrorMessage(const QString& text) {
    if (sink()) {
        sink()(text);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
}

bool runReportingErrors(const std::function<void()>& command) {
    // bad_alloc derives from std::exception, so its handler must come first to give its own text.
    try {
        command();
        return true;
    } catch (const SilentAbort&) {
    } catch (const KubiqoError& error) {
        showErrorMessage(error.message());
    } catch (const std::bad_alloc&) {
        showErrorMessage(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        showErrorMessage(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

KubiqoApplication::KubiqoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // A frame timer that cannot start is said in a message box, as every other failure.
    TMyTimer::setFailureReport(
        [](const char* caption, const char* text) { QMessageBox::warning(nullptr, caption, text); });
    // Every window of the program, the dialogs too, shows the program's icon.
    setWindowIcon(ProgramIcon());
}

bool KubiqoApplication::notify(QObject* receiver, QEvent* event) {
    // Stays false when the handler throws, so Qt sees the event as not handled.
    bool result = false;
    runReportingErrors([&] { result = QApplication::notify(receiver, event); });
    return result;
}
