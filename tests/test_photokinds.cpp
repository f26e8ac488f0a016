// Which files are photos and projects, the dialog's filter, and loading each kind of photo.
#include "gl/qimagepictures.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"
#include "scene/glbmp.h"
#include "scene/photokinds.h"
#include "support/testsupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
    LoadFromBitmap(picture, sample());
    // Qt has no GIF writer; ours writes both GIF and TGA.
    if (QByteArray(format) == "TGA") {
        EXPECT_TRUE(picture.SaveTGA(path));
    } else if (QByteArray(format) == "GIF") {
        // Our writer marks the top-left colour transparent, which a photo shows white: this GIF
        // has its mark taken off, so that its colours show as they are.
        EXPECT_TRUE(picture.SaveGIF(path));
        QByteArray gif = readFile(path);
        const int control = int(gif.indexOf(QByteArray("\x21\xf9\x04", 3)));
        EXPECT_GT(control, 0);
        gif[control + 3] = char(gif[control + 3] & ~1);
        writeFile(path, gif);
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

namespace {
const QRgb Green = qRgb(0, 255, 0), Red = qRgb(255, 0, 0), White = qRgb(255, 255, 255);
// Blue at alpha 128 over white: c * a + 255 * (1 - a) with a = 128 / 255.
const QRgb BlueOverWhite = qRgb(127, 127, 255);

// 4 x 4 pixels, top row first: the top-left quarter transparent over green, the top-right quarter
// blue at alpha 128, the bottom half opaque red.
QImage transparentSample() {
    QImage picture(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y,
                             y >= 2  ? qRgba(255, 0, 0, 255)
                             : x < 2 ? qRgba(0, 255, 0, 0)
                                     : qRgba(0, 0, 255, 128));
    return picture;
}

// A 32-bit BMP with an alpha mask (version 4 header), as image editors write them.
QByteArray bmpWithAlpha(const QImage& picture) {
    QByteArray file(14 + 108, '\0');
    const auto put32 = [&](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char(value >> (8 * i));
    };
    const int pixels = picture.width() * picture.height() * 4;
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size() + pixels));
    put32(10, uint32_t(file.size()));
    put32(14, 108);
    put32(18, uint32_t(picture.width()));
    put32(22, uint32_t(picture.height()));
    file[26] = 1;
    file[28] = 32;
    put32(30, 3); // bit fields
    put32(34, uint32_t(pixels));
    put32(54, 0x00FF0000);
    put32(58, 0x0000FF00);
    put32(62, 0x000000FF);
    put32(66, 0xFF000000);
    for (int y = picture.height() - 1; y >= 0; --y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            const char bgra[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), char(qAlpha(c))};
            file.append(bgra, 4);
        }
    return file;
}

// The texture object with the sample's pixels, alpha included, for our TGA and GIF writers.
void fillFromSample(TGLBMP& picture, const QImage& sample) {
    const QImage rgba = sample.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
    picture.AllocatePixels(rgba.width(), rgba.height());
    std::memcpy(picture.Pixels.data(), rgba.constBits(), picture.Pixels.size());
}

QRgb pixelFromTop(const TGLBMP& picture, int x, int y) {
    const uint8_t* p =
        picture.Pixels.data() + (size_t(picture.Height - 1 - y) * size_t(picture.Width) + size_t(x)) * 4;
    return qRgba(p[0], p[1], p[2], p[3]);
}

::testing::AssertionResult near(QRgb actual, QRgb expected) {
    const bool close = std::abs(qRed(actual) - qRed(expected)) <= 1 &&
                       std::abs(qGreen(actual) - qGreen(expected)) <= 1 &&
                       std::abs(qBlue(actual) - qBlue(expected)) <= 1 && qAlpha(actual) == qAlpha(expected);
    if (close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QString::number(actual, 16).toStdString() << " for "
                                         << QString::number(expected, 16).toStdString();
}
} // namespace

// A photo's transparent areas show as a viewer shows them on a white page, whatever colour the
// file keeps under them; partly transparent ones are blended with white. The texture object's own
// reader (LoadFromFile) still gives the stored colours.
TEST(PhotoKinds, TransparentAreasOfPhotosShowWhite) {
    QTemporaryDir dir;
    const QImage sample = transparentSample();
    TGLBMP withAlpha;
    fillFromSample(withAlpha, sample);
    QImage palette(4, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 255, 0, 0), qRgba(0, 0, 255, 128), qRgba(255, 0, 0, 255)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            palette.setPixel(x, y, y >= 2 ? 2 : x < 2 ? 0 : 1);
    // A TGA whose fourth bytes are all 0 carries no alpha at all: it is opaque.
    TGLBMP noAlpha;
    fillFromSample(noAlpha, sample);
    for (size_t i = 3; i < noAlpha.Pixels.size(); i += 4)
        noAlpha.Pixels[i] = 0;

    struct Case {
        const char* name;
        QString path;
        QRgb topLeft, topRight, stored; // shown as a photo; the colour LoadFromFile reads top left
    };
    const Case cases[] = {
        {"PNG with alpha", dir.filePath("alpha.png"), White, BlueOverWhite, Green},
        {"16-bit PNG with alpha", dir.filePath("deep.png"), White, BlueOverWhite, Green},
        {"PNG with transparent palette colours", dir.filePath("palette.png"), White, BlueOverWhite, Green},
        {"32-bit TGA", dir.filePath("alpha.tga"), White, BlueOverWhite, Green},
        {"32-bit BMP with an alpha mask", dir.filePath("alpha.bmp"), White, BlueOverWhite, Green},
        // Our writer marks the top-left colour transparent; the half-transparent blue it keeps opaque.
        {"GIF with a transparent colour", dir.filePath("key.gif"), White, qRgb(0, 0, 255), Green},
        {"TGA without alpha", dir.filePath("noalpha.tga"), Green, qRgb(0, 0, 255), Green},
    };
    ASSERT_TRUE(sample.save(cases[0].path, "PNG"));
    ASSERT_TRUE(sample.convertToFormat(QImage::Format_RGBA64).save(cases[1].path, "PNG"));
    ASSERT_TRUE(palette.save(cases[2].path, "PNG"));
    ASSERT_TRUE(withAlpha.SaveTGA(cases[3].path));
    writeFile(cases[4].path, bmpWithAlpha(sample));
    ASSERT_TRUE(withAlpha.SaveGIF(cases[5].path));
    ASSERT_TRUE(noAlpha.SaveTGA(cases[6].path));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBMP photo;
        ASSERT_TRUE(LoadPhotoFile(photo, c.path));
        ASSERT_EQ(photo.Width, 4);
        ASSERT_EQ(photo.Height, 4);
        EXPECT_TRUE(near(pixelFromTop(photo, 0, 0), c.topLeft));
        EXPECT_TRUE(near(pixelFromTop(photo, 1, 1), c.topLeft));
        EXPECT_TRUE(near(pixelFromTop(photo, 3, 0), c.topRight));
        EXPECT_TRUE(near(pixelFromTop(photo, 0, 3), Red));
        for (size_t i = 3; i < photo.Pixels.size(); i += 4)
            ASSERT_EQ(photo.Pixels[i], 255) << "pixel " << i / 4;

        TGLBMP stored;
        ASSERT_TRUE(stored.LoadFromFile(c.path));
        EXPECT_TRUE(near(pixelFromTop(stored, 0, 0) | 0xFF000000u, c.stored)) << "the colour stored";
    }
}
