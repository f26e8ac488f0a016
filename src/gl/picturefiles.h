#pragma once
// The files of an exported picture: PNG, JPEG, BMP, TGA or GIF from one RGBA picture. PNG and
// TGA keep the alpha of a transparent picture; every other file is opaque.
#include <QString>
#include <array>
#include <optional>

class QImage;

enum class PictureFormat { Png, Jpeg, Bmp, Tga, Gif };

struct PictureFormatInfo {
    PictureFormat format;
    const char* extension; // lower case, no dot: how the preference store names the format too
    const char* name;      // as the user picks it
    bool keepsAlpha;
};

// The formats in the order they are offered.
const std::array<PictureFormatInfo, 5>& PictureFormats();
const PictureFormatInfo& PictureFormatOf(PictureFormat format);
// The format of an extension ("png", "jpg" ...; any case, no dot); nullopt when none.
std::optional<PictureFormat> PictureFormatFromExtension(const QString& extension);

// Writes an RGBA picture (QImage::Format_RGBA8888, straight colour, top row first). The alpha
// goes into the file only when `transparent` and the format keeps it; quality is that of JPEG
// files (1..100). The file appears under its name only when complete. Throws KubiqoError
// ("Cannot create file <path>" or the encoder's text) when it cannot be written.
void SavePicture(const QImage& rgba, const QString& path, PictureFormat format, int quality,
                 bool transparent);
