// Which files are photos and projects, the dialog's filter, and loading each kind of photo.
#include "app/photokinds.h"
#include "common/kubiqoerror.h"
#include "gl/glbmp.h"
#include "gl/jpegcodec.h"
#include "support/testsupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QImage sample() {
    // Top half blue, bottom half red: a flip shows, also through JPEG's smoothing.
    QImage picture(32, 16, QImage::Format_RGB888);
    picture.fill(QColor(200, 40, 10));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixelColor(x, y, QColor(0, 0, 255));
    return picture;
}

QString saveJpeg(const QString& path) {
    const QImage picture = sample();
    EncodeJpegFile(path, picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine()),
                   false, 95);
    return path;
}

QString saveWith(const QString& path, const char* format) {
    TGLBMP picture;
    picture.LoadFromBitmap(sample());
    // Qt has no GIF writer; ours writes both GIF and TGA.
    if (QByteArray(format) == "TGA") {
        EXPECT_TRUE(picture.SaveTGA(path));
    } else if (QByteArray(format) == "GIF") {
        EXPECT_TRUE(picture.SaveGIF(path));
    } else {
        EXPECT_TRUE(sample().save(path, format));
    }
    return path;
}
} // namespace

TEST(PhotoKinds, ExtensionsInAnyCase) {
    const std::pair<const char*, PhotoKind> cases[] = {
        {"a.jpg", PhotoKind::Jpeg},  {"a.JPG", PhotoKind::Jpeg},     {"a.jpeg", PhotoKind::Jpeg},
        {"a.JPeG", PhotoKind::Jpeg}, {"a.jpe", PhotoKind::Jpeg},     {"a.png", PhotoKind::Png},
        {"A.PNG", PhotoKind::Png},   {"a.bmp", PhotoKind::Bmp},      {"a.Gif", PhotoKind::Gif},
        {"a.tga", PhotoKind::Tga},   {"a.kbq", PhotoKind::None},     {"a.jpg.txt", PhotoKind::None},
        {"jpg", PhotoKind::None},    {"dir.png/a", PhotoKind::None}, {"a.tiff", PhotoKind::None},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(PhotoKindOf(name), kind) << name;
        EXPECT_EQ(IsPhotoName(name), kind != PhotoKind::None) << name;
    }
    EXPECT_TRUE(IsProjectName("/x/My box.KBQ"));
    EXPECT_FALSE(IsProjectName("/x.kbq/photo.jpg"));
    EXPECT_FALSE(IsProjectName("kbq"));
}

TEST(PhotoKinds, DialogFilterListsEveryKindFirstThenTheOriginalRows) {
    const QStringList rows = PhotoDialogFilter().split('|');
    ASSERT_EQ(rows.size(), 8);
    const QStringList patterns = rows[1].split(';');
    ASSERT_EQ(patterns.size(), PhotoExtensions().size());
    for (const QString& ext : PhotoExtensions())
        EXPECT_TRUE(patterns.contains("*" + ext)) << ext.toStdString();
    EXPECT_TRUE(rows[0].contains(rows[1])) << "the row's name shows its patterns";
    EXPECT_EQ(rows.mid(2).join('|'), "Image (*.jpg;*.bmp)|*.jpg;*.bmp|jpg image|*.jpg|bmp image|*.bmp");
}

TEST(PhotoKinds, EveryKindLoadsUprightWhateverTheCaseOfItsName) {
    QTemporaryDir dir;
    const QString names[] = {
        saveJpeg(dir.filePath("a.jpg")),        saveJpeg(dir.filePath("b.jpeg")),
        saveJpeg(dir.filePath("c.JPE")),        saveJpeg(dir.filePath("D.JPG")),
        saveWith(dir.filePath("e.png"), "PNG"), saveWith(dir.filePath("f.PNG"), "PNG"),
        saveWith(dir.filePath("g.bmp"), "BMP"), saveWith(dir.filePath("h.gif"), "GIF"),
        saveWith(dir.filePath("i.TGA"), "TGA"),
    };
    for (const QString& name : names) {
        TGLBMP picture;
        ASSERT_TRUE(LoadPhotoFile(picture, name)) << name.toStdString();
        ASSERT_EQ(picture.Width, 32);
        ASSERT_EQ(picture.Height, 16);
        // Rows run bottom-up: the top-left pixel is the first of the last row.
        const uint8_t* topLeft = picture.Pixels.data() + size_t(15 * 32 * 4);
        EXPECT_LT(topLeft[0], 60) << name.toStdString();
        EXPECT_GT(topLeft[2], 180) << name.toStdString();
        EXPECT_GT(picture.Pixels[0], 150) << name.toStdString();
    }
}

TEST(PhotoKinds, RefusedFilesSayWhy) {
    QTemporaryDir dir;
    const QString text = writeFile(dir.filePath("notes.png"), "just some words, not a picture\n");
    const QString unknown = writeFile(dir.filePath("photo.tiff"), "II*\0");
    const QString missing = dir.filePath("gone.jpg");

    EXPECT_TRUE(PhotoPrecheck(text).isEmpty());
    EXPECT_TRUE(PhotoPrecheck(unknown).contains(".jpeg"));
    EXPECT_TRUE(PhotoPrecheck(missing).contains("does not exist"));
    EXPECT_TRUE(PhotoPrecheck(dir.path()).contains("not a file"));

    TGLBMP picture;
    EXPECT_FALSE(LoadPhotoFile(picture, unknown));
    EXPECT_FALSE(LoadPhotoFile(picture, missing));
    bool refused = false;
    try {
        refused = !LoadPhotoFile(picture, text);
    } catch (const KubiqoError&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(UnreadablePhotoReason(text).contains("PNG"));
    EXPECT_EQ(ReaderErrorReason(text, "Read beyond end of file"),
              "It cannot be read as a PNG picture: Read beyond end of file");

    const QString message = PhotoRefusalMessage(text, "Because.");
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(text)));
    EXPECT_TRUE(message.endsWith("Because."));
}
