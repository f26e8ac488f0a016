#include "scene/gltexture.h"

#include <GL/gl.h>
#include <atomic>
#include <utility>

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace {
bool usesMipmaps(GLenum filter) {
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}
} // namespace

GLTexture::GLTexture() : MinFilter(GL_LINEAR), MagFilter(GL_LINEAR), WrapS(GL_REPEAT), WrapT(GL_REPEAT) {}

GLTexture::~GLTexture() {
    if (TextureName > 0) glDeleteTextures(1, &TextureName);
}

int MaxTextureSide() {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return int(maxSize);
}

void GLTexture::UploadTexture(const uint8_t* rgba, int w, int h) {
    const bool keep = bindTextureOfSize(w, h);
    // The smaller levels are built only for a filter that samples them; with the linear filter
    // only the picture itself is ever read, and building the chain would cost more than the upload.
    // A new base level rebuilds the chain whichever call brings it.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, usesMipmaps(MinFilter) ? GL_TRUE : GL_FALSE);
    if (keep)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    TextureWidth = w;
    TextureHeight = h;
}

void GLTexture::ReserveTexture(int width, int height) {
    const int maxSize = MaxTextureSide();
    if (width <= 0 || height <= 0 || (maxSize > 0 && (width > maxSize || height > maxSize))) return;
    if (bindTextureOfSize(width, height)) return;
    // No chain for pixels that are not there yet: the upload that brings them makes it.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    TextureWidth = width;
    TextureHeight = height;
}

bool GLTexture::bindTextureOfSize(int w, int h) {
    // A texture of the same size is overwritten in place: a new one would make the driver
    // allocate (and fault in) a fresh copy of the whole picture.
    const bool keep =
        TextureName > 0 && w == TextureWidth && h == TextureHeight && glIsTexture(TextureName) == GL_TRUE;
    if (!keep) {
        if (TextureName > 0) glDeleteTextures(1, &TextureName);
        glGenTextures(1, &TextureName);
    }
    glBindTexture(GL_TEXTURE_2D, TextureName);
    // Every path that writes the texture comes through here; the batch workers make textures on
    // threads of their own.
    static std::atomic<uint64_t> lastStamp{0};
    TextureStamp = ++lastStamp;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(WrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(WrapT));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(MagFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(MinFilter));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    return keep;
}

void SwapTextures(GLTexture& a, GLTexture& b) {
    std::swap(a.TextureName, b.TextureName);
    std::swap(a.TextureStamp, b.TextureStamp);
    std::swap(a.TextureWidth, b.TextureWidth);
    std::swap(a.TextureHeight, b.TextureHeight);
}

void GLTexture::BindTexture() {
    if (TextureName > 0) glBindTexture(GL_TEXTURE_2D, TextureName);
}
