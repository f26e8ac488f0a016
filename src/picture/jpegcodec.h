#pragma once
// The program's one JPEG decoder and encoder (libjpeg-turbo's libjpeg API). Decoder errors
// (damaged files) come back as KubiqoError with libjpeg's own text; nothing ends the process.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class OutputFile;

// A picture's size as it is shown: turned by the orientation its Exif data gives (a phone's
// photo taken upright is often stored on its side), so width and height are swapped for the
// orientations that turn it by a quarter.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int orientation = 1; // the Exif orientation, 1..8 (1: stored as shown)
};

// The byte layout the decoder writes: 3 bytes (red, green, blue) or 4 (alpha 255).
enum class JpegLayout { RGB, RGBA };

// Where decoded rows go: row y (0 = top row of the picture) starts at top + y * stride.
// A negative stride stores the picture bottom row first.
struct JpegTarget {
    uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
};

// The size of the picture a JPEG file holds, as shown, from its headers alone (nothing is
// decoded); a size of 0 x 0 when the file cannot be read as a JPEG file.
JpegInfo ReadJpegInfo(const QString& path);

// Decodes a JPEG file (colour, grayscale or CMYK) into rows the caller provides, turned upright
// by its Exif orientation: prepare is called once with the picture's size as shown, after the
// header was read and the size checked, and returns the destination. Throws KubiqoError for an unreadable or
// damaged file, or one whose size is beyond MaxPicturePixels; prepare may throw too.
// With leastSide > 0 the picture is decoded at a reduced scale (1/2, 1/4 or 1/8, which libjpeg
// makes while decoding, at a fraction of the cost), the smallest that shrinks neither side below
// leastSide pixels (nor below the side's own length); prepare gets the reduced size.
void DecodeJpegFile(const QString& path, JpegLayout layout,
                    const std::function<JpegTarget(const JpegInfo&)>& prepare, int leastSide = 0);

// The bytes of a JPEG file that can carry pixels: the coded data of its scans, from the end of
// each start-of-scan segment to the next marker that is not a restart (or the end of the file
// when it is cut off). Comments, application segments and tables are not counted. The count
// stops once it reaches `enough` (the result is then at least `enough`, at most the whole count):
// a check that only needs so many bytes need not walk the whole file.
uint64_t JpegEntropyCodedBytes(const uint8_t* data, size_t size, uint64_t enough = UINT64_MAX);

// Pixels handed to the encoder: row y (0 = top) starts at rows + y * stride when top-down,
// at rows + (height - 1 - y) * stride when bottomUp. 3 bytes a pixel (RGB) or 4 (RGBA,
// the fourth ignored).
struct JpegSource {
    const uint8_t* rows = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    int bytesPerPixel = 3;
    bool bottomUp = false;
};

// Encodes a baseline JFIF file (jpeg_set_defaults, then jpeg_set_quality(quality, TRUE)).
// The file appears under its name only when complete. Throws KubiqoError("Cannot create file
// <path>") when it cannot be created, "Stream write error" when it cannot be written (the file
// that was there is kept), KubiqoError with libjpeg's text otherwise.
void EncodeJpeg(const QString& path, const JpegSource& source, int quality);
// The same into an open output, which it commits; a write error raises "Stream write error".
void EncodeJpeg(OutputFile& file, const JpegSource& source, int quality);

// The same encoder fed as the rows of a picture come, top row first, so that they need not all
// be there at once: 3 bytes a pixel (RGB) or 4 (RGBA, the fourth ignored). Throws KubiqoError as
// EncodeJpeg does; finish() commits the file.
class JpegRowWriter {
  public:
    JpegRowWriter(OutputFile& file, int width, int height, int bytesPerPixel, int quality);
    ~JpegRowWriter();
    JpegRowWriter(const JpegRowWriter&) = delete;
    JpegRowWriter& operator=(const JpegRowWriter&) = delete;

    // The next `count` rows, `stride` bytes apart.
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count);
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state;
};

// The same for 24-bit RGB rows.
void EncodeJpegFile(const QString& path, const uint8_t* rgbRows, int width, int height, int stride,
                    bool bottomUp, int quality);
