// The files of the "Write" command.
#include "gl/qimagepictures.h"
#include "picture/kubiqoerror.h"
#include "picture/resultfiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Red and blue change with x and green with y, wrapping at 256, so swapped channels or flipped
// rows show up. Pixel (0, 1) is (10, 80, 200), and at x = 2 blue wraps from 260 to 4.
QImage testPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((10 + 50 * x) % 256, (20 + 60 * y) % 256, (200 + 30 * x) % 256));
    return image;
}

// Each byte goes through uint8_t first, since a plain char of 0x80 or more may be negative and
// would spread its sign over the higher bytes. The caller must make sure that at + 3 lies inside
// the array.
uint32_t le32(const QByteArray& bytes, int at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// The first 64 values of the first quantisation table (luminance), in the file's zigzag order.
QByteArray firstQuantTable(const QByteArray& jpeg) {
    // The values start five bytes on: two of marker, two of segment length and one holding
    // precision and table number. Without a marker the result is empty, which matches no expected
    // table.
    const int dqt = jpeg.indexOf(QByteArray("\xff\xdb", 2));
    return dqt < 0 ? QByteArray() : jpeg.mid(dqt + 5, 64);
}

// The IJG luminance table at a given quality, as the JPEG standard's table scaled the IJG way
// (zigzag order, as stored).
QByteArray ijgLuminanceTable(int quality) {
    static const int base[64] = {16, 11, 12,  14,  12,  10, 16, 14,  13,  14,  18,  17,  16, 19,  24,  40,
                                 26, 24, 22,  22,  24,  49, 35, 37,  29,  40,  58,  51,  61, 60,  57,  51,
                                 56, 55, 64,  72,  92,  78, 64, 68,  87,  69,  55,  56,  80, 109, 81,  87,
                                 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};
    // The scale is a percentage and quality must be at least 1, as it divides. Quality 70 gives
    // 60, so the first entry is (16 * 60 + 50) / 100 = 10; quality 44 gives 113 and an entry of
    // 18.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    QByteArray table;
    // Adding 50 rounds to the nearest whole number, and the clamp keeps every entry a nonzero
    // value that fits one byte.
    for (int value : base)
        table.append(char(std::clamp((value * scale + 50) / 100, 1, 255)));
    return table;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty directory and the
// listings below see only that test's own files.
class ResultFiles : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ResultFiles, JpegIsBaselineColourAtTheLowEightBitsOfTheQuality) {
    const QImage picture = testPicture(20, 10);
    struct Case {
        int quality, reachesEncoder;
    };
    // 300 is 256 + 44, so its low eight bits are 44 and it must give the same table as 44 itself;
    // 70 passes unchanged.
    for (const Case c : {Case{70, 70}, Case{300, 44}, Case{44, 44}}) {
        SCOPED_TRACE(c.quality);
        SaveResultJpeg(picture, path("result.jpg"), c.quality);
        const QByteArray file = readFile(path("result.jpg"));
        ASSERT_TRUE(file.startsWith("\xff\xd8"));
        const int sof = file.indexOf(QByteArray("\xff\xc0", 2));
        ASSERT_GT(sof, 0) << "baseline frame";
        EXPECT_LT(file.indexOf(QByteArray("\xff\xc2", 2)), 0) << "no progressive frame";
        // The component count follows the marker (2 bytes), length (2), precision (1), height (2)
        // and width (2), hence offset 9.
        EXPECT_EQ(uint8_t(file[sof + 9]), 3) << "three colour components";
        EXPECT_EQ(firstQuantTable(file), ijgLuminanceTable(c.reachesEncoder));

        const QImage back(path("result.jpg"));
        EXPECT_EQ(back.size(), QSize(20, 10));
    }
}

TEST_F(ResultFiles, Bmp24HasPaddedBottomUpBgrRows) {
    const QImage picture = testPicture(3, 2);
    SaveResultBmp24(picture, path("result.bmp"));
    const QByteArray file = readFile(path("result.bmp"));

    // This must stop the test on a mismatch, because the checks below index straight into the
    // bytes. The 54 is a 14-byte file header plus a 40-byte info header.
    ASSERT_EQ(file.size(), 54 + 2 * 12); // rows of 9 bytes padded to 12
    EXPECT_TRUE(file.startsWith("BM"));
    EXPECT_EQ(le32(file, 2), 78u);
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), 3u);
    EXPECT_EQ(le32(file, 22), 2u);
    // Two 16-bit fields are read as one number, the first in the low half.
    EXPECT_EQ(le32(file, 26), 1u | 24u << 16); // planes, bits per pixel
    EXPECT_EQ(le32(file, 30), 0u);             // no compression
    // The first stored row is the picture's bottom row, blue-green-red, then three zero bytes.
    const QColor bottomLeft = picture.pixelColor(0, 1);
    EXPECT_EQ(uint8_t(file[54]), bottomLeft.blue());
    EXPECT_EQ(uint8_t(file[55]), bottomLeft.green());
    EXPECT_EQ(uint8_t(file[56]), bottomLeft.red());
    EXPECT_EQ(file.mid(54 + 9, 3), QByteArray(3, '\0'));

    const QImage back(path("result.bmp"));
    // QImage equality also compares the format, so the loaded picture is first brought to that of
    // the source.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB888), picture);
}

TEST_F(ResultFiles, UncreatableFileIsAnErrorNamingIt) {
    const QImage picture = testPicture(2, 2);
    // The directory "gone" is never created, so neither file can be opened for writing.
    const QString jpeg = path("gone/result.jpg"), bmp = path("gone/result.bmp");
    try {
        SaveResultJpeg(picture, jpeg, 75);
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Cannot create file " + jpeg);
    }
    try {
        SaveResultBmp24(picture, bmp);
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Cannot create file " + bmp);
    }
    // Hidden entries are listed too, so a leftover temporary file would also fail the test.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A full disk keeps the picture that was there and says the stream could not be written.
TEST_F(ResultFiles, FullDiskKeepsTheFileThatWasThere) {
    const QImage picture = testPicture(300, 200);
    const std::function<void(const QString&)> writers[] = {
        [&](const QString& target) { SaveResultJpeg(picture, target, 95); },
        [&](const QString& target) { SaveResultBmp24(picture, target); },
    };
    for (const QString name : {"result.jpg", "result.bmp"}) {
        // The index relies on the order of the writers array: JPEG first, BMP second.
        const auto& write = writers[name.endsWith(".jpg") ? 0 : 1];
        write(path("whole-" + name));
        // An unrestricted write first measures the full size, from which the limit below is
        // derived.
        const qint64 whole = QFileInfo(path("whole-" + name)).size();
        // No room at all fails from the first byte, while 1024 bytes too few fails only after most
        // of the picture fits.
        for (const qint64 room : {qint64(0), whole - 1024}) {
            SCOPED_TRACE((name + " with room for %1 bytes").arg(room).toStdString());
            const QString target = writeFile(path(name), "the picture of yesterday");
            // It stays empty if nothing is thrown, so the message check below also catches a
            // missing error.
            QString error;
            {
                // The limit lives only in this block, so the checks run after it is gone.
                FileSizeLimit full(room);
                try {
                    write(target);
                } catch (const KubiqoError& e) {
                    error = e.message();
                }
            }
            EXPECT_EQ(error, "Stream write error");
            EXPECT_EQ(readFile(target), "the picture of yesterday");
            // The listing is sorted by name, which puts "result" before "whole-".
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList({name, "whole-" + name}));
        }
        // Both files go, or the BMP round would find the JPEG ones in its listing.
        QFile::remove(path(name));
        QFile::remove(path("whole-" + name));
    }
}

} // namespace
