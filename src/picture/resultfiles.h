#pragma once
// The files of the "Write" command: the view as a JPEG or a 24-bit BMP file. Both appear
// under their name only once complete; both throw KubiqoError("Cannot create file <path>")
// when the file cannot be created and KubiqoError("Stream write error") when it cannot be
// written, and then keep the file that was there.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

class OutputFile;
struct JpegSource;

// A baseline JPEG file from rows the caller lays out (a framebuffer's RGBX rows, bottom-up, need
// no copy); the encoder gets the low 8 bits of quality (300 gives 44). A QImage is written by
// SaveResultJpeg in gl/qimagepictures.h.
void SaveResultJpeg(const JpegSource& pixels, OutputFile& file, int quality);

// The same file written as its rows come, bottom row first: the headers at once, each row as
// it is put. A write error shows in finish().
class Bmp24RowWriter {
  public:
    Bmp24RowWriter(OutputFile& file, int width, int height);
    // `count` rows of `bytesPerPixel`-byte pixels (3: RGB; 4: RGBA, the fourth byte ignored),
    // `stride` bytes apart, the lowest row first.
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count, int bytesPerPixel);
    // Commits the file. Throws KubiqoError.
    void finish();

  private:
    OutputFile& file;
    int width;
    std::vector<uint8_t> row;
    bool written;
};
