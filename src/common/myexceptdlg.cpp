#include "common/myexceptdlg.h"
#include "common/accesskeys.h"

#include "common/shellhelpers.h"
#include "picture/kubiqoerror.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {
QLabel* labelAt(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}
} // namespace

TFrmExcept::TFrmExcept(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Error encountered"));
    setFixedSize(317, 131);
    // The layout is in pixels for an 11-pixel font.
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    setFont(smallFont);
    Label1 = labelAt(this, QStringLiteral("Congratulation. You have spot an error in this program"), 8, 8);
    Label2 = labelAt(this, QStringLiteral("Error:"), 8, 32);
    lbErrorMsg = labelAt(this, QString(), 8, 48);
    // Room down to the buttons, so a long message wraps instead of running out of the window.
    lbErrorMsg->setGeometry(8, 48, 301, 44);
    lbErrorMsg->setWordWrap(true);
    lbErrorMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setGeometry(216, 96, 75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    cbSendMail = new QCheckBox(QStringLiteral("Send email report to the author"), this);
    cbSendMail->setGeometry(8, 104, 204, 17); // all the room up to OK, for fonts wider than the usual
    GiveAccessKeys(this);                     // each button and field label its own underlined letter
}

QString ErrorReportMailAddress(const QString& message, QStringList contextLines) {
    QString subject = QStringLiteral("Error report");
    if (!contextLines.isEmpty()) subject = QStringLiteral("Error in ") + contextLines.takeFirst();
    QStringList body = {QStringLiteral("Dear author,"), QString(), QString(),
                        QStringLiteral("An error has been encountered with the message:") + message};
    body += contextLines;

    QString address =
        QStringLiteral("mailto:" KUBIQO_SUPPORT_MAIL "?subject=") + subject + QStringLiteral("&body=");
    for (const QString& line : body)
        address += line + QStringLiteral("%0A");
    return address;
}

void ReportError(const QString& Message) {
    bool sendMail = false;
    {
        TFrmExcept dialog;
        dialog.lbErrorMsg->setText(Message);
        QApplication::beep();
        prompts().runModal(dialog);
        sendMail = dialog.cbSendMail->isChecked();
    }
    // No window supplies context lines in this program, so the report has none.
    if (sendMail) ShellOpen(ErrorReportMailAddress(Message, {}));
    throw SilentAbort();
}
