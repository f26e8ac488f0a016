#pragma once
// File access shared by the picture readers and writers: the whole input file as bytes, an
// output file that only appears under its name once it is complete, and the size checks made
// before a decoder's announced size is allocated.
#include "picture/pixelblock.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// Where a writer puts its bytes. A new file or a regular one is written under a temporary name
// in the target's folder and renamed into place on commit(), so a partly written file never
// replaces a good one; dropped without commit(), nothing changes. A name that exists and is not
// a regular file (a named pipe, a device, /dev/stdout, a link to one) is written through:
// replacing it would destroy it, and whoever reads it waits for the bytes.
class OutputFile {
  public:
    // Throws KubiqoError("Cannot create file <path>") when the file cannot be created.
    explicit OutputFile(const QString& path);
    // A name as the system spells it: names from a command line need not be valid UTF-8.
    explicit OutputFile(const QByteArray& nativeName);
    enum StandardOutputTag { StandardOutput };
    // The process's standard output, written through.
    explicit OutputFile(StandardOutputTag);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when not every byte was written.
    bool write(const void* data, size_t size);
    // Flushes every byte and puts the file in place. False when a byte could not be written or
    // the file could not be put in place; a file that was there then keeps its old content.
    bool commit();
    // True once a byte could not be written (a full disk, a closed pipe).
    bool writeFailed() const { return failed; }
    // The error for a failed write or commit(): "Stream write error" when bytes could not be
    // written, "Cannot create file <path>" otherwise.
    QString errorText() const;
    const QString& path() const { return target; }

  private:
    void open(const QByteArray& nativeName);
    void openReplacement(const QByteArray& nativeName);
    bool openThrough(const QByteArray& nativeName);
    QFileDevice& device();
    void abandon();

    QString target;
    std::unique_ptr<QSaveFile> replacement; // a new or regular file with a name Qt can spell
    QFile direct;                           // written through, or a temporary file of our own
    QByteArray ownTemporary, ownTarget;     // our own replacement, for names Qt cannot spell
    bool failed = false;
};

// The error text for bytes that could not be written.
QString StreamWriteErrorText();

// The error text for a file that cannot be created or written.
QString CannotCreateFileText(const QString& path);
