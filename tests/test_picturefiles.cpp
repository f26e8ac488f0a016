// The files of an exported picture, and straight colour from premultiplied framebuffer pixels.
#include "gl/qimagepictures.h"
#include "picture/codecfiles.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "picture/straightalpha.h"
#include "scene/glbmp.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// One RGBA pixel, used both for straight colour (edgePicture) and for premultiplied colour (the
// left column of the division cases), so the meaning depends on the place.
struct Pixel {
    uint8_t r, g, b, a;
};

// A small picture with every kind of pixel: opaque, partly covered (straight colour), empty.
QImage edgePicture() {
    // RGBA8888 stores colour unmultiplied, so a pixel such as {1, 2, 3, 1} keeps its colour
    // although its alpha is almost nothing. A premultiplied format would lose it before any file
    // is written.
    QImage picture(4, 3, QImage::Format_RGBA8888);
    const Pixel pixels[3][4] = {
        {{28, 60, 140, 255}, {28, 60, 140, 64}, {0, 0, 0, 0}, {250, 120, 0, 191}},
        {{255, 255, 255, 128}, {1, 2, 3, 1}, {10, 20, 30, 255}, {0, 0, 0, 0}},
        {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {220, 220, 40, 32}},
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const Pixel& p = pixels[y][x];
            picture.setPixelColor(x, y, QColor(p.r, p.g, p.b, p.a));
        }
    return picture;
}

// Converting to RGBA8888 gives every file the same layout, which QImage's == needs. An unreadable
// file gives a null image, which then fails the caller's comparison of size or content.
QImage readBack(const QString& path) {
    QImageReader reader(path);
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

// Only alpha changes and nothing is blended with a background: {28, 60, 140, 64} becomes {28, 60,
// 140, 255}, and an empty pixel becomes opaque black. This is what the formats without alpha are
// expected to store.
QImage opaque(const QImage& picture) {
    QImage copy = picture.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x) {
            QColor c = copy.pixelColor(x, y);
            c.setAlpha(255);
            copy.setPixelColor(x, y, c);
        }
    return copy;
}

} // namespace

// The expected value is colour * 255 / alpha, rounded: 35 at alpha 64 gives 139.45, so 139, and 1
// at alpha 2 gives 127.5, so 128. 200 at alpha 100 would give 510 and is held at 255.
TEST(StraightAlpha, ColourIsDividedByCoverageRoundedAndKeptWithinRange) {
    const struct {
        Pixel premultiplied, straight;
    } cases[] = {
        {{7, 15, 35, 64}, {28, 60, 139, 64}},         // a light face's edge, a quarter covered
        {{14, 30, 70, 128}, {28, 60, 139, 128}},      // half covered
        {{128, 128, 128, 128}, {255, 255, 255, 128}}, // white, half covered
        {{1, 0, 1, 2}, {128, 0, 128, 2}},             // rounded to nearest
        {{200, 100, 3, 100}, {255, 255, 8, 100}},     // more colour than coverage: at most 255
        {{12, 34, 56, 255}, {12, 34, 56, 255}},       // opaque: unchanged
        {{0, 0, 0, 0}, {0, 0, 0, 0}},                 // empty: unchanged
        {{9, 9, 9, 0}, {9, 9, 9, 0}},                 // no coverage to divide by
    };
    std::vector<uint8_t> pixels;
    for (const auto& c : cases)
        pixels.insert(pixels.end(),
                      {c.premultiplied.r, c.premultiplied.g, c.premultiplied.b, c.premultiplied.a});
    // The count is in pixels, not bytes: 8 cases take 32 bytes. The conversion works in place, so
    // the loop below reads the same buffer.
    UnpremultiplyRGBA(pixels.data(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Pixel& want = cases[i].straight;
        EXPECT_EQ(pixels[i * 4 + 0], want.r);
        EXPECT_EQ(pixels[i * 4 + 1], want.g);
        EXPECT_EQ(pixels[i * 4 + 2], want.b);
        EXPECT_EQ(pixels[i * 4 + 3], want.a);
    }
}

// Letters match in any case, but the extension comes without its dot, and "jpeg" is refused here.
// The loop over the table checks that each listed extension leads back to its own format, which
// would break if two rows shared one.
TEST(PictureFiles, FormatsByExtension) {
    EXPECT_EQ(PictureFormatFromExtension("png"), PictureFormat::Png);
    EXPECT_EQ(PictureFormatFromExtension("JPG"), PictureFormat::Jpeg);
    EXPECT_EQ(PictureFormatFromExtension("Tga"), PictureFormat::Tga);
    EXPECT_FALSE(PictureFormatFromExtension("jpeg"));
    EXPECT_FALSE(PictureFormatFromExtension(".png"));
    EXPECT_FALSE(PictureFormatFromExtension(""));
    for (const PictureFormatInfo& info : PictureFormats())
        EXPECT_EQ(PictureFormatFromExtension(info.extension), info.format);
}

TEST(PictureFiles, TransparentPngAndTgaKeepStraightColourAndAlphaExactly) {
    QTemporaryDir dir;
    const QImage picture = edgePicture();
    for (const auto& [format, name] :
         {std::pair{PictureFormat::Png, "clear.png"}, {PictureFormat::Tga, "clear.tga"}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        SavePicture(picture, path, format, 90, true);
        if (format == PictureFormat::Png) {
            // Both sides are RGBA8888, so this compares alpha as well as colour, including the
            // pixel with alpha 1.
            EXPECT_EQ(readBack(path), picture);
            continue;
        }
        TGLBMP loaded; // Qt reads no TGA: the program's own reader
        ASSERT_TRUE(loaded.LoadFromFile(path));
        // The loaded rows run bottom-up, so the picture is flipped before comparing. The inner
        // QImage only borrows the buffer of loaded; mirrored() makes the copy that is compared.
        EXPECT_EQ(
            QImage(loaded.Pixels.data(), loaded.Width, loaded.Height, QImage::Format_RGBA8888).mirrored(),
            picture);
    }
}

TEST(PictureFiles, OpaqueFilesHoldTheColourWithoutAlpha) {
    QTemporaryDir dir;
    const QImage picture = edgePicture();
    const QImage expected = opaque(picture);
    // BMP is given transparent = true on purpose: the file must come out opaque all the same. The
    // other three are opaque because the flag is false.
    for (const auto& [format, name, transparent] : {std::tuple{PictureFormat::Png, "solid.png", false},
                                                    {PictureFormat::Bmp, "solid.bmp", true},
                                                    {PictureFormat::Gif, "solid.gif", false},
                                                    {PictureFormat::Tga, "solid.tga", false}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        SavePicture(picture, path, format, 90, transparent);
        if (format == PictureFormat::Tga) {
            TGLBMP loaded;
            ASSERT_TRUE(loaded.LoadFromFile(path));
            // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
            for (size_t i = 3; i < loaded.Pixels.size(); i += 4)
                EXPECT_EQ(loaded.Pixels[i], 255);
            continue;
        }
        QImageReader reader(path);
        const QImage read = reader.read();
        // No colour is see-through, not even the top-left pixel's.
        EXPECT_FALSE(read.hasAlphaChannel()) << read.format();
        // Twelve pixels cannot need more than 256 colours, so even the GIF must match exactly.
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGBA8888), expected);
    }
}

TEST(PictureFiles, JpegQualityIsHonoured) {
    QTemporaryDir dir;
    // A busy pattern compresses badly, which makes the size depend clearly on the quality. Alpha
    // is 10 throughout and transparency is asked for, yet the JPEG must still read back without
    // alpha.
    QImage noise(96, 64, QImage::Format_RGBA8888);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256, 10));
    SavePicture(noise, dir.filePath("fine.jpg"), PictureFormat::Jpeg, 95, true);
    SavePicture(noise, dir.filePath("coarse.jpg"), PictureFormat::Jpeg, 20, true);
    EXPECT_GT(QFileInfo(dir.filePath("fine.jpg")).size(), QFileInfo(dir.filePath("coarse.jpg")).size());
    const QImage read = QImage(dir.filePath("fine.jpg"));
    EXPECT_EQ(read.size(), noise.size());
    EXPECT_FALSE(read.hasAlphaChannel());
}

TEST(PictureFiles, AFileThatCannotBeWrittenIsReportedAndNothingAppears) {
    QTemporaryDir dir;
    // The folder is never created, so opening the output must fail for each format in turn.
    const QString missing = dir.filePath("no such folder");
    for (const PictureFormatInfo& info : PictureFormats()) {
        SCOPED_TRACE(info.extension);
        const QString path = missing + "/out." + info.extension;
        try {
            SavePicture(edgePicture(), path, info.format, 90, true);
            // Reached only when SavePicture returns normally; without it a silently ignored
            // failure would pass.
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_TRUE(error.message().contains("Cannot create file")) << error.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // Looks at the parent folder too, so that creating the missing folder on the way would be
    // noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

namespace {

// A picture of `colours` colours (at most 64 x 64 x 64) in stripes, the left half uncovered,
// and a covered pixel in the colour of the first one.
QImage halfCovered(int colours) {
    // The pixel's running number, modulo colours, is split into base-64 digits, each times 4, so
    // different numbers give different colours: 4999 is 7, 14 and 1, giving (28, 56, 4). Alpha in
    // the left half runs from 0 to 124, all below the limit of 128.
    QImage picture(64, 48, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int c = (y * picture.width() + x) % colours;
            picture.setPixelColor(x, y,
                                  QColor(c % 64 * 4, c / 64 % 64 * 4, c / 4096 * 4, x < 32 ? x * 4 : 255));
        }
    // rgb() drops the alpha of the clear first pixel, so this one is the same black but opaque. It
    // must stay visible, which fails if clear pixels are recognised by their colour.
    picture.setPixelColor(40, 10, picture.pixelColor(0, 0).rgb());
    return picture;
}

} // namespace

TEST(PictureFiles, AGifIsOpaqueUnlessTransparentAndThenOnlyTheUncoveredPixelsAreClear) {
    QTemporaryDir dir;
    // Few colours are kept exactly, many are reduced; either way the rule for alpha holds.
    for (const int colours : {7, 255, 256, 5000}) {
        // 255 colours still fit beside a clear palette entry and 256 fill a palette without one;
        // 5000 exceeds the 3072 pixels, so there every pixel has its own colour.
        const QImage picture = halfCovered(colours);
        for (const bool transparent : {false, true}) {
            SCOPED_TRACE(testing::Message() << colours << " colours, transparent " << transparent);
            const QString path = dir.filePath(QStringLiteral("%1-%2.gif").arg(colours).arg(transparent));
            SavePicture(picture, path, PictureFormat::Gif, 90, transparent);
            const QImage read = readBack(path);
            ASSERT_EQ(read.size(), picture.size());
            int wrongAlpha = 0, wrongColour = 0;
            for (int y = 0; y < read.height(); ++y)
                for (int x = 0; x < read.width(); ++x) {
                    const QColor want = picture.pixelColor(x, y), got = read.pixelColor(x, y);
                    // GIF pixels are either clear or opaque, so alpha is cut at 128.
                    const bool clear = transparent && want.alpha() < 128;
                    // Mismatches are counted and checked once after the loops, instead of
                    // reporting each of 3072 pixels.
                    wrongAlpha += got.alpha() != (clear ? 0 : 255);
                    // What colour lies under a clear pixel is not part of the promise, so it is
                    // not compared.
                    if (clear) continue;
                    // Exact up to 256 colours (255 beside the clear one); near when reduced.
                    const int exact = colours <= (transparent ? 255 : 256) ? 0 : 48;
                    wrongColour += std::abs(got.red() - want.red()) > exact ||
                                   std::abs(got.green() - want.green()) > exact ||
                                   std::abs(got.blue() - want.blue()) > exact;
                }
            EXPECT_EQ(wrongAlpha, 0);
            EXPECT_EQ(wrongColour, 0);
        }
    }
}

TEST(PictureFiles, RowsGivenBandByBandMakeTheFileOfTheWholePicture) {
    QTemporaryDir dir;
    // No two of the 851 pixels share a colour, as x * 7 and y * 11 stay below 256, so the GIF has
    // to reduce its colours, and must do so alike on both paths. The odd width gives RGB rows of
    // 111 bytes, which tests row padding.
    QImage picture(37, 23, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(
                x, y, QColor((x * 7) % 256, (y * 11) % 256, (x * y) % 256, (x + y) % 3 ? 255 : 90));
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const PictureFormatInfo& info : PictureFormats())
        for (const bool transparent : {false, true}) {
            SCOPED_TRACE(testing::Message() << info.extension << (transparent ? " transparent" : ""));
            const QString whole = dir.filePath(QStringLiteral("whole.") + info.extension);
            const QString banded = dir.filePath(QStringLiteral("banded.") + info.extension);
            SavePicture(picture, whole, info.format, 80, transparent);
            {
                // The inner block destroys the encoder before the file it writes to, and both
                // before the bytes are read back.
                OutputFile file(banded);
                const std::unique_ptr<PictureEncoder> encoder =
                    MakePictureEncoder(file, info.format, picture.width(), picture.height(), 80, transparent);
                // Bands of 5 rows, the last one 3, in the order the format stores its rows.
                const std::ptrdiff_t stride =
                    encoder->bottomUp() ? -picture.bytesPerLine() : picture.bytesPerLine();
                for (int done = 0; done < picture.height(); done += 5) {
                    // For a bottom-up format the first band starts at row 22 and the negative
                    // stride leads up to row 18; the last starts at row 2 and holds rows 2, 1 and
                    // 0. Top-down it starts at row 20.
                    const int line = encoder->bottomUp() ? picture.height() - 1 - done : done;
                    encoder->putRows(picture.constScanLine(line), stride,
                                     std::min(5, picture.height() - done));
                }
                // Comes after the last band, when all 23 rows have been handed over.
                encoder->finish();
            }
            const QByteArray bytes = bytesOf(banded);
            // A file that cannot be opened reads as empty, and two empty results would compare
            // equal; the size check rules that out.
            EXPECT_GT(bytes.size(), 100);
            EXPECT_EQ(bytes, bytesOf(whole));
        }
    // The JPEG rows streamed are the encoder's whole-picture file, byte for byte.
    QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // The stride is passed separately because QImage pads each 111-byte row to 112. The quality
    // must be the 80 used above, or the files would differ.
    EncodeJpeg(dir.filePath("direct.jpg"),
               JpegSource{rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), 3, false}, 80);
    // The loop writes whole.jpg twice, so the file compared is from the pass with transparent =
    // true: the flag must leave no trace in a JPEG.
    EXPECT_EQ(bytesOf(dir.filePath("whole.jpg")), bytesOf(dir.filePath("direct.jpg")));
}
