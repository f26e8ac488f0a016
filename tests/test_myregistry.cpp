/*
 * Checks TMyRegistry, which keeps text, numbers, flags and a date in an INI file. TempStore gives
 * a test its own file; the test either lets the store write it or puts a prepared one there first,
 * then reads it back through the class or a separate QSettings. Text, number and flag reads fall
 * back to the caller's default when a value is missing, and numbers and flags also when the text
 * is no number. Missing dates and values of a foreign kind fail with a KubiqoError instead.
 */
#include "common/myregistry.h"
#include "picture/kubiqoerror.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

namespace {
// Puts a hand-written store file in place, as a user or an older run left it.
void writeIniAt(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, text);
}

const QString productKey = QStringLiteral("\\Software\\Tarvel\\Kubiqo\\");

class StoreTest : public ::testing::Test {
  protected:
    TempStore temp;

    void writeIni(const QByteArray& text) { writeIniAt(temp.iniPath(), text); }
    // What the file holds, read by a plain QSettings of its own.
    QVariant rawValue(const QString& key) {
        QSettings raw(temp.iniPath(), QSettings::IniFormat);
        return raw.value(key);
    }
};

// Gives back the error text, or a marker when nothing was thrown, so a missing exception fails the
// comparison instead of slipping through. Exceptions of other types pass on and fail the test.
template <typename Read> QString errorOf(Read read) {
    try {
        read();
    } catch (const KubiqoError& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}
} // namespace

TEST_F(StoreTest, WritesEachKindInItsEncoding) {
    TMyRegistry store(productKey);
    EXPECT_EQ(store.location(), temp.iniPath());
    // QSettings reads an unquoted comma in an INI value as a list separator, so this text checks
    // that it comes back as one string.
    store.WriteString("Preference", "BaseName", "Box, final");
    store.WriteInteger("Preference", "Quality", -85);
    store.WriteBool("Preference", "Transparent", true);
    store.WriteBool("Dialogs", "AutoUpdateCheck", false);
    store.WriteDate("Last update check", 38718.0);

    EXPECT_EQ(rawValue("Preference/BaseName"), QVariant(QString("Box, final")));
    EXPECT_EQ(rawValue("Preference/Quality"), QVariant(QString("-85")));
    EXPECT_EQ(rawValue("Preference/Transparent"), QVariant(QString("1")));
    EXPECT_EQ(rawValue("Dialogs/AutoUpdateCheck"), QVariant(QString("0")));
    // 1 January 2006 as a little-endian IEEE double, directly in the product key.
    EXPECT_EQ(rawValue("Last update check"), QVariant(QByteArray::fromHex("00000000c0e7e240")));
}

TEST_F(StoreTest, MissingValuesGiveTheDefaultAndCreateNothing) {
    // A file that does not exist yet is a normal start and no problem to report, and reading must
    // not create it.
    TMyRegistry store(productKey);
    EXPECT_EQ(store.ReadString("Main", "GUID", ""), "");
    EXPECT_EQ(store.ReadString("Update", "Website", "http://x.example"), "http://x.example");
    EXPECT_EQ(store.ReadInteger("Preference", "Quality", 90), 90);
    EXPECT_TRUE(store.ReadBool("Preference", "Transparent", true));
    EXPECT_FALSE(store.ReadBool("Dialogs", "AutoUpdateCheck", false));
    EXPECT_TRUE(store.openProblem().isEmpty());
    EXPECT_FALSE(QFile::exists(temp.iniPath()));
}

TEST_F(StoreTest, IntegerAndFlagTextsAsStored) {
    writeIni("[Preference]\n"
             "Abc=abc\nEmpty=\nMinus=-5\nPlain=42\nSpaced=4 2\nHuge=99999999999\n"
             "Two=2\nZero=0\n");
    TMyRegistry store(productKey);
    struct Case {
        const char* ident;
        int expected;
    };
    // The default 7 equals none of the stored values, so it marks a refused text. Huge is refused
    // because 99999999999 is beyond 2147483647, the most a 32-bit int holds, and Spaced because of
    // the blank inside.
    for (const Case& c : {Case{"Abc", 7}, Case{"Empty", 7}, Case{"Minus", -5}, Case{"Plain", 42},
                          Case{"Spaced", 7}, Case{"Huge", 7}})
        EXPECT_EQ(store.ReadInteger("Preference", c.ident, 7), c.expected) << c.ident;

    EXPECT_TRUE(store.ReadBool("Preference", "Two", false));
    EXPECT_FALSE(store.ReadBool("Preference", "Zero", true));
    EXPECT_TRUE(store.ReadBool("Preference", "Empty", true));
    EXPECT_FALSE(store.ReadBool("Preference", "Empty", false));
    EXPECT_TRUE(store.ReadBool("Preference", "Abc", true));
}

TEST_F(StoreTest, ValueOfAnotherKindIsAnInvalidDataTypeForEveryTextRead) {
    // A 4-byte number and a binary value where text belongs.
    writeIni("[Preference]\n"
             "Quality=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
             "BaseName=@ByteArray(abc)\n");
    TMyRegistry store(productKey);
    // Even Quality, which holds a real number, fails in ReadInteger: the store keeps numbers as
    // text, and a value of another kind raises an error rather than giving the default.
    for (const char* ident : {"Quality", "BaseName"}) {
        const QString expected = QString("Invalid data type for '%1'").arg(ident);
        EXPECT_EQ(errorOf([&] { store.ReadString("Preference", ident, ""); }), expected);
        EXPECT_EQ(errorOf([&] { store.ReadInteger("Preference", ident, 0); }), expected);
        EXPECT_EQ(errorOf([&] { store.ReadBool("Preference", ident, false); }), expected);
    }
}

TEST_F(StoreTest, DateRoundTripsAndBadDatesFailWithTheStoreTexts) {
    {
        TMyRegistry store(productKey);
        EXPECT_EQ(errorOf([&] { store.ReadDate("Last update check"); }),
                  "Failed to get data for 'Last update check'");
        store.WriteDate("Last update check", 45717.604166666664);
        // Exact equality can be asked for because the eight bytes of the double are stored, with
        // no decimal text to round.
        EXPECT_EQ(store.ReadDate("Last update check"), 45717.604166666664);
    }
    TMyRegistry reopened(productKey);
    EXPECT_EQ(reopened.ReadDate("Last update check"), 45717.604166666664);

    struct Case {
        const char* stored;
        const char* error;
    };
    // Four bytes are too few for a double and are reported as a wrong type; nine are too many and
    // give the other error. 38718 as text is refused although the same number is a valid date.
    for (const Case& c : {Case{"@ByteArray(\\0\\0\\0\\0)", "Invalid data type for 'Last update check'"},
                          Case{"@ByteArray(123456789)", "Failed to get data for 'Last update check'"},
                          Case{"38718", "Invalid data type for 'Last update check'"}}) {
        TempStore other;
        // QSettings keeps keys without a group under General and writes a space in a key as %20.
        writeIniAt(other.iniPath(), QByteArray("[General]\nLast%20update%20check=") + c.stored + "\n");
        TMyRegistry store(productKey);
        EXPECT_EQ(errorOf([&] { store.ReadDate("Last update check"); }), c.error) << c.stored;
    }
}

TEST(InstallationId, IsABracedUpperCaseGuidAndNewEachTime) {
    static const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    const QString first = NewGUIDText();
    const QString second = NewGUIDText();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

TEST_F(StoreTest, WritesReachTheFileAtOnce) {
    TMyRegistry writer(productKey);
    writer.WriteString("Main", "GUID", "{ABC}");
    writer.WriteInteger("Preference", "Fog", 3);
    // The file holds the values while the writer still lives: nothing waits in memory.
    EXPECT_TRUE(readFile(temp.iniPath()).contains("GUID={ABC}"));
    TMyRegistry reader(productKey);
    EXPECT_EQ(reader.ReadString("Main", "GUID", ""), "{ABC}");
    EXPECT_EQ(reader.ReadInteger("Preference", "Fog", 0), 3);
}

TEST_F(StoreTest, DamagedFileIsKeptAsideAndDefaultsAreUsed) {
    const QByteArray damaged = "[Preference\nQuality=50\nnot a line\n";
    writeIni(damaged);
    TMyRegistry store(productKey);
    EXPECT_TRUE(store.openProblem().contains(temp.iniPath())) << store.openProblem().toStdString();
    // The result is the default 80, not the 50 in the file: a damaged file is set aside as a
    // whole, readable lines included.
    EXPECT_EQ(store.ReadInteger("Preference", "Quality", 80), 80);
    EXPECT_EQ(readFile(temp.iniPath() + ".damaged"), damaged);

    // The first write afterwards produces a sound file, so opening it again reports no problem.
    store.WriteInteger("Preference", "Quality", 60);
    TMyRegistry reopened(productKey);
    EXPECT_TRUE(reopened.openProblem().isEmpty());
    EXPECT_EQ(reopened.ReadInteger("Preference", "Quality", 80), 60);
}

TEST_F(StoreTest, RefusedWritesFailWithTheStoreTexts) {
    // A folder where the file belongs: nothing can be written there, whoever runs the test.
    QDir().mkpath(temp.iniPath());
    TMyRegistry store(productKey);
    // The constructor got past the folder without throwing; it is the write that fails.
    // WriteString names the section in its error, WriteDate the value.
    EXPECT_EQ(errorOf([&] { store.WriteString("Preference", "BaseName", "x"); }),
              "Failed to create key Preference");
    EXPECT_EQ(errorOf([&] { store.WriteDate("Last update check", 38718.0); }),
              "Failed to set data for 'Last update check'");
}
