// The Help menu: help page, support mail, web site, About box and the update check.
#include "app/mainbox.h"
#include "common/myregistry.h"
#include "common/shellhelpers.h"
#include "dialogs/about.h"
#include "dialogs/mycheckupdate.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace {
const char* const ProgramVersion = "1.1";
const char* const ProductName = "Kubiqo";

} // namespace

// The help page beside the program, or else where it was installed with the data files.
QString HelpPagePath(const QString& programFolder) {
    const QString beside = programFolder + "/Help/Default.htm";
    if (QFileInfo::exists(beside)) return QDir::toNativeSeparators(beside);
    const QString installed = QStandardPaths::locate(QStandardPaths::AppDataLocation, "Help/Default.htm");
    return QDir::toNativeSeparators(installed.isEmpty() ? beside : installed);
}

namespace {
// The data folder of the prefix a program in that folder is installed in.
QString installedDataFolder(const QString& programFolder) {
    return QDir::cleanPath(
        QStringLiteral("%1/../share/%2/%3")
            .arg(programFolder, QCoreApplication::organizationName(), QCoreApplication::applicationName()));
}
} // namespace

bool IsInstalledProgram(const QString& programFolder) {
    return QFileInfo(installedDataFolder(programFolder)).isDir();
}

QString SampleProjectPath(const QString& programFolder) {
    // Beside the program (a build), in the data folder of the prefix it is installed in (also one
    // the desktop does not know, such as /opt), or in the desktop's data folders.
    const QString name = QStringLiteral("Sample/Book of boxes.kbq");
    const QString installed = installedDataFolder(programFolder) + '/';
    for (const QString& candidate : {programFolder + "/" + name, installed + name})
        if (QFileInfo(QDir::cleanPath(candidate)).isFile()) // bin/.. : no bin/ is needed to get there
            return QDir::toNativeSeparators(QDir::cleanPath(candidate));
    return QDir::toNativeSeparators(QStandardPaths::locate(QStandardPaths::AppDataLocation, name));
}

void TForm1::OpenSampleClick() {
    const QString sample = SampleProjectPath(QCoreApplication::applicationDirPath());
    if (sample.isEmpty()) {
        prompts().message(this, tr("The sample project is not installed with the program."));
        return;
    }
    // As any project, the changes to the one open are saved first if the user wants; the sample
    // opens as a new project based on it, so that Save asks where and the installed files never
    // change.
    if (askToKeepChanges()) openProjectFile(sample, OpenAs::Template);
}

// The desktop may have no browser or mail program: the user is told what could not be opened.
void TForm1::Contents1Click() {
    const QString page = HelpPagePath(QCoreApplication::applicationDirPath());
    if (!ShellOpen(page))
        prompts().message(this, "The help page could not be opened. You can open it by hand:\n" + page);
}

void TForm1::Emailsupport1Click() {
    if (!ShellOpen(QStringLiteral("mailto:") + KUBIQO_SUPPORT_MAIL + "?subject=" + ProgramCaption()))
        prompts().message(
            this,
            QStringLiteral("No mail program could be opened. Please write to " KUBIQO_SUPPORT_MAIL "."));
}

void TForm1::Website1Click() {
    if (!ShellOpen(QStringLiteral(KUBIQO_WEBSITE_URL)))
        prompts().message(
            this, QStringLiteral("The web site could not be opened in a browser: " KUBIQO_WEBSITE_URL));
}

void TForm1::About1Click() {
    TAboutForm about(this);
    prompts().runModal(about);
}

void TForm1::Checkupdate1Click() {
    TCheckUpdate update(this);
    update.Check(true, ProgramVersion, ProductName);
}

void TForm1::Checkupdateautomatically1Click() {
    // The menu item has already flipped its check mark.
    const bool on = Checkupdateautomatically1->isChecked();
    MyRegistry->WriteBool("Preference", "Automatic update check", on);
    automaticCheckPending = on;
    TimerUpdate->start();
}

void TForm1::TimerUpdateTimer() {
    // A tick while a check waits for its reply does nothing; the next tick tries again.
    if (TCheckUpdate::Running()) return;
    // One automatic check after start-up, or after the user switched it on.
    TimerUpdate->stop();
    if (!automaticCheckPending || !Checkupdateautomatically1->isChecked()) return;
    automaticCheckPending = false;
    TCheckUpdate update(this);
    update.Check(false, ProgramVersion, ProductName);
}
