#include "picture/glbmp.h"

#include "picture/kubiqoerror.h"
#include "picture/scaledown.h"

#include <GL/gl.h>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace {
bool usesMipmaps(GLenum filter) {
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}
} // namespace

QString FileExtension(const QString& FileName) {
    const QString name = QFileInfo(FileName).fileName();
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot);
}

TGLBMP::TGLBMP(const QString& FileName)
    : MinFilter(GL_LINEAR), MagFilter(GL_LINEAR), WrapS(GL_REPEAT), WrapT(GL_REPEAT) {
    if (!FileName.isEmpty()) LoadFromFile(FileName);
}

TGLBMP::~TGLBMP() {
    FreeData();
    if (TextureName > 0) glDeleteTextures(1, &TextureName);
}

void TGLBMP::FreeData() {
    Pixels.clear();
}

void TGLBMP::AllocatePixels(int width, int height) {
    // The block given back here is the one taken again below when the size stays (PixelBlock
    // keeps it), so a picture of the same size costs no fresh pages.
    FreeData();
    Width = width;
    Height = height;
    if (width <= 0 || height <= 0) return;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    // Far beyond any picture a texture can hold; refuse before asking the allocator.
    if (bytes > (uint64_t(1) << 34)) throw KubiqoError(QStringLiteral("Out of memory"));
    try {
        // Not zero-filled: every caller overwrites the whole block.
        Pixels.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        throw KubiqoError(QStringLiteral("Out of memory"));
    }
}

void TGLBMP::SwapRedBlue() {
    uint8_t* p = Pixels.data();
    const size_t count = Pixels.size() / 4;
    for (size_t i = 0; i < count; ++i, p += 4)
        std::swap(p[0], p[2]);
}

void TGLBMP::FillAlpha(uint8_t Value) {
    uint8_t* p = Pixels.data();
    const size_t count = Pixels.size() / 4;
    for (size_t i = 0; i < count; ++i, p += 4)
        p[3] = Value;
}

void TGLBMP::ExpandRGB(const uint8_t* Source, int SourceStride, bool Swap) {
    uint8_t* out = Pixels.data();
    for (int y = 0; y < Height; ++y) {
        const uint8_t* in = Source + std::ptrdiff_t(y) * SourceStride;
        for (int x = 0; x < Width; ++x, in += 3, out += 4) {
            if (Swap) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
}

void TGLBMP::SetQuality(int Value) {
    if (Value > 100) Value = 100;
    if (Value < 1) Value = 1;
    Quality = Value;
}

bool TGLBMP::LoadFromFile(const QString& FileName) {
    if (!QFileInfo(FileName).isFile()) return false;
    FreeData();
    const QString ext = FileExtension(FileName).toLower();
    if (ext == ".bmp") return LoadBMP(FileName);
    if (ext == ".jpg") return LoadJPG(FileName);
    if (ext == ".png") return LoadPNG(FileName);
    if (ext == ".tga") return LoadTGA(FileName);
    if (ext == ".gif") return LoadGIF(FileName);
    return false;
}

bool TGLBMP::SaveToFile(const QString& FileName) {
    const QString ext = FileExtension(FileName).toLower();
    if (ext == ".bmp") return SaveBMP(FileName);
    if (ext == ".jpg") return SaveJPG(FileName);
    if (ext == ".png") return SavePNG(FileName);
    if (ext == ".gif") return SaveGIF(FileName);
    if (ext == ".tga") return SaveTGA(FileName);
    return false;
}

bool TGLBMP::LoadFromRGB(const uint8_t* TopRow, std::ptrdiff_t Stride, int NewWidth, int NewHeight) {
    AllocatePixels(NewWidth, NewHeight);
    if (!hasPixels()) return true;
    // The rows come top-down; ours run bottom-up. Walk the source from its last row with a
    // negative stride so ExpandRGB sees bottom-up rows.
    ExpandRGB(TopRow + (NewHeight - 1) * Stride, -int(Stride), false);
    FillAlpha(255);
    return true;
}

void TGLBMP::BuildTexture() {
    if (!hasPixels()) return;
    // Upload at the picture's own size (no resampling to powers of two) and let the driver
    // build the mipmap chain. Only a picture larger than the implementation's limit is
    // scaled down first.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const uint8_t* data = Pixels.data();
    int w = Width, h = Height;
    std::vector<uint8_t> scaled;
    if (maxSize > 0 && (w > maxSize || h > maxSize)) {
        const PictureSize fitted =
            FitWithinKeepingAspect({w, h}, {std::min(w, int(maxSize)), std::min(h, int(maxSize))});
        scaled = ScaleDownRGBA(Pixels.data(), Width, Height, fitted.width, fitted.height);
        data = scaled.data();
        w = fitted.width;
        h = fitted.height;
    }
    const bool keep = bindTextureOfSize(w, h);
    // The smaller levels are built only for a filter that samples them; with the linear filter
    // only the picture itself is ever read, and building the chain would cost more than the upload.
    // A new base level rebuilds the chain whichever call brings it.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, usesMipmaps(MinFilter) ? GL_TRUE : GL_FALSE);
    if (keep)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, data);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    TextureWidth = w;
    TextureHeight = h;
}

void TGLBMP::ReserveTexture(int width, int height) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || (maxSize > 0 && (width > maxSize || height > maxSize))) return;
    if (bindTextureOfSize(width, height)) return;
    // No chain for pixels that are not there yet: the build that brings them makes it.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    TextureWidth = width;
    TextureHeight = height;
}

bool TGLBMP::bindTextureOfSize(int w, int h) {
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

void SwapTextures(TGLBMP& a, TGLBMP& b) {
    std::swap(a.TextureName, b.TextureName);
    std::swap(a.TextureStamp, b.TextureStamp);
    std::swap(a.TextureWidth, b.TextureWidth);
    std::swap(a.TextureHeight, b.TextureHeight);
}

void TGLBMP::BindTexture() {
    if (TextureName > 0) glBindTexture(GL_TEXTURE_2D, TextureName);
}

bool TGLBMP::ReadViewport() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    AllocatePixels(std::max(0, viewport[2]), std::max(0, viewport[3]));
    if (!hasPixels()) return false;
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    return true;
}

bool TGLBMP::GrabScreen(const QString& FileName) {
    ReadViewport();
    if (FileName.isEmpty()) return true;
    return SaveToFile(FileName);
}
