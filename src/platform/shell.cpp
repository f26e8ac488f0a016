#include "platform/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

QUrl urlForShellTarget(const QString& target) {
    // "scheme:" of two letters or more is an address; a drive letter ("C:") or a path is a file.
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]+:");
    if (scheme.match(target).hasMatch())
        return QUrl(target, QUrl::TolerantMode);
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(target));
}

bool DesktopShell::open(const QString& target) {
    if (target.isEmpty())
        return false;
    return QDesktopServices::openUrl(urlForShellTarget(target));
}
