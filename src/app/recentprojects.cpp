#include "app/recentprojects.h"

#include <QDir>
#include <QFileInfo>

namespace {
// One spelling of a path, so the same file is never listed twice.
QString normalised(const QString& file) {
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}
} // namespace

RecentProjects::RecentProjects(QStringList files) {
    // Stored lists are read from the oldest up, so the newest ends in front.
    for (auto it = files.crbegin(); it != files.crend(); ++it)
        if (!it->isEmpty()) add(*it);
}

void RecentProjects::add(const QString& file) {
    const QString path = normalised(file);
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > Capacity)
        list.removeLast();
}

void RecentProjects::remove(const QString& file) {
    list.removeAll(normalised(file));
}
