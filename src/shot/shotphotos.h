#pragma once
// Where a project's photos are: the one rule both programs follow when they read a project, and
// the relative names a project keeps so that it can move with its photos.
#include <QString>
#include <QStringList>

struct Shot;

// Before writing: keeps, among the additions, each photo's path relative to the folder of the
// project file (forward slashes), so that a project moved or copied with its photos finds them.
// A slot without a photo keeps no relative path.
void RememberRelativePhotoPaths(Shot& record, const QString& projectFile);

// After reading: points every photo path of the record at the file to load, the same way for the
// window and for kubiqo-render whatever the working folder:
// - a name without a folder, or a relative path, is taken from the project's folder when it is
//   there (else as given);
// - a path that names no file is looked for by the relative path kept when the project was
//   saved, then by its file name in the project's folder.
// Returns a line for each photo found somewhere other than where the project named it; a photo
// found nowhere keeps its path, and loading it fails as before. The relative paths are cleared:
// the next save writes them anew.
QStringList LocateProjectPhotos(Shot& record, const QString& projectFile);

// Whether a slot (0 front, 1 side, 2 top, 3 back) shows its part of the project's wrap cover: the
// front, the spine side and the back do when they name the cover or no photo at all.
bool SlotShowsWrapCover(const Shot& record, int slot);

// Makes a picture the shot's wrap cover, as the window's Wrap cover command does: the front, the
// spine side and the back show its parts (their slots name it), cut where the spine is found or
// given anew (the edges kept for another cover are cleared).
void GiveWrapCover(Shot& shot, const QString& cover);
