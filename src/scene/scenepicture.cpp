#include "scene/scenepicture.h"

#include "picture/codecfiles.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "picture/pixelblock.h"
#include "picture/straightalpha.h"
#include "scene/mysimplegl.h"
#include "scene/rendertarget.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int ceilDiv(int a, int b) {
    return (a + b - 1) / b;
}

// Puts a part read back from the framebuffer (bottom row first, `factor` times the picture's
// scale) into a band of the picture (bottom row first too), averaging each factor x factor
// block. Averaging the premultiplied colour is what coverage means; it is made straight later.
void storePart(uint8_t* band, size_t bandRow, const std::vector<uint8_t>& part, int partWidth, int left,
               int width, int height, int factor) {
    const size_t partRow = size_t(partWidth) * 4;
    const unsigned blockPixels = unsigned(factor * factor);
    for (int j = 0; j < height; ++j) {
        uint8_t* out = band + size_t(j) * bandRow + size_t(left) * 4;
        const uint8_t* in = part.data() + size_t(j) * size_t(factor) * partRow;
        if (factor == 1) {
            std::memcpy(out, in, size_t(width) * 4);
            continue;
        }
        for (int i = 0; i < width; ++i, out += 4) {
            unsigned sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < factor; ++dy) {
                const uint8_t* block = in + size_t(dy) * partRow + size_t(i) * size_t(factor) * 4;
                for (int dx = 0; dx < factor; ++dx, block += 4)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += block[c];
            }
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t((sum[c] + blockPixels / 2) / blockPixels);
        }
    }
}

// Straight colour for a transparent picture, alpha 255 for an opaque one, in the pixels a part
// just stored: a part at a time, so that no step between two chances to paint does a band's worth.
void finishAlpha(uint8_t* band, size_t bandRow, int left, int width, int height, bool transparent) {
    for (int j = 0; j < height; ++j) {
        uint8_t* row = band + size_t(j) * bandRow + size_t(left) * 4;
        if (transparent) {
            UnpremultiplyRGBA(row, size_t(width));
            continue;
        }
        for (int i = 0; i < width; ++i)
            row[size_t(i) * 4 + 3] = 255;
    }
}

} // namespace

SamplingPlan PlanSampling(int samples, int maxMultisamples) {
    if (samples <= 1) return {};
    for (int factor = 1; factor <= MaxSupersampling; factor *= 2) {
        const int rest = ceilDiv(samples, factor * factor);
        if (rest <= 1) return {0, factor};
        if (rest <= maxMultisamples) return {rest, factor};
    }
    return {samples, 1};
}

int MaxPictureSamples(int maxMultisamples) {
    for (int samples = 16; samples > 1; samples /= 2)
        if (PlanSampling(samples, maxMultisamples).multisamples <= maxMultisamples) return samples;
    return 1;
}

void CheckPictureRequest(const PictureRequest& request, const RenderLimits& limits) {
    const int width = request.size.width(), height = request.size.height();
    if (width < 1 || height < 1)
        throw RenderLimitError(
            QStringLiteral("A picture needs at least one pixel each way, not %1x%2").arg(width).arg(height));
    if (width > limits.maxWidth || height > limits.maxHeight)
        throw RenderLimitError(
            QStringLiteral("%1x%2 is beyond the largest picture this OpenGL implementation renders: %3x%4")
                .arg(width)
                .arg(height)
                .arg(limits.maxWidth)
                .arg(limits.maxHeight));
    const int maxSamples = MaxPictureSamples(limits.maxSamples);
    if (request.samples > maxSamples)
        throw RenderLimitError(
            QStringLiteral("%1 samples is beyond what this OpenGL implementation renders: at most %2")
                .arg(request.samples)
                .arg(maxSamples));
}

void RenderScenePicture(const SceneValues& scene, const SceneTextures& textures,
                        const PictureRequest& request, const PictureRenderHooks& hooks,
                        PictureRowSink& rows) {
    const RenderLimits limits = QueryRenderLimits();
    CheckPictureRequest(request, limits);
    const SamplingPlan plan = PlanSampling(request.samples, limits.maxSamples);
    const int factor = plan.supersampling;
    const int width = request.size.width(), height = request.size.height();
    // What is drawn: the picture, `factor` times larger each way when supersampled.
    const int drawnWidth = width * factor, drawnHeight = height * factor;

    int side = std::min({std::max(hooks.partSide, factor), limits.maxWidth, limits.maxHeight});
    side -= side % factor;
    RenderTarget target(hooks.resolve, std::min(side, drawnWidth), std::min(side, drawnHeight),
                        plan.multisamples);

    // A part seen through the whole picture's viewport, shifted, is rasterised exactly as that
    // piece of the whole picture (and as the view draws it at that size); only a picture drawn
    // larger than a viewport can be has each part's projection stretched instead, which may move
    // an edge pixel on a part's border.
    const bool wholeViewport = drawnWidth <= limits.maxWidth && drawnHeight <= limits.maxHeight;
    // One band of parts across the picture at a time, bottom row first as GL has it.
    const int columns = ceilDiv(drawnWidth, side), bands = ceilDiv(drawnHeight, side);
    const size_t bandRow = size_t(width) * 4;
    std::vector<uint8_t> part;
    PixelBlock band;
    try {
        band.resize(bandRow * size_t(std::min(side, drawnHeight) / factor));
    } catch (const std::bad_alloc&) {
        throw KubiqoError(QStringLiteral("Not enough memory for a picture of %1x%2").arg(width).arg(height));
    }
    // The crop depends only on the picture's shape: every part, at any supersampling, is taken
    // from the same zoomed picture.
    const PictureCrop crop =
        request.crop ? *request.crop : PictureCropOf(scene, request.size, request.frame);
    const bool bottomUp = rows.bottomUp();
    if (scene.Look.SmoothTextures) MakeSceneMipmaps(textures, hooks.resolve);
    for (int step = 0; step < bands; ++step) {
        const int bandIndex = bottomUp ? step : bands - 1 - step;
        const int y = bandIndex * side, h = std::min(side, drawnHeight - y);
        for (int column = 0; column < columns; ++column) {
            const int x = column * side, w = std::min(side, drawnWidth - x);
            target.bind();
            if (wholeViewport) {
                TSimpleGL::SetPartProjection(drawnWidth, drawnHeight, 0, 0, drawnWidth, drawnHeight, crop);
                glViewport(-x, -y, drawnWidth, drawnHeight);
            } else {
                TSimpleGL::SetPartProjection(drawnWidth, drawnHeight, x, y, w, h, crop);
            }
            DrawScene(scene, textures, !request.transparent);
            target.readPixels(part, 0, 0, w, h);
            storePart(band.data(), bandRow, part, w, x / factor, w / factor, h / factor, factor);
            finishAlpha(band.data(), bandRow, x / factor, w / factor, h / factor, request.transparent);
            const int done = step * columns + column + 1;
            if (hooks.betweenParts && done < bands * columns) hooks.betweenParts(done, bands * columns);
        }
        const int bandRows = h / factor;
        if (bottomUp)
            rows.putRows(band.data(), std::ptrdiff_t(bandRow), bandRows);
        else
            rows.putRows(band.data() + (bandRows - 1) * bandRow, -std::ptrdiff_t(bandRow), bandRows);
    }
}
