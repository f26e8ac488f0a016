#include "picture/pngstream.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"

#include <QByteArray>
#include <QString>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <zlib.h>

namespace {

// Rendered pictures are flat colour and smooth shading (photos scaled up onto the faces): after
// the Paeth filter nearly every byte is a small number, often a run of zeros. Run-length deflate
// packs that a little tighter than level 6 with adaptive filters and several times faster,
// since it searches no distant matches. (Measured on an 8000 x 8000 export: a tenth of the
// time, 7% smaller.)
constexpr int CompressionLevel = 6;
constexpr int CompressionStrategy = Z_RLE;
constexpr int RowFilter = PNG_FILTER_PAETH;

} // namespace

struct PngRowWriter::State {
    OutputFile* file = nullptr;   // where the bytes go: a file,
    QByteArray* memory = nullptr; // or memory
    png_structp png = nullptr;
    png_infop info = nullptr;
    char errorText[200] = "PNG error";
    bool writeFailed = false;

    ~State() { png_destroy_write_struct(&png, &info); }

    bool write(const void* data, size_t length) {
        if (file) return file->write(data, length);
        memory->append(static_cast<const char*>(data), qsizetype(length));
        return true;
    }
    [[noreturn]] void fail() const {
        throw KubiqoError(writeFailed && file ? file->errorText() : QString::fromLocal8Bit(errorText));
    }
    void start(int width, int height, bool alpha);
};

namespace {

void onError(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 200, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onFlush(png_structp) {}

// The libpng calls, each behind its own setjmp: no object with a destructor lives in these frames.
bool writeHeader(png_structp png, png_infop info, int width, int height, bool alpha) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, CompressionLevel);
    png_set_compression_strategy(png, CompressionStrategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, RowFilter);
    png_write_info(png, info);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    return true;
}

bool writeRows(png_structp png, const uint8_t* rows, std::ptrdiff_t stride, int count) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int y = 0; y < count; ++y)
        png_write_row(png, rows + y * stride);
    return true;
}

bool writeEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

} // namespace

void PngRowWriter::State::start(int width, int height, bool alpha) {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errorText, onError, onWarning);
    if (png) info = png_create_info_struct(png);
    if (!png || !info) throw KubiqoError(QStringLiteral("Out of memory"));
    png_set_write_fn(
        png, this,
        [](png_structp png, png_bytep data, size_t length) {
            auto* self = static_cast<State*>(png_get_io_ptr(png));
            if (!self->write(data, length)) {
                self->writeFailed = true;
                png_error(png, "Stream write error");
            }
        },
        onFlush);
    if (!writeHeader(png, info, width, height, alpha)) fail();
}

PngRowWriter::PngRowWriter(OutputFile& file, int width, int height, bool alpha)
    : state(std::make_unique<State>()) {
    state->file = &file;
    state->start(width, height, alpha);
}

PngRowWriter::PngRowWriter(QByteArray& bytes, int width, int height, bool alpha)
    : state(std::make_unique<State>()) {
    state->memory = &bytes;
    state->start(width, height, alpha);
}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) {
    if (!writeRows(state->png, rows, stride, count)) state->fail();
}

void PngRowWriter::finish() {
    if (!writeEnd(state->png, state->info)) state->fail();
    if (state->file && !state->file->commit()) throw KubiqoError(state->file->errorText());
}
