#pragma once
// The files of an exported picture: PNG, JPEG, BMP, TGA or GIF from RGBA rows. PNG and TGA keep
// the alpha of a transparent picture, GIF makes the pixels less than half covered its one
// transparent colour; every other file, and every file of an opaque picture, is opaque.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class OutputFile;
class QByteArray;

enum class PictureFormat { Png, Jpeg, Bmp, Tga, Gif };

struct PictureFormatInfo {
    PictureFormat format;
    const char* extension; // lower case, no dot: how the preference store names the format too
    const char* name;      // as the user picks it
    bool keepsAlpha;       // a transparent picture stays transparent in the file
};

// The formats in the order they are offered.
const std::array<PictureFormatInfo, 5>& PictureFormats();
const PictureFormatInfo& PictureFormatOf(PictureFormat format);
// The format of an extension ("png", "jpg" ...; any case, no dot); nullopt when none.
std::optional<PictureFormat> PictureFormatFromExtension(const QString& extension);

// Takes a picture's rows as they are finished: RGBA, straight colour.
class PictureRowSink {
  public:
    virtual ~PictureRowSink() = default;
    // True when the rows are wanted bottom row first (as BMP and TGA store them), false for the
    // top row first.
    virtual bool bottomUp() const = 0;
    // The next `count` rows in that order, each `stride` bytes after the one before (negative:
    // before it). Throws KubiqoError.
    virtual void putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) = 0;
};

// Writes a picture file from its rows. Every format but GIF encodes each row as it comes (PNG
// through libpng, JPEG through libjpeg's scanlines, BMP, TGA); GIF needs the whole picture for its
// palette and keeps it until finish().
class PictureEncoder : public PictureRowSink {
  public:
    // After the last row: completes the file and commits it. Throws KubiqoError ("Stream write
    // error" when bytes could not be written, the encoder's text otherwise).
    virtual void finish() = 0;
};

// An encoder for a width x height picture into `file`, which it commits in finish(); dropped
// before, nothing appears. The alpha goes into the file only when `transparent` and the format
// keeps it; quality is that of JPEG files (1..100). Throws KubiqoError (a GIF of more than 65535
// pixels a side, no memory).
std::unique_ptr<PictureEncoder> MakePictureEncoder(OutputFile& file, PictureFormat format, int width,
                                                   int height, int quality, bool transparent);
