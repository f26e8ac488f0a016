/*
 * Puts five file encoders behind one interface and chooses among them by format. The caller asks
 * the encoder for its row order, passes the RGBA rows in that order through putRows, in as many
 * calls as it likes, and ends with finish(), which completes the file. PNG, JPEG, BMP and TGA pass
 * rows on as they arrive, while GIF collects them first. The encoders work on the caller's output
 * file, so it has to outlive them. A single format table supplies the extensions and decides
 * whether alpha can be kept.
 */
#include "picture/picturefiles.h"

#include "picture/codecfiles.h"
#include "picture/gifpicture.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"
#include "picture/pngstream.h"
#include "picture/resultfiles.h"

#include <QByteArray>
#include <cstring>
#include <vector>

namespace {

class PngEncoder : public PictureEncoder {
  public:
    PngEncoder(OutputFile& file, int width, int height, bool alpha) : writer(file, width, height, alpha) {}
    bool bottomUp() const override { return false; }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        writer.putRows(rows, stride, count);
    }
    void finish() override { writer.finish(); }

  private:
    PngRowWriter writer;
};

class BmpEncoder : public PictureEncoder {
  public:
    BmpEncoder(OutputFile& file, int width, int height) : writer(file, width, height) {}
    bool bottomUp() const override { return true; }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        // The 4 is the size of an incoming RGBA pixel, not of the 24-bit pixel that is stored.
        writer.putRows(rows, stride, count, 4);
    }
    void finish() override { writer.finish(); }

  private:
    Bmp24RowWriter writer;
};

// 32-bit, bottom row first, as the texture object writes its TGA files; alpha 255 unless kept.
class TgaEncoder : public PictureEncoder {
  public:
    TgaEncoder(OutputFile& file, int width, int height, bool alpha)
        : file(file), alpha(alpha), row(size_t(width) * 4) {
        // Fields left at zero matter too: there is no image ID or colour map, and a zero origin
        // bit in byte 17 means the first row is the bottom one, which agrees with bottomUp().
        uint8_t header[18] = {};
        // Type 2 is uncompressed true colour.
        header[2] = 2;
        putLE16(header + 12, uint32_t(width));
        putLE16(header + 14, uint32_t(height));
        header[16] = 32;
        written = file.write(header, sizeof header);
    }
    bool bottomUp() const override { return true; }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        // One failed write, even that of the header, clears the flag; all later rows are then
        // skipped and the error surfaces in finish().
        for (int y = 0; written && y < count; ++y) {
            const uint8_t* in = rows + y * stride;
            for (size_t i = 0; i < row.size(); i += 4) {
                // TGA stores blue first: RGBA 10, 20, 30, 40 becomes 30, 20, 10, 40, or ends in
                // 255 when alpha is not kept.
                row[i] = in[i + 2];
                row[i + 1] = in[i + 1];
                row[i + 2] = in[i];
                row[i + 3] = alpha ? in[i + 3] : 255;
            }
            written = file.write(row.data(), row.size());
        }
    }
    void finish() override {
        // After a failed write the short circuit skips commit(), so an incomplete file is not
        // committed.
        if (!written || !file.commit()) throw KubiqoError(file.errorText());
    }

  private:
    OutputFile& file;
    bool alpha;
    std::vector<uint8_t> row;
    bool written = false;
};

// Formats whose encoder needs the whole picture keep the rows, top row first, until the end.
class WholePictureEncoder : public PictureEncoder {
  public:
    WholePictureEncoder(int width, int height, int bytesPerPixel)
        : width(width), height(height), bytesPerPixel(bytesPerPixel) {
        CheckPictureSize(uint64_t(width), uint64_t(height));
        try {
            // Each factor is widened before multiplying: 40000 x 20000 x 4 is 3.2 billion, too
            // much for a 32-bit int.
            pixels.resize(size_t(width) * size_t(height) * size_t(bytesPerPixel));
        } catch (const std::bad_alloc&) {
            throw KubiqoError(
                QStringLiteral("Not enough memory for a picture of %1x%2").arg(width).arg(height));
        }
    }
    bool bottomUp() const override { return false; }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
        // The row position carries over between calls, and rows past the height are ignored: with
        // height 10 and 8 rows done, a call with 4 rows copies 2. Without that bound the copy
        // would run past the buffer.
        for (int y = 0; y < count && done < height; ++y, ++done) {
            const uint8_t* in = rows + y * stride;
            uint8_t* out = pixels.data() + size_t(done) * rowBytes;
            if (bytesPerPixel == 4) {
                std::memcpy(out, in, rowBytes);
                continue;
            }
            // Three-byte storage drops the alpha, so the input advances by 4 and the output by 3.
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }

  protected:
    int width, height, bytesPerPixel;
    int done = 0;
    std::vector<uint8_t> pixels;
};

class JpegEncoder : public PictureEncoder {
  public:
    JpegEncoder(OutputFile& file, int width, int height, int quality)
        : writer(file, width, height, 4, quality) {}
    bool bottomUp() const override { return false; }
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) override {
        writer.putRows(rows, stride, count);
    }
    void finish() override { writer.finish(); }

  private:
    JpegRowWriter writer;
};

class GifEncoder : public WholePictureEncoder {
  public:
    // The base class is constructed first, so the side check has to sit in its argument list to
    // run before the pixel buffer is allocated.
    GifEncoder(OutputFile& file, int width, int height, bool transparent)
        : WholePictureEncoder(checkedSide(width, height), height, 4), file(file), transparent(transparent) {}
    void finish() override {
        // Rows that were not delivered are still zero here, because resize() clears the buffer.
        WriteGifPicture(file, pixels.data(), width, height, std::ptrdiff_t(width) * 4, transparent);
    }

  private:
    // Too large a picture is refused before anything is drawn.
    static int checkedSide(int width, int height) {
        // Both sides are tested although only the width is returned.
        if (width > MaxGifSide || height > MaxGifSide)
            throw KubiqoError(
                QStringLiteral("Image too large for a GIF file (%1 x %2 pixels)").arg(width).arg(height));
        return width;
    }
    OutputFile& file;
    bool transparent;
};

} // namespace

const std::array<PictureFormatInfo, 5>& PictureFormats() {
    // The order counts twice: it is the order offered, and the first entry is the fallback of
    // PictureFormatOf.
    static const std::array<PictureFormatInfo, 5> formats = {{
        {PictureFormat::Png, "png", "PNG", true},
        {PictureFormat::Jpeg, "jpg", "JPEG", false},
        {PictureFormat::Bmp, "bmp", "BMP", false},
        {PictureFormat::Tga, "tga", "TGA", true},
        {PictureFormat::Gif, "gif", "GIF", true},
    }};
    return formats;
}

const PictureFormatInfo& PictureFormatOf(PictureFormat format) {
    for (const PictureFormatInfo& info : PictureFormats())
        if (info.format == format) return info;
    return PictureFormats()[0];
}

std::optional<PictureFormat> PictureFormatFromExtension(const QString& extension) {
    // The whole extension must match, apart from case: "JPG" finds JPEG, but "jpeg" and ".jpg"
    // find nothing.
    for (const PictureFormatInfo& info : PictureFormats())
        if (extension.compare(QLatin1String(info.extension), Qt::CaseInsensitive) == 0) return info.format;
    return std::nullopt;
}

std::unique_ptr<PictureEncoder> MakePictureEncoder(OutputFile& file, PictureFormat format, int width,
                                                   int height, int quality, bool transparent) {
    // A transparent picture saved as JPEG or BMP gets false here, as the table says they keep no
    // alpha.
    const bool keepAlpha = transparent && PictureFormatOf(format).keepsAlpha;
    switch (format) {
    case PictureFormat::Png:
        return std::make_unique<PngEncoder>(file, width, height, keepAlpha);
    case PictureFormat::Jpeg:
        return std::make_unique<JpegEncoder>(file, width, height, quality);
    case PictureFormat::Bmp:
        return std::make_unique<BmpEncoder>(file, width, height);
    case PictureFormat::Tga:
        return std::make_unique<TgaEncoder>(file, width, height, keepAlpha);
    case PictureFormat::Gif:
        return std::make_unique<GifEncoder>(file, width, height, keepAlpha);
    }
    // Reached only by a value outside the enumeration, since every named format returns above.
    throw KubiqoError(QStringLiteral("Unknown picture format"));
}
