/*
 * Builds the update server's query and takes its reply apart, in free functions that share no
 * state. A body is first cut into lines and then checked, because the notes are read from fixed
 * line positions. Versions are compared as text, and an address is judged by its scheme and host.
 */
#include "dialogs/updatereply.h"

#include <QUrl>
#include <algorithm>

QByteArray UpdateQueryURL(const QString& base, const QString& product, const QString& version,
                          const QString& guid) {
    const QString url = base + "/" + product + "/UpdateInfo.php?currentversion=" + version + "&id=" + guid;
    return url.toUtf8();
}

QStringList SplitReplyLines(const QByteArray& body) {
    QStringList lines;
    const int end = body.contains('\0') ? body.indexOf('\0') : body.size();
    int position = 0;
    while (position < end) {
        const int start = position;
        while (position < end && body.at(position) != '\r' && body.at(position) != '\n')
            ++position;
        // An empty stretch still counts as a line, which keeps the fixed positions right:
        // "a\r\n\nb" gives "a", "" and "b".
        lines << QString::fromLatin1(body.constData() + start, position - start);
        if (position < end && body.at(position) == '\r') ++position;
        if (position < end && body.at(position) == '\n') ++position;
    }
    return lines;
}

QString AsciiLowerCase(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    return result;
}

bool IsValidUpdateReply(const QStringList& lines, const QString& product) {
    return lines.size() >= 4 && AsciiLowerCase(lines.at(0)) == AsciiLowerCase(product);
}

QStringList UpdateNotesLines(const QStringList& lines) {
    QStringList notes{"Version " + lines.value(1), QString()};
    for (int i = 4; i < lines.size(); ++i)
        notes << lines.at(i);
    // Without notes this removes the separating empty line too; the version line is never empty,
    // so the loop stops there.
    while (!notes.isEmpty() && notes.last().isEmpty())
        notes.removeLast();
    return notes;
}

int CompareVersionTexts(const QString& left, const QString& right) {
    const QByteArray a = left.toLatin1();
    const QByteArray b = right.toLatin1();
    const auto* first = reinterpret_cast<const unsigned char*>(a.constData());
    const auto* second = reinterpret_cast<const unsigned char*>(b.constData());
    // Unsigned bytes put values from 0x80 up after the ASCII characters. "1.2" against "1.2.1"
    // gives -1, as a prefix is smaller.
    if (std::lexicographical_compare(first, first + a.size(), second, second + b.size())) return -1;
    return std::lexicographical_compare(second, second + b.size(), first, first + a.size()) ? 1 : 0;
}

bool IsNewerVersion(const QString& latest, const QString& current) {
    return CompareVersionTexts(latest, current) > 0;
}

bool IsWebAddress(const QString& address) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}
