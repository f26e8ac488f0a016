// The BMP reader. Where a file is odd (short palettes, runs past the end of a row, jumps past the
// picture, palette indices past the palette) it does what Qt's reader does, which decided how
// such photos have looked so far. Qt's reader keeps the rows in memory in picture order, the
// file's first row last, and stops a run only at the end of that memory: a run past the end of a
// row goes on from the start of the row the file gave before it. Jumps stop at the last column and
// row; indices past the palette are black.
#include "picture/bmpdecode.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"

#include <QString>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace {

constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t CoreHeaderSize = 12, InfoHeaderSize = 40, Os2HeaderSize = 64, V4HeaderSize = 108,
                   V5HeaderSize = 124;
constexpr uint32_t PlainPixels = 0, RunLength8 = 1, RunLength4 = 2, BitFields = 3;

// What Qt's reader said of every file it could not read; users have seen it for years.
KubiqoError unreadable() {
    return KubiqoError(QStringLiteral("Unable to read image data"));
}

KubiqoError cutShort() {
    return KubiqoError(QStringLiteral("Damaged BMP file: it is shorter than its header announces"));
}

uint32_t le16(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}
uint32_t le32(const uint8_t* at) {
    return le16(at) | le16(at + 2) << 16;
}

struct Header {
    uint32_t dataOffset = 0;
    uint32_t infoSize = 0;
    bool windows = false; // one of the Windows sizes; anything else is read as the OS/2 header
    int32_t width = 0, height = 0;
    uint32_t planes = 0, bitCount = 0, compression = PlainPixels, colorsUsed = 0;
};

Header readHeader(const uint8_t* data, size_t size) {
    if (size < FileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') throw unreadable();
    Header h;
    h.dataOffset = le32(data + 10);
    h.infoSize = le32(data + 14);
    h.windows = h.infoSize == InfoHeaderSize || h.infoSize == Os2HeaderSize || h.infoSize == V4HeaderSize ||
                h.infoSize == V5HeaderSize;
    const uint32_t fields = !h.windows                   ? CoreHeaderSize
                            : h.infoSize >= V4HeaderSize ? h.infoSize
                                                         : InfoHeaderSize;
    if (size < FileHeaderSize + fields)
        throw KubiqoError(QStringLiteral("Damaged BMP file: its image header is cut off"));
    const uint8_t* info = data + FileHeaderSize;
    if (h.windows) {
        h.width = int32_t(le32(info + 4));
        h.height = int32_t(le32(info + 8));
        h.planes = le16(info + 12);
        h.bitCount = le16(info + 14);
        h.compression = le32(info + 16);
        h.colorsUsed = le32(info + 32);
    } else {
        h.width = int16_t(le16(info + 4));
        h.height = int16_t(le16(info + 6));
        h.planes = le16(info + 8);
        h.bitCount = le16(info + 10);
    }
    return h;
}

bool depthKnown(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

uint64_t magnitude(int32_t value) {
    return uint64_t(value < 0 ? -int64_t(value) : int64_t(value));
}

// Bytes a stored row takes: whole 32-bit words.
uint64_t storedRowBytes(uint64_t width, uint32_t bits) {
    return (width * bits + 31) / 32 * 4;
}

// A run-length picture may leave pixels out (end of line, end of picture, jumps), so a few bytes
// can announce a gigabyte of nothing. Real ones hold at most 128 pixels a byte in their runs;
// beyond 2048 x 2048 pixels a picture that would need more than 1024 a byte is refused.
void checkRunsFitFile(uint64_t width, uint64_t height, uint64_t dataBytes) {
    const uint64_t pixels = width * height;
    if (pixels > (uint64_t(1) << 22)) CheckPixelsFitFile("BMP", width, height, pixels / 1024, dataBytes);
}

// Sizes the file cannot hold are refused before anything else is looked at. Uncompressed rows
// must all be there, the last one's padding too (where Qt's reader would leave the missing rows
// undefined); run-length files can legitimately be much smaller and only the bound above applies.
void checkSizesAgainstFile(const Header& h, size_t fileSize) {
    const uint64_t width = magnitude(h.width), height = magnitude(h.height);
    if (h.windows && (h.compression == RunLength8 || h.compression == RunLength4))
        checkRunsFitFile(width, height, fileSize - std::min<uint64_t>(fileSize, h.dataOffset));
    if (h.compression != PlainPixels && h.compression != BitFields) return;
    if (!depthKnown(h.bitCount)) return; // refused below
    if (fileSize < uint64_t(h.dataOffset) + storedRowBytes(width, h.bitCount) * height) throw cutShort();
}

// Only the kinds Qt's reader takes.
void checkKind(const Header& h) {
    const uint32_t bits = h.bitCount, comp = h.compression;
    if (!depthKnown(bits) || h.planes != 1) throw unreadable();
    const bool known = comp == PlainPixels || (bits == 4 && comp == RunLength4) ||
                       (bits == 8 && comp == RunLength8) || ((bits == 16 || bits == 32) && comp == BitFields);
    if (!known || h.height == INT_MIN || h.width <= 0 || h.height == 0) throw unreadable();
    CheckPictureSize(uint64_t(h.width), magnitude(h.height));
}

// One colour channel of a 16-, 24- or 32-bit pixel, as Qt's reader scales it: the masked bits
// times 256 / (their largest value + 1), so five bits abcde become abcde000, and a mask wider than
// eight bits gives 0. Only the low eight bits of the product count.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t scale = 0;

    explicit Channel(uint32_t bitMask) : mask(bitMask) {
        while (shift < 31 && (mask >> shift) && !((mask >> shift) & 1))
            ++shift;
        scale = uint32_t(256 / (uint64_t(mask >> shift) + 1));
    }
    // A mask of all 32 bits has no scale at all: Qt's reader refuses the file.
    static bool usable(uint32_t mask) { return mask != 0xffffffffu; }
    uint8_t of(uint32_t pixel) const { return uint8_t(((pixel & mask) >> shift) * scale); }
};

using Palette = std::array<std::array<uint8_t, 4>, 256>;

// Where the decoding stands in the file.
struct Source {
    const uint8_t* data;
    size_t size;
    uint64_t at;

    bool has(uint64_t count) const { return at <= size && count <= size - at; }
    // As a stream's getChar: at the end of the data, the byte keeps what it held.
    bool take(uint8_t& byte) {
        if (!has(1)) return false;
        byte = data[at++];
        return true;
    }
    void skip(uint64_t count) { at = std::min<uint64_t>(at + count, std::max<uint64_t>(at, size)); }
};

// The stored row of the picture that file row y (0 = the first in the file) fills.
uint8_t* outputRow(BmpPicture& picture, bool bottomUp, int y) {
    const int stored = bottomUp ? y : picture.height - 1 - y;
    return picture.pixels.data() + size_t(stored) * size_t(picture.width) * 4u;
}

void decodeIndexedRows(BmpPicture& picture, Source& in, const Header& h, const Palette& palette) {
    const bool bottomUp = h.height > 0;
    const size_t rowBytes = size_t(storedRowBytes(uint64_t(picture.width), h.bitCount));
    const uint32_t bits = h.bitCount, perByte = 8 / bits, valueMask = (1u << bits) - 1;
    for (int y = 0; y < picture.height; ++y, in.at += rowBytes) {
        const uint8_t* row = in.data + in.at;
        uint8_t* out = outputRow(picture, bottomUp, y);
        for (int x = 0; x < picture.width; ++x, out += 4) {
            const uint32_t shift = bits * (perByte - 1 - uint32_t(x) % perByte);
            std::memcpy(out, palette[(row[uint32_t(x) / perByte] >> shift) & valueMask].data(), 4);
        }
    }
}

// The common photo: blue, green, red bytes (and one unused), opaque.
template <int BytesPerPixel> void copyBlueGreenRed(uint8_t* out, uint8_t* const end, const uint8_t* in) {
    for (; out != end; out += 4, in += BytesPerPixel) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 255;
    }
}

void decodeColourRows(BmpPicture& picture, Source& in, const Header& h,
                      const std::array<uint32_t, 4>& masks) {
    const bool bottomUp = h.height > 0;
    const size_t rowBytes = size_t(storedRowBytes(uint64_t(picture.width), h.bitCount));
    const int bytesPerPixel = int(h.bitCount / 8);
    const bool plain = masks[0] == 0xff0000 && masks[1] == 0xff00 && masks[2] == 0xff && !picture.hasAlpha;
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (int y = 0; y < picture.height; ++y, in.at += rowBytes) {
        const uint8_t* p = in.data + in.at;
        uint8_t* out = outputRow(picture, bottomUp, y);
        uint8_t* const end = out + size_t(picture.width) * 4u;
        if (plain && bytesPerPixel == 3) {
            copyBlueGreenRed<3>(out, end, p);
            continue;
        }
        if (plain && bytesPerPixel == 4) {
            copyBlueGreenRed<4>(out, end, p);
            continue;
        }
        for (; out != end; out += 4, p += bytesPerPixel) {
            uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            if (bytesPerPixel > 2) c |= uint32_t(p[2]) << 16;
            if (bytesPerPixel > 3) c |= uint32_t(p[3]) << 24;
            out[0] = red.of(c);
            out[1] = green.of(c);
            out[2] = blue.of(c);
            out[3] = picture.hasAlpha ? alpha.of(c) : 255;
        }
    }
}

// The picture as Qt's reader lays out the indices of a run-length file while decoding it: rows of
// `stride` bytes (the width rounded up to 4), the first file row last. Positions are offsets into
// that layout; what falls into a row's padding is never seen.
class RunCanvas {
  public:
    RunCanvas(BmpPicture& picture, bool bottomUp, const Palette& palette)
        : picture(picture), palette(palette), width(size_t(picture.width)),
          stride((size_t(picture.width) + 3) & ~size_t(3)), bottomUp(bottomUp) {}

    size_t rowStart(int y) const { return size_t(picture.height - 1 - y) * stride; }
    size_t end() const { return rowStart(0) + width; }

    void fill(size_t at, size_t count, uint8_t index) {
        visit(at, count, [&](uint8_t* out, size_t, size_t n) {
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + 4 * i, palette[index].data(), 4);
        });
    }
    void copy(size_t at, const uint8_t* indices, size_t count) {
        visit(at, count, [&](uint8_t* out, size_t from, size_t n) {
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + 4 * i, palette[indices[from + i]].data(), 4);
        });
    }

  private:
    // Calls paint(first output pixel, offset into the run, pixels) for each visible piece.
    template <typename Paint> void visit(size_t at, size_t count, Paint paint) {
        size_t row = at / stride, x = at % stride, done = 0;
        while (done < count) {
            const size_t span = std::min(count - done, stride - x);
            if (x < width) {
                const int y = int(row);
                const int stored = bottomUp ? picture.height - 1 - y : y;
                uint8_t* out = picture.pixels.data() + (size_t(stored) * width + x) * 4u;
                paint(out, done, std::min(span, width - x));
            }
            done += span;
            x = 0;
            ++row;
        }
    }

    BmpPicture& picture;
    const Palette& palette;
    size_t width, stride;
    bool bottomUp;
};

void decodeRuns(BmpPicture& picture, Source& in, const Header& h, const Palette& palette) {
    const bool fourBits = h.compression == RunLength4;
    const int height = picture.height, width = picture.width;
    RunCanvas canvas(picture, h.height > 0, palette);
    const size_t end = canvas.end();
    for (size_t y = 0; y < size_t(height); ++y) // what no run paints is colour 0
        canvas.fill(canvas.rowStart(int(y)), size_t(width), 0);

    std::array<uint8_t, 256> indices{};
    int64_t x = 0, y = 0;
    size_t at = canvas.rowStart(0);
    uint8_t b = 0;
    // A file that ends where a run's colour should be: Qt's reader paints whatever its variable
    // held, most often the colour it read last; so do we.
    uint8_t index = 0, last = 0;
    while (y < height) {
        if (!in.take(b)) break;
        if (b != 0) { // a run of one index (two alternating ones in 4-bit files)
            const size_t count = std::min<size_t>(b, end - at);
            if (fourBits) {
                b = uint8_t(count);
                in.take(b);
                for (size_t i = 0; i < count; ++i)
                    indices[i] = i & 1 ? b & 0x0f : b >> 4;
                canvas.copy(at, indices.data(), count);
            } else {
                in.take(index);
                canvas.fill(at, count, index);
            }
            x += int64_t(count);
            at += count;
            continue;
        }
        if (!in.take(b) || b == 1) break; // end of picture
        if (b == 0) {                     // end of line
            x = 0;
            ++y;
            if (y < height) at = canvas.rowStart(int(y));
        } else if (b == 2) { // jump right and up, no further than the last column and row
            uint8_t dx = 0, dy = 0;
            in.take(dx);
            in.take(dy);
            x += dx;
            y += dy;
            if (x >= width) x = width - 1;
            if (y >= height) y = height - 1;
            at = canvas.rowStart(int(y)) + size_t(x);
        } else { // absolute: b indices, then padding to a 16-bit boundary
            const size_t count = std::min<size_t>(b, end - at);
            if (fourBits) {
                uint8_t pair = uint8_t(count);
                for (size_t i = 0; i + 1 < count; i += 2) {
                    in.take(pair);
                    indices[i] = pair >> 4;
                    indices[i + 1] = pair & 0x0f;
                }
                if (count & 1) {
                    in.take(last);
                    indices[count - 1] = last >> 4;
                }
                canvas.copy(at, indices.data(), count);
                if ((((count & 3) + 1) & 2) == 2) in.skip(1);
            } else {
                if (!in.has(count)) throw unreadable();
                canvas.copy(at, in.data + in.at, count);
                in.at += count;
                if (count & 1) in.skip(1);
            }
            x += int64_t(count);
            at += count;
        }
    }
}

// The colour masks: a version 4 or 5 header holds them; a version 3 header with bit fields is
// followed by them. The palette comes after the header and those masks.
std::array<uint32_t, 4> readMasks(Source& in, const Header& h) {
    std::array<uint32_t, 4> masks{};
    // A size past 2 GB is negative to Qt's reader, which then fails to seek and reads on right
    // after the fields it has read.
    in.at = FileHeaderSize + (int32_t(h.infoSize) < 0 ? CoreHeaderSize : h.infoSize);
    if (h.windows && h.infoSize >= V4HeaderSize) {
        for (size_t i = 0; i < 4; ++i)
            masks[i] = le32(in.data + FileHeaderSize + InfoHeaderSize + 4 * i);
    } else if (h.compression == BitFields && (h.bitCount == 16 || h.bitCount == 32)) {
        if (!in.has(12)) throw unreadable();
        for (size_t i = 0; i < 3; ++i)
            masks[i] = le32(in.data + in.at + 4 * i);
        in.at += 12;
    }
    return masks;
}

// What a file without bit fields holds: 5 bits each for 16 bits, 8 bits each otherwise (and the
// header's alpha mask, if any).
std::array<uint32_t, 4> plainMasks(uint32_t bits, uint32_t alpha) {
    if (bits == 16) return {0x7c00, 0x03e0, 0x001f, 0};
    return {0xff0000, 0xff00, 0xff, alpha};
}

} // namespace

BmpPicture DecodeBmp(const uint8_t* data, size_t size, bool keepAlpha) {
    const Header h = readHeader(data, size);
    checkSizesAgainstFile(h, size);
    checkKind(h);

    const uint32_t bits = h.bitCount, comp = h.compression;
    // The fields read so far must not be all there is.
    const uint32_t fieldsRead = h.windows ? InfoHeaderSize : CoreHeaderSize;
    if (size <= FileHeaderSize + fieldsRead) throw unreadable();
    Source in{data, size, 0};
    const std::array<uint32_t, 4> masks = readMasks(in, h);
    BmpPicture picture;
    picture.width = h.width;
    picture.height = int(magnitude(h.height));
    // Qt's reader also takes the alpha mask of a 32-bit file without bit fields, when it is the
    // usual top byte.
    picture.hasAlpha =
        keepAlpha && (comp == BitFields || (comp == PlainPixels && bits == 32 && masks[3] == 0xff000000u)) &&
        masks[3] != 0;

    Palette palette;
    palette.fill({0, 0, 0, 255}); // indices past the palette are black
    if (bits <= 8) {
        const int64_t colors = h.colorsUsed ? int64_t(int32_t(h.colorsUsed)) : int64_t(1) << bits;
        if (colors < 1 || colors > 256) throw unreadable();
        const uint32_t entryBytes = h.infoSize == CoreHeaderSize ? 3 : 4;
        for (int64_t i = 0; i < colors; ++i) {
            // The palette must be followed by something: Qt's reader takes a file that ends
            // with it as cut off.
            if (!in.has(entryBytes + 1)) throw unreadable();
            const uint8_t* entry = data + in.at;
            palette[size_t(i)] = {entry[2], entry[1], entry[0], 255};
            in.at += entryBytes;
        }
        // Qt shows the missing second colour of a two-colour picture white.
        if (bits == 1 && colors == 1) palette[1] = {255, 255, 255, 255};
    } else if (comp == BitFields) {
        for (uint32_t mask : masks)
            if (!Channel::usable(mask)) throw unreadable();
    }
    in.at = std::max<uint64_t>(in.at, h.dataOffset); // an offset into the header is not believed

    const bool runs = comp == RunLength8 || comp == RunLength4;
    if (!runs && !in.has(storedRowBytes(uint64_t(picture.width), bits) * uint64_t(picture.height)))
        throw cutShort();
    picture.pixels = AllocateRGBA(picture.width, picture.height);
    if (runs)
        decodeRuns(picture, in, h, palette);
    else if (bits <= 8)
        decodeIndexedRows(picture, in, h, palette);
    else
        decodeColourRows(picture, in, h, comp == BitFields ? masks : plainMasks(bits, masks[3]));
    return picture;
}
