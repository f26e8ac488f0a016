#pragma once
// A PNG file written through libpng row by row, as the rows of a picture are finished: 8-bit
// RGB, or RGBA when the picture keeps its alpha. The one PNG writer of exported pictures.
#include <cstddef>
#include <cstdint>
#include <memory>

class OutputFile;
class QByteArray;

class PngRowWriter {
  public:
    // Writes the file's header into `file`. Throws KubiqoError.
    PngRowWriter(OutputFile& file, int width, int height, bool alpha);
    // The same file into memory (the clipboard's PNG): appended to `bytes`; finish() commits nothing.
    PngRowWriter(QByteArray& bytes, int width, int height, bool alpha);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // The next `count` rows, top row first, of 4-byte RGBA pixels (straight colour), `stride`
    // bytes apart; the fourth byte is dropped unless the file keeps alpha. Throws KubiqoError
    // ("Stream write error" when the file cannot take the bytes).
    void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count);
    // After the last row: ends the file and commits it. Throws KubiqoError.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state;
};
