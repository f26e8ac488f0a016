// The per-format readers and writers of a picture.
//
// Readers decode into a local pixel block and hand it to the object only when the whole file
// was decoded, so a damaged file never leaves half a picture behind. Writers never touch
// Pixels: they convert into their own row buffers. Every file is written under a temporary
// name and renamed into place when complete.
#include "picture/pixelpicture.h"

#include "picture/bmpdecode.h"
#include "picture/codecfiles.h"
#include "picture/gifencoding.h"
#include "picture/jpegcodec.h"
#include "picture/kubiqoerror.h"
#include "picture/overwhite.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <gif_lib.h>
#include <png.h>

namespace {

void adoptPicture(PixelPicture& picture, int width, int height, PixelBlock&& pixels) {
    picture.Width = width;
    picture.Height = height;
    picture.Pixels = std::move(pixels);
}

size_t rowBytes(const PixelPicture& picture) {
    return size_t(picture.Width) * 4u;
}

// Stored row y of the picture (0 = bottom row, as in Pixels).
const uint8_t* storedRow(const PixelPicture& picture, int y) {
    return picture.Pixels.data() + y * rowBytes(picture);
}

// Writes every stored row, bottom row first, as blue, green, red, alpha.
bool writeBgraRows(OutputFile& file, const PixelPicture& picture) {
    std::vector<uint8_t> row(rowBytes(picture));
    for (int y = 0; y < picture.Height; ++y) {
        const uint8_t* in = storedRow(picture, y);
        for (size_t i = 0; i < row.size(); i += 4) {
            row[i] = in[i + 2];
            row[i + 1] = in[i + 1];
            row[i + 2] = in[i];
            row[i + 3] = in[i + 3];
        }
        if (!file.write(row.data(), row.size())) return false;
    }
    return true;
}

// --- PNG ---------------------------------------------------------------------------------

// libpng's default error handler may end the process; ours keeps the text and jumps back to
// the function that set png_jmpbuf. Those functions keep no object with a destructor alive
// across libpng calls.
struct PngErrors {
    char text[256] = {};
};

void onPngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->text, sizeof errors->text, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void onPngRead(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->position) png_error(png, "Read beyond end of file");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

class PngReader {
  public:
    PngReader() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
        if (png) info = png_create_info_struct(png);
        if (!png || !info) throw KubiqoError(QStringLiteral("Out of memory"));
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    QString errorText() const { return QString::fromLocal8Bit(errors.text); }

    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrors errors;
    // A row's bytes as the file stores it, before the reader widens it to 8-bit RGBA.
    uint64_t storedRowBytes = 0;
};

// Reads the header and asks libpng for 8-bit RGBA, whatever the file's colour type. With
// keepAlpha the alpha is the file's (an alpha channel, or the colours its transparency chunk
// names); without, every pixel gets a filler byte of 255.
bool readPngHeader(PngReader& r, MemorySource& source, bool keepAlpha) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &source, onPngRead);
    png_set_user_limits(r.png, 1000000, 1000000);
    png_read_info(r.png, r.info);
    r.storedRowBytes = png_get_rowbytes(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    const int bitDepth = png_get_bit_depth(r.png, r.info);
    const bool transparentColors = keepAlpha && png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (transparentColors) png_set_tRNS_to_alpha(r.png);
    if (bitDepth == 16) png_set_strip_16(r.png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) && !keepAlpha) png_set_strip_alpha(r.png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
    if (!transparentColors && !(keepAlpha && (colorType & PNG_COLOR_MASK_ALPHA)))
        png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

bool readPngRows(PngReader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

// Deflate never packs more than 1032 bytes into one; a file that would need more cannot
// hold the picture it announces. The rows counted are the file's own (a 1-bit or palette
// picture packs far tighter than the RGBA it is read as).
void checkPngFitsFile(const PngReader& r, size_t fileSize) {
    const uint64_t width = png_get_image_width(r.png, r.info);
    const uint64_t height = png_get_image_height(r.png, r.info);
    CheckPictureSize(width, height);
    const uint64_t rawBytes = height * (1 + r.storedRowBytes);
    CheckPixelsFitFile("PNG", width, height, rawBytes / 1032, fileSize);
}

class PngWriter {
  public:
    explicit PngWriter(OutputFile& file) : file(file) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
        if (png) info = png_create_info_struct(png);
        if (!png || !info) throw KubiqoError(QStringLiteral("Out of memory"));
    }
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    QString errorText() const { return QString::fromLocal8Bit(errors.text); }

    OutputFile& file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrors errors;
    bool writeFailed = false;
};

void onPngWrite(png_structp png, png_bytep data, size_t length) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (!writer->file.write(data, length)) {
        writer->writeFailed = true;
        png_error(png, "Stream write error");
    }
}

void onPngFlush(png_structp) {}

// An 8-bit RGB file; the filler transform drops the alpha byte of each RGBA pixel.
bool writePng(PngWriter& w, const PixelPicture& picture, int level) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    png_set_write_fn(w.png, &w, onPngWrite, onPngFlush);
    png_set_IHDR(w.png, w.info, png_uint_32(picture.Width), png_uint_32(picture.Height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, level);
    png_write_info(w.png, w.info);
    png_set_filler(w.png, 0, PNG_FILLER_AFTER);
    for (int y = picture.Height - 1; y >= 0; --y)
        png_write_row(w.png, storedRow(picture, y));
    png_write_end(w.png, w.info);
    return true;
}

// --- GIF ---------------------------------------------------------------------------------

int onGifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<MemorySource*>(gif->UserData);
    const size_t count = std::min(size_t(std::max(0, length)), source->size - source->position);
    // An empty file has no data pointer at all; memcpy must not see it even for 0 bytes.
    if (count > 0) std::memcpy(out, source->data + source->position, count);
    source->position += count;
    return int(count);
}

struct GifDecoderCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifDecoder = std::unique_ptr<GifFileType, GifDecoderCloser>;

// Skips extension blocks up to the first image descriptor and reads it. Returns the colour index
// the graphic control block before it marks transparent, -1 when none does.
int seekFirstGifImage(GifFileType* gif) {
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        CheckGif(gif, DGifGetRecordType(gif, &type));
        if (type == IMAGE_DESC_RECORD_TYPE) {
            CheckGif(gif, DGifGetImageDesc(gif));
            return transparent;
        }
        if (type == TERMINATE_RECORD_TYPE) throw KubiqoError(QStringLiteral("The GIF file holds no image"));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            CheckGif(gif, DGifGetExtension(gif, &code, &block));
            // The block starts with its length; a control block of another length is ignored.
            GraphicsControlBlock control;
            if (code == GRAPHICS_EXT_FUNC_CODE && block &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            while (block)
                CheckGif(gif, DGifGetExtensionNext(gif, &block));
        }
    }
}

// The colours of a GIF image: its colour table, and white for the colour marked transparent when
// the picture is shown over white (-1: none is).
struct GifColors {
    const ColorMapObject& map;
    int white;
};

void putColor(uint8_t* out, const GifColors& colors, int index) {
    const ColorMapObject& map = colors.map;
    if (index == colors.white) {
        out[0] = out[1] = out[2] = 255;
    } else if (index < map.ColorCount) {
        out[0] = map.Colors[index].Red;
        out[1] = map.Colors[index].Green;
        out[2] = map.Colors[index].Blue;
    } else {
        out[0] = out[1] = out[2] = 0;
    }
    out[3] = 255;
}

// The picture rows of an image in the order the file stores them (interlaced: four passes).
std::vector<int> gifRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            order.push_back(y);
    return order;
}

// One LZW code (3 bits at least) stands for at most 4096 pixels; a file that would need more
// than that cannot hold the image it announces.
void checkGifFitsFile(const GifImageDesc& desc, size_t fileSize) {
    // An image without pixels would only stretch the screen with background.
    if (desc.Width <= 0 || desc.Height <= 0)
        throw KubiqoError(
            QStringLiteral("Damaged GIF file: its image is %1 x %2 pixels").arg(desc.Width).arg(desc.Height));
    const uint64_t width = uint64_t(desc.Width), height = uint64_t(desc.Height);
    CheckPixelsFitFile("GIF", width, height, width * height * 3 / (8 * 4096), fileSize);
}

// The area the first image is drawn on: the logical screen (enlarged if the image reaches beyond
// it), or the image alone when that screen would be mostly background around a small image (a
// few bytes can announce a 65535 x 65535 screen). A screen of up to 2048 x 2048 pixels, or up
// to four times the image, is always drawn in full.
struct GifCanvas {
    int width, height, left, top;
};

constexpr uint64_t GifBackgroundAllowance = uint64_t(1) << 22;

GifCanvas gifScreenFor(const GifFileType& gif) {
    const GifImageDesc& desc = gif.Image;
    const int left = std::max(0, desc.Left), top = std::max(0, desc.Top);
    return GifCanvas{std::max(gif.SWidth, left + desc.Width), std::max(gif.SHeight, top + desc.Height), left,
                     top};
}

GifCanvas gifCanvasFor(const GifImageDesc& desc, const GifCanvas& screen) {
    const uint64_t screenPixels = uint64_t(screen.width) * uint64_t(screen.height);
    const uint64_t imagePixels = uint64_t(desc.Width) * uint64_t(desc.Height);
    if (screenPixels <= std::max(GifBackgroundAllowance, imagePixels * 4)) return screen;
    return GifCanvas{desc.Width, desc.Height, 0, 0};
}

// Paints the screen's background colour around the image, once the image has been read (a
// damaged image stops the reader before any background is painted). Where the image has a
// transparent colour, viewers show what lies under the screen there too: white, when shown over
// white.
void paintGifBackground(PixelBlock& pixels, const GifCanvas& canvas, const GifImageDesc& desc,
                        const GifFileType& gif, const GifColors& imageColors) {
    uint8_t background[4];
    if (imageColors.white >= 0)
        std::memset(background, 255, sizeof background);
    else
        putColor(background, GifColors{gif.SColorMap ? *gif.SColorMap : imageColors.map, -1},
                 gif.SBackGroundColor);
    const auto paint = [&](int row, int from, int to) {
        uint8_t* out =
            pixels.data() + (size_t(canvas.height - 1 - row) * size_t(canvas.width) + size_t(from)) * 4u;
        for (int x = from; x < to; ++x, out += 4)
            std::memcpy(out, background, 4);
    };
    const int imageTop = canvas.top, imageBottom = canvas.top + desc.Height;
    const int imageLeft = canvas.left, imageRight = canvas.left + desc.Width;
    for (int row = 0; row < canvas.height; ++row) {
        if (row < imageTop || row >= imageBottom) {
            paint(row, 0, canvas.width);
        } else {
            paint(row, 0, imageLeft);
            paint(row, imageRight, canvas.width);
        }
    }
}

// The first image, drawn at its place on its canvas over the screen's background colour; with
// overWhite its transparent colour, and the background, white.
void decodeFirstGifImage(GifFileType* gif, PixelPicture& picture, size_t fileSize, bool overWhite) {
    const int transparent = seekFirstGifImage(gif);
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) throw KubiqoError(QStringLiteral("The GIF file has no colour table"));
    const GifColors colors{*map, overWhite ? transparent : NO_TRANSPARENT_COLOR};
    const GifCanvas screen = gifScreenFor(*gif);
    CheckPictureSize(uint64_t(screen.width), uint64_t(screen.height));
    checkGifFitsFile(desc, fileSize);
    const GifCanvas canvas = gifCanvasFor(desc, screen);

    PixelBlock pixels = AllocateRGBA(canvas.width, canvas.height);
    std::vector<GifPixelType> line(size_t(desc.Width));
    for (int row : gifRowOrder(desc.Height, desc.Interlace)) {
        CheckGif(gif, DGifGetLine(gif, line.data(), desc.Width));
        const size_t pictureRow = size_t(canvas.height - 1 - (canvas.top + row));
        uint8_t* out = pixels.data() + (pictureRow * size_t(canvas.width) + size_t(canvas.left)) * 4u;
        for (int x = 0; x < desc.Width; ++x, out += 4)
            putColor(out, colors, line[size_t(x)]);
    }
    paintGifBackground(pixels, canvas, desc, *gif, colors);
    adoptPicture(picture, canvas.width, canvas.height, std::move(pixels));
}

struct GifColorMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using GifColorMap = std::unique_ptr<ColorMapObject, GifColorMapDeleter>;

// The picture as palette indices, top row first, with its palette.
struct IndexedPicture {
    std::vector<GifByteType> indices;
    GifColorMap palette;
};

uint32_t rgbKey(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

int paletteSizeFor(int colors) {
    int size = 2;
    while (size < colors)
        size *= 2;
    return size;
}

// A picture of at most 256 colours keeps them exactly; false when it has more.
bool indexExactly(const PixelPicture& picture, IndexedPicture& result) {
    std::unordered_map<uint32_t, GifByteType> indexOf;
    std::array<GifColorType, 256> colors{};
    result.indices.resize(size_t(picture.Width) * size_t(picture.Height));
    GifByteType* out = result.indices.data();
    for (int y = picture.Height - 1; y >= 0; --y) {
        const uint8_t* in = storedRow(picture, y);
        for (int x = 0; x < picture.Width; ++x, in += 4) {
            const uint32_t key = rgbKey(in);
            auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                if (indexOf.size() == colors.size()) return false;
                const GifByteType index = GifByteType(indexOf.size());
                colors[index] = GifColorType{in[0], in[1], in[2]};
                found = indexOf.emplace(key, index).first;
            }
            *out++ = found->second;
        }
    }
    result.palette.reset(GifMakeMapObject(paletteSizeFor(int(indexOf.size())), colors.data()));
    return true;
}

void quantize(const PixelPicture& picture, IndexedPicture& result) {
    const size_t count = size_t(picture.Width) * size_t(picture.Height);
    std::vector<GifByteType> red(count), green(count), blue(count);
    size_t i = 0;
    for (int y = picture.Height - 1; y >= 0; --y) {
        const uint8_t* in = storedRow(picture, y);
        for (int x = 0; x < picture.Width; ++x, in += 4, ++i) {
            red[i] = in[0];
            green[i] = in[1];
            blue[i] = in[2];
        }
    }
    std::array<GifColorType, 256> colors{};
    int colorCount = int(colors.size());
    result.indices.resize(count);
    if (GifQuantizeBuffer(unsigned(picture.Width), unsigned(picture.Height), &colorCount, red.data(),
                          green.data(), blue.data(), result.indices.data(), colors.data()) == GIF_ERROR)
        throw KubiqoError(QStringLiteral("Out of memory"));
    result.palette.reset(GifMakeMapObject(int(colors.size()), colors.data()));
}

void writeGif(GifFileType* gif, const IndexedPicture& picture, int width, int height) {
    // The top-left pixel's colour is the transparent one and the screen's background.
    const int keyIndex = picture.indices.empty() ? 0 : picture.indices[0];
    EGifSetGifVersion(gif, true);
    CheckGif(gif, EGifPutScreenDesc(gif, width, height, 8, keyIndex, picture.palette.get()));
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, keyIndex};
    GifByteType extension[4];
    const size_t extensionLength = EGifGCBToExtension(&control, extension);
    CheckGif(gif, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extensionLength), extension));
    CheckGif(gif, EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr));
    for (int y = 0; y < height; ++y)
        CheckGif(gif, EGifPutLine(gif, const_cast<GifByteType*>(&picture.indices[size_t(y) * size_t(width)]),
                                  width));
}

// --- TGA ---------------------------------------------------------------------------------

constexpr int TgaHeaderSize = 18;

// The pixels of a 32-bit file over white. Many writers leave the fourth byte of every pixel 0,
// meaning no alpha at all: such a picture is taken as opaque rather than as wholly transparent.
void showTgaOverWhite(PixelBlock& rgba) {
    bool anyAlpha = false;
    for (size_t i = 3; i < rgba.size() && !anyAlpha; i += 4)
        anyAlpha = rgba[i] != 0;
    if (anyAlpha) {
        CompositeOverWhite(rgba.data(), rgba.size() / 4);
        return;
    }
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
}

void swapRedBlueInto(uint8_t* out, const uint8_t* in, size_t pixels, int bytesPerPixel) {
    for (size_t i = 0; i < pixels; ++i, in += bytesPerPixel, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = bytesPerPixel == 4 ? in[3] : 255;
    }
}

} // namespace

// --- readers -----------------------------------------------------------------------------

bool PixelPicture::LoadBMP(const QString& FileName, Transparency Alpha) {
    if (!QFileInfo(FileName).isFile()) return false;
    const InputFileBytes file(FileName);
    BmpPicture picture = DecodeBmp(file.data(), file.size(), Alpha == Transparency::OverWhite);
    if (picture.hasAlpha)
        CompositeOverWhite(picture.pixels.data(), size_t(picture.width) * size_t(picture.height));
    adoptPicture(*this, picture.width, picture.height, std::move(picture.pixels));
    return true;
}

bool PixelPicture::LoadJPG(const QString& FileName, int leastSide) {
    if (!QFileInfo(FileName).isFile()) return false;
    PixelBlock pixels;
    int width = 0, height = 0;
    DecodeJpegFile(
        FileName, JpegLayout::RGBA,
        [&](const JpegInfo& info) {
            width = info.width;
            height = info.height;
            pixels = AllocateRGBA(width, height);
            // Row 0 of the decoder is the top row, which goes last in our bottom-up block.
            const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
            return JpegTarget{pixels.data() + std::ptrdiff_t(height - 1) * stride, -stride};
        },
        leastSide);
    adoptPicture(*this, width, height, std::move(pixels));
    return true;
}

bool PixelPicture::LoadPNG(const QString& FileName, Transparency Alpha) {
    if (!QFileInfo(FileName).isFile()) return false;
    const InputFileBytes file(FileName);
    MemorySource source{file.data(), file.size(), 0};
    PngReader r;
    if (!readPngHeader(r, source, Alpha == Transparency::OverWhite)) throw KubiqoError(r.errorText());
    checkPngFitsFile(r, file.size());
    const int width = int(png_get_image_width(r.png, r.info));
    const int height = int(png_get_image_height(r.png, r.info));
    if (png_get_rowbytes(r.png, r.info) != size_t(width) * 4u)
        throw KubiqoError(QStringLiteral("Unsupported PNG pixel format"));

    PixelBlock pixels = AllocateRGBA(width, height);
    std::vector<png_bytep> rows(size_t(height), nullptr);
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = pixels.data() + size_t(height - 1 - y) * size_t(width) * 4u;
    if (!readPngRows(r, rows.data())) throw KubiqoError(r.errorText());
    if (Alpha == Transparency::OverWhite && (png_get_color_type(r.png, r.info) & PNG_COLOR_MASK_ALPHA))
        CompositeOverWhite(pixels.data(), size_t(width) * size_t(height));
    adoptPicture(*this, width, height, std::move(pixels));
    return true;
}

bool PixelPicture::LoadGIF(const QString& FileName, Transparency Alpha) {
    if (!QFileInfo(FileName).isFile()) return false;
    const InputFileBytes file(FileName);
    MemorySource source{file.data(), file.size(), 0};
    int error = 0;
    GifDecoder gif(DGifOpen(&source, onGifRead, &error));
    if (!gif) throw KubiqoError(GifErrorText(error));
    decodeFirstGifImage(gif.get(), *this, file.size(), Alpha == Transparency::OverWhite);
    return true;
}

bool PixelPicture::LoadTGA(const QString& FileName, Transparency Alpha) {
    if (!QFileInfo(FileName).isFile()) return false;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw KubiqoError(QStringLiteral("Cannot open file %1. %2").arg(FileName, file.errorString()));
    uint8_t header[TgaHeaderSize];
    if (file.read(reinterpret_cast<char*>(header), TgaHeaderSize) != TgaHeaderSize)
        throw KubiqoError(QStringLiteral("Read beyond end of file"));
    if (header[1] != 0 || header[2] != 2) return false;
    const int width = header[12] | header[13] << 8;
    const int height = header[14] | header[15] << 8;
    const int depth = header[16];
    if (depth != 24 && depth != 32) return false;
    const int bytesPerPixel = depth / 8;
    const size_t pixelCount = size_t(width) * size_t(height);
    const qint64 dataSize = qint64(pixelCount) * bytesPerPixel;
    // The pixels follow the image ID field. A file too short for the announced size is
    // refused before anything is allocated.
    const qint64 dataStart = TgaHeaderSize + header[0];
    if (file.size() - dataStart < dataSize) return false;

    std::vector<uint8_t> data;
    try {
        data.resize(size_t(dataSize));
    } catch (const std::bad_alloc&) {
        throw KubiqoError(QStringLiteral("Out of memory"));
    }
    if (!file.seek(dataStart) || file.read(reinterpret_cast<char*>(data.data()), dataSize) != dataSize)
        return false;

    PixelBlock pixels = AllocateRGBA(width, height);
    // Descriptor bit 5 marks files stored top row first; turn them into our bottom-up order.
    const bool topDown = header[17] & 0x20;
    const size_t inRow = size_t(width) * size_t(bytesPerPixel), outRow = size_t(width) * 4u;
    for (int y = 0; y < height; ++y) {
        const int stored = topDown ? height - 1 - y : y;
        swapRedBlueInto(pixels.data() + size_t(y) * outRow, data.data() + size_t(stored) * inRow,
                        size_t(width), bytesPerPixel);
    }
    if (Alpha == Transparency::OverWhite && bytesPerPixel == 4) showTgaOverWhite(pixels);
    adoptPicture(*this, width, height, std::move(pixels));
    return true;
}

// --- writers -----------------------------------------------------------------------------

namespace {

bool writeBmp(const PixelPicture& picture, OutputFile& file) {
    const uint32_t imageSize = uint32_t(picture.Pixels.size());
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    putLE32(header + 2, imageSize + 54);
    putLE32(header + 10, 54);
    putLE32(header + 14, 40);
    putLE32(header + 18, uint32_t(picture.Width));
    putLE32(header + 22, uint32_t(picture.Height));
    putLE16(header + 26, 1);
    putLE16(header + 28, 32);
    putLE32(header + 34, imageSize);
    return file.write(header, sizeof header) && writeBgraRows(file, picture) && file.commit();
}

bool writeTga(const PixelPicture& picture, OutputFile& file) {
    uint8_t header[TgaHeaderSize] = {};
    header[2] = 2;
    putLE16(header + 12, uint32_t(picture.Width));
    putLE16(header + 14, uint32_t(picture.Height));
    header[16] = 32;
    return file.write(header, sizeof header) && writeBgraRows(file, picture) && file.commit();
}

bool writeJpg(const PixelPicture& picture, OutputFile& file) {
    EncodeJpeg(file,
               JpegSource{picture.Pixels.data(), picture.Width, picture.Height,
                          std::ptrdiff_t(rowBytes(picture)), 4, true},
               picture.Quality);
    return true;
}

bool writePngFile(const PixelPicture& picture, OutputFile& file) {
    PngWriter writer(file);
    if (!writePng(writer, picture, picture.Quality * 9 / 100))
        throw KubiqoError(writer.writeFailed ? file.errorText() : writer.errorText());
    if (!file.commit()) throw KubiqoError(file.errorText());
    return true;
}

void checkGifSize(const PixelPicture& picture) {
    if (picture.Width > 65535 || picture.Height > 65535)
        throw KubiqoError(QStringLiteral("Image too large for a GIF file (%1 x %2 pixels)")
                              .arg(picture.Width)
                              .arg(picture.Height));
}

bool writeGifFile(const PixelPicture& picture, OutputFile& file) {
    checkGifSize(picture);
    IndexedPicture indexed;
    if (!indexExactly(picture, indexed)) quantize(picture, indexed);
    if (!indexed.palette) throw KubiqoError(QStringLiteral("Out of memory"));

    EncodeGifFile(file, [&](GifFileType* gif) { writeGif(gif, indexed, picture.Width, picture.Height); });
    return true;
}

using Writer = bool (*)(const PixelPicture&, OutputFile&);

Writer writerFor(const QString& extension) {
    const QString ext = extension.toLower();
    if (ext == ".bmp") return writeBmp;
    if (ext == ".jpg") return writeJpg;
    if (ext == ".png") return writePngFile;
    if (ext == ".gif") return writeGifFile;
    if (ext == ".tga") return writeTga;
    return nullptr;
}

} // namespace

bool PixelPicture::SaveToOutput(OutputFile& Output, const QString& Extension) {
    const Writer writer = writerFor(Extension);
    if (!writer || !hasPixels()) return false;
    if (writer == writeGifFile) checkGifSize(*this);
    return writer(*this, Output);
}

bool PixelPicture::SaveBMP(const QString& FileName) {
    if (!hasPixels()) return false;
    OutputFile file(FileName);
    return writeBmp(*this, file);
}

bool PixelPicture::SaveTGA(const QString& FileName) {
    if (!hasPixels()) return false;
    OutputFile file(FileName);
    return writeTga(*this, file);
}

bool PixelPicture::SaveJPG(const QString& FileName) {
    if (!hasPixels()) return false;
    OutputFile file(FileName);
    return writeJpg(*this, file);
}

bool PixelPicture::SavePNG(const QString& FileName) {
    if (!hasPixels()) return false;
    OutputFile file(FileName);
    return writePngFile(*this, file);
}

bool PixelPicture::SaveGIF(const QString& FileName) {
    if (!hasPixels()) return false;
    // Too large a picture is refused before the file is created.
    checkGifSize(*this);
    OutputFile file(FileName);
    return writeGifFile(*this, file);
}
