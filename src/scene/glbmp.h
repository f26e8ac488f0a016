#pragma once
// A picture with the GL texture made from it: the object the scene draws a face with.
#include "picture/pixelpicture.h"
#include "scene/gltexture.h"

#include <QString>

class TGLBMP : public PixelPicture, public GLTexture {
  public:
    explicit TGLBMP(const QString& FileName = QString()) : PixelPicture(FileName) {}

    // Builds the texture from the pixels (scaled down first past the GL limit); one of the same
    // size is overwritten and keeps its name. With mipmaps for a texture that is to be sampled
    // smoothly.
    void BuildTexture(bool withMipmaps = false);
    // The texture's smaller levels, from the pixels when the texture holds them at their own
    // size (see UploadMipmaps), else by the driver (GLTexture::MakeMipmaps).
    void MakeMipmaps(const ProcResolver& resolve);
    // Reads the current viewport into the pixels, then writes them to the file when one is named.
    bool GrabScreen(const QString& FileName);
    // The current viewport into the pixels; false when it has none.
    bool ReadViewport();
};
