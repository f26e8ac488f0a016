#pragma once
// One picture as RGBA pixels (8 bits a channel, rows packed, bottom row first), read from and
// written to files. The scene's TGLBMP adds the GL texture made from it.
#include "picture/pixelblock.h"

#include <QString>
#include <cstddef>
#include <cstdint>

class OutputFile;

class PixelPicture {
  public:
    explicit PixelPicture(const QString& FileName = QString());
    virtual ~PixelPicture() = default;
    PixelPicture(const PixelPicture&) = delete;
    PixelPicture& operator=(const PixelPicture&) = delete;

    int Width = 0;
    int Height = 0;
    PixelBlock Pixels; // empty: no pixels
    int Quality = 75;

    bool hasPixels() const { return !Pixels.empty(); }

    bool LoadFromFile(const QString& FileName);
    bool SaveToFile(const QString& FileName);
    // Writes the format an extension names (".bmp", ".jpg", ".png", ".gif", ".tga") into Output
    // and commits it; results and errors as SaveToFile. An unknown extension writes nothing.
    bool SaveToOutput(OutputFile& Output, const QString& Extension);
    // Takes RGB rows, top row first, `Stride` bytes apart; alpha becomes 255. (LoadFromBitmap in
    // gl/qimagepictures.h takes a QImage.)
    bool LoadFromRGB(const uint8_t* TopRow, std::ptrdiff_t Stride, int NewWidth, int NewHeight);
    void SetQuality(int Value);

    // Pixel routines.
    void SwapRedBlue();
    void FillAlpha(uint8_t Value);
    void ExpandRGB(const uint8_t* Source, int SourceStride, bool Swap);
    void FreeData();
    // Makes Pixels Width x Height x 4 bytes of undefined content (the caller fills them; a block
    // of that size is kept); throws KubiqoError when the size cannot be held.
    void AllocatePixels(int width, int height);

    // What a reader does with the transparency a file carries.
    enum class Transparency {
        Stored,    // as LoadFromFile reads: opaque in the colours stored, but a 32-bit TGA keeps its alpha
        OverWhite, // composited over white, as a viewer shows it on a white page; alpha 255
    };

    // Per-format readers and writers, chosen by LoadFromFile / SaveToFile. A JPEG file is turned
    // upright by its Exif orientation.
    bool LoadBMP(const QString& FileName, Transparency Alpha = Transparency::Stored);
    // leastSide > 0: decoded at a reduced scale that keeps each side at least that long (see
    // DecodeJpegFile), for a picture drawn small.
    bool LoadJPG(const QString& FileName, int leastSide = 0);
    bool LoadPNG(const QString& FileName, Transparency Alpha = Transparency::Stored);
    bool LoadTGA(const QString& FileName, Transparency Alpha = Transparency::Stored);
    bool LoadGIF(const QString& FileName, Transparency Alpha = Transparency::Stored);
    bool SaveBMP(const QString& FileName);
    bool SaveJPG(const QString& FileName);
    bool SavePNG(const QString& FileName);
    bool SaveGIF(const QString& FileName);
    bool SaveTGA(const QString& FileName);
};

// The extension of a file name's last component, dot included ("" when none).
QString FileExtension(const QString& FileName);
