/*
 * Writes the view's pixels either as a JPEG, handed whole to the encoder, or as a 24-bit BMP built
 * here row by row. For the BMP the constructor writes the headers, putRows() appends padded rows
 * and finish() commits. A failed write is remembered in one flag, which stops further writing and
 * becomes an exception in finish().
 */
#include "picture/resultfiles.h"

#include "picture/codecfiles.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"

#include <vector>

namespace {

constexpr uint32_t BmpHeadersSize = 14 + 40;

void fillBmp24Headers(uint8_t (&header)[BmpHeadersSize], int width, int height, uint32_t rowSize) {
    const uint32_t imageSize = rowSize * uint32_t(height);
    header[0] = 'B';
    header[1] = 'M';
    putLE32(header + 2, BmpHeadersSize + imageSize);
    putLE32(header + 10, BmpHeadersSize);
    putLE32(header + 14, 40);
    putLE32(header + 18, uint32_t(width));
    putLE32(header + 22, uint32_t(height)); // positive: bottom row first
    putLE16(header + 26, 1);
    putLE16(header + 28, 24);
    putLE32(header + 34, imageSize);
    // Horizontal and vertical resolution: 2835 pixels a metre is 72 dots an inch.
    putLE32(header + 38, 2835);
    putLE32(header + 42, 2835);
}

} // namespace

void SaveResultJpeg(const JpegSource& pixels, OutputFile& file, int quality) {
    EncodeJpeg(file, pixels, quality & 0xFF);
}

// Rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) & ~3 gives 16. The
// padding stays zero because putRows() overwrites only the first width * 3 bytes.
Bmp24RowWriter::Bmp24RowWriter(OutputFile& file, int width, int height)
    : file(file), width(width), row((size_t(width) * 3u + 3u) & ~size_t(3), 0) {
    uint8_t header[BmpHeadersSize] = {};
    fillBmp24Headers(header, width, height, uint32_t(row.size()));
    written = file.write(header, sizeof header);
}

void Bmp24RowWriter::putRows(const uint8_t* rows, std::ptrdiff_t stride, int count, int bytesPerPixel) {
    for (int y = 0; written && y < count; ++y) {
        const uint8_t* in = rows + y * stride;
        uint8_t* out = row.data();
        for (int x = 0; x < width; ++x, in += bytesPerPixel, out += 3) {
            // BMP stores blue first, so the first and third bytes change places.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        written = file.write(row.data(), row.size());
    }
}

void Bmp24RowWriter::finish() {
    if (!written || !file.commit()) throw KubiqoError(file.errorText());
}
