// Where a project's photos are found: beside the project, by the relative paths it keeps, by
// name; and what it keeps for that when it is saved.
#include "project/projectfile.h"
#include "shot/shotphotos.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test a temporary folder of its own, removed with its contents afterwards, so photos
// and projects can be placed and moved freely.
class ProjectPhotosTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    // Cleaned, so that expected paths can be compared as plain text with the ones the code under
    // test builds.
    QString path(const QString& name) const { return QDir::cleanPath(temp.filePath(name)); }
    QString photo(const QString& name) {
        // The parent folders are made first, so a test can name a nested photo in one call. The
        // content is no real image; only the file's place matters here.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        return writeFile(path(name), "photo");
    }
    QTemporaryDir temp;
};

TEST_F(ProjectPhotosTest, RelativePathsAreKeptFromTheProjectsFolderForEachPhoto) {
    Shot record;
    record.FrontImageFile = photo("shop/book/front.jpg");
    // Stored with the system's own separators, yet the relative path expected below uses "/" on
    // every system.
    record.SideImageFile = QDir::toNativeSeparators(photo("shop/shared/spine.jpg"));
    record.Additions.WrapCoverFile = photo("elsewhere/wrap.png");
    // An old value that must be overwritten, not kept because the field is already filled.
    record.Additions.FrontImageRelative = QStringLiteral("stale.jpg");
    // The project file is never written in this test; only the folder in its path counts. From
    // shop/book, the spine is one level up in shared and the wrap is two levels up in elsewhere.
    RememberRelativePhotoPaths(record, path("shop/book/book.kbq"));
    EXPECT_EQ(record.Additions.FrontImageRelative, "front.jpg");
    EXPECT_EQ(record.Additions.SideImageRelative, "../shared/spine.jpg");
    EXPECT_EQ(record.Additions.WrapCoverRelative, "../../elsewhere/wrap.png");
    EXPECT_TRUE(record.Additions.TopImageRelative.isEmpty()) << "no photo, no path";
    EXPECT_TRUE(record.Additions.BackImageRelative.isEmpty());
    EXPECT_EQ(record.FrontImageFile, path("shop/book/front.jpg")) << "the stored paths stay as they are";
}

TEST_F(ProjectPhotosTest, PhotosAreFoundAsTheProjectNamesThemThenByRelativePathThenByName) {
    const QString project = path("moved/book.kbq");
    photo("moved/front.jpg");
    photo("moved/art/spine.jpg");
    photo("moved/top.jpg");
    // Lies outside the project's folder, so it can be reached only by its full path.
    const QString stays = photo("library/back.jpg");
    photo("moved/pictures/wrap.jpg");
    const struct {
        const char* what;
        // A pointer to member lets one table cover several photo slots with the same loop.
        QString Shot::*field; // or the additions' back or wrap
        QString stored, relative, expected;
        // A note is expected only when a photo turns up somewhere other than its stored path says.
        // Reading a bare name or relative path from the project's folder is not noted, and neither
        // is a photo that stays missing.
        bool noted;
    } cases[] = {
        {"a bare name beside the project", &Shot::FrontImageFile, "front.jpg", "", path("moved/front.jpg"),
         false},
        {"a relative path from the project's folder", &Shot::SideImageFile, "art/spine.jpg", "",
         path("moved/art/spine.jpg"), false},
        {"a relative path written on another system", &Shot::SideImageFile, "art\\spine.jpg", "",
         path("moved/art/spine.jpg"), false},
        {"an old full path, by the relative path kept", &Shot::SideImageFile, "/old/disk/art/spine.jpg",
         "art/spine.jpg", path("moved/art/spine.jpg"), true},
        {"an old full path, by its name in the project's folder", &Shot::TopImageFile,
         "C:\\Users\\ann\\Photos\\top.jpg", "", path("moved/top.jpg"), true},
        {"a relative path kept that leads nowhere, then by name", &Shot::TopImageFile, "/old/top.jpg",
         "../gone/top.jpg", path("moved/top.jpg"), true},
        {"a full path that is there", &Shot::FrontImageFile, stays, "front.jpg", stays, false},
        {"found nowhere: as stored", &Shot::FrontImageFile, "/old/missing.jpg", "missing.jpg",
         "/old/missing.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shot record;
        record.*c.field = c.stored;
        // Picks the relative path belonging to the slot under test. Any slot other than front and
        // side falls through to the top one, so a case for a further slot needs its own branch
        // here.
        QString ProjectAdditions::*relative =
            c.field == &Shot::FrontImageFile  ? &ProjectAdditions::FrontImageRelative
            : c.field == &Shot::SideImageFile ? &ProjectAdditions::SideImageRelative
                                              : &ProjectAdditions::TopImageRelative;
        record.Additions.*relative = c.relative;
        const QStringList notes = LocateProjectPhotos(record, project);
        // The located path may come back with native separators, so it is turned to "/" before
        // comparing.
        EXPECT_EQ(QDir::fromNativeSeparators(record.*c.field), c.expected);
        EXPECT_EQ(notes.size(), c.noted ? 1 : 0) << notes.join('\n').toStdString();
        if (c.noted) {
            EXPECT_TRUE(notes.value(0).contains(c.stored)) << notes.value(0).toStdString();
        }
        // Cleared in every case, also when the stored path was good or nothing was found.
        EXPECT_TRUE((record.Additions.*relative).isEmpty()) << "the next save writes them anew";
    }
    // The back photo and the wrap cover follow the same rule; a slot that shares the wrap
    // cover's path keeps sharing it.
    Shot book;
    // The file is in moved/pictures, not directly beside the project, so the name alone would not
    // find it; the kept relative path has to. Both slots must end on the same text to go on
    // sharing the photo.
    book.Additions.WrapCoverFile = book.FrontImageFile = "/old/pictures/wrap.jpg";
    book.Additions.WrapCoverRelative = book.Additions.FrontImageRelative = "pictures/wrap.jpg";
    // A back.jpg exists in library only, and other folders are not searched, so the bare name
    // stays.
    book.Additions.BackImageFile = "back.jpg";
    LocateProjectPhotos(book, project);
    EXPECT_EQ(QDir::fromNativeSeparators(book.Additions.WrapCoverFile), path("moved/pictures/wrap.jpg"));
    EXPECT_EQ(book.FrontImageFile, book.Additions.WrapCoverFile);
    EXPECT_EQ(book.Additions.BackImageFile, "back.jpg") << "not beside the project, nowhere else: as stored";
}

// A project saved in one folder with its photos, the folder then moved: every photo is found.
TEST_F(ProjectPhotosTest, AProjectMovedWithItsPhotosFindsThemThroughItsFile) {
    Shot record;
    record.FrontImageFile = photo("before/front.jpg");
    record.TopImageFile = photo("before/photos/top.jpg");
    // Must come before EncodeProject, because the relative paths travel inside the project file
    // and are all that still leads to the photos once the folder is renamed.
    RememberRelativePhotoPaths(record, path("before/box.kbq"));
    writeFile(path("before/box.kbq"), EncodeProject(record));
    // After the rename the stored full paths under "before" lead nowhere, so the lookup has to
    // fall back. The top photo lies in a subfolder and can be found only by its relative path, not
    // by its name.
    ASSERT_TRUE(QDir().rename(path("before"), path("after")));

    Shot read = DecodeProject(readFile(path("after/box.kbq")));
    const QStringList notes = LocateProjectPhotos(read, path("after/box.kbq"));
    EXPECT_EQ(QDir::fromNativeSeparators(read.FrontImageFile), path("after/front.jpg"));
    EXPECT_EQ(QDir::fromNativeSeparators(read.TopImageFile), path("after/photos/top.jpg"));
    // One note for each photo, as both were found away from their stored paths.
    EXPECT_EQ(notes.size(), 2);
}

// The right and bottom faces' photos are kept and found as the others are: a bare name beside the
// project, an old full path by the relative path kept for it, and the relative paths of a save.
TEST_F(ProjectPhotosTest, TheRightAndBottomPhotosAreKeptAndFoundAsTheOthersAre) {
    Shot saved;
    // These two slots keep their photo path in Additions, next to its relative path, unlike the
    // front, side and top photos.
    saved.Additions.RightImageFile = photo("shop/right.jpg");
    saved.Additions.BottomImageFile = photo("shop/under/bottom.png");
    RememberRelativePhotoPaths(saved, path("shop/box.kbq"));
    EXPECT_EQ(saved.Additions.RightImageRelative, "right.jpg");
    EXPECT_EQ(saved.Additions.BottomImageRelative, "under/bottom.png");

    // The second half uses a new record and another folder, so nothing remembered in the first
    // half can help the lookup.
    const QString project = path("moved/box.kbq");
    photo("moved/right.jpg");
    photo("moved/under/bottom.png");
    Shot read;
    read.Additions.RightImageFile = "right.jpg";
    // No bottom.png lies directly in "moved", so this photo is found only if its kept relative
    // path is used.
    read.Additions.BottomImageFile = "/old/disk/under/bottom.png";
    read.Additions.BottomImageRelative = "under/bottom.png";
    const QStringList notes = LocateProjectPhotos(read, project);
    EXPECT_EQ(QDir::fromNativeSeparators(read.Additions.RightImageFile), path("moved/right.jpg"));
    EXPECT_EQ(QDir::fromNativeSeparators(read.Additions.BottomImageFile), path("moved/under/bottom.png"));
    // Stops the test on a wrong count, since the next line reads the first note.
    ASSERT_EQ(notes.size(), 1) << "the moved bottom photo is noted, the bare name beside the project is not";
    EXPECT_TRUE(notes[0].contains("/old/disk/under/bottom.png"));
    EXPECT_TRUE(read.Additions.BottomImageRelative.isEmpty());
}

} // namespace
