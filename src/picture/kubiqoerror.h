#pragma once
#include <QString>
#include <stdexcept>

// An error that ends the command in progress and is shown to the user by the application's
// error report (a message box with the text); the program goes on.
class KubiqoError : public std::runtime_error {
  public:
    explicit KubiqoError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString message() const { return text; }

  private:
    QString text;
};

// Ends the command in progress without any message (the error report's "silent abort").
class SilentAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "silent abort"; }
};
