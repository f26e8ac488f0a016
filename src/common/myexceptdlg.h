#pragma once
// The error report: a dialog with the message and an offer to mail it to the maker.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

class TFrmExcept : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmExcept(QWidget* owner = nullptr);
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lbErrorMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QCheckBox* cbSendMail = nullptr;
};

// The "mailto:" address of a report with the given message and context lines: the first context
// line goes into the subject, the others end the body. Nothing is escaped but the line ends.
QString ErrorReportMailAddress(const QString& message, QStringList contextLines);

// Shows the report dialog, mails the report when asked, then ends the command silently
// (throws SilentAbort). Never returns normally.
[[noreturn]] void ReportError(const QString& Message);
