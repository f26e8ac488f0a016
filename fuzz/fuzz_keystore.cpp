// The per-user key store: the bytes as its INI file, every stored value read as every kind.
#include "common/myregistry.h"
#include "fuzzsupport.h"
#include "picture/kubiqoerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cstdlib>

namespace {
const QString productKey = QStringLiteral("\\Software\\Tarvel\\Kubiqo\\");

template <typename Read> void readOrRefuse(Read read) {
    try {
        read();
    } catch (const KubiqoError& error) {
        if (error.message().isEmpty()) std::abort();
    }
}

// Section and ident of every key the file holds, plus the keys the program itself reads.
QList<QPair<QString, QString>> keysOf(const QString& iniPath) {
    QList<QPair<QString, QString>> keys = {{"Main", "GUID"},
                                           {"Preference", "Quality"},
                                           {"Preference", "Automatic update check"},
                                           {"Update", "Website"},
                                           {"", "Last update check"}};
    QSettings raw(iniPath, QSettings::IniFormat);
    const QStringList all = raw.allKeys();
    for (qsizetype i = 0; i < all.size() && i < 64; ++i) {
        const qsizetype slash = all[i].lastIndexOf('/');
        keys.append({slash < 0 ? QString() : all[i].left(slash), all[i].mid(slash + 1)});
    }
    return keys;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The program reads its store under its QApplication.
    StartFuzzing(FuzzApplication::Gui);
    static const QString iniPath = [] {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ScratchPath("config"));
        QDir().mkpath(ScratchPath("config/Tarvel"));
        return ScratchPath("config/Tarvel/Kubiqo.ini");
    }();
    static qint64 stamp = 1000000000;
    QFile::remove(iniPath + ".damaged");
    WriteScratchFile(iniPath, data, size);
    // Qt keeps read files cached by size and time: a new time for every input makes it read this one.
    {
        QFile file(iniPath);
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime))
            std::abort();
    }
    const auto keys = keysOf(iniPath);
    TMyRegistry store(productKey);
    for (const auto& key : keys) {
        readOrRefuse([&] { store.ReadString(key.first, key.second, QStringLiteral("default")); });
        readOrRefuse([&] { store.ReadInteger(key.first, key.second, 7); });
        readOrRefuse([&] { store.ReadBool(key.first, key.second, true); });
        if (key.first.isEmpty()) readOrRefuse([&] { store.ReadDate(key.second); });
    }
    return 0;
}
