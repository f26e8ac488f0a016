#pragma once
// A GL texture this object owns: made, overwritten and bound in the current context, deleted with
// the object. The filters and wrap modes are its parameters.
#include <cstdint>
#include <functional>

typedef unsigned int GLuint;
typedef unsigned int GLenum;

class GLTexture {
  public:
    // The current context's entry point of a GL function by name (null when it has none).
    using ProcResolver = std::function<void*(const char*)>;

    GLTexture();
    virtual ~GLTexture();
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    GLuint TextureName = 0;
    // A new number each time the texture is made or written (its picture, size or filters may
    // have changed); numbers are never reused, so the same number means the same texture.
    uint64_t TextureStamp = 0;
    // The size the texture was built at (the picture's, or less past the GL limit).
    int TextureWidth = 0;
    int TextureHeight = 0;
    GLenum MinFilter;
    GLenum MagFilter;
    GLenum WrapS;
    GLenum WrapT;

    // Puts RGBA rows (bottom row first, packed) of this size into the texture: one of the same
    // size is overwritten and keeps its name. The size must be within the GL limit. With
    // mipmaps, the smaller levels are made too (UploadMipmaps), into storage the driver gives
    // room for them from the start, instead of moving the picture once they come.
    void UploadTexture(const uint8_t* rgba, int width, int height, bool withMipmaps = false);
    // Makes the texture width x height with undefined content, before the pixels are there (a
    // texture of that size already stays): the driver allocates its copy now, and the upload of
    // a picture of that size only copies the pixels into it. Beyond the GL limit it does nothing.
    void ReserveTexture(int width, int height);
    void BindTexture();
    // Whether the smaller levels hold the texture's present picture (made by MakeMipmaps or
    // UploadMipmaps since it was last written).
    bool HasMipmaps() const { return TextureName > 0 && MipmapStamp == TextureStamp; }
    // Makes the smaller levels from the picture unless they are there already; they are kept
    // until the texture is written again. Needs the context's glGenerateMipmap; without it the
    // texture stays as it is. Leaves the texture bound.
    void MakeMipmaps(const ProcResolver& resolve);
    // Makes the smaller levels from the picture the texture holds, given again as RGBA rows of
    // the texture's size, each level the area mean of the one above (on the CPU: a driver without
    // a GPU builds the chain far more slowly). Leaves the texture bound.
    void UploadMipmaps(const uint8_t* rgba, int width, int height);
    // Samples the texture smoothly where it is shrunk (its mipmaps, trilinear, anisotropic where
    // the implementation offers it) or with the plain linear filter. Smooth needs the mipmaps:
    // a texture without them stays linear. Leaves the texture bound.
    void SampleSmoothly(bool smooth);
    // The GL context that owned the texture is gone: the name means nothing any more.
    void ForgetTexture() { TextureName = 0; }

  private:
    friend void SwapTextures(GLTexture& a, GLTexture& b);
    uint64_t MipmapStamp = 0; // the stamp of the picture the smaller levels were made from
    // Binds the texture with this object's parameters and unpack state; a texture of this size is
    // kept (true), any other replaced by a new, empty name (false).
    bool bindTextureOfSize(int w, int h);
};

// Swaps the GL textures (name, size and stamp) of two objects; their pictures stay.
void SwapTextures(GLTexture& a, GLTexture& b);

// The largest side of a texture the current context takes (0 when it does not say).
int MaxTextureSide();
