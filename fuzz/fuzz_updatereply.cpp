// The update server's reply body: lines, validity and the notes shown to the user.
#include "dialogs/updatereply.h"
#include "fuzzsupport.h"

#include <cstdlib>

// Whatever the server sends, no line that comes out of the splitting may still hold a CR or LF.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFuzzing();
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = SplitReplyLines(body);
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) std::abort();
    if (IsValidUpdateReply(lines, QStringLiteral("Kubiqo"))) {
        const QStringList notes = UpdateNotesLines(lines);
        if (notes.isEmpty()) std::abort();
        // QStringList::at needs an index in range, so both reads stay behind the validity check.
        IsNewerVersion(lines.at(1), QStringLiteral("1.1"));
        IsWebAddress(lines.at(2));
    }
    return 0;
}
