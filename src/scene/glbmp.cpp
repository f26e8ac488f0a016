/*
 * Carries pixels both ways between memory and OpenGL: up into a texture, shrunk first when too
 * large, and back from the viewport into the same pixel store. All of it needs a current GL
 * context.
 */
#include "scene/glbmp.h"

#include "picture/scaledown.h"

#include <GL/gl.h>
#include <algorithm>
#include <vector>

void TGLBMP::BuildTexture(bool withMipmaps) {
    if (!hasPixels()) return;
    // Upload at the picture's own size (no resampling to powers of two) and let the driver
    // build the mipmap chain. Only a picture larger than the implementation's limit is
    // scaled down first.
    const int maxSize = MaxTextureSide();
    const uint8_t* data = Pixels.data();
    int w = Width, h = Height;
    // Declared outside the branch because data may point into it until the upload is done.
    std::vector<uint8_t> scaled;
    if (maxSize > 0 && (w > maxSize || h > maxSize)) {
        // With a limit of 4096, an 8192 x 2048 picture gets a 4096 x 2048 box and comes out 4096 x
        // 1024.
        const PictureSize fitted =
            FitWithinKeepingAspect({w, h}, {std::min(w, maxSize), std::min(h, maxSize)});
        scaled = ScaleDownRGBA(Pixels.data(), Width, Height, fitted.width, fitted.height);
        data = scaled.data();
        w = fitted.width;
        h = fitted.height;
    }
    UploadTexture(data, w, h, withMipmaps);
}

void TGLBMP::MakeMipmaps(const ProcResolver& resolve) {
    if (TextureName == 0 || HasMipmaps()) return;
    if (hasPixels() && Width == TextureWidth && Height == TextureHeight)
        UploadMipmaps(Pixels.data(), Width, Height);
    else
        GLTexture::MakeMipmaps(resolve);
}

bool TGLBMP::ReadViewport() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    AllocatePixels(std::max(0, viewport[2]), std::max(0, viewport[3]));
    if (!hasPixels()) return false;
    glFinish();
    // Pack settings persist in the context, so values left by other code would misplace rows; RGBA
    // rows are multiples of 4 bytes, so this alignment adds no padding.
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
