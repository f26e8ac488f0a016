#pragma once
// The error report: a dialog with the message and an offer to mail it to the maker.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;

class TFrmExcept : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmExcept(QWidget* owner = nullptr);
    QLabel* lbErrorMsg = nullptr;
    QCheckBox* cbSendMail = nullptr;
};

// The "mailto:" address of a report with the given message and context lines.
QString ErrorReportMailAddress(const QString& message, QStringList contextLines);

// Shows the report dialog, mails the report when asked, then ends the command silently
// (throws SilentAbort). Never returns normally.
[[noreturn]] void ReportError(const QString& Message);
