// Files > "Recent projects": the last projects opened or saved, newest first.
#include "app/mainbox.h"
#include "app/recentprojects.h"
#include "common/accesskeys.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {
// Keeps the recent projects in RecentProjectFiles and mirrors them in numbered store keys and in a
// menu. Changes are made on a temporary RecentProjects built from that list, whose files are then
// copied back, written and shown; skipping a step would leave store or menu behind the list.
const QString RecentSection = QStringLiteral("Recent projects");
} // namespace

void TForm1::readRecentProjects() {
    // Declared outside the lambda, so entries read before an error are still there for the list.
    QStringList stored;
    runReportingErrors([&] {
        for (int i = 1; i <= RecentProjects::Capacity; ++i)
            stored << MyRegistry->ReadString(RecentSection, QString::number(i), QString());
    });
    RecentProjectFiles = RecentProjects(stored).files();
    showRecentProjects();
}

void TForm1::writeRecentProjects() {
    runReportingErrors([this] {
        // Keys count from 1 and the list from 0. Past its end value() gives an empty string, so
        // with two projects key 3 and those after it are blanked and no removed entry lingers.
        for (int i = 1; i <= RecentProjects::Capacity; ++i)
            MyRegistry->WriteString(RecentSection, QString::number(i), RecentProjectFiles.value(i - 1));
    });
}

void TForm1::rememberRecentProject(const QString& path) {
    RecentProjects recent(RecentProjectFiles);
    recent.add(path);
    RecentProjectFiles = recent.files();
    writeRecentProjects();
    showRecentProjects();
}

void TForm1::showRecentProjects() {
    RecentProjects1->clear();
    int number = 0;
    for (const QString& path : RecentProjectFiles) {
        // The label uses the number modulo 10, so a tenth entry would get access key 0.
        ++number;
        // "&1 name" gives each entry an access key; the full path is the tip and the status text.
        const QString label =
            QStringLiteral("&%1 %2").arg(number % 10).arg(EscapeAccessKeys(QFileInfo(path).fileName()));
        QAction* item = RecentProjects1->addAction(label);
        item->setData(path);
        item->setStatusTip(path);
        item->setToolTip(path);
        // The path is captured by value because the loop's reference is gone when the entry is
        // chosen.
        connect(item, &QAction::triggered, this, [this, path] { openRecentProject(path); });
    }
    RecentProjects1->setEnabled(!RecentProjectFiles.isEmpty());
}

void TForm1::openRecentProject(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        // A project that has gone is said once and leaves the list.
        prompts().message(this, "The project " + QDir::toNativeSeparators(path) + " does not exist.");
        RecentProjects recent(RecentProjectFiles);
        recent.remove(path);
        RecentProjectFiles = recent.files();
        writeRecentProjects();
        showRecentProjects();
        return;
    }
    // Asked only once the file is known to exist, so a vanished project never prompts for saving.
    if (askToKeepChanges()) openProjectFile(path);
}
