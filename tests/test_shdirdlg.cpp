/*
 * Checks choosing a folder through the SelectFolder function and through TShellDirDialog, with
 * ScriptedPrompts supplying the answers and recording each caption and start folder. In both, the
 * folder passed in is where the chooser starts and is replaced only when a choice is made.
 */
#include "common/shdirdlg.h"
#include "support/testsupport.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(SelectFolder, ChosenFolderEndsWithOneSeparator) {
    struct Case {
        QString chosen;
        QString expected;
    };
    const QString sep = QDir::separator();
    // A separator is added only where one is lacking, so the root stays "/" and does not become
    // "//".
    const Case cases[] = {
        {QDir::toNativeSeparators("/data/output"), QDir::toNativeSeparators("/data/output") + sep},
        {QDir::toNativeSeparators("/data/output/"), QDir::toNativeSeparators("/data/output/")},
        {QDir::toNativeSeparators("/"), QDir::toNativeSeparators("/")},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the recorded lists hold one entry each.
        ScriptedPrompts script;
        script.folderAnswers = {c.chosen};
        QString folder = QDir::toNativeSeparators("/start/here/");
        EXPECT_TRUE(SelectFolder(nullptr, "Select output folder", folder));
        EXPECT_EQ(folder, c.expected);
        EXPECT_EQ(script.folderCaptions, QStringList{"Select output folder"});
        EXPECT_EQ(script.folderStarts, QStringList{QDir::toNativeSeparators("/start/here/")});
    }
}

TEST(SelectFolder, CancelLeavesTheFolderAsItWas) {
    ScriptedPrompts script;
    script.folderAnswers = {QString()};
    // Text that is no path shows that cancelling does not tidy or check the value either.
    QString folder = "  odd text, not a folder";
    EXPECT_FALSE(SelectFolder(nullptr, "Select output folder", folder));
    EXPECT_EQ(folder, "  odd text, not a folder");
    EXPECT_EQ(script.folderCaptions.size(), 1);
}

TEST(ShellDirDialog, ExecuteKeepsDirectoryOnCancelAndNamesTheChosenItem) {
    ScriptedPrompts script;
    TShellDirDialog dialog;
    dialog.Comment = "Pick one";
    dialog.Directory = "/before/";
    script.folderAnswers = {QString()};
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Directory, "/before/");
    EXPECT_TRUE(dialog.DisplayName().isEmpty());

    script.folderAnswers = {QDir::toNativeSeparators("/photos/summer")};
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Directory, QDir::toNativeSeparators("/photos/summer/"));
    EXPECT_EQ(dialog.DisplayName(), "summer");
    // The second run starts at "/before/" again because the cancelled first run left Directory
    // alone.
    EXPECT_EQ(script.folderStarts, QStringList({"/before/", "/before/"}));
}
