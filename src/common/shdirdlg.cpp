#include "common/shdirdlg.h"

#include "platform/prompts.h"
#include "platform/services.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Folder texts end with the separator so that file names can simply be appended.
QString withTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QDir::separator())) return folder;
    return folder + QDir::separator();
}

QString displayNameOf(const QString& folder) {
    const QString name = QFileInfo(QDir::fromNativeSeparators(folder)).fileName();
    return name.isEmpty() ? folder : name;
}
} // namespace

bool TShellDirDialog::Execute(QWidget* owner) {
    // The toolkit's chooser lists folders only; ShowFiles has no counterpart there.
    const QString chosen = prompts().chooseFolder(owner, Comment, Directory);
    if (chosen.isEmpty()) {
        displayName.clear();
        return false;
    }
    const QString folder = QDir::toNativeSeparators(chosen);
    displayName = displayNameOf(folder);
    Directory = withTrailingSeparator(folder);
    return true;
}

bool SelectFolder(QWidget* owner, const QString& caption, QString& folder) {
    TShellDirDialog dialog;
    dialog.Comment = caption;
    dialog.Directory = folder;
    if (!dialog.Execute(owner)) return false;
    folder = dialog.Directory;
    return true;
}
