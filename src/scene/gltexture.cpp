#include "scene/gltexture.h"

#include "picture/scaledown.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

namespace {
bool usesMipmaps(GLenum filter) {
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

// The anisotropy the smooth sampling asks for at most. Kept at 1 for now: with more, llvmpipe
// draws a few pixels of a magnified photo differently in the window's export than in
// kubiqo-render, and the two must agree.
constexpr float MaxSmoothAnisotropy = 1;

bool offersExtension(const char* name) {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!extensions) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name))
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
    return false;
}

// The anisotropy the smooth sampling uses in the current context; 0 when it offers none.
float smoothAnisotropy() {
    // Every context of the process is of the one implementation.
    static const float anisotropy = [] {
        if (!offersExtension("GL_EXT_texture_filter_anisotropic") &&
            !offersExtension("GL_ARB_texture_filter_anisotropic"))
            return 0.0f;
        GLfloat most = 0;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        return std::min(float(most), MaxSmoothAnisotropy);
    }();
    return anisotropy;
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

void GLTexture::UploadTexture(const uint8_t* rgba, int w, int h, bool withMipmaps) {
    const bool keep = bindTextureOfSize(w, h);
    // The driver sizes a new texture's storage by the filter it has when the picture comes:
    // the whole chain for one that samples the smaller levels.
    if (withMipmaps && !keep) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // No chain here: a new picture leaves the smaller levels stale, so the texture is sampled
    // linearly until MakeMipmaps makes them anew (only smooth sampling asks for them).
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    if (usesMipmaps(MinFilter)) {
        MinFilter = GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(MinFilter));
    }
    if (keep)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    TextureWidth = w;
    TextureHeight = h;
    if (withMipmaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(MinFilter));
        UploadMipmaps(rgba, w, h);
    }
}

void GLTexture::MakeMipmaps(const ProcResolver& resolve) {
    if (TextureName == 0 || HasMipmaps()) return;
    const auto generateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPPROC>(resolve("glGenerateMipmap"));
    if (!generateMipmap) return;
    BindTexture();
    generateMipmap(GL_TEXTURE_2D);
    MipmapStamp = TextureStamp;
}

void GLTexture::UploadMipmaps(const uint8_t* rgba, int w, int h) {
    if (TextureName == 0 || w != TextureWidth || h != TextureHeight) return;
    BindTexture();
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    std::vector<uint8_t> level;
    const uint8_t* above = rgba;
    for (int index = 1; w > 1 || h > 1; ++index) {
        const int halfW = std::max(1, w / 2), halfH = std::max(1, h / 2);
        // Made from the level above, which `level` may hold: assigned only once it is read.
        std::vector<uint8_t> smaller = HalveRGBA(above, w, h);
        glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA, halfW, halfH, 0, GL_RGBA, GL_UNSIGNED_BYTE, smaller.data());
        level = std::move(smaller);
        above = level.data();
        w = halfW, h = halfH;
    }
    MipmapStamp = TextureStamp;
}

void GLTexture::SampleSmoothly(bool smooth) {
    if (TextureName == 0) return;
    smooth = smooth && HasMipmaps();
    MinFilter = smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    BindTexture();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(MinFilter));
    if (const float anisotropy = smoothAnisotropy(); anisotropy > 0)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, smooth ? anisotropy : 1.0f);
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
    std::swap(a.MipmapStamp, b.MipmapStamp);
    std::swap(a.TextureWidth, b.TextureWidth);
    std::swap(a.TextureHeight, b.TextureHeight);
}

void GLTexture::BindTexture() {
    if (TextureName > 0) glBindTexture(GL_TEXTURE_2D, TextureName);
}
