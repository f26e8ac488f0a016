#pragma once
// One picture as RGBA pixels (8 bits a channel, rows packed, bottom row first) plus the OpenGL
// texture built from it.
#include "picture/pixelblock.h"

#include <QString>
#include <cstddef>
#include <cstdint>

class OutputFile;
class QImage;
typedef unsigned int GLuint;
typedef unsigned int GLenum;

class TGLBMP {
  public:
    explicit TGLBMP(const QString& FileName = QString());
    virtual ~TGLBMP();
    TGLBMP(const TGLBMP&) = delete;
    TGLBMP& operator=(const TGLBMP&) = delete;

    GLuint TextureName = 0;
    // A new number each time the texture is made or written (its picture, size or filters may
    // have changed); numbers are never reused, so the same number means the same texture.
    uint64_t TextureStamp = 0;
    // The size the texture was built at (the picture's, or less past the GL limit).
    int TextureWidth = 0;
    int TextureHeight = 0;
    int Width = 0;
    int Height = 0;
    PixelBlock Pixels; // empty: no pixels
    int Quality = 75;
    GLenum MinFilter;
    GLenum MagFilter;
    GLenum WrapS;
    GLenum WrapT;

    bool hasPixels() const { return !Pixels.empty(); }

    bool LoadFromFile(const QString& FileName);
    bool SaveToFile(const QString& FileName);
    // Writes the format an extension names (".bmp", ".jpg", ".png", ".gif", ".tga") into Output
    // and commits it; results and errors as SaveToFile. An unknown extension writes nothing.
    bool SaveToOutput(OutputFile& Output, const QString& Extension);
    // Takes a 24-bit picture (any other format is converted first); alpha becomes 255.
    bool LoadFromBitmap(const QImage& Bitmap);
    // The same from RGB rows, top row first, `Stride` bytes apart.
    bool LoadFromRGB(const uint8_t* TopRow, std::ptrdiff_t Stride, int NewWidth, int NewHeight);
    bool GrabScreen(const QString& FileName);
    // The current viewport into Bitmap as a 24-bit picture, top row first as on screen.
    bool GrabScreenToBitmap(QImage& Bitmap);
    // Builds the texture from the pixels; one of the same size is overwritten and keeps its name.
    void BuildTexture();
    // Makes the texture width x height with undefined content, before the pixels are there (a
    // texture of that size already stays): the driver allocates its copy now, and the BuildTexture
    // of a picture of that size only copies the pixels into it. Beyond the GL limit it does nothing.
    void ReserveTexture(int width, int height);
    void BindTexture();
    void SetQuality(int Value);
    // The GL context that owned the texture is gone: the name means nothing any more.
    void ForgetTexture() { TextureName = 0; }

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

  private:
    bool ReadViewport();
    // Binds the texture with this object's parameters and unpack state; a texture of this size is
    // kept (true), any other replaced by a new, empty name (false).
    bool bindTextureOfSize(int w, int h);
};

// Swaps the GL textures (name, size and stamp) of two pictures; their pixels stay.
void SwapTextures(TGLBMP& a, TGLBMP& b);

// The extension of a file name's last component, dot included ("" when none).
QString FileExtension(const QString& FileName);
