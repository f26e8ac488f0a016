#pragma once
// File access shared by the picture readers and writers: the whole input file as bytes, an
// output file that only appears under its name once it is complete, and the size checks made
// before a decoder's announced size is allocated.
#include "gl/pixelblock.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

// Little-endian values into a file header.
inline void putLE16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
inline void putLE32(uint8_t* at, uint32_t value) {
    putLE16(at, value);
    putLE16(at + 2, value >> 16);
}

// Pictures above this many pixels are refused before any allocation (1 GiB as RGBA).
constexpr uint64_t MaxPicturePixels = uint64_t(1) << 28;

// Throws KubiqoError("Image too large ...") when width x height is beyond MaxPicturePixels.
void CheckPictureSize(uint64_t width, uint64_t height);

// Throws KubiqoError("Damaged <format> file: W x H pixels cannot be held in N bytes") when the
// file holds fewer bytes than the least its format needs for a picture of that size, so that a
// few bytes announcing a huge picture are refused before anything is allocated.
void CheckPixelsFitFile(const char* format, uint64_t width, uint64_t height, uint64_t leastBytes,
                        uint64_t fileBytes);

// Asks the system to back a large block that has not been touched yet with huge pages. On
// virtual machines every first touch of a small page is expensive: a 6000 x 4000 picture
// costs more in page faults than in decoding. Only a hint; does nothing elsewhere.
void PreferHugePages(void* data, size_t size);

// An RGBA block of width x height pixels for a decoder to fill (its content is undefined);
// throws KubiqoError when it cannot be had.
PixelBlock AllocateRGBA(int width, int height);

// The whole content of a file, mapped (or read) for a decoder.
class InputFileBytes {
  public:
    // Throws KubiqoError("Cannot open file <path>") when the file cannot be read.
    explicit InputFileBytes(const QString& path);
    InputFileBytes(const InputFileBytes&) = delete;
    InputFileBytes& operator=(const InputFileBytes&) = delete;

    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }

  private:
    QFile file;
    QByteArray copy;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
};

// Writes to a temporary file in the target's folder and renames it into place on commit(), so
// a partly written file never replaces a good one. Dropped without commit(), nothing changes.
class OutputFile {
  public:
    // Throws KubiqoError("Cannot create file <path>") when the file cannot be created.
    explicit OutputFile(const QString& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when not every byte was written.
    bool write(const void* data, size_t size);
    // Puts the file in place; false when that failed.
    bool commit();
    const QString& path() const { return target; }

  private:
    QString target;
    QSaveFile file;
};

// The error text for a file that cannot be created or written.
QString CannotCreateFileText(const QString& path);
