/*
 * Exercises the text functions behind an update check on literal input, from building the query to
 * judging the answer. A reply body is split into lines, and the line list is what the validity
 * check and the notes work on: product name first, version second, two more lines, then optional
 * notes. The version text is compared on its own, and an address is screened by its scheme. The
 * tests share no state and can run in any order.
 */
#include "dialogs/updatereply.h"

#include <gtest/gtest.h>

TEST(UpdateReply, QueryAddressIsPlainConcatenation) {
    EXPECT_EQ(UpdateQueryURL("http://www.kubiqo.example", "Kubiqo", "1.1",
                             "{0A1B2C3D-0000-1111-2222-333344445555}"),
              QByteArray("http://www.kubiqo.example/Kubiqo/UpdateInfo.php?currentversion=1.1"
                         "&id={0A1B2C3D-0000-1111-2222-333344445555}"));
    // Nothing is escaped or removed: a trailing slash doubles, blanks and '&' stay.
    EXPECT_EQ(UpdateQueryURL("http://h/", "Kubiqo", "1.1", "a b&c"),
              QByteArray("http://h//Kubiqo/UpdateInfo.php?currentversion=1.1&id=a b&c"));
}

TEST(UpdateReply, SplitsLinesLikeTheTextOfAList) {
    struct Case {
        QByteArray body;
        QStringList lines;
    };
    // A line end closes the line before it, so a final one adds no extra line: "a\n\nb\r\n\r\n"
    // gives four lines, the last of them empty. An empty body gives none. The explicit length 7
    // carries the bytes after the NUL into the input, and the expected list ends at that NUL.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\nb\r\n\r\n", {"a", "", "b", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two line ends
        {" a \t\r\n b", {" a \t", " b"}},
        {QByteArray("a\nb\0c\nd", 7), {"a", "b"}},
        {"\xe9t\xe9", {QString::fromLatin1("\xe9t\xe9")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitReplyLines(c.body), c.lines) << c.body.toStdString();
}

TEST(UpdateReply, ValidityNeedsFourLinesAndTheProductName) {
    EXPECT_TRUE(IsValidUpdateReply({"Kubiqo", "1.2", "http://w", "http://d"}, "Kubiqo"));
    EXPECT_TRUE(IsValidUpdateReply({"KUBIQO", "1.2", "", ""}, "Kubiqo"));
    EXPECT_TRUE(IsValidUpdateReply({"kubiqo", "1.2", "", "", "note"}, "KubiQO"));
    EXPECT_FALSE(IsValidUpdateReply({"Kubiqo", "1.2", "http://w"}, "Kubiqo"));
    EXPECT_FALSE(IsValidUpdateReply({"Kubiqo ", "1.2", "", ""}, "Kubiqo"));
    EXPECT_FALSE(IsValidUpdateReply({"Other", "1.2", "", ""}, "Kubiqo"));
    // Only A to Z fold: letters beyond ASCII must match exactly.
    EXPECT_FALSE(IsValidUpdateReply({QString::fromLatin1("KUBIQ\xd6"), "1", "", ""},
                                    QString::fromLatin1("Kubiq\xf6")));
    EXPECT_TRUE(IsValidUpdateReply({QString::fromLatin1("KUBIQ\xf6"), "1", "", ""},
                                   QString::fromLatin1("Kubiq\xf6")));
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range one too wide at either end
    // would show here.
    EXPECT_EQ(AsciiLowerCase(QString::fromLatin1("AZ az@[\xc4")), QString::fromLatin1("az az@[\xc4"));
}

TEST(UpdateReply, NotesKeepInnerEmptyLinesAndDropTrailingOnes) {
    EXPECT_EQ(UpdateNotesLines({"Kubiqo", "1.2", "w", "d"}), QStringList{"Version 1.2"});
    EXPECT_EQ(UpdateNotesLines({"Kubiqo", "1.2", "w", "d", "", ""}), QStringList{"Version 1.2"});
    // Notes begin at the fifth reply line, and an empty line sets them off from the version only
    // when a note remains.
    EXPECT_EQ(UpdateNotesLines({"Kubiqo", "1.2", "w", "d", "First", "", "Second", "", ""}),
              (QStringList{"Version 1.2", "", "First", "", "Second"}));
    EXPECT_EQ(UpdateNotesLines({"Kubiqo", "", "w", "d"}), QStringList{"Version "});
    // A blank is not an empty line.
    EXPECT_EQ(UpdateNotesLines({"Kubiqo", "1.2", "w", "d", "note", " "}),
              (QStringList{"Version 1.2", "", "note", " "}));
}

TEST(UpdateReply, VersionsCompareAsByteStrings) {
    struct Case {
        const char* latest;
        int expected; // against "1.1"
    };
    // The first differing byte decides, and a longer text wins over its own prefix: "1.10" is
    // above "1.1", "1.09" below it because '0' sorts before '1'.
    for (const Case& c : {Case{"1.10", 1}, Case{"1.09", -1}, Case{"2", 1}, Case{"01.2", -1}, Case{"1.1", 0},
                          Case{"1.1 ", 1}, Case{"1.", -1}, Case{"", -1}, Case{"1.1a", 1}}) {
        EXPECT_EQ(CompareVersionTexts(c.latest, "1.1"), c.expected) << c.latest;
        EXPECT_EQ(IsNewerVersion(c.latest, "1.1"), c.expected > 0) << c.latest;
    }
    // Bytes are unsigned: a Latin-1 letter sorts above every ASCII character.
    EXPECT_TRUE(IsNewerVersion(QString::fromLatin1("\xe9"), "9"));
}

TEST(UpdateReply, WebAddressesAreHttpOrHttpsOnly) {
    for (const char* address : {"http://www.kubiqo.example", "HTTPS://x.example/d.zip", "Http://x"})
        EXPECT_TRUE(IsWebAddress(address)) << address;
    for (const char* address : {"", "ftp://x", "file:///tmp/x", "javascript:alert(1)", "www.kubiqo.example",
                                "mailto:a@b", "http:", "/usr/bin/xterm"})
        EXPECT_FALSE(IsWebAddress(address)) << address;
}
