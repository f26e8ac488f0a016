#pragma once
// The per-user key store: sections and idents under the product key. On Windows the native
// registry, elsewhere an INI file in the per-user configuration folder.
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

class TMyRegistry {
  public:
    // Key as the program passes it: "\Software\Tarvel\Kubiqo\".
    explicit TMyRegistry(const QString& key);
    ~TMyRegistry();

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue);
    void WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    void WriteBool(const QString& section, const QString& ident, bool value);
    // The one date lives directly in the product key: 8 bytes, a little-endian double of days
    // since 30 December 1899.
    double ReadDate(const QString& ident);
    void WriteDate(const QString& ident, double date);

    // Text of a problem found when the store was opened (a damaged file), empty when none.
    QString openProblem() const;
    // Where the store lives (the INI file's path, or the registry key).
    QString location() const;

  private:
    std::unique_ptr<QSettings> openStore() const;
    void setAsideDamagedFile();
    QVariant storedValue(const QString& section, const QString& ident) const;
    void storeValue(const QString& section, const QString& ident, const QVariant& value);

    QString productKey; // "Software/Tarvel/Kubiqo", empty when nothing was opened
    std::unique_ptr<QSettings> settings;
    QString problem;
    bool ignoreStoredValues = false; // a damaged file that could not be set aside
};

// The program-wide store, made at start-up.
extern std::unique_ptr<TMyRegistry> MyRegistry;

// A new installation identifier: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case; empty on failure.
QString NewGUIDText();
