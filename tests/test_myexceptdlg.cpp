/*
 * Follows an error message from ReportError into the TFrmExcept dialog and, if the box is ticked,
 * on to the desktop as a mailto address. The helper reportWith plays the user and collects the
 * texts shown, while RecordingShell catches the address. With or without the tick, ReportError
 * ends by throwing SilentAbort. The address is also checked on its own, without a dialog.
 */
#include "common/accesskeys.h"
#include "common/myexceptdlg.h"
#include "picture/kubiqoerror.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

namespace {
const QString mailStart = QStringLiteral("mailto:" KUBIQO_SUPPORT_MAIL "?subject=");

// Runs the report with the box ticked or not; returns the texts the dialog showed.
QStringList reportWith(bool tick, ScriptedPrompts& script) {
    QStringList seen;
    // seen is captured by reference and filled while ReportError runs, so this answer must be used
    // up before the function returns. A dialog of another type makes the reference cast throw.
    script.modalAnswers.push_back([tick, &seen](QDialog& dialog) {
        auto& report = dynamic_cast<TFrmExcept&>(dialog);
        seen << report.lbErrorMsg->text() << WithoutAccessKey(report.cbSendMail->text());
        EXPECT_FALSE(report.cbSendMail->isChecked());
        report.cbSendMail->setChecked(tick);
        return int(QDialog::Accepted);
    });
    EXPECT_THROW(ReportError("Invalid stream operation"), SilentAbort);
    return seen;
}
} // namespace

TEST(ErrorReportMail, AddressIsBuiltPieceByPiece) {
    struct Case {
        QString message;
        QStringList context;
        QString expected;
    };
    const Case cases[] = {
        {"Invalid stream operation",
         {},
         mailStart + "Error report&body=Dear author,%0A%0A%0A"
                     "An error has been encountered with the message:Invalid stream operation%0A"},
        {"",
         {},
         mailStart +
             "Error report&body=Dear author,%0A%0A%0AAn error has been encountered with the message:%0A"},
        {"Bad value",
         {"TGLBMP.LoadFromFile", "line 42"},
         mailStart + "Error in TGLBMP.LoadFromFile&body=Dear author,%0A%0A%0A"
                     "An error has been encountered with the message:Bad value%0Aline 42%0A"},
        // Nothing is escaped: the mail program gets the characters as they are.
        {"50% & more?",
         {},
         mailStart + "Error report&body=Dear author,%0A%0A%0A"
                     "An error has been encountered with the message:50% & more?%0A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorReportMailAddress(c.message, c.context), c.expected) << c.message.toStdString();
}

TEST(ReportError, UntickedShowsTheDialogAndStopsSilently) {
    ScriptedPrompts script;
    RecordingShell desktop;
    const QStringList seen = reportWith(false, script);
    EXPECT_EQ(script.modalTitles, QStringList{"Error encountered"});
    EXPECT_EQ(seen, QStringList({"Invalid stream operation", "Send email report to the author"}));
    // The dialog was accepted here too, so it is the tick that decides whether an address is
    // opened.
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST(ReportError, TickedHandsTheMailToTheDesktop) {
    ScriptedPrompts script;
    RecordingShell desktop;
    desktop.answer = false; // no mail program: still a silent stop
    reportWith(true, script);
    EXPECT_EQ(desktop.opened, QStringList{mailStart + "Error report&body=Dear author,%0A%0A%0A"
                                                      "An error has been encountered with the message:"
                                                      "Invalid stream operation%0A"});
}

TEST(ReportError, DialogCarriesItsTexts) {
    TFrmExcept dialog;
    EXPECT_EQ(dialog.windowTitle(), "Error encountered");
    EXPECT_EQ(dialog.size(), QSize(317, 131));
    EXPECT_EQ(dialog.Label1->text(), "Congratulation. You have spot an error in this program");
    EXPECT_EQ(dialog.Label2->text(), "Error:");
    EXPECT_TRUE(dialog.lbErrorMsg->text().isEmpty());
}
