#pragma once
// The update server's side of the conversation, without any widget: the query address, the
// reply's lines, their validity, the notes shown to the user and the version comparison.
#include <QByteArray>
#include <QString>
#include <QStringList>

// base + "/" + product + "/UpdateInfo.php?currentversion=" + version + "&id=" + guid, no escaping.
QByteArray UpdateQueryURL(const QString& base, const QString& product, const QString& version,
                          const QString& guid);

// The body as 8-bit text in lines: CR LF, LF or CR end a line, a NUL byte ends the text, a final
// line end adds no empty line; lines are not trimmed.
QStringList SplitReplyLines(const QByteArray& body);

// Only the ASCII letters A to Z folded to lower case.
QString AsciiLowerCase(const QString& text);

// At least four lines, and the first names the product (ASCII letters compared without case).
bool IsValidUpdateReply(const QStringList& lines, const QString& product);

// What the dialog shows: "Version " + line 2, an empty line, the notes from line 5 on, and no
// empty lines at the end.
QStringList UpdateNotesLines(const QStringList& lines);

// Byte by byte as unsigned values; where one is a prefix of the other the shorter is smaller.
int CompareVersionTexts(const QString& left, const QString& right);
bool IsNewerVersion(const QString& latest, const QString& current);

// True for an address whose scheme is http or https (any case).
bool IsWebAddress(const QString& address);
