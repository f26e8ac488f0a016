/*
 * Keeps the program's settings under one product key through QSettings: the registry on Windows,
 * an INI file elsewhere. Integers and booleans are stored as text and read back through
 * ReadString, while dates are eight raw bytes directly under the product key. Reads use the store
 * opened by the constructor, but each write opens a store of its own to learn whether it
 * succeeded. Missing text, integers and booleans give the caller's default; a missing date throws.
 */
#include "common/myregistry.h"

#include "picture/kubiqoerror.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QUuid>
#include <QtEndian>
#include <cstring>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "advapi32")
#endif
#endif

// Null until a store is assigned, so users test it before reading or writing.
std::unique_ptr<TMyRegistry> MyRegistry;

namespace {
// These helpers build the error without throwing it; the throw stays at the call, where the flow
// can be seen.
KubiqoError invalidDataType(const QString& ident) {
    return KubiqoError(QStringLiteral("Invalid data type for '%1'").arg(ident));
}
KubiqoError failedToGetData(const QString& ident) {
    return KubiqoError(QStringLiteral("Failed to get data for '%1'").arg(ident));
}
KubiqoError failedToSetData(const QString& ident) {
    return KubiqoError(QStringLiteral("Failed to set data for '%1'").arg(ident));
}
KubiqoError failedToCreateKey(const QString& section) {
    return KubiqoError(QStringLiteral("Failed to create key %1").arg(section));
}

// Blanks and control characters at both ends go, as the program's key texts may carry them.
QString trimmedKey(const QString& key) {
    qsizetype begin = 0;
    qsizetype end = key.size();
    // Compares with the blank's code, so everything from U+0000 to U+0020 is trimmed, tabs and
    // line ends included.
    while (begin < end && key[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && key[end - 1].unicode() <= ' ')
        --end;
    return key.mid(begin, end - begin);
}

// "\Software\Tarvel\Kubiqo\" -> "Software/Tarvel/Kubiqo".
QString productPathOf(const QString& key) {
    // Skipping empty parts drops leading, trailing and doubled separators. A key made of
    // separators alone becomes empty, which leaves the object without a store.
    return QString(key).replace('\\', '/').split('/', Qt::SkipEmptyParts).join('/');
}

QString settingsKey(const QString& section, const QString& ident) {
    // Without a section the value sits directly under the product key, as the dates do.
    return section.isEmpty() ? ident : section + '/' + ident;
}

// The INI reader returns unquoted text with commas as a list; it is still text to us.
bool isText(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::QString || type == QMetaType::QStringList;
}

QString textOf(const QVariant& value) {
    // Joining puts the commas back that the INI reader split at: the list "a", "b" reads as "a,
    // b".
    QString text =
        value.typeId() == QMetaType::QStringList ? value.toStringList().join(", ") : value.toString();
    // Text ends at the first NUL character, so data stored behind a terminator is not returned.
    const qsizetype nul = text.indexOf(QChar::Null);
    return nul < 0 ? text : text.left(nul);
}

QByteArray bytesOfDate(double date) {
    quint64 bits = 0;
    std::memcpy(&bits, &date, sizeof bits);
    // The byte order is fixed, so the stored form does not depend on the processor. The date 1.0
    // has the bits 3FF0000000000000 and is stored as 00 00 00 00 00 00 F0 3F.
    bits = qToLittleEndian(bits);
    return QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
}

double dateOfBytes(const QByteArray& bytes, const QString& ident) {
    // Only exactly eight bytes make a date. Nine bytes report that getting the data failed, seven
    // that the type is wrong.
    if (bytes.size() > 8) throw failedToGetData(ident);
    if (bytes.size() < 8) throw invalidDataType(ident);
    quint64 bits = 0;
    std::memcpy(&bits, bytes.constData(), sizeof bits);
    bits = qFromLittleEndian(bits);
    double date = 0;
    std::memcpy(&date, &bits, sizeof date);
    return date;
}

#ifdef Q_OS_WIN
// The date is raw REG_BINARY; QSettings would write it as UTF-16 text, so it goes through Win32.
class RegistryKey {
  public:
    ~RegistryKey() {
        if (handle) RegCloseKey(handle);
    }
    // The open and create calls fill this in through its address; the destructor then closes it on
    // each way out, exceptions included.
    HKEY handle = nullptr;
};

std::wstring nativeKeyPath(const QString& productPath) {
    return QString(productPath).replace('/', '\\').toStdWString();
}
#endif
} // namespace

TMyRegistry::TMyRegistry(const QString& key) : productKey(productPathOf(trimmedKey(key))) {
    // With no product key settings stays null: text and number reads give their defaults, and
    // writes throw.
    if (productKey.isEmpty()) return;
    settings = openStore();
    settings->allKeys(); // reads the whole file, so damage shows in status()
    // Only a format error counts as damage; a file that cannot be accessed is left where it is.
    if (settings->status() == QSettings::FormatError) setAsideDamagedFile();
}

TMyRegistry::~TMyRegistry() = default;

std::unique_ptr<QSettings> TMyRegistry::openStore() const {
#ifdef Q_OS_WIN
    auto store = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") +
                                                 QString(productKey).replace('/', '\\'),
                                             QSettings::NativeFormat);
#else
    // "Software/Tarvel/Kubiqo": the maker is the organisation, the product the application.
    QStringList parts = productKey.split('/');
    // Drops a leading "Software" in any case, but only when something follows it: "Software/A/B"
    // gives organisation "A" and application "B", while "Software" alone stays the organisation.
    // The list has at least one part, because the constructor opens no store for an empty key.
    if (parts.size() > 1 && parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    const QString organization = parts.takeFirst();
    auto store = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organization,
                                             parts.join('/'));
#endif
    // A write must never leave a half-written file behind: temp file and rename.
    store->setAtomicSyncRequired(true);
    return store;
}

// A damaged file is kept beside the store for the user and the run starts from defaults,
// instead of letting the next write replace it with whatever part of it could be read.
void TMyRegistry::setAsideDamagedFile() {
    // The path must be taken before the store is released, as only the store knows it.
    const QString path = settings->fileName();
    settings.reset();
    const QString aside = path + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an earlier copy has to go first; only the latest
    // damaged file is kept.
    QFile::remove(aside);
    if (QFile::rename(path, aside)) {
        problem = QStringLiteral("The settings file %1 is damaged; it was kept as %2 and defaults are used.")
                      .arg(path, aside);
    } else {
        problem = QStringLiteral("The settings file %1 is damaged; defaults are used.").arg(path);
        // The damaged file is still in place and the store opened below would read from it, so
        // stored values are hidden and reads give defaults.
        ignoreStoredValues = true;
    }
    settings = openStore();
}

QVariant TMyRegistry::storedValue(const QString& section, const QString& ident) const {
    // An invalid QVariant stands for "no value"; ReadString turns it into the default and the INI
    // form of ReadDate into an error.
    if (!settings || ignoreStoredValues) return {};
    return settings->value(settingsKey(section, ident));
}

void TMyRegistry::storeValue(const QString& section, const QString& ident, const QVariant& value) {
    if (!settings) throw failedToSetData(ident);
    // A store object of its own: its status tells about this one write only.
    const std::unique_ptr<QSettings> store = openStore();
    // Tells a section that cannot be created from a value that cannot be written: if the section
    // exists already, the write is tried and its failure is reported below.
    if (!section.isEmpty() && !store->isWritable() && !store->childGroups().contains(section))
        throw failedToCreateKey(section);
    store->setValue(settingsKey(section, ident), value);
    // setValue only queues the change; sync carries it out, so the status means something only
    // after it. QSettings objects for the same location share changes within a process, so later
    // reads through settings see the new value.
    store->sync();
    if (store->status() == QSettings::AccessError) throw failedToSetData(ident);
}

QString TMyRegistry::ReadString(const QString& section, const QString& ident, const QString& defaultValue) {
    const QVariant value = storedValue(section, ident);
    if (!value.isValid()) return defaultValue;
    // A value of another type, such as the bytes of a date, is an error and not a reason to use
    // the default.
    if (!isText(value)) throw invalidDataType(ident);
    return textOf(value);
}

void TMyRegistry::WriteString(const QString& section, const QString& ident, const QString& value) {
    storeValue(section, ident, value);
}

int TMyRegistry::ReadInteger(const QString& section, const QString& ident, int defaultValue) {
    bool valid = false;
    // A missing value arrives as empty text, fails to parse and so gives the default, as do "12x"
    // and numbers too large for int. A value that is not text still throws from ReadString.
    const int value = ReadString(section, ident, QString()).toInt(&valid, 10);
    return valid ? value : defaultValue;
}

void TMyRegistry::WriteInteger(const QString& section, const QString& ident, int value) {
    // Written as text because ReadString, which ReadInteger relies on, rejects other types.
    WriteString(section, ident, QString::number(value));
}

bool TMyRegistry::ReadBool(const QString& section, const QString& ident, bool defaultValue) {
    // Any number but 0 is true, -1 included; the word "true" is not a number and gives the
    // default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMyRegistry::WriteBool(const QString& section, const QString& ident, bool value) {
    // The number form lets ReadInteger read the same entry: a remembered confirmation written here
    // as "1" is later tested there as a positive number.
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

#ifdef Q_OS_WIN
double TMyRegistry::ReadDate(const QString& ident) {
    RegistryKey key;
    if (productKey.isEmpty() || RegOpenKeyExW(HKEY_CURRENT_USER, nativeKeyPath(productKey).c_str(), 0,
                                              KEY_READ, &key.handle) != ERROR_SUCCESS)
        throw failedToGetData(ident);
    const std::wstring name = ident.toStdWString();
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only asks for type and size, so the type is checked
    // before memory is set aside.
    if (RegQueryValueExW(key.handle, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        throw failedToGetData(ident);
    if (type != REG_BINARY) throw invalidDataType(ident);
    QByteArray bytes(qsizetype(size), '\0');
    if (RegQueryValueExW(key.handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                         &size) != ERROR_SUCCESS)
        throw failedToGetData(ident);
    // The second query sets size to the bytes really copied, which can be fewer if the value
    // changed between the calls.
    bytes.truncate(qsizetype(size));
    return dateOfBytes(bytes, ident);
}

void TMyRegistry::WriteDate(const QString& ident, double date) {
    RegistryKey key;
    // RegCreateKeyExW opens the key if it exists and creates it otherwise, so the first date can
    // be written before any other setting.
    if (productKey.isEmpty() ||
        RegCreateKeyExW(HKEY_CURRENT_USER, nativeKeyPath(productKey).c_str(), 0, nullptr, 0, KEY_WRITE,
                        nullptr, &key.handle, nullptr) != ERROR_SUCCESS)
        throw failedToSetData(ident);
    const QByteArray bytes = bytesOfDate(date);
    if (RegSetValueExW(key.handle, ident.toStdWString().c_str(), 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(bytes.constData()),
                       DWORD(bytes.size())) != ERROR_SUCCESS)
        throw failedToSetData(ident);
}
#else
double TMyRegistry::ReadDate(const QString& ident) {
    const QVariant value = storedValue(QString(), ident);
    if (!value.isValid()) throw failedToGetData(ident);
    // QSettings marks byte arrays in the INI file and returns them as such; plain text under this
    // name is refused.
    if (value.typeId() != QMetaType::QByteArray) throw invalidDataType(ident);
    return dateOfBytes(value.toByteArray(), ident);
}

void TMyRegistry::WriteDate(const QString& ident, double date) {
    storeValue(QString(), ident, bytesOfDate(date));
}
#endif

// Empty unless the constructor found a damaged file.
QString TMyRegistry::openProblem() const {
    return problem;
}

QString TMyRegistry::location() const {
    return settings ? settings->fileName() : QString();
}

QString NewGUIDText() {
    const QUuid id = QUuid::createUuid();
    if (id.isNull()) return {};
    // Upper-case hex digits in braces, 38 characters in all; a null id gives empty text instead.
    return id.toString(QUuid::WithBraces).toUpper();
}
