#include "picture/jpegcodec.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>
#include <libexif/exif-data.h>

// libjpeg reports a fatal error through error_exit and expects it not to return. We longjmp
// back to the function that set the jump target and turn the message into a KubiqoError
// there. Every function that sets a target keeps no object with a destructor alive across
// the libjpeg calls, and the libjpeg structures are released by the owners below.

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->text);
    std::longjmp(errors->jump, 1);
}

// Warnings (a truncated file leaves the rest of the picture grey) are not fatal and not shown.
void onJpegMessage(j_common_ptr) {}

void installErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onJpegError;
    errors.manager.output_message = onJpegMessage;
    errors.text[0] = '\0';
}

class Decompressor {
  public:
    Decompressor() {
        std::memset(&info, 0, sizeof info);
        installErrors(errors);
        info.err = &errors.manager;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    QString errorText() const { return QString::fromLocal8Bit(errors.text); }

    jpeg_decompress_struct info;
    JpegErrors errors;
};

// Reads the header and keeps the application segments that may hold Exif data (APP1).
bool readHeader(Decompressor& d, const uint8_t* data, size_t size) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    return true;
}

struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The orientation of the main picture (IFD0 tag 0x0112) in an Exif block ("Exif\0\0" and a TIFF
// structure); 1 when it gives none, or none of the eight valid ones.
int exifOrientation(const uint8_t* data, size_t size) {
    const std::unique_ptr<ExifData, ExifDataUnref> exif(exif_data_new());
    if (!exif) return 1;
    // Read as stored: nothing added or corrected.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(exif.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(exif.get(), data, static_cast<unsigned int>(size));
    const ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data ||
        entry->size < 2)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

// The orientation from the first APP1 segment that holds Exif data, as readHeader kept it.
int orientationOf(const jpeg_decompress_struct& info) {
    static const uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= sizeof exifHeader &&
            std::memcmp(marker->data, exifHeader, sizeof exifHeader) == 0)
            return exifOrientation(marker->data, marker->data_length);
    }
    return 1;
}

bool isQuarterTurn(int orientation) {
    return orientation >= 5;
}

// Where each decoded pixel goes in the caller's rows: pixel x of decoded row y (both counted from
// the stored picture's top left) lands at origin + x * stepX + y * stepY, so that the picture
// comes out as the orientation says it is shown.
struct Placement {
    uint8_t* origin;
    std::ptrdiff_t stepX, stepY;
};

Placement placementFor(const JpegTarget& target, int orientation, int storedWidth, int storedHeight,
                       int bytesPerPixel) {
    // How column u and row v of the shown picture grow with stored column x and row y.
    struct Axes {
        int ux, uy, vx, vy;
    };
    static const Axes axes[8] = {
        {1, 0, 0, 1},   // 1: as stored
        {-1, 0, 0, 1},  // 2: mirrored left to right
        {-1, 0, 0, -1}, // 3: turned half round
        {1, 0, 0, -1},  // 4: mirrored top to bottom
        {0, 1, 1, 0},   // 5: mirrored along the diagonal
        {0, -1, 1, 0},  // 6: stored a quarter turn anticlockwise
        {0, -1, -1, 0}, // 7: mirrored along the other diagonal
        {0, 1, -1, 0},  // 8: stored a quarter turn clockwise
    };
    const Axes& a = axes[orientation >= 1 && orientation <= 8 ? orientation - 1 : 0];
    // A coordinate that falls as x or y grows starts from its far end.
    const std::ptrdiff_t w = storedWidth - 1, h = storedHeight - 1;
    const std::ptrdiff_t u0 = (a.ux < 0 ? w : 0) + (a.uy < 0 ? h : 0);
    const std::ptrdiff_t v0 = (a.vx < 0 ? w : 0) + (a.vy < 0 ? h : 0);
    const std::ptrdiff_t pixel = bytesPerPixel;
    return Placement{target.top + v0 * target.stride + u0 * pixel, a.vx * target.stride + a.ux * pixel,
                     a.vy * target.stride + a.uy * pixel};
}

// Puts rows [first, first + count) of the stored picture, held in band, where they are shown.
// A quarter turn writes each stored column as a shown row: column by column over the band, so
// that the writes go to neighbouring bytes.
void placeBand(const Placement& place, JSAMPARRAY band, JDIMENSION first, int count, int width,
               int bytesPerPixel) {
    const size_t pixel = size_t(bytesPerPixel);
    if (std::abs(place.stepX) == std::ptrdiff_t(pixel)) {
        for (int i = 0; i < count; ++i) {
            uint8_t* out = place.origin + (std::ptrdiff_t(first) + i) * place.stepY;
            const uint8_t* in = band[i];
            if (place.stepX > 0) {
                std::memcpy(out, in, size_t(width) * pixel);
                continue;
            }
            for (int x = 0; x < width; ++x, in += pixel, out += place.stepX)
                std::memcpy(out, in, pixel);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        uint8_t* out = place.origin + x * place.stepX + std::ptrdiff_t(first) * place.stepY;
        const size_t at = size_t(x) * pixel;
        for (int i = 0; i < count; ++i, out += place.stepY)
            std::memcpy(out, band[i] + at, pixel);
    }
}

bool startDecompress(Decompressor& d) {
    if (setjmp(d.errors.jump)) return false;
    jpeg_start_decompress(&d.info);
    return true;
}

bool isCmyk(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Files written by Adobe applications store CMYK inverted (0 = full ink).
void convertCmykRow(const uint8_t* cmyk, uint8_t* out, int width, int bytesPerPixel, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, out += bytesPerPixel) {
        const int c = inverted ? cmyk[0] : 255 - cmyk[0];
        const int m = inverted ? cmyk[1] : 255 - cmyk[1];
        const int y = inverted ? cmyk[2] : 255 - cmyk[2];
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        out[0] = uint8_t(c * k / 255);
        out[1] = uint8_t(m * k / 255);
        out[2] = uint8_t(y * k / 255);
        if (bytesPerPixel == 4) out[3] = 255;
    }
}

// Decodes a band of rows at a time into a buffer of libjpeg's own (so the error path frees it
// with the decompressor), converts CMYK, and places the rows as the orientation shows them.
bool readBands(Decompressor& d, const JpegTarget& target, int bytesPerPixel, int orientation, bool cmyk) {
    if (setjmp(d.errors.jump)) return false;
    constexpr int bandRows = 16;
    const int width = int(d.info.output_width);
    const Placement place =
        placementFor(target, orientation, width, int(d.info.output_height), bytesPerPixel);
    JSAMPARRAY band =
        (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                    JDIMENSION(width) * JDIMENSION(cmyk ? 4 : bytesPerPixel), bandRows);
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION first = d.info.output_scanline;
        int count = 0;
        while (count < bandRows && d.info.output_scanline < d.info.output_height) {
            const JDIMENSION read = jpeg_read_scanlines(&d.info, band + count, JDIMENSION(bandRows - count));
            if (read == 0) break;
            count += int(read);
        }
        if (count == 0) break; // jpeg_finish_decompress reports the missing rows
        // A converted pixel is never longer than its CMYK one: converted in place, front to back.
        if (cmyk)
            for (int i = 0; i < count; ++i)
                convertCmykRow(band[i], band[i], width, bytesPerPixel, d.info.saw_Adobe_marker);
        placeBand(place, band, first, count, width, bytesPerPixel);
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

// Decodes straight into the caller's rows: no intermediate copy, no flip pass.
bool readRows(Decompressor& d, const JpegTarget& target) {
    if (setjmp(d.errors.jump)) return false;
    constexpr int maxRows = 16;
    JSAMPROW rows[maxRows];
    const int batch = std::max(1, std::min(maxRows, d.info.rec_outbuf_height));
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION first = d.info.output_scanline;
        const int count = int(std::min<JDIMENSION>(JDIMENSION(batch), d.info.output_height - first));
        for (int i = 0; i < count; ++i)
            rows[i] = target.top + (std::ptrdiff_t(first) + i) * target.stride;
        jpeg_read_scanlines(&d.info, rows, JDIMENSION(count));
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

// Hands the encoder's output to the output file in blocks.
struct FileDestination {
    jpeg_destination_mgr manager;
    OutputFile* file;
    std::vector<JOCTET>* buffer;
    bool writeFailed;
};

FileDestination* destinationOf(j_compress_ptr info) {
    return reinterpret_cast<FileDestination*>(info->dest);
}

void resetBuffer(FileDestination* dest) {
    dest->manager.next_output_byte = dest->buffer->data();
    dest->manager.free_in_buffer = dest->buffer->size();
}

void onInitDestination(j_compress_ptr info) {
    resetBuffer(destinationOf(info));
}

boolean onBufferFull(j_compress_ptr info) {
    FileDestination* dest = destinationOf(info);
    if (!dest->file->write(dest->buffer->data(), dest->buffer->size())) {
        dest->writeFailed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
    resetBuffer(dest);
    return TRUE;
}

void onTermDestination(j_compress_ptr info) {
    FileDestination* dest = destinationOf(info);
    const size_t used = dest->buffer->size() - dest->manager.free_in_buffer;
    if (used > 0 && !dest->file->write(dest->buffer->data(), used)) {
        dest->writeFailed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

class Compressor {
  public:
    explicit Compressor(OutputFile& file) : buffer(64 * 1024) {
        std::memset(&info, 0, sizeof info);
        installErrors(errors);
        info.err = &errors.manager;
        destination.manager.init_destination = onInitDestination;
        destination.manager.empty_output_buffer = onBufferFull;
        destination.manager.term_destination = onTermDestination;
        destination.file = &file;
        destination.buffer = &buffer;
        destination.writeFailed = false;
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    QString errorText() const { return QString::fromLocal8Bit(errors.text); }

    jpeg_compress_struct info;
    JpegErrors errors;
    FileDestination destination;
    std::vector<JOCTET> buffer;
};

const uint8_t* sourceRow(const JpegSource& source, int y) {
    const int stored = source.bottomUp ? source.height - 1 - y : y;
    return source.rows + std::ptrdiff_t(stored) * source.stride;
}

// The steps of an encode, each behind its own setjmp; false when libjpeg failed.
bool startCompress(Compressor& c, int width, int height, int bytesPerPixel, int quality) {
    if (setjmp(c.errors.jump)) return false;
    jpeg_create_compress(&c.info);
    c.info.dest = &c.destination.manager;
    c.info.image_width = JDIMENSION(std::max(0, width));
    c.info.image_height = JDIMENSION(std::max(0, height));
    c.info.input_components = bytesPerPixel;
    c.info.in_color_space = bytesPerPixel == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    return true;
}

bool writeScanlines(Compressor& c, const uint8_t* rows, std::ptrdiff_t stride, int count) {
    if (setjmp(c.errors.jump)) return false;
    for (int y = 0; y < count && c.info.next_scanline < c.info.image_height; ++y) {
        // libjpeg only reads the rows; its interface is not const.
        JSAMPROW row = const_cast<JSAMPROW>(rows + y * stride);
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    return true;
}

bool finishCompress(Compressor& c) {
    if (setjmp(c.errors.jump)) return false;
    jpeg_finish_compress(&c.info);
    return true;
}

bool compress(Compressor& c, const JpegSource& source, int quality) {
    if (!startCompress(c, source.width, source.height, source.bytesPerPixel, quality)) return false;
    // Row 0 is the top row: the last stored one when the rows are bottom-up.
    const std::ptrdiff_t stride = source.bottomUp ? -source.stride : source.stride;
    return writeScanlines(c, sourceRow(source, 0), stride, source.height) && finishCompress(c);
}

// A file that stops early decodes with the rest of the picture grey, so a few bytes could
// announce a gigabyte of grey. Huffman coding spends a bit at least on every 8 x 8 block, which
// makes 512 pixels a byte; beyond 2048 x 2048 pixels a file whose coded data would need more than
// 4096 pixels a byte is refused. Only the coded data counts: comments and other marker segments
// carry no pixels, and could otherwise pad a tiny picture to any size.
void checkJpegFitsFile(const jpeg_decompress_struct& info, const uint8_t* data, size_t size) {
    const uint64_t width = info.image_width, height = info.image_height;
    const uint64_t pixels = width * height;
    if (pixels > (uint64_t(1) << 22))
        CheckPixelsFitFile("JPEG", width, height, pixels / 4096,
                           JpegEntropyCodedBytes(data, size, pixels / 4096));
}

} // namespace

uint64_t JpegEntropyCodedBytes(const uint8_t* data, size_t size, uint64_t enough) {
    constexpr size_t none = SIZE_MAX;
    // The position just past the marker byte of the next marker at or after at and before end;
    // none when there is none. Fill bytes (0xFF) before a marker belong to it, as do stray bytes
    // the decoder skips.
    const auto nextMarker = [data](size_t at, size_t end, uint8_t& marker) {
        for (;;) {
            const void* found = at < end ? std::memchr(data + at, 0xFF, end - at) : nullptr;
            if (!found) return none;
            at = size_t(static_cast<const uint8_t*>(found) - data);
            while (at < end && data[at] == 0xFF)
                ++at;
            if (at >= end) return none;
            marker = data[at++];
            if (marker != 0x00) return at;
        }
    };
    const auto isRestart = [](uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; };
    // The end of a scan's coded data from start: the next marker other than a restart (a stuffed
    // zero, 0xFF 0x00, is data), searched before end; none when there is none there.
    const auto scanEnd = [&](size_t start, size_t end) {
        size_t at = start, after;
        uint8_t next = 0;
        while ((after = nextMarker(at, end, next)) != none && isRestart(next))
            at = after;
        if (after == none) return none;
        // Back to the 0xFF bytes in front of the marker that ends the scan.
        at = after - 2;
        while (at > start && data[at - 1] == 0xFF)
            --at;
        return at;
    };
    uint64_t coded = 0;
    size_t at = 0;
    uint8_t marker = 0;
    while (coded < enough && (at = nextMarker(at, size, marker)) != none) {
        if (marker == 0xD9) break;                                           // end of image
        if (marker == 0xD8 || marker == 0x01 || isRestart(marker)) continue; // no length
        if (size - at < 2) break;
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2 || length > size - at) break;
        at += length;
        if (marker != 0xDA) continue;
        const size_t start = at;
        // Only as far as the count still needs: a marker ending the scan before that point ends it
        // for the whole walk too; with none there, the bytes before it are coded data, unless the
        // last is 0xFF (fill in front of a marker just past it, perhaps), which the whole walk settles.
        const uint64_t wanted = enough - coded;
        size_t end = none;
        if (wanted < size - start) {
            const size_t limit = start + size_t(wanted);
            end = scanEnd(start, limit);
            if (end == none && data[limit - 1] != 0xFF) return enough;
        }
        if (end == none) end = scanEnd(start, size);
        if (end == none) {
            coded += size - start; // cut off inside the scan
            break;
        }
        coded += end - start;
        at = end;
    }
    return coded;
}

JpegInfo ReadJpegInfo(const QString& path) {
    try {
        const InputFileBytes file(path);
        Decompressor d;
        if (!readHeader(d, file.data(), file.size())) return {};
        const int orientation = orientationOf(d.info);
        const int width = int(d.info.image_width), height = int(d.info.image_height);
        return isQuarterTurn(orientation) ? JpegInfo{height, width, orientation}
                                          : JpegInfo{width, height, orientation};
    } catch (const KubiqoError&) {
        return {};
    }
}

namespace {
// The largest of libjpeg's reductions (1/1, 1/2, 1/4, 1/8) that leaves each side at least
// leastSide pixels, or its own length when that is less.
unsigned reductionFor(unsigned width, unsigned height, int leastSide) {
    unsigned denominator = 1;
    if (leastSide <= 0) return denominator;
    const auto keeps = [&](unsigned side, unsigned by) {
        const unsigned reduced = (side + by - 1) / by;
        return reduced >= std::min(side, unsigned(leastSide));
    };
    while (denominator < 8 && keeps(width, denominator * 2) && keeps(height, denominator * 2))
        denominator *= 2;
    return denominator;
}
} // namespace

void DecodeJpegFile(const QString& path, JpegLayout layout,
                    const std::function<JpegTarget(const JpegInfo&)>& prepare, int leastSide) {
    const InputFileBytes file(path);
    Decompressor d;
    if (!readHeader(d, file.data(), file.size())) throw KubiqoError(d.errorText());
    CheckPictureSize(d.info.image_width, d.info.image_height);
    checkJpegFitsFile(d.info, file.data(), file.size());
    const int orientation = orientationOf(d.info);

    const bool cmyk = isCmyk(d.info.jpeg_color_space);
    // libjpeg-turbo converts colour and grayscale files to RGB/RGBA itself; CMYK we convert.
    d.info.out_color_space = cmyk ? JCS_CMYK : layout == JpegLayout::RGBA ? JCS_EXT_RGBA : JCS_EXT_RGB;
    d.info.scale_num = 1;
    d.info.scale_denom = reductionFor(d.info.image_width, d.info.image_height, leastSide);
    if (!startDecompress(d)) throw KubiqoError(d.errorText());

    const int width = int(d.info.output_width), height = int(d.info.output_height);
    const JpegTarget target = prepare(isQuarterTurn(orientation) ? JpegInfo{height, width, orientation}
                                                                 : JpegInfo{width, height, orientation});
    const int bytesPerPixel = layout == JpegLayout::RGBA ? 4 : 3;
    // A picture stored as shown decodes straight into the caller's rows.
    const bool done = cmyk || orientation != 1 ? readBands(d, target, bytesPerPixel, orientation, cmyk)
                                               : readRows(d, target);
    if (!done) throw KubiqoError(d.errorText());
}

void EncodeJpeg(OutputFile& file, const JpegSource& source, int quality) {
    Compressor c(file);
    if (!compress(c, source, quality))
        throw KubiqoError(c.destination.writeFailed ? file.errorText() : c.errorText());
    if (!file.commit()) throw KubiqoError(file.errorText());
}

struct JpegRowWriter::State {
    explicit State(OutputFile& file) : file(file), compressor(file) {}
    [[noreturn]] void fail() const {
        throw KubiqoError(compressor.destination.writeFailed ? file.errorText() : compressor.errorText());
    }
    OutputFile& file;
    Compressor compressor;
};

JpegRowWriter::JpegRowWriter(OutputFile& file, int width, int height, int bytesPerPixel, int quality)
    : state(std::make_unique<State>(file)) {
    if (!startCompress(state->compressor, width, height, bytesPerPixel, quality)) state->fail();
}

JpegRowWriter::~JpegRowWriter() = default;

void JpegRowWriter::putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) {
    if (!writeScanlines(state->compressor, rows, stride, count)) state->fail();
}

void JpegRowWriter::finish() {
    if (!finishCompress(state->compressor)) state->fail();
    if (!state->file.commit()) throw KubiqoError(state->file.errorText());
}

void EncodeJpeg(const QString& path, const JpegSource& source, int quality) {
    OutputFile file(path);
    EncodeJpeg(file, source, quality);
}

void EncodeJpegFile(const QString& path, const uint8_t* rgbRows, int width, int height, int stride,
                    bool bottomUp, int quality) {
    EncodeJpeg(path, JpegSource{rgbRows, width, height, stride, 3, bottomUp}, quality);
}
