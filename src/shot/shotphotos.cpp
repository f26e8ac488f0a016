/*
 * Keeps a shot's photo paths usable when its project moves. Before saving, each path gets a twin
 * relative to the project's folder; after loading, the twins help to find files that are no longer
 * where their path says. Both directions loop over the same table of pointers into the shot, so
 * writing through a pair changes the shot itself. The wrap cover functions test and set which
 * slots name the shared picture.
 */
#include "shot/shotphotos.h"

#include "shot/shot.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <utility>

namespace {

// Each photo path of a record with the relative path kept for it.
std::array<std::pair<QString*, QString*>, 7> photoPathsOf(Shot& r) {
    ProjectAdditions& a = r.Additions;
    return {{{&r.FrontImageFile, &a.FrontImageRelative},
             {&r.SideImageFile, &a.SideImageRelative},
             {&r.TopImageFile, &a.TopImageRelative},
             {&a.BackImageFile, &a.BackImageRelative},
             {&a.WrapCoverFile, &a.WrapCoverRelative},
             {&a.RightImageFile, &a.RightImageRelative},
             {&a.BottomImageFile, &a.BottomImageRelative}}};
}

// What a stored name means on this system: either separator, as a project may come from another.
QString portable(const QString& path) {
    // fromNativeSeparators converts backslashes only on Windows, hence the explicit replace:
    // photos\front.png becomes photos/front.png on every system.
    return QDir::fromNativeSeparators(QString(path).replace('\\', '/'));
}

bool isFile(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

} // namespace

void RememberRelativePhotoPaths(Shot& record, const QString& projectFile) {
    const QDir folder = QFileInfo(projectFile).absoluteDir();
    for (auto [path, relative] : photoPathsOf(record)) {
        // Cleared before the empty test, so that a slot which lost its photo keeps no stale
        // relative path.
        relative->clear();
        if (path->isEmpty()) continue;
        *relative = folder.relativeFilePath(QFileInfo(folder, portable(*path)).absoluteFilePath());
    }
}

QStringList LocateProjectPhotos(Shot& record, const QString& projectFile) {
    const QDir folder = QFileInfo(projectFile).absoluteDir();
    QStringList notes;
    for (auto [path, relativeKept] : photoPathsOf(record)) {
        // Once the photos are found the relative paths have done their job: the next save
        // writes them anew.
        const QString relative = std::exchange(*relativeKept, QString());
        if (path->isEmpty()) continue;
        const QString stored = portable(*path);
        // A relative name means the project's folder first.
        if (QDir::isRelativePath(stored)) {
            const QString beside = folder.absoluteFilePath(stored);
            if (isFile(beside)) {
                *path = native(beside);
                continue;
            }
        }
        // Tested as given: a relative name that is not beside the project may still resolve from
        // the working folder.
        if (isFile(*path)) continue;
        // With the project in /p/box and ../art/front.png kept, /p/art/front.png is tried first,
        // then the stored path's file name in /p/box. A kept path that is absolute is passed over.
        QString found;
        if (!relative.isEmpty() && QDir::isRelativePath(portable(relative)) &&
            isFile(folder.absoluteFilePath(portable(relative))))
            found = folder.absoluteFilePath(portable(relative));
        else if (const QString name = QFileInfo(stored).fileName();
                 !name.isEmpty() && isFile(folder.absoluteFilePath(name)))
            found = folder.absoluteFilePath(name);
        if (found.isEmpty()) continue;
        notes << QStringLiteral("The photo %1 was not found; %2 is used instead.").arg(*path, native(found));
        *path = native(found);
    }
    return notes;
}

bool SlotShowsWrapCover(const Shot& record, int slot) {
    const QString& wrap = record.Additions.WrapCoverFile;
    if (wrap.isEmpty()) return false;
    // The top has no part in the wrap, so its entry is null and the test below answers false for
    // it.
    const QString* paths[] = {&record.FrontImageFile, &record.SideImageFile, nullptr,
                              &record.Additions.BackImageFile};
    if (slot < 0 || slot > 3 || !paths[slot]) return false;
    return paths[slot]->isEmpty() || *paths[slot] == wrap;
}

void GiveWrapCover(Shot& shot, const QString& cover) {
    ProjectAdditions& a = shot.Additions;
    a.WrapCoverFile = cover;
    a.WrapSpineLeft = a.WrapSpineRight = 0;
    shot.FrontImageFile = shot.SideImageFile = a.BackImageFile = cover;
    // These belonged to the former photos and would no longer match the paths just set.
    a.FrontImageRelative.clear();
    a.SideImageRelative.clear();
    a.BackImageRelative.clear();
    a.WrapCoverRelative.clear();
}
