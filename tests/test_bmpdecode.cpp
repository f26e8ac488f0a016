// Our BMP reader against Qt's, which decided how BMP photos looked until now: files of every kind
// written here, decoded by both, equal pixel for pixel; broken files refused with a clear message.
#include "picture/bmpdecode.h"
#include "picture/kubiqoerror.h"
#include "picture/overwhite.h"
#include "scene/glbmp.h"
#include "support/testsupport.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>

namespace {

void put16(QByteArray& bytes, uint32_t value) {
    bytes.append(char(value)).append(char(value >> 8));
}
void put32(QByteArray& bytes, uint32_t value) {
    put16(bytes, value);
    put16(bytes, value >> 16);
}

// A BMP file to write.
struct BmpKind {
    const char* name;
    int headerSize;    // 12 (OS/2), 40, 64, 108 or 124
    int width, height; // a negative height stores the rows top row first
    int bits;
    uint32_t compression;          // 0 plain, 1 8-bit runs, 2 4-bit runs, 3 bit fields
    int paletteColours;            // palette entries written
    uint32_t coloursUsed;          // the header's count; 0 means all 2^bits
    std::array<uint32_t, 4> masks; // red, green, blue (after a 40-byte header), and alpha (in a 108+ one)
    QByteArray runs;               // the pixel data of a run-length file; others get rows of noise
};

// Every byte different and without pattern, so a shifted, flipped or mis-padded row shows.
QByteArray noise(int size, uint32_t seed) {
    QByteArray bytes;
    uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.append(char(state >> 24));
    }
    return bytes;
}

QByteArray bmpFile(const BmpKind& kind) {
    QByteArray info;
    put32(info, uint32_t(kind.headerSize));
    if (kind.headerSize == 12) {
        put16(info, uint32_t(kind.width));
        put16(info, uint32_t(kind.height));
        put16(info, 1);
        put16(info, uint32_t(kind.bits));
    } else {
        put32(info, uint32_t(kind.width));
        put32(info, uint32_t(kind.height));
        put16(info, 1);
        put16(info, uint32_t(kind.bits));
        put32(info, kind.compression);
        put32(info, 0);
        put32(info, 2835);
        put32(info, 2835);
        put32(info, kind.coloursUsed);
        put32(info, 0);
        if (kind.headerSize >= 108)
            for (uint32_t mask : kind.masks)
                put32(info, mask);
        info.append(QByteArray(kind.headerSize - info.size(), '\0'));
    }
    QByteArray extra;
    if (kind.headerSize < 108 && kind.compression == 3)
        for (int i = 0; i < 3; ++i)
            put32(extra, kind.masks[size_t(i)]);
    for (int i = 0; i < kind.paletteColours; ++i) {
        extra.append(char(i * 37)).append(char(255 - i * 11)).append(char(i * 89 + 5));
        if (kind.headerSize != 12) extra.append('\0');
    }
    const int rowBytes = (kind.width * kind.bits + 31) / 32 * 4;
    const QByteArray data =
        kind.runs.isEmpty() ? noise(rowBytes * std::abs(kind.height), uint32_t(kind.width * 131 + kind.bits))
                            : kind.runs;
    const uint32_t offset = uint32_t(14 + info.size() + extra.size());
    QByteArray file("BM");
    put32(file, offset + uint32_t(data.size()));
    put32(file, 0);
    put32(file, offset);
    return file + info + extra + data;
}

// A decoded picture: RGBA rows from the top.
struct Decoded {
    int width = 0, height = 0;
    bool alpha = false;
    QByteArray rgba;
};

// Qt's reader. Pixels that runs leave out are whatever the memory Qt decodes into held; here it
// decodes into a picture of our own filled with index 0.
bool decodeByQt(const QString& path, bool keepAlpha, Decoded& result) {
    QImageReader reader(path, "bmp");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    QImage image;
    if (size.width() > 0 && size.height() != 0 &&
        int64_t(size.width()) * std::abs(size.height()) <= (1 << 24)) {
        image = QImage(size.width(), std::abs(size.height()), QImage::Format_Indexed8);
        image.fill(0);
    }
    if (!reader.read(&image)) return false;
    const bool alpha = keepAlpha && image.hasAlphaChannel();
    const QImage rgba = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    result = Decoded{rgba.width(), rgba.height(), alpha, {}};
    for (int y = 0; y < rgba.height(); ++y)
        result.rgba.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    return true;
}

Decoded decodeByUs(const QByteArray& file, bool keepAlpha) {
    const BmpPicture picture =
        DecodeBmp(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), keepAlpha);
    Decoded result{picture.width, picture.height, picture.hasAlpha, {}};
    for (int y = picture.height - 1; y >= 0; --y)
        result.rgba.append(reinterpret_cast<const char*>(picture.pixels.data()) +
                               size_t(y) * size_t(picture.width) * 4,
                           picture.width * 4);
    return result;
}

// "" when equal; otherwise where they first differ.
std::string difference(const Decoded& ours, const Decoded& qt) {
    if (ours.width != qt.width || ours.height != qt.height)
        return "size " + std::to_string(ours.width) + " x " + std::to_string(ours.height) + ", Qt " +
               std::to_string(qt.width) + " x " + std::to_string(qt.height);
    if (ours.alpha != qt.alpha)
        return "alpha " + std::to_string(ours.alpha) + ", Qt " + std::to_string(qt.alpha);
    for (int i = 0; i < ours.rgba.size(); i += 4)
        if (ours.rgba.mid(i, 4) != qt.rgba.mid(i, 4))
            return "pixel " + std::to_string(i / 4 % ours.width) + ", " + std::to_string(i / 4 / ours.width) +
                   " from the top: " + ours.rgba.mid(i, 4).toHex().toStdString() + ", Qt " +
                   qt.rgba.mid(i, 4).toHex().toStdString();
    return "";
}

const std::array<uint32_t, 4> NoMasks{};
const std::array<uint32_t, 4> Masks565{0xf800, 0x07e0, 0x001f, 0};
const std::array<uint32_t, 4> Masks888{0xff0000, 0xff00, 0xff, 0};
const std::array<uint32_t, 4> Masks8888{0xff0000, 0xff00, 0xff, 0xff000000};
const std::array<uint32_t, 4> Masks4444{0x0f00, 0x00f0, 0x000f, 0xf000};
const std::array<uint32_t, 4> Masks1555{0x7c00, 0x03e0, 0x001f, 0x8000};
// 10 bits for each colour, 2 for alpha; and masks out of the usual order, one with a gap.
const std::array<uint32_t, 4> Masks1010102{0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000};
const std::array<uint32_t, 4> MasksOdd{0x000000f0, 0x0000ff00, 0x00e00700, 0};

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Run-length data used by several kinds below.
// 8 bits, 7 x 5: runs, an odd absolute run (with its padding byte), a jump, an index past the
// palette, an even absolute run, rows left out and an end of picture.
const char* const Runs8 = "0301 0003020304 00 0105 0000"
                          "00020201 0209 0000"
                          "000401020304 0000"
                          "0502 0001";
// 8 bits, 5 x 3 (rows of 8 bytes in Qt's memory): a run past the end of the first row stops there;
// one past a later row goes on over the row before it; an absolute run into the padding; a run of
// 255 stops at the end of the memory.
const char* const Runs8PastRows = "0901 0000 0c02 0000 000603030303 0303 ff04 0001";
// 8 bits, 4 x 3: a jump far past the picture stops at its last column and row.
const char* const Runs8FarJump = "0201 00020909 0105 0001";
// 4 bits, 9 x 4 (rows of 12 indices in Qt's memory): odd runs of two alternating indices,
// absolute runs of 3, 5 and 2 (padded to 16 bits as each needs), a jump and a run past the row.
const char* const Runs4 = "0512 00033450 0160 0000"
                          "0005123450 00 00020101 0000"
                          "0002ab00 0ccd 0001";
// 8 bits, 4 x 3: no end of picture; the data just stops.
const char* const Runs8Unended = "0301 0000 0202";

const BmpKind kinds[] = {
    {"OS/2 header, 8 bits, 3-byte palette entries", 12, 5, 3, 8, 0, 256, 0, NoMasks, {}},
    {"OS/2 header, 24 bits", 12, 3, 4, 24, 0, 0, 0, NoMasks, {}},
    {"OS/2 header, 1 bit, top-down", 12, 11, -3, 1, 0, 2, 0, NoMasks, {}},
    {"1 bit, 13 wide", 40, 13, 3, 1, 0, 2, 0, NoMasks, {}},
    {"1 bit, 37 wide (two words a row)", 40, 37, 2, 1, 0, 2, 2, NoMasks, {}},
    {"1 bit, a palette of one colour", 40, 9, 2, 1, 0, 1, 1, NoMasks, {}},
    {"4 bits, 7 wide", 40, 7, 3, 4, 0, 16, 0, NoMasks, {}},
    {"4 bits, 5 colours (indices past them)", 40, 6, 3, 4, 0, 5, 5, NoMasks, {}},
    {"8 bits, 5 wide", 40, 5, 4, 8, 0, 256, 0, NoMasks, {}},
    {"8 bits, 10 colours (indices past them)", 40, 6, 3, 8, 0, 10, 10, NoMasks, {}},
    {"8 bits, top-down", 40, 3, -4, 8, 0, 256, 256, NoMasks, {}},
    {"8 bits, 64-byte header", 64, 5, 2, 8, 0, 256, 0, NoMasks, {}},
    {"16 bits, 5-5-5", 40, 3, 3, 16, 0, 0, 0, NoMasks, {}},
    {"16 bits, bit fields 5-6-5", 40, 5, 3, 16, 3, 0, 0, Masks565, {}},
    {"16 bits, masks out of order", 40, 3, 2, 16, 3, 0, 0, MasksOdd, {}},
    {"24 bits, 5 wide", 40, 5, 3, 24, 0, 0, 0, NoMasks, {}},
    {"24 bits, top-down", 40, 6, -5, 24, 0, 0, 0, NoMasks, {}},
    {"24 bits, version 5 header", 124, 3, 3, 24, 0, 0, 0, Masks8888, {}},
    {"32 bits, the fourth byte unused", 40, 3, 3, 32, 0, 0, 0, NoMasks, {}},
    {"32 bits, bit fields 8-8-8", 40, 3, 2, 32, 3, 0, 0, Masks888, {}},
    {"32 bits, bit fields 10-10-10", 40, 3, 2, 32, 3, 0, 0, Masks1010102, {}},
    {"32 bits, version 4 header with alpha", 108, 4, 3, 32, 3, 0, 0, Masks8888, {}},
    {"32 bits, version 5 header with alpha, top-down", 124, 5, -2, 32, 3, 0, 0, Masks8888, {}},
    {"32 bits, version 4 header, alpha mask without bit fields", 108, 3, 3, 32, 0, 0, 0, Masks8888, {}},
    {"32 bits, version 4 header, 2 bits of alpha", 108, 3, 3, 32, 3, 0, 0, Masks1010102, {}},
    {"16 bits, version 4 header, 4-4-4-4", 108, 3, 3, 16, 3, 0, 0, Masks4444, {}},
    {"16 bits, version 5 header, 1-5-5-5", 124, 4, 2, 16, 3, 0, 0, Masks1555, {}},
    {"16 bits, version 4 header, masks without bit fields", 108, 3, 2, 16, 0, 0, 0, Masks565, {}},
    {"8-bit runs", 40, 7, 5, 8, 1, 6, 6, NoMasks, hex(Runs8)},
    {"8-bit runs, top-down", 40, 7, -5, 8, 1, 6, 6, NoMasks, hex(Runs8)},
    {"8-bit runs past the rows", 40, 5, 3, 8, 1, 8, 8, NoMasks, hex(Runs8PastRows)},
    {"8-bit runs, a jump past the picture", 40, 4, 3, 8, 1, 8, 8, NoMasks, hex(Runs8FarJump)},
    {"8-bit runs, no end of picture", 40, 4, 3, 8, 1, 8, 8, NoMasks, hex(Runs8Unended)},
    {"4-bit runs", 40, 9, 4, 4, 2, 16, 0, NoMasks, hex(Runs4)},
    {"4-bit runs, top-down", 40, 9, -4, 4, 2, 16, 0, NoMasks, hex(Runs4)},
    {"4-bit runs, version 5 header, 12 colours", 124, 9, 4, 4, 2, 12, 12, NoMasks, hex(Runs4)},
};

const BmpKind& kindNamed(const std::string& name) {
    for (const BmpKind& kind : kinds)
        if (kind.name == name) return kind;
    throw std::logic_error("no kind " + name);
}

class BmpDecode : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString write(const QByteArray& file) { return writeFile(dir.filePath("picture.bmp"), file); }
};

TEST_F(BmpDecode, EveryKindDecodesAsQtDecodesIt) {
    for (const BmpKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QByteArray file = bmpFile(kind);
        const QString path = write(file);
        for (bool keepAlpha : {false, true}) {
            SCOPED_TRACE(keepAlpha ? "alpha kept" : "opaque");
            Decoded qt;
            ASSERT_TRUE(decodeByQt(path, keepAlpha, qt));
            const Decoded ours = decodeByUs(file, keepAlpha);
            EXPECT_EQ(difference(ours, qt), "");
        }
    }
}

// The tables cover what they claim: alpha where the file has an alpha mask, rows padded.
TEST_F(BmpDecode, AlphaComesFromTheAlphaMaskOnly) {
    for (const BmpKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Decoded ours = decodeByUs(bmpFile(kind), true);
        const bool alphaMask = kind.masks[3] != 0 && kind.headerSize >= 108 && kind.bits >= 16 &&
                               (kind.compression == 3 || (kind.bits == 32 && kind.masks[3] == 0xff000000));
        EXPECT_EQ(ours.alpha, alphaMask);
        bool someTransparent = false;
        for (int i = 3; i < ours.rgba.size(); i += 4)
            someTransparent |= uint8_t(ours.rgba[i]) != 255;
        EXPECT_EQ(someTransparent, alphaMask);
    }
}

// The texture object as the window loads a photo: over white where the file has alpha, as Qt's
// pixels composited over white; opaque in the stored colours otherwise.
TEST_F(BmpDecode, PhotosLoadAsQtsPixelsShownOverWhite) {
    for (const BmpKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString path = write(bmpFile(kind));
        for (auto alpha : {TGLBMP::Transparency::Stored, TGLBMP::Transparency::OverWhite}) {
            const bool overWhite = alpha == TGLBMP::Transparency::OverWhite;
            Decoded qt;
            ASSERT_TRUE(decodeByQt(path, overWhite, qt));
            if (qt.alpha)
                CompositeOverWhite(reinterpret_cast<uint8_t*>(qt.rgba.data()), size_t(qt.rgba.size() / 4));
            TGLBMP picture;
            ASSERT_TRUE(picture.LoadBMP(path, alpha));
            Decoded loaded{picture.Width, picture.Height, false, {}};
            for (int y = picture.Height - 1; y >= 0; --y)
                loaded.rgba.append(reinterpret_cast<const char*>(picture.Pixels.data()) +
                                       size_t(y) * picture.Width * 4,
                                   picture.Width * 4);
            qt.alpha = false;
            EXPECT_EQ(difference(loaded, qt), "") << (overWhite ? "over white" : "stored");
        }
    }
}

// What runs leave out is palette colour 0 (what Qt gives in fresh memory), and what they paint
// lands where the hand-worked layout says. The 8-bit runs picture, rows from the top; colour
// numbers as in the file, '-' for colour 0 left by the runs, 'K' for black past the palette.
TEST_F(BmpDecode, RunsPaintWhereTheyShould) {
    const QByteArray file = bmpFile(kindNamed("8-bit runs"));
    const BmpPicture picture =
        DecodeBmp(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), false);
    ASSERT_EQ(picture.width, 7);
    ASSERT_EQ(picture.height, 5);
    const auto paletteColour = [](int i) {
        return std::array<uint8_t, 4>{uint8_t(i * 89 + 5), uint8_t(255 - i * 11), uint8_t(i * 37), 255};
    };
    std::vector<std::string> rows;
    for (int y = picture.height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.pixels.data() + (size_t(y) * 7 + size_t(x)) * 4;
            const std::array<uint8_t, 4> colour{p[0], p[1], p[2], p[3]};
            char c = '?';
            for (int i = 0; i < 6; ++i)
                if (colour == paletteColour(i)) c = i == 0 ? '-' : char('0' + i);
            if (colour == std::array<uint8_t, 4>{0, 0, 0, 255}) c = 'K';
            row += c;
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"22222--", "1234---", "--KK---", "-------", "1112345"}));
}

// Broken files: refused with a message, whatever Qt made of them, and never half loaded.
TEST_F(BmpDecode, BrokenFilesAreRefusedWithAClearMessage) {
    const QString unreadable = "Unable to read image data";
    const QString cutOff = "Damaged BMP file: its image header is cut off";
    const QString shorter = "Damaged BMP file: it is shorter than its header announces";
    const QByteArray rgb = bmpFile(kindNamed("24 bits, 5 wide")); // 5 x 3, 14 + 40 bytes of header
    const QByteArray v5 = bmpFile(kindNamed("24 bits, version 5 header"));
    const QByteArray palette8 = bmpFile(kindNamed("8 bits, 5 wide"));
    const auto patched = [](QByteArray file, int at, const QByteArray& bytes) {
        return file.replace(at, bytes.size(), bytes);
    };
    const auto le32 = [](uint32_t value) {
        QByteArray bytes;
        put32(bytes, value);
        return bytes;
    };
    BmpKind hugeRuns{"", 40, 20000, 20000, 8, 1, 2, 2, NoMasks, QByteArray(400 * 1024, '\0') + hex("0001")};
    BmpKind wholeMask{"", 40, 2, 2, 32, 3, 0, 0, {0xffffffff, 0xff00, 0xff, 0}, {}};
    struct Case {
        const char* name;
        QByteArray file;
        QString message;
        bool qtRefusesToo; // false: Qt read it, leaving some pixels undefined
    };
    const Case cases[] = {
        {"not a BMP", "XM" + rgb.mid(2), unreadable, true},
        {"the file header alone", rgb.left(16), unreadable, true},
        {"a cut Windows header", rgb.left(40), cutOff, true},
        {"a cut version 5 header", v5.left(100), cutOff, true},
        {"cut rows", rgb.left(rgb.size() - 5), shorter, false},
        {"a palette cut short", palette8.left(14 + 40 + 200), shorter, false},
        {"a data offset past the end", patched(rgb, 10, le32(5000)), shorter, false},
        {"a data offset into the header, rows cut", patched(rgb.left(rgb.size() - 1), 10, le32(0)), shorter,
         false},
        {"70000 x 70000 pixels in a few bytes", patched(patched(rgb, 18, le32(70000)), 22, le32(70000)),
         shorter, true},
        {"runs for 20000 x 20000 pixels", bmpFile(hugeRuns), "Image too large (20000 x 20000 pixels)", true},
        {"no width", patched(rgb, 18, le32(0)), unreadable, true},
        {"a negative width", patched(rgb, 18, le32(uint32_t(-5))), unreadable, true},
        {"no height", patched(rgb, 22, le32(0)), unreadable, true},
        {"7 bits a pixel", patched(rgb, 28, hex("0700")), unreadable, true},
        {"two planes", patched(rgb, 26, hex("0200")), unreadable, true},
        {"8-bit runs of 24-bit pixels", patched(rgb, 30, le32(1)), unreadable, true},
        {"an unknown compression", patched(rgb, 30, le32(4)), unreadable, true},
        {"more than 256 colours", patched(palette8, 46, le32(300)), unreadable, true},
        {"a mask of all 32 bits", bmpFile(wholeMask), unreadable, true},
        {"an absolute run cut by the end of the file",
         bmpFile({"", 40, 8, 2, 8, 1, 4, 4, NoMasks, hex("00060102")}), unreadable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            decodeByUs(c.file, true);
            ADD_FAILURE() << "decoded";
        } catch (const KubiqoError& error) {
            EXPECT_EQ(error.message().toStdString(), c.message.toStdString());
        }
        const QString path = write(c.file);
        Decoded qt;
        if (c.qtRefusesToo) {
            EXPECT_FALSE(decodeByQt(path, true, qt)) << "Qt read it";
        }
        TGLBMP picture;
        EXPECT_THROW(picture.LoadBMP(path, TGLBMP::Transparency::OverWhite), KubiqoError);
        EXPECT_FALSE(picture.hasPixels());
    }
}

long peakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// 16384 x 16384 pixels (a gigabyte as RGBA) out of 270 KB of runs: decoded straight into the one
// block, without a picture of indices beside it, within the address space the tests allow.
TEST_F(BmpDecode, ALargeRunLengthPictureNeedsNoSecondCopy) {
    constexpr int side = 16384;
    QByteArray runs;
    runs.reserve(side * 16);
    for (int y = 0; y < side; ++y) {
        for (int run = 0; run < 7; ++run)
            runs.append(char(255)).append(char(1 + (y / 512 + run) % 7));
        runs.append(char(0)).append(char(y + 1 < side ? 0 : 1));
    }
    const QByteArray file = bmpFile({"", 40, side, side, 8, 1, 8, 8, NoMasks, runs});
    const long before = peakMemoryMiB();
    BmpPicture picture =
        DecodeBmp(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), false);
    const long grown = peakMemoryMiB() - before;
    ASSERT_EQ(picture.width, side);
    ASSERT_EQ(picture.height, side);
    // The bottom row: 7 runs of 255 (colours 1 to 7), then colour 0 to the end of the row.
    const auto at = [&](int x, int y) {
        const uint8_t* p = picture.pixels.data() + (size_t(y) * side + size_t(x)) * 4;
        return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (std::array<uint8_t, 4>{5 + 89, 255 - 11, 37, 255}));
    EXPECT_EQ(at(7 * 255, 0), (std::array<uint8_t, 4>{5, 255, 0, 255}));
    EXPECT_EQ(at(side - 1, side - 1), (std::array<uint8_t, 4>{5, 255, 0, 255}));
    // The block is 1024 MiB; the sanitizer build adds its shadow of what is touched (an eighth).
    // A picture of indices beside it would add 256 MiB (and its shadow): half of that is the slack.
    constexpr long blockMiB = 1024, indicesMiB = 256;
#if defined(__SANITIZE_ADDRESS__)
    constexpr long shadowMiB = blockMiB / 8;
#else
    constexpr long shadowMiB = 0;
#endif
    EXPECT_LT(grown, blockMiB + shadowMiB + indicesMiB / 2) << "MiB grown while decoding";
}

} // namespace
