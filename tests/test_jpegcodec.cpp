// The shared JPEG decoder and encoder.
#include "gl/qimagepictures.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

// A picture whose top half is red and bottom half blue: a flip shows at once.
QImage redOverBlue(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, y < height / 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Writes a JPEG of another colour space with libjpeg itself: every pixel the given components.
void writeJpegOfSpace(const QString& path, J_COLOR_SPACE space, const std::vector<uint8_t>& pixel, int width,
                      int height, bool progressive = false, int restartRows = 0) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = int(pixel.size());
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = restartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    writeFile(path, QByteArray(reinterpret_cast<const char*>(buffer), int(size)));
    free(buffer);
}

class JpegCodec : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(JpegCodec, TopDownAndBottomUpSourcesGiveTheSamePicture) {
    const QImage picture = redOverBlue(16, 16);
    EncodeJpegFile(path("down.jpg"), picture.constBits(), 16, 16, int(picture.bytesPerLine()), false, 90);
    const QImage flipped = picture.mirrored(false, true);
    EncodeJpegFile(path("up.jpg"), flipped.constBits(), 16, 16, int(flipped.bytesPerLine()), true, 90);

    for (const char* name : {"down.jpg", "up.jpg"}) {
        SCOPED_TRACE(name);
        const QImage decoded = DecodeJpegToImage(path(name));
        EXPECT_EQ(decoded.format(), QImage::Format_RGB888);
        ASSERT_EQ(decoded.size(), QSize(16, 16));
        EXPECT_TRUE(near(decoded.pixelColor(3, 2), QColor(255, 0, 0)));
        EXPECT_TRUE(near(decoded.pixelColor(12, 13), QColor(0, 0, 255)));
    }
}

// Decoded for a small picture, a JPEG comes at the smallest of libjpeg's reductions that keeps
// each side at least as long as asked (or as it is), with its picture the same, only smaller;
// the orientation turns the reduced picture as it turns the whole one.
TEST_F(JpegCodec, AReducedDecodeKeepsEachSideAsLongAsAskedAndThePicture) {
    const QImage picture = redOverBlue(1000, 600);
    EncodeJpegFile(path("wide.jpg"), picture.constBits(), 1000, 600, int(picture.bytesPerLine()), false, 90);
    const QImage narrow = redOverBlue(1000, 90);
    EncodeJpegFile(path("narrow.jpg"), narrow.constBits(), 1000, 90, int(narrow.bytesPerLine()), false, 90);
    const struct {
        const char* file;
        int leastSide;
        QSize expected;
    } cases[] = {
        {"wide.jpg", 0, {1000, 600}},    {"wide.jpg", 100, {250, 150}}, {"wide.jpg", 75, {125, 75}},
        {"wide.jpg", 76, {250, 150}},    {"wide.jpg", 10, {125, 75}},   {"wide.jpg", 600, {1000, 600}},
        {"narrow.jpg", 100, {1000, 90}}, {"narrow.jpg", 45, {500, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at least " + std::to_string(c.leastSide));
        QImage decoded;
        DecodeJpegFile(
            path(c.file), JpegLayout::RGB,
            [&](const JpegInfo& info) {
                decoded = QImage(info.width, info.height, QImage::Format_RGB888);
                return JpegTarget{decoded.bits(), decoded.bytesPerLine()};
            },
            c.leastSide);
        ASSERT_EQ(decoded.size(), c.expected);
        EXPECT_TRUE(near(decoded.pixelColor(decoded.width() / 2, decoded.height() / 4), QColor(255, 0, 0)));
        EXPECT_TRUE(
            near(decoded.pixelColor(decoded.width() / 2, decoded.height() * 3 / 4), QColor(0, 0, 255)));
    }
}

// Odd widths: rows of 3-byte pixels that are not a multiple of 4 must not shear.
TEST_F(JpegCodec, OddWidthRowsStayStraight) {
    QImage picture(13, 9, QImage::Format_RGB888);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            picture.setPixelColor(x, y, x < 6 ? QColor(250, 250, 250) : QColor(5, 5, 5));
    EncodeJpegFile(path("odd.jpg"), picture.constBits(), 13, 9, int(picture.bytesPerLine()), false, 100);
    const QImage decoded = DecodeJpegToImage(path("odd.jpg"));
    for (int y = 0; y < 9; ++y) {
        EXPECT_TRUE(near(decoded.pixelColor(2, y), QColor(250, 250, 250))) << y;
        EXPECT_TRUE(near(decoded.pixelColor(10, y), QColor(5, 5, 5))) << y;
    }
}

TEST_F(JpegCodec, GrayscaleAndCmykFilesDecodeToRgb) {
    writeJpegOfSpace(path("gray.jpg"), JCS_GRAYSCALE, {90}, 8, 8);
    // libjpeg marks CMYK files the Adobe way, where the values are stored inverted: this is red.
    writeJpegOfSpace(path("cmyk.jpg"), JCS_CMYK, {255, 0, 0, 255}, 8, 8);

    EXPECT_TRUE(near(DecodeJpegToImage(path("gray.jpg")).pixelColor(4, 4), QColor(90, 90, 90), 3));
    EXPECT_TRUE(near(DecodeJpegToImage(path("cmyk.jpg")).pixelColor(4, 4), QColor(255, 0, 0), 6));

    // The RGBA layout writes alpha 255, for CMYK too.
    std::vector<uint8_t> block(8 * 8 * 4, 0);
    DecodeJpegFile(path("cmyk.jpg"), JpegLayout::RGBA, [&block](const JpegInfo& info) {
        return JpegTarget{block.data(), info.width * 4};
    });
    EXPECT_GE(block[0], 249);
    EXPECT_EQ(block[3], 255);
    EXPECT_EQ(block.back(), 255);
}

TEST_F(JpegCodec, UnreadableFilesRaiseErrors) {
    EXPECT_THROW(DecodeJpegToImage(path("missing.jpg")), KubiqoError);
    writeFile(path("text.jpg"), "plain text");
    try {
        DecodeJpegToImage(path("text.jpg"));
        FAIL() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_TRUE(error.message().startsWith("Not a JPEG file")) << error.message().toStdString();
    }
}

TEST_F(JpegCodec, ErrorFromTheCallerAbandonsTheDecodeCleanly) {
    const QImage picture = redOverBlue(8, 8);
    EncodeJpegFile(path("a.jpg"), picture.constBits(), 8, 8, int(picture.bytesPerLine()), false, 90);
    EXPECT_THROW(DecodeJpegFile(path("a.jpg"), JpegLayout::RGB,
                                [](const JpegInfo&) -> JpegTarget { throw KubiqoError("no room"); }),
                 KubiqoError);
    // The decoder is usable again afterwards.
    EXPECT_EQ(DecodeJpegToImage(path("a.jpg")).size(), QSize(8, 8));
}

// A picture that looks different turned or mirrored any way: 4 x 3 blocks of 16 pixels, each of
// its own colour, wider than high.
QImage blockPicture() {
    QImage picture(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const int block = y / 16 * 4 + x / 16;
            picture.setPixelColor(x, y, QColor(block * 20, 255 - block * 20, block % 2 ? 230 : 30));
        }
    return picture;
}

// Whether every block of the decoded picture has the colour of the block of `shown` in its place.
::testing::AssertionResult sameBlocks(const QImage& decoded, const QImage& shown) {
    if (decoded.size() != shown.size())
        return ::testing::AssertionFailure() << "size " << decoded.width() << " x " << decoded.height();
    for (int y = 8; y < shown.height(); y += 16)
        for (int x = 8; x < shown.width(); x += 16)
            if (!near(decoded.pixelColor(x, y), shown.pixelColor(x, y)))
                return ::testing::AssertionFailure() << "block at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// The RGBA layout, bottom row first (as the texture object keeps its pixels), seen as a picture.
QImage decodeBottomUpRgba(const QString& file) {
    std::vector<uint8_t> block;
    JpegInfo size;
    DecodeJpegFile(file, JpegLayout::RGBA, [&](const JpegInfo& info) {
        size = info;
        block.assign(size_t(info.width) * size_t(info.height) * 4, 0);
        const std::ptrdiff_t stride = std::ptrdiff_t(info.width) * 4;
        return JpegTarget{block.data() + (info.height - 1) * stride, -stride};
    });
    const QImage bottomUp(block.data(), size.width, size.height, size.width * 4, QImage::Format_RGBA8888);
    return bottomUp.mirrored(false, true).convertToFormat(QImage::Format_RGB888);
}

// A camera stores the picture as its sensor saw it and says in its Exif data how to show it: each
// of the eight orientations, in either byte order, shows the same upright picture.
TEST_F(JpegCodec, ExifOrientationsAllShowTheUprightPicture) {
    const QImage shown = blockPicture();
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << (bigEndian ? " MM" : " II"));
            const QString file = WriteOrientedJpeg(path("o.jpg"), shown, orientation, bigEndian);
            const QImage stored = StoredForOrientation(shown, orientation);
            ASSERT_EQ(stored.size(), orientation >= 5 ? QSize(48, 64) : QSize(64, 48));
            if (orientation != 1) {
                ASSERT_FALSE(sameBlocks(stored, shown)) << "the stored picture is not turned";
            }

            const JpegInfo info = ReadJpegInfo(file);
            EXPECT_EQ(QSize(info.width, info.height), shown.size()) << "the size announced";
            EXPECT_EQ(info.orientation, orientation);
            EXPECT_TRUE(sameBlocks(DecodeJpegToImage(file), shown)) << "RGB, top row first";
            EXPECT_TRUE(sameBlocks(decodeBottomUpRgba(file), shown)) << "RGBA, bottom row first";
        }
}

// Exif data is outside input: whatever it holds, the picture decodes, as stored when the
// orientation cannot be read or is none of the eight.
TEST_F(JpegCodec, DamagedOrInvalidExifLeavesThePictureAsStored) {
    const QImage stored = blockPicture();
    const auto withLength = [](QByteArray segment) {
        const int length = int(segment.size()) - 2;
        segment[2] = char(length >> 8);
        segment[3] = char(length);
        return segment;
    };
    // Offsets in the segment: 4 "Exif", 10 byte order, 12 magic 42, 14 first directory, 18 entry
    // count, 20 tag, 22 type, 24 value count, 28 value.
    struct Case {
        const char* what;
        QByteArray segment;
    };
    const QByteArray le = ExifOrientationSegment(6, false);
    const Case cases[] = {
        {"orientation 0", ExifOrientationSegment(0, false)},
        {"orientation 9", ExifOrientationSegment(9, true)},
        {"orientation 0xFFFF", ExifOrientationSegment(0xFFFF, true)},
        {"not Exif", QByteArray(le).replace(4, 4, "Exig")},
        {"unknown byte order", QByteArray(le).replace(10, 2, "IM")},
        {"directory beyond the end", QByteArray(le).replace(14, 4, QByteArray::fromHex("00100000"))},
        {"directory inside the header", QByteArray(le).replace(14, 4, QByteArray::fromHex("02000000"))},
        {"cut after the header", withLength(le.left(18))},
        {"cut inside the entry", withLength(le.left(26))},
        {"a LONG, not a SHORT", QByteArray(le).replace(22, 2, QByteArray::fromHex("0400"))},
        {"no value", QByteArray(le).replace(24, 4, QByteArray::fromHex("00000000"))},
        {"empty", withLength(QByteArray("\xff\xe1\x00\x00", 4))},
    };
    EncodeJpegFile(path("plain.jpg"), stored.constBits(), stored.width(), stored.height(),
                   int(stored.bytesPerLine()), false, 95);
    const QByteArray plain = readFile(path("plain.jpg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = writeFile(path("damaged.jpg"), QByteArray(plain).insert(2, c.segment));
        const JpegInfo info = ReadJpegInfo(file);
        EXPECT_EQ(info.orientation, 1);
        EXPECT_EQ(QSize(info.width, info.height), stored.size());
        EXPECT_TRUE(sameBlocks(DecodeJpegToImage(file), stored));
    }
    // The first Exif segment counts; the orientation of the thumbnail's directory does not.
    const QString twice =
        writeFile(path("twice.jpg"), QByteArray(plain).insert(2, ExifOrientationSegment(6, false) +
                                                                     ExifOrientationSegment(8, true)));
    EXPECT_EQ(ReadJpegInfo(twice).orientation, 6);
    EXPECT_EQ(ReadJpegInfo(path("missing.jpg")).width, 0) << "an unreadable file announces nothing";
}

// A file cut off in the middle still shows what it holds, the rest grey; but a few bytes that
// announce a huge picture would fill a gigabyte with grey, and are refused.
TEST_F(JpegCodec, CutOffFilesShowWhatTheyHoldUnlessFarTooSmall) {
    const QImage picture = redOverBlue(2500, 2000);
    EncodeJpegFile(path("whole.jpg"), picture.constBits(), 2500, 2000, int(picture.bytesPerLine()), false,
                   90);
    const QByteArray whole = readFile(path("whole.jpg"));
    writeFile(path("half.jpg"), whole.left(whole.size() / 2));
    const QImage half = DecodeJpegToImage(path("half.jpg"));
    ASSERT_EQ(half.size(), QSize(2500, 2000));
    EXPECT_TRUE(near(half.pixelColor(10, 10), Qt::red));
    EXPECT_TRUE(near(half.pixelColor(10, 1990), QColor(128, 128, 128)))
        << half.pixelColor(10, 1990).name().toStdString();

    // The same header announcing 16000 x 16000 pixels, with the first 1000 bytes.
    QByteArray huge = whole.left(1000);
    const int frame = huge.indexOf("\xff\xc0");
    ASSERT_GT(frame, 0);
    huge.replace(frame + 5, 4, QByteArray("\x3e\x80\x3e\x80", 4));
    writeFile(path("huge.jpg"), huge);
    QElapsedTimer timer;
    timer.start();
    try {
        DecodeJpegToImage(path("huge.jpg"));
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        // Only the coded data after the tables counts.
        const uint64_t coded =
            JpegEntropyCodedBytes(reinterpret_cast<const uint8_t*>(huge.constData()), size_t(huge.size()));
        EXPECT_LT(coded, 1000u);
        EXPECT_EQ(error.message().toStdString(),
                  "Damaged JPEG file: 16000 x 16000 pixels cannot be held in " + std::to_string(coded) +
                      " bytes");
    }
    EXPECT_LT(timer.elapsed(), 500);
}

uint64_t codedBytes(const QByteArray& file) {
    return JpegEntropyCodedBytes(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
}

// What can carry pixels: the coded data of every scan, restart markers and all, to the end of a
// cut-off file; never the tables, comments or application segments.
TEST_F(JpegCodec, CodedBytesAreTheScansOnly) {
    const QString noise = path("noise.jpg");
    writeJpegOfSpace(noise, JCS_RGB, {200, 40, 90}, 64, 64);
    const QByteArray file = readFile(noise);
    // One scan: from the end of its header to the end-of-image marker.
    const int sos = file.indexOf("\xff\xda");
    ASSERT_GT(sos, 0);
    const int scanStart = sos + 2 + (uint8_t(file[sos + 2]) << 8 | uint8_t(file[sos + 3]));
    ASSERT_TRUE(file.endsWith("\xff\xd9"));
    EXPECT_EQ(codedBytes(file), uint64_t(file.size() - 2 - scanStart));

    EXPECT_EQ(codedBytes(PaddedJpeg(file, 150000, 64, 64)), codedBytes(file)) << "comments";
    EXPECT_EQ(codedBytes(file.left(scanStart + 10)), 10u) << "cut off inside the scan";
    EXPECT_EQ(codedBytes(file.left(scanStart - 1)), 0u) << "cut off before it";
    EXPECT_EQ(codedBytes(file.left(sos)), 0u);
    EXPECT_EQ(codedBytes(QByteArray()), 0u);
    EXPECT_EQ(codedBytes(QByteArray("\xff\xd8\xff\xda", 4)), 0u);

    // Restart markers lie inside the coded data; a progressive file has several scans.
    writeJpegOfSpace(path("restarts.jpg"), JCS_RGB, {200, 40, 90}, 64, 64, false, 1);
    const QByteArray restarts = readFile(path("restarts.jpg"));
    ASSERT_TRUE(restarts.contains("\xff\xd0"));
    const int restartsSos = restarts.indexOf("\xff\xda");
    EXPECT_EQ(codedBytes(restarts), uint64_t(restarts.size() - 2 - (restartsSos + 2 + 12)));
    writeJpegOfSpace(path("progressive.jpg"), JCS_RGB, {200, 40, 90}, 64, 64, true);
    const QByteArray progressive = readFile(path("progressive.jpg"));
    EXPECT_GT(progressive.count("\xff\xda"), 3);
    EXPECT_GT(codedBytes(progressive), 0u);
    EXPECT_EQ(codedBytes(PaddedJpeg(progressive, 70000, 64, 64)), codedBytes(progressive));
}

// A count that needs only so many bytes may stop once it has them, but never reports fewer than
// it needs while the file has them, nor more than the file has: at every threshold around the
// whole count, for one scan, restarts, several scans, and fill bytes (0xFF) in front of the end
// marker, which are not coded data even where a threshold falls among them.
TEST_F(JpegCodec, ACountThatNeedsFewerBytesStopsWithoutMiscounting) {
    writeJpegOfSpace(path("one.jpg"), JCS_RGB, {200, 40, 90}, 64, 64);
    writeJpegOfSpace(path("restarts.jpg"), JCS_RGB, {200, 40, 90}, 64, 64, false, 1);
    writeJpegOfSpace(path("progressive.jpg"), JCS_RGB, {200, 40, 90}, 64, 64, true);
    QByteArray filled = readFile(path("one.jpg"));
    filled.insert(filled.size() - 2, QByteArray(40, '\xff'));
    const struct {
        const char* what;
        QByteArray file;
    } files[] = {{"one scan", readFile(path("one.jpg"))},
                 {"restarts", readFile(path("restarts.jpg"))},
                 {"several scans", readFile(path("progressive.jpg"))},
                 {"fill bytes", filled},
                 {"cut off", readFile(path("one.jpg")).chopped(20)}};
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        const uint64_t whole = codedBytes(file);
        ASSERT_GT(whole, 20u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
        for (uint64_t enough = 1; enough <= whole + 60; ++enough) {
            const uint64_t counted = JpegEntropyCodedBytes(bytes, size_t(file.size()), enough);
            ASSERT_GE(counted, std::min(enough, whole)) << enough;
            ASSERT_LE(counted, whole) << enough;
        }
    }
    EXPECT_EQ(codedBytes(filled), codedBytes(readFile(path("one.jpg")))) << "fill bytes are not data";
}

// Comments cannot make room for pixels: a small picture padded with them and announcing a huge
// one is refused at once, baseline or progressive.
TEST_F(JpegCodec, CommentsDoNotMakeRoomForAHugePicture) {
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QString small = path("small.jpg"), padded = path("padded.jpg");
        writeJpegOfSpace(small, JCS_RGB, {10, 200, 30}, 16, 16, progressive);
        const QByteArray file = PaddedJpeg(readFile(small), 70 * 1024, 16384, 16384);
        ASSERT_GT(file.size(), 70 * 1024);
        writeFile(padded, file);
        QElapsedTimer timer;
        timer.start();
        try {
            DecodeJpegToImage(padded);
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message(),
                      QString("Damaged JPEG file: 16384 x 16384 pixels cannot be held in %1 bytes")
                          .arg(codedBytes(file)));
        }
        EXPECT_LT(timer.elapsed(), 500);
        // The same padding on the true size is a picture like any other.
        writeFile(padded, PaddedJpeg(readFile(small), 70 * 1024, 16, 16));
        EXPECT_TRUE(near(DecodeJpegToImage(padded).pixelColor(8, 8), QColor(10, 200, 30), 8));
    }
}

TEST_F(JpegCodec, EncoderNamesAFileItCannotCreate) {
    const QImage picture = redOverBlue(4, 4);
    const QString target = path("no/such/folder/a.jpg");
    try {
        EncodeJpegFile(target, picture.constBits(), 4, 4, int(picture.bytesPerLine()), false, 90);
        FAIL() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Cannot create file " + target);
    }
}

} // namespace
