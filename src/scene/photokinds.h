#pragma once
// Which files the window takes as photos and projects, the photo dialog's filter, and the one
// message that says why a photo was refused.
#include <QString>
#include <QStringList>

class TGLBMP;

// The reader a photo goes through, chosen by its extension in any letter case.
enum class PhotoKind { None, Jpeg, Png, Bmp, Gif, Tga };

PhotoKind PhotoKindOf(const QString& fileName);
// ".jpg", ".jpeg", ".jpe", ".png", ".bmp", ".gif", ".tga", in the order the dialog lists them.
const QStringList& PhotoExtensions();
bool IsPhotoName(const QString& fileName);
bool IsProjectName(const QString& fileName);

// The photo dialog's filter: one row with every kind, then the window's original rows.
QString PhotoDialogFilter();

// Reads a photo into a picture object with the reader its kind names (.jpeg and .jpe through the
// JPEG reader), as a viewer shows it: a JPEG turned upright by its Exif orientation, transparent
// and partly transparent areas composited over white. False for a missing file, an unknown kind or a file its
// reader refuses; a decoder's error is raised as KubiqoError.
// leastSide > 0: a JPEG photo may be decoded at a reduced scale that keeps each side at least
// that long, for a picture drawn small (a thumbnail).
bool LoadPhotoFile(TGLBMP& picture, const QString& fileName, int leastSide = 0);

// Why a photo file cannot be loaded before any reader has seen it: a missing file or an unknown
// kind. Empty when a reader should try it.
QString PhotoPrecheck(const QString& fileName);
// The text shown when a reader refused a file without an error of its own.
QString UnreadablePhotoReason(const QString& fileName);
// The text shown when a reader stopped with an error of its own.
QString ReaderErrorReason(const QString& fileName, const QString& error);
// The message that names a refused photo and says why.
QString PhotoRefusalMessage(const QString& fileName, const QString& reason);
