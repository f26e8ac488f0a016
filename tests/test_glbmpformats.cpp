// The picture file readers and writers of TGLBMP, through LoadFromFile / SaveToFile, on tiny
// pictures made here.
#include "picture/kubiqoerror.h"
#include "scene/glbmp.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gif_lib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;
// Colour of the pixel at column x, row y counted from the BOTTOM (as stored in Pixels).
using PixelFunction = std::function<std::array<uint8_t, 4>(int x, int y)>;

void fillPicture(TGLBMP& picture, int width, int height, const PixelFunction& color) {
    picture.AllocatePixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = color(x, y);
            std::copy(c.begin(), c.end(),
                      picture.Pixels.begin() + (size_t(y) * size_t(width) + size_t(x)) * 4);
        }
}

// Every pixel different and no symmetry, so a flipped or sheared picture shows.
std::array<uint8_t, 4> distinctColor(int x, int y) {
    return {uint8_t(20 + 30 * x), uint8_t(10 + 40 * y), uint8_t(200 - 7 * x - 11 * y), 255};
}

// Smooth enough for JPEG to keep within a few levels, and far from its own mirror image.
std::array<uint8_t, 4> gradientColor(int x, int y) {
    return {uint8_t(8 * y), uint8_t(8 * x), uint8_t(128 + 2 * x - 2 * y), 255};
}

QByteArray bytesOf(const QString& path) {
    return readFile(path);
}

uint32_t le32(const QByteArray& bytes, int at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

Bytes tgaHeader(int type, int colorMapType, int width, int height, int depth, int descriptor = 0) {
    Bytes header(18, 0);
    header[1] = uint8_t(colorMapType);
    header[2] = uint8_t(type);
    header[12] = uint8_t(width);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height);
    header[15] = uint8_t(height >> 8);
    header[16] = uint8_t(depth);
    header[17] = uint8_t(descriptor);
    return header;
}

QByteArray toQBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

class GlbmpFormats : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString writeBytes(const QString& name, const Bytes& bytes) {
        return writeFile(path(name), toQBytes(bytes));
    }
};

// --- round trips -------------------------------------------------------------------------

TEST_F(GlbmpFormats, LosslessFormatsRoundTripExactly) {
    for (const char* name : {"a.bmp", "a.tga", "a.png", "a.gif", "UPPER.PNG"}) {
        SCOPED_TRACE(name);
        TGLBMP written;
        fillPicture(written, 7, 5, distinctColor);
        ASSERT_TRUE(written.SaveToFile(path(name)));

        TGLBMP read;
        ASSERT_TRUE(read.LoadFromFile(path(name)));
        EXPECT_EQ(read.Width, 7);
        EXPECT_EQ(read.Height, 5);
        EXPECT_EQ(read.Pixels, written.Pixels);
    }
}

TEST_F(GlbmpFormats, JpegRoundTripsWithinASmallTolerance) {
    TGLBMP written;
    fillPicture(written, 24, 16, gradientColor);
    written.SetQuality(100);
    ASSERT_TRUE(written.SaveToFile(path("a.jpg")));

    TGLBMP read;
    ASSERT_TRUE(read.LoadFromFile(path("a.jpg")));
    ASSERT_EQ(read.Width, 24);
    ASSERT_EQ(read.Height, 16);
    int worst = 0;
    for (size_t i = 0; i < read.Pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(read.Pixels[i]) - int(written.Pixels[i])));
    EXPECT_LE(worst, 6);
}

TEST_F(GlbmpFormats, GifWithMoreThan256ColoursIsReducedAndStillLoads) {
    TGLBMP written;
    fillPicture(written, 40, 30, [](int x, int y) {
        return std::array<uint8_t, 4>{uint8_t(6 * x), uint8_t(8 * y), uint8_t(3 * x + 2 * y), 255};
    });
    ASSERT_TRUE(written.SaveToFile(path("many.gif")));

    TGLBMP read;
    ASSERT_TRUE(read.LoadFromFile(path("many.gif")));
    ASSERT_EQ(read.Width, 40);
    ASSERT_EQ(read.Height, 30);
    long total = 0;
    for (size_t i = 0; i < read.Pixels.size(); ++i)
        total += std::abs(int(read.Pixels[i]) - int(written.Pixels[i]));
    EXPECT_LT(double(total) / double(read.Pixels.size()), 12.0);
}

// --- what the writers put in the files ---------------------------------------------------

TEST_F(GlbmpFormats, AFileNamedPngIsAPngFile) {
    TGLBMP picture;
    fillPicture(picture, 3, 2, distinctColor);
    ASSERT_TRUE(picture.SaveToFile(path("picture.png")));
    EXPECT_TRUE(bytesOf(path("picture.png")).startsWith("\x89PNG\r\n\x1a\n"));
}

TEST_F(GlbmpFormats, JpegFileOpensInDjpeg) {
    if (!QFile::exists("/usr/bin/djpeg")) GTEST_SKIP() << "djpeg is not installed";
    TGLBMP picture;
    fillPicture(picture, 7, 5, distinctColor);
    ASSERT_TRUE(picture.SaveToFile(path("check.jpg")));

    QProcess djpeg;
    djpeg.start("/usr/bin/djpeg", {"-outfile", path("check.ppm"), path("check.jpg")});
    ASSERT_TRUE(djpeg.waitForFinished(10000));
    EXPECT_EQ(djpeg.exitCode(), 0) << djpeg.readAllStandardError().toStdString();
    EXPECT_TRUE(bytesOf(path("check.ppm")).startsWith("P6\n7 5\n255\n"));
}

TEST_F(GlbmpFormats, SaveTgaWritesHeaderAndBgraRows) {
    TGLBMP picture;
    fillPicture(picture, 300, 2, [](int x, int y) {
        return std::array<uint8_t, 4>{1, 2, 3, uint8_t(x + y)};
    });
    ASSERT_TRUE(picture.SaveToFile(path("wide.tga")));

    const QByteArray file = bytesOf(path("wide.tga"));
    ASSERT_EQ(file.size(), 18 + 2400);
    EXPECT_EQ(file.left(12), QByteArray("\0\0\x02\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(file.mid(12, 6), QByteArray("\x2c\x01\x02\x00\x20\x00", 6)); // 300, 2, depth 32, descriptor
    EXPECT_EQ(file.mid(18, 8), QByteArray("\x03\x02\x01\x00\x03\x02\x01\x01", 8));
}

TEST_F(GlbmpFormats, SaveBmpWritesA32BitFileByteForByte) {
    TGLBMP picture;
    fillPicture(picture, 3, 1, [](int x, int) {
        return x == 0 ? std::array<uint8_t, 4>{255, 0, 0, 77} : std::array<uint8_t, 4>{0, 0, 0, 0};
    });
    ASSERT_TRUE(picture.SaveToFile(path("three.bmp")));

    const QByteArray file = bytesOf(path("three.bmp"));
    ASSERT_EQ(file.size(), 66);
    EXPECT_EQ(file.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(file, 2), 66u);
    EXPECT_EQ(le32(file, 6), 0u);
    EXPECT_EQ(le32(file, 10), 54u);
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), 3u);
    EXPECT_EQ(le32(file, 22), 1u);
    EXPECT_EQ(le32(file, 26), 1u | 32u << 16); // planes, bits per pixel
    EXPECT_EQ(le32(file, 30), 0u);
    EXPECT_EQ(le32(file, 34), 12u);
    EXPECT_EQ(file.mid(54, 4), QByteArray("\x00\x00\xff\x4d", 4));
}

TEST_F(GlbmpFormats, GifMarksTopLeftColourTransparentAndAsBackground) {
    TGLBMP picture;
    // The top row is the last stored row; its first pixel is the only green one.
    fillPicture(picture, 4, 3, [](int x, int y) {
        return x == 0 && y == 2 ? std::array<uint8_t, 4>{0, 200, 0, 255} : distinctColor(x, y);
    });
    ASSERT_TRUE(picture.SaveToFile(path("key.gif")));

    const QByteArray file = bytesOf(path("key.gif"));
    ASSERT_TRUE(file.startsWith("GIF89a"));
    const int background = uint8_t(file[11]);
    ASSERT_TRUE(uint8_t(file[10]) & 0x80) << "global colour table";
    EXPECT_EQ(file.mid(13 + 3 * background, 3), QByteArray("\x00\xc8\x00", 3));
    const int control = file.indexOf(QByteArray("\x21\xf9\x04", 3));
    ASSERT_GE(control, 0);
    EXPECT_TRUE(uint8_t(file[control + 3]) & 0x01) << "transparent flag";
    EXPECT_EQ(uint8_t(file[control + 6]), background);
}

// The zlib stream header of the first IDAT chunk tells the compression level class
// (0: level 0-1, 1: 2-5, 2: 6, 3: 7-9); level 0 stores the data uncompressed.
TEST_F(GlbmpFormats, PngCompressionFollowsQuality) {
    struct Case {
        int quality, levelClass;
    };
    for (const Case c : {Case{1, 0}, Case{50, 1}, Case{75, 2}, Case{100, 3}}) {
        SCOPED_TRACE(c.quality);
        TGLBMP picture;
        fillPicture(picture, 64, 64, [](int, int) { return std::array<uint8_t, 4>{9, 9, 9, 255}; });
        picture.SetQuality(c.quality);
        ASSERT_TRUE(picture.SaveToFile(path("level.png")));

        const QByteArray file = bytesOf(path("level.png"));
        const int idat = file.indexOf("IDAT");
        ASSERT_GT(idat, 0);
        EXPECT_EQ(uint8_t(file[idat + 5]) >> 6, c.levelClass);
        const bool stored = ((uint8_t(file[idat + 6]) >> 1) & 3) == 0;
        EXPECT_EQ(stored, c.quality == 1);
        if (c.quality == 1)
            EXPECT_GT(file.size(), 64 * (64 * 3 + 1));
        else
            EXPECT_LT(file.size(), 1000);
    }
}

// A quality of 100 gives quantisation tables of all ones.
TEST_F(GlbmpFormats, JpegQualityReachesTheEncoder) {
    TGLBMP picture;
    fillPicture(picture, 8, 8, gradientColor);
    picture.SetQuality(100);
    ASSERT_TRUE(picture.SaveToFile(path("q.jpg")));
    const QByteArray file = bytesOf(path("q.jpg"));
    const int dqt = file.indexOf(QByteArray("\xff\xdb", 2));
    ASSERT_GT(dqt, 0);
    EXPECT_EQ(file.mid(dqt + 5, 64), QByteArray(64, '\x01'));

    picture.SetQuality(50); // the standard tables as they are: luminance starts 16, 11, 12
    ASSERT_TRUE(picture.SaveToFile(path("q.jpg")));
    const QByteArray half = bytesOf(path("q.jpg"));
    EXPECT_EQ(half.mid(half.indexOf(QByteArray("\xff\xdb", 2)) + 5, 3), QByteArray("\x10\x0b\x0c"));
}

TEST_F(GlbmpFormats, WritersLeavePixelsUnchangedAndNeedPixels) {
    TGLBMP picture;
    fillPicture(picture, 5, 3, [](int x, int y) {
        return std::array<uint8_t, 4>{uint8_t(x), uint8_t(50 + y), uint8_t(200 + x), uint8_t(x * y)};
    });
    const Bytes before(picture.Pixels.begin(), picture.Pixels.end());
    for (const char* name : {"a.bmp", "a.jpg", "a.png", "a.gif", "a.tga"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(picture.SaveToFile(path(name)));
        EXPECT_EQ(picture.Pixels, before);

        // A folder that does not exist: the file cannot be created.
        EXPECT_THROW(picture.SaveToFile(path(QString("missing/") + name)), KubiqoError);
        EXPECT_EQ(picture.Pixels, before);

        TGLBMP empty;
        EXPECT_FALSE(empty.SaveToFile(path(QString("empty") + name)));
        EXPECT_FALSE(QFile::exists(path(QString("empty") + name)));
    }
}

// An encoder that gives up half-way leaves the file that was there, and no partial file.
TEST_F(GlbmpFormats, FailedEncodeKeepsTheFileThatWasThere) {
    TGLBMP picture;
    fillPicture(picture, 65501, 1, distinctColor); // one pixel wider than JPEG allows
    writeFile(path("keep.jpg"), "old content");
    try {
        picture.SaveToFile(path("keep.jpg"));
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_TRUE(error.message().contains("65500")) << error.message().toStdString();
    }
    EXPECT_EQ(bytesOf(path("keep.jpg")), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.jpg"});
}

TEST_F(GlbmpFormats, UncreatableFileNamesThePath) {
    TGLBMP picture;
    fillPicture(picture, 2, 2, distinctColor);
    for (const char* name : {"a.bmp", "a.jpg", "a.png", "a.gif", "a.tga"}) {
        SCOPED_TRACE(name);
        const QString target = path(QString("missing/") + name);
        try {
            picture.SaveToFile(target);
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message(), "Cannot create file " + target);
        }
    }
}

// A full disk: every writer keeps the file that was there, reports the failure and leaves no
// temporary file, whether nothing fits or all but the last KiB does.
TEST_F(GlbmpFormats, WriteFailureKeepsTheFileThatWasThere) {
    TGLBMP picture;
    // Noise, so that every encoder's output is far beyond a KiB.
    fillPicture(picture, 200, 150, [](int x, int y) {
        const uint32_t h = uint32_t(x * 7919 + y * 104729) * 2654435761u;
        return std::array<uint8_t, 4>{uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), 255};
    });
    for (const char* name : {"a.bmp", "a.tga", "a.jpg", "a.png", "a.gif"}) {
        ASSERT_TRUE(picture.SaveToFile(path(QString("whole-") + name)));
        const qint64 whole = QFileInfo(path(QString("whole-") + name)).size();
        ASSERT_GT(whole, 4096) << name;
        for (const qint64 room : {qint64(0), whole - 1024}) {
            SCOPED_TRACE(std::string(name) + " with room for " + std::to_string(room) + " bytes");
            const QString target = writeFile(path(name), "old content");
            bool saved = false;
            QString error;
            {
                FileSizeLimit full(room);
                try {
                    saved = picture.SaveToFile(target);
                } catch (const KubiqoError& e) {
                    error = e.message();
                }
            }
            EXPECT_FALSE(saved);
            // BMP and TGA report with their result; the encoders raise the stream's error.
            const bool ownWriter = QString(name).endsWith(".bmp") || QString(name).endsWith(".tga");
            EXPECT_EQ(error, ownWriter ? QString() : QString("Stream write error"));
            EXPECT_EQ(bytesOf(target), QByteArray("old content"));
            EXPECT_EQ(QDir(dir.path()).entryList({QString(name) + "*"}, QDir::Files | QDir::Hidden),
                      QStringList{name});
        }
        // With room again the same writer replaces the file.
        ASSERT_TRUE(picture.SaveToFile(path(name)));
        EXPECT_EQ(bytesOf(path(name)), bytesOf(path(QString("whole-") + name)));
    }
}

// A name that exists and is not a regular file is written through, never replaced.
TEST_F(GlbmpFormats, NamesThatAreNotRegularFilesAreWrittenThrough) {
    TGLBMP picture;
    fillPicture(picture, 40, 30, gradientColor);
    ASSERT_TRUE(picture.SaveToFile(path("plain.bmp")));

    // A named pipe: whoever reads it gets the whole file, and the pipe stays a pipe.
    const QByteArray pipe = QFile::encodeName(path("pipe.bmp"));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] {
        const int fd = ::open(pipe.constData(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, int(n));
        if (fd >= 0) ::close(fd);
    });
    const bool saved = picture.SaveToFile(path("pipe.bmp"));
    reader.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(received, bytesOf(path("plain.bmp")));
    struct stat status;
    ASSERT_EQ(::lstat(pipe.constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // A link to a device that is always full: the device reports the failure, the link stays.
    ASSERT_TRUE(QFile::link("/dev/full", path("full.png")));
    try {
        picture.SaveToFile(path("full.png"));
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Stream write error");
    }
    EXPECT_EQ(QFileInfo(path("full.png")).symLinkTarget(), "/dev/full");
}

// --- TGA reader --------------------------------------------------------------------------

TEST_F(GlbmpFormats, TgaDepth24BecomesRgbaWithOpaqueAlpha) {
    Bytes file = tgaHeader(2, 0, 2, 2, 24);
    const Bytes data = {10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    file.insert(file.end(), data.begin(), data.end());
    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(writeBytes("small.tga", file)));
    EXPECT_EQ(picture.Width, 2);
    EXPECT_EQ(picture.Height, 2);
    EXPECT_EQ(picture.Pixels, (Bytes{30, 20, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}));
}

TEST_F(GlbmpFormats, TgaDepth32KeepsAlpha) {
    Bytes file = tgaHeader(2, 0, 2, 1, 32);
    const Bytes data = {10, 20, 30, 40, 1, 2, 3, 0};
    file.insert(file.end(), data.begin(), data.end());
    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(writeBytes("alpha.tga", file)));
    EXPECT_EQ(picture.Pixels, (Bytes{30, 20, 10, 40, 3, 2, 1, 0}));
}

TEST_F(GlbmpFormats, TgaImageIdIsSkippedAndTopDownRowsAreTurned) {
    Bytes file = tgaHeader(2, 0, 1, 2, 24, 0x20);
    file[0] = 3;
    const Bytes rest = {'i', 'd', '!', 1, 1, 1, 2, 2, 2};
    file.insert(file.end(), rest.begin(), rest.end());
    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(writeBytes("topdown.tga", file)));
    // The first stored row is the top row, which is our last.
    EXPECT_EQ(picture.Pixels, (Bytes{2, 2, 2, 255, 1, 1, 1, 255}));
}

TEST_F(GlbmpFormats, TgaReaderRefusesWhatItCannotRead) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes shortData = tgaHeader(2, 0, 100, 100, 24);
    shortData.resize(18 + 29999, 7);
    Bytes runLength = tgaHeader(10, 0, 1, 1, 24);
    runLength.resize(18 + 3, 7);
    Bytes colorMapped = tgaHeader(2, 1, 1, 1, 24);
    colorMapped.resize(18 + 3, 7);
    Bytes depth16 = tgaHeader(2, 0, 1, 1, 16);
    depth16.resize(18 + 2, 7);
    Bytes huge = tgaHeader(2, 0, 65535, 65535, 32);
    huge.resize(18 + 1000, 7);
    for (const Case& c :
         {Case{"29,999 of 30,000 data bytes", shortData}, Case{"run-length type 10", runLength},
          Case{"colour map", colorMapped}, Case{"depth 16", depth16}, Case{"65535 x 65535 header", huge}}) {
        SCOPED_TRACE(c.what);
        TGLBMP picture;
        fillPicture(picture, 1, 1, distinctColor);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(picture.LoadFromFile(writeBytes("bad.tga", c.file)));
        EXPECT_LT(timer.elapsed(), 500);
        EXPECT_FALSE(picture.hasPixels());
    }
}

TEST_F(GlbmpFormats, TgaShorterThanItsHeaderIsAReadError) {
    TGLBMP picture;
    try {
        picture.LoadFromFile(writeBytes("stub.tga", Bytes(17, 0)));
        FAIL() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Read beyond end of file");
    }
}

// --- damaged files -----------------------------------------------------------------------

// Makes a real file of the format and spoils it.
QByteArray damagedCopy(const QString& realFile, const std::function<void(QByteArray&)>& spoil) {
    QByteArray bytes = readFile(realFile);
    spoil(bytes);
    return bytes;
}

TEST_F(GlbmpFormats, DamagedFilesRaiseTheDecodersText) {
    TGLBMP source;
    fillPicture(source, 40, 30, gradientColor);
    for (const char* name : {"real.jpg", "real.png", "real.gif", "real.bmp"})
        ASSERT_TRUE(source.SaveToFile(path(name)));

    struct Case {
        const char* name;
        QByteArray content;
        const char* expectedText; // part of the decoder's message
    };
    const Case cases[] = {
        {"garbage.jpg", "this is not a picture at all", "Not a JPEG file"},
        {"empty.jpg", "", "Empty input file"},
        {"badmarker.jpg",
         damagedCopy(path("real.jpg"),
                     [](QByteArray& b) { b[b.indexOf(QByteArray("\xff\xc0", 2)) + 4] = 9; }),
         "precision"},
        {"garbage.png", "this is not a picture at all", "Not a PNG file"},
        {"truncated.png", readFile(path("real.png")).left(60), "Read beyond end of file"},
        {"badcrc.png", damagedCopy(path("real.png"), [](QByteArray& b) { b[20] = char(b[20] ^ 0x40); }),
         "CRC"},
        {"garbage.gif", "this is not a picture at all", "not in GIF format"},
        {"truncated.gif", readFile(path("real.gif")).left(readFile(path("real.gif")).size() / 2), "read"},
        {"garbage.bmp", "BM this is not a picture at all", "image"},
        {"truncated.bmp", readFile(path("real.bmp")).left(30), "image"},
        {"halfdata.bmp", readFile(path("real.bmp")).left(54 + 40 * 15 * 4), "shorter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBMP picture;
        try {
            const bool loaded = picture.LoadFromFile(writeFile(path(c.name), c.content));
            ADD_FAILURE() << "no error, result " << loaded;
        } catch (const KubiqoError& error) {
            EXPECT_FALSE(error.message().isEmpty());
            EXPECT_TRUE(error.message().contains(c.expectedText, Qt::CaseInsensitive))
                << error.message().toStdString();
        }
        EXPECT_FALSE(picture.hasPixels());
    }
}

void putBigEndian16(QByteArray& bytes, int at, int value) {
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}

void putBigEndian32(QByteArray& bytes, int at, uint32_t value) {
    putBigEndian16(bytes, at, int(value >> 16));
    putBigEndian16(bytes, at + 2, int(value & 0xffff));
}

// A PNG whose header announces another size, with a correct checksum.
QByteArray pngAnnouncing(const QByteArray& real, uint32_t width, uint32_t height) {
    QByteArray bytes = real;
    putBigEndian32(bytes, 16, width);
    putBigEndian32(bytes, 20, height);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17);
    putBigEndian32(bytes, 29, uint32_t(crc));
    return bytes;
}

TEST_F(GlbmpFormats, AnnouncedSizesBeyondTheFileAreRefusedBeforeAllocating) {
    TGLBMP source;
    fillPicture(source, 4, 4, distinctColor);
    for (const char* name : {"real.jpg", "real.png", "real.gif"})
        ASSERT_TRUE(source.SaveToFile(path(name)));
    const QByteArray jpeg = readFile(path("real.jpg"));
    const int sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    QByteArray hugeJpeg = jpeg;
    putBigEndian16(hugeJpeg, sof + 5, 65000);
    putBigEndian16(hugeJpeg, sof + 7, 65000);
    QByteArray hugeGif = readFile(path("real.gif"));
    hugeGif.replace(6, 4, QByteArray("\xff\xff\xff\xff", 4));

    struct Case {
        const char* name;
        QByteArray content;
        const char* expectedText;
    };
    const Case cases[] = {
        {"huge.jpg", hugeJpeg, "Image too large"},
        {"huge.png", pngAnnouncing(readFile(path("real.png")), 60000, 60000), "Image too large"},
        {"thin.png", pngAnnouncing(readFile(path("real.png")), 10000, 10000), "cannot be held"},
        {"huge.gif", hugeGif, "Image too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBMP picture;
        QElapsedTimer timer;
        timer.start();
        try {
            picture.LoadFromFile(writeFile(path(c.name), c.content));
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_TRUE(error.message().contains(c.expectedText)) << error.message().toStdString();
        }
        EXPECT_LT(timer.elapsed(), 500);
        EXPECT_FALSE(picture.hasPixels());
    }
}

// A 1-bit greyscale PNG of vertical stripes one pixel wide, as a line drawing or a scan of
// text is stored: each row is a filter byte and width / 8 bytes of 0x55.
QByteArray oneBitStripesPng(uint32_t width, uint32_t height) {
    QByteArray rows;
    for (uint32_t y = 0; y < height; ++y)
        rows.append(char(0)).append(QByteArray(int(width / 8), char(0x55)));
    QByteArray packed(int(compressBound(uLong(rows.size()))), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()), 9);
    packed.resize(int(packedSize));
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&file](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type, 4) + data;
        QByteArray length(4, '\0'), crc(4, '\0');
        putBigEndian32(length, 0, uint32_t(data.size()));
        putBigEndian32(crc, 0, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
        file += length + body + crc;
    };
    QByteArray header(13, '\0');
    putBigEndian32(header, 0, width);
    putBigEndian32(header, 4, height);
    header[8] = 1; // bits per pixel
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", QByteArray());
    return file;
}

// Such a picture packs far tighter than the RGBA it is read as; it is a sound file, not a
// damaged one.
TEST_F(GlbmpFormats, AOneBitPngPackedTighterThanItsRgbaLoads) {
    const QByteArray file = oneBitStripesPng(1024, 1024);
    ASSERT_LT(file.size(), 1024 * 1024 * 4 / 1032) << "the fixture packs no tighter than RGBA";
    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(writeFile(path("stripes.png"), file)));
    ASSERT_EQ(picture.Width, 1024);
    ASSERT_EQ(picture.Height, 1024);
    // 0x55: the first pixel of each byte is black, the second white.
    EXPECT_EQ(picture.Pixels[0], 0);
    EXPECT_EQ(picture.Pixels[4], 255);
    EXPECT_EQ(picture.Pixels[size_t(1023) * 1024 * 4 + 1023 * 4], 255);
}

// Peak resident memory of the process so far, in MiB.
long peakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// --- BMP run-length files ------------------------------------------------------------------

// An 8-bit run-length BMP of width x height whose palette entry i is (i, 0, 255 - i) as RGB.
QByteArray runLengthBmp(int width, int height, const QByteArray& runs) {
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette.append(char(255 - i)).append(char(0)).append(char(i)).append(char(0));
    const uint32_t offset = 14 + 40 + uint32_t(palette.size());
    QByteArray file(int(offset), '\0');
    file[0] = 'B';
    file[1] = 'M';
    auto put32 = [&](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char(value >> (8 * i));
    };
    put32(2, offset + uint32_t(runs.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1; // planes
    file[28] = 8; // bits per pixel
    put32(30, 1); // 8-bit runs
    put32(34, uint32_t(runs.size()));
    put32(46, 256); // colours used
    file.replace(54, palette.size(), palette);
    return file + runs;
}

TEST_F(GlbmpFormats, RunLengthBmpLoads) {
    // Bottom row: 2 of colour 10, 1 of colour 200; top row: 3 of colour 7; end of picture.
    const QByteArray runs = QByteArray::fromHex("020a01c8 0000 0307 0001");
    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(writeFile(path("runs.bmp"), runLengthBmp(3, 2, runs))));
    ASSERT_EQ(picture.Width, 3);
    ASSERT_EQ(picture.Height, 2);
    EXPECT_EQ(picture.Pixels, (Bytes{10, 0, 245, 255, 10, 0, 245, 255, 200, 0, 55,  255, //
                                     7,  0, 248, 255, 7,  0, 248, 255, 7,   0, 248, 255}));
}

// Two bytes (end of picture) can announce 16000 x 16000 pixels of nothing; Qt's reader would
// build a gigabyte of them.
TEST_F(GlbmpFormats, RunLengthBmpAnnouncingFarMoreThanItHoldsIsRefused) {
    const QByteArray endOfPicture = QByteArray::fromHex("0001");
    const long before = peakMemoryMiB();
    QElapsedTimer timer;
    timer.start();
    TGLBMP picture;
    try {
        picture.LoadFromFile(writeFile(path("nothing.bmp"), runLengthBmp(16000, 16000, endOfPicture)));
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Damaged BMP file: 16000 x 16000 pixels cannot be held in 2 bytes");
    }
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_LT(peakMemoryMiB() - before, 32);
    EXPECT_FALSE(picture.hasPixels());
}

// --- GIF reader --------------------------------------------------------------------------

// Writes a GIF with giflib directly: a screen of screenWidth x screenHeight with one image.
struct GifImage {
    int screenWidth, screenHeight, left, top, width, height;
    bool interlaced;
    int background;
    std::vector<uint8_t> indices; // top row first, in picture order
};

int writeToQFile(GifFileType* gif, const GifByteType* data, int length) {
    return int(static_cast<QFile*>(gif->UserData)->write(reinterpret_cast<const char*>(data), length));
}

void writeGifFile(const QString& path, const GifImage& image, const std::vector<GifColorType>& colors) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    int error = 0;
    GifFileType* gif = EGifOpen(&file, writeToQFile, &error);
    ASSERT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
    EGifPutScreenDesc(gif, image.screenWidth, image.screenHeight, 8, image.background, map);
    EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, nullptr);
    const int passStart[] = {0, 4, 2, 1}, passStep[] = {8, 8, 4, 2};
    std::vector<int> order;
    if (image.interlaced) {
        for (int pass = 0; pass < 4; ++pass)
            for (int y = passStart[pass]; y < image.height; y += passStep[pass])
                order.push_back(y);
    } else {
        for (int y = 0; y < image.height; ++y)
            order.push_back(y);
    }
    for (int y : order)
        EGifPutLine(gif, const_cast<GifPixelType*>(&image.indices[size_t(y * image.width)]), image.width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
}

const std::vector<GifColorType> fourColors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Red of the stored pixel at column x, row y counted from the top.
int redAtFromTop(const TGLBMP& picture, int x, int yFromTop) {
    return picture.Pixels[(size_t(picture.Height - 1 - yFromTop) * size_t(picture.Width) + size_t(x)) * 4];
}

// The picture as letters, one string per row from the top: K black, R red, G green, B blue.
std::vector<std::string> colourRowsFromTop(const TGLBMP& picture) {
    std::vector<std::string> rows;
    for (int y = picture.Height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < picture.Width; ++x) {
            const uint8_t* p = &picture.Pixels[(size_t(y) * size_t(picture.Width) + size_t(x)) * 4];
            row += p[0] ? 'R' : p[1] ? 'G' : p[2] ? 'B' : 'K';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(GlbmpFormats, GifInterlacedRowsLandInTheirPlace) {
    GifImage image{1, 11, 0, 0, 1, 11, true, 0, {}};
    for (int y = 0; y < 11; ++y)
        image.indices.push_back(uint8_t(y % 4));
    writeGifFile(path("interlaced.gif"), image, fourColors);

    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(path("interlaced.gif")));
    ASSERT_EQ(picture.Height, 11);
    for (int y = 0; y < 11; ++y)
        EXPECT_EQ(redAtFromTop(picture, 0, y), y % 4 == 1 ? 255 : 0) << "row " << y;
}

// The first image is drawn at its place on the logical screen, over the background colour.
TEST_F(GlbmpFormats, GifImageIsPlacedOnItsScreen) {
    GifImage image{4, 3, 1, 1, 2, 2, false, 1, {3, 3, 3, 3}};
    writeGifFile(path("placed.gif"), image, fourColors);

    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(path("placed.gif")));
    ASSERT_EQ(picture.Width, 4);
    ASSERT_EQ(picture.Height, 3);
    // Rows from the top: R is the red background, B the blue image.
    EXPECT_EQ(colourRowsFromTop(picture), (std::vector<std::string>{"RRRR", "RBBR", "RBBR"}));
    const uint8_t* topLeft = &picture.Pixels[size_t(2 * 4) * 4];
    EXPECT_EQ(Bytes(topLeft, topLeft + 4), (Bytes{255, 0, 0, 255}));
}

// A few bytes can put a small image far out on a huge screen; painting that screen would cost
// up to a gigabyte of background, so the picture is the image alone.
TEST_F(GlbmpFormats, GifScreenOfMostlyBackgroundGivesTheImageAlone) {
    GifImage image{2, 2, 30208, 8192, 3, 2, false, 1, {3, 3, 0, 3, 0, 3}};
    writeGifFile(path("far.gif"), image, fourColors);

    const long before = peakMemoryMiB();
    QElapsedTimer timer;
    timer.start();
    TGLBMP picture;
    ASSERT_TRUE(picture.LoadFromFile(path("far.gif")));
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_LT(peakMemoryMiB() - before, 32);
    ASSERT_EQ(picture.Width, 3);
    ASSERT_EQ(picture.Height, 2);
    EXPECT_EQ(colourRowsFromTop(picture), (std::vector<std::string>{"BBK", "BKB"}));
}

// --- colour loaders: alpha and orientation -----------------------------------------------

TEST_F(GlbmpFormats, LoadedAlphaIsOpaqueWhateverWasWritten) {
    TGLBMP written;
    fillPicture(written, 3, 2, [](int x, int y) {
        auto c = distinctColor(x, y);
        c[3] = uint8_t(40 * x + y);
        return c;
    });
    for (const char* name : {"a.bmp", "a.png", "a.gif", "a.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(written.SaveToFile(path(name)));
        TGLBMP read;
        ASSERT_TRUE(read.LoadFromFile(path(name)));
        for (size_t i = 3; i < read.Pixels.size(); i += 4)
            ASSERT_EQ(read.Pixels[i], 255) << "pixel " << i / 4;
    }
}

// --- hostile files -----------------------------------------------------------------------

// An empty file once made the GIF reader hand a null pointer to memcpy.
TEST_F(GlbmpFormats, EmptyFilesAreRefusedWithoutPixels) {
    for (const char* name : {"empty.bmp", "empty.jpg", "empty.png", "empty.gif", "empty.tga"}) {
        SCOPED_TRACE(name);
        TGLBMP picture;
        try {
            EXPECT_FALSE(picture.LoadFromFile(writeFile(path(name), QByteArray())));
        } catch (const KubiqoError& error) {
            EXPECT_FALSE(error.message().isEmpty());
        }
        EXPECT_FALSE(picture.hasPixels());
    }
}

// Found by fuzzing: Qt's reader takes a header of a size it does not know (0x27000000, 1,
// 0x2800) as the old OS/2 header; those made it build pictures of hundreds of megabytes (up to
// 17993 x 4152) out of a few dozen bytes. A Windows header cut off is refused as such.
TEST_F(GlbmpFormats, BmpHeaderAnnouncingMoreThanTheFileHoldsIsRefusedAtOnce) {
    const QString shorter = "Damaged BMP file: it is shorter than its header announces";
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray::fromHex("424d4e000000000000003300000300000027002"
                             "8e3cc010020000000f53c007650ff"),
         shorter},
        {QByteArray::fromHex("424d3a00000000000000280000000100000062"
                             "6d70e40100200"
                             "0424d"),
         shorter},
        {QByteArray::fromHex("424d3a000000000000003600002800000047494638100100100001000000"
                             "01002000000000000400000000000000000000000000ff0000ff"),
         shorter},
        {QByteArray::fromHex("424d3a0000000000000036000000280000001000000010000000010020"),
         "Damaged BMP file: its image header is cut off"},
    };
    for (const auto& [input, message] : cases) {
        SCOPED_TRACE(input.toHex().toStdString());
        TGLBMP picture;
        QElapsedTimer timer;
        timer.start();
        try {
            picture.LoadFromFile(writeFile(path("cutoff.bmp"), input));
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message().toStdString(), message.toStdString());
        }
        EXPECT_LT(timer.elapsed(), 500);
        EXPECT_FALSE(picture.hasPixels());
    }
}

// Rows of a BMP are padded to four bytes, the last one too: a file without the last row's
// padding is shorter than its header announces, however little is missing.
TEST_F(GlbmpFormats, BmpWithoutThePaddingOfItsLastRowIsRefused) {
    // 2 x 2 pixels of 24 bits: 6 bytes of colour and 2 of padding a row.
    QByteArray file = QByteArray::fromHex("424d46000000000000003600000028000000020000000200000001001800"
                                          "000000001000000000000000000000000000000000000000");
    ASSERT_EQ(file.size(), 54);
    file += QByteArray::fromHex("0000ff00ff000000"
                                "ff0000ffffff0000");
    ASSERT_EQ(file.size(), 70);
    {
        TGLBMP whole;
        ASSERT_TRUE(whole.LoadFromFile(writeFile(path("whole.bmp"), file)));
        ASSERT_EQ(whole.Width, 2);
        ASSERT_EQ(whole.Height, 2);
    }
    for (int missing : {1, 2}) {
        SCOPED_TRACE(missing);
        TGLBMP picture;
        try {
            picture.LoadFromFile(writeFile(path("unpadded.bmp"), file.left(file.size() - missing)));
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message(), "Damaged BMP file: it is shorter than its header announces");
        }
        EXPECT_FALSE(picture.hasPixels());
    }
}

// Found by fuzzing: 44 bytes announcing a 2432 x 18009 image made the reader fill 175 MB of
// background before the missing image data showed.
TEST_F(GlbmpFormats, GifImageLargerThanItsDataCanHoldIsRefusedAtOnce) {
    const QByteArray tiny = QByteArray::fromHex("474946383961010001"
                                                "00f000000000ff00000021f9040100fc00002c"
                                                "00000000800959467f0000440181003b");
    ASSERT_EQ(tiny.size(), 44);
    TGLBMP picture;
    const long before = peakMemoryMiB();
    try {
        picture.LoadFromFile(writeFile(path("tiny.gif"), tiny));
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Damaged GIF file: 2432 x 18009 pixels cannot be held in 44 bytes");
    }
    EXPECT_FALSE(picture.hasPixels());
    EXPECT_LT(peakMemoryMiB() - before, 32);
}

// Found by fuzzing: an image 0 pixels wide placed 255 rows down with a height of 63777 made
// the reader fill a 4101 x 64032 screen (1 GB) with background.
TEST_F(GlbmpFormats, GifImageWithoutPixelsIsRefused) {
    GifImage image{4101, 7, 0, 0, 1, 1, false, 0, {0}};
    writeGifFile(path("one.gif"), image, fourColors);
    QByteArray empty = readFile(path("one.gif"));
    ASSERT_EQ(empty[25], ',');
    empty.replace(26, 8, QByteArray("\x00\x00\xff\x00\x00\x00\x21\xf9", 8));
    TGLBMP picture;
    const long before = peakMemoryMiB();
    try {
        picture.LoadFromFile(writeFile(path("empty-image.gif"), empty));
        ADD_FAILURE() << "no error";
    } catch (const KubiqoError& error) {
        EXPECT_EQ(error.message(), "Damaged GIF file: its image is 0 x 63777 pixels");
    }
    EXPECT_FALSE(picture.hasPixels());
    EXPECT_LT(peakMemoryMiB() - before, 32);
}

TEST_F(GlbmpFormats, HugeAnnouncedSizesCostNeitherTimeNorMemory) {
    TGLBMP source;
    fillPicture(source, 2, 2, distinctColor);
    ASSERT_TRUE(source.SaveToFile(path("real.png")));
    GifImage image{2, 2, 0, 0, 2, 2, false, 0, {0, 1, 2, 3}};
    writeGifFile(path("real.gif"), image, fourColors);
    // The image descriptor follows the 13-byte screen and the 4-colour table: an image at
    // 65535, 65535 of 34465 x 34465 pixels needs a 100000 x 100000 screen.
    QByteArray hugeGif = readFile(path("real.gif"));
    ASSERT_EQ(hugeGif[25], ',');
    hugeGif.replace(26, 8, QByteArray("\xff\xff\xff\xff\xa1\x86\xa1\x86", 8));
    Bytes hugeTga = tgaHeader(2, 0, 65535, 65535, 32);
    hugeTga.resize(18 + 4096, 7);

    const long before = peakMemoryMiB();
    QElapsedTimer timer;
    timer.start();
    TGLBMP picture;
    EXPECT_FALSE(picture.LoadFromFile(writeBytes("huge.tga", hugeTga)));
    for (const auto& file : {std::pair<const char*, QByteArray>{
                                 "huge.png", pngAnnouncing(readFile(path("real.png")), 100000, 100000)},
                             std::pair<const char*, QByteArray>{"huge.gif", hugeGif}}) {
        SCOPED_TRACE(file.first);
        try {
            picture.LoadFromFile(writeFile(path(file.first), file.second));
            ADD_FAILURE() << "no error";
        } catch (const KubiqoError& error) {
            EXPECT_TRUE(error.message().contains("Image too large")) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains("100000 x 100000")) << error.message().toStdString();
        }
    }
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(picture.hasPixels());
    // 100000 x 100000 RGBA would be 37 GiB; nothing near even a thousandth of that is touched.
    EXPECT_LT(peakMemoryMiB() - before, 32);
}

} // namespace
