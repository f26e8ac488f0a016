/*
 * Renders a scene into an image of any size the limits allow, by drawing it in parts and joining
 * them. The request is checked first, then its sample count is split into multisampling by OpenGL
 * and supersampling by drawing larger. Each part is drawn with its own slice of the projection,
 * read back, averaged down and stored in its place. The alpha channel is settled last, over the
 * whole picture.
 */
#include "app/scenepicture.h"

#include "common/kubiqoerror.h"
#include "gl/codecfiles.h"
#include "gl/mysimplegl.h"
#include "gl/rendertarget.h"
#include "gl/straightalpha.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The side of one part. Big enough that a 4K picture takes few parts, small enough that a
// multisampled part stays well below a gigabyte and the view can paint between parts.
constexpr int PartSide = 2048;

// Rounds up for positive values: 5000 over 2048 gives 3 parts.
int ceilDiv(int a, int b) {
    return (a + b - 1) / b;
}

// Puts a part read back from the framebuffer (bottom row first, `factor` times the picture's
// scale) into the picture (top row first), averaging each factor x factor block. Averaging the
// premultiplied colour is what coverage means; it is made straight afterwards.
void storePart(QImage& picture, const std::vector<uint8_t>& part, int partWidth, int left, int bottom,
               int width, int height, int factor) {
    const size_t partRow = size_t(partWidth) * 4;
    const unsigned blockPixels = unsigned(factor * factor);
    for (int j = 0; j < height; ++j) {
        uchar* out = picture.scanLine(picture.height() - 1 - (bottom + j)) + size_t(left) * 4;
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
            // Adding half the block rounds to nearest: four pixels summing to 10 give (10 + 2) / 4
            // = 3.
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t((sum[c] + blockPixels / 2) / blockPixels);
        }
    }
}

} // namespace

// Takes the smallest enlargement whose remaining samples the multisampling limit can cover. For 16
// samples and a limit of 8, factor 1 leaves 16, too many; factor 2 leaves 16 / 4 = 4, giving {4,
// 2}. For 4 samples and a limit of 0, factor 2 leaves 1, so multisampling is off: {0, 2}.
SamplingPlan PlanSampling(int samples, int maxMultisamples) {
    if (samples <= 1) return {};
    for (int factor = 1; factor <= MaxSupersampling; factor *= 2) {
        const int rest = ceilDiv(samples, factor * factor);
        if (rest <= 1) return {0, factor};
        if (rest <= maxMultisamples) return {rest, factor};
    }
    // No factor was enough. The count returned exceeds the limit, which is how MaxPictureSamples
    // recognises an unreachable sample count.
    return {samples, 1};
}

// Tries 16, 8, 4 and 2 and returns the first that PlanSampling can meet within the limit, else 1.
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
    // Only the upper end is checked; counts of 1 or less pass and PlanSampling treats them as no
    // antialiasing.
    if (request.samples > maxSamples)
        throw RenderLimitError(
            QStringLiteral("%1 samples is beyond what this OpenGL implementation renders: at most %2")
                .arg(request.samples)
                .arg(maxSamples));
}

QImage RenderScenePicture(const SceneValues& scene, const SceneTextures& textures,
                          const PictureRequest& request, const PictureRenderHooks& hooks) {
    const RenderLimits limits = QueryRenderLimits();
    CheckPictureRequest(request, limits);
    const SamplingPlan plan = PlanSampling(request.samples, limits.maxSamples);
    const int factor = plan.supersampling;
    const int width = request.size.width(), height = request.size.height();
    // What is drawn: the picture, `factor` times larger each way when supersampled.
    const int drawnWidth = width * factor, drawnHeight = height * factor;

    CheckPictureSize(uint64_t(width), uint64_t(height));
    QImage picture(width, height, QImage::Format_RGBA8888);
    if (picture.isNull())
        throw KubiqoError(QStringLiteral("Not enough memory for a picture of %1x%2").arg(width).arg(height));

    int side = std::min({PartSide, limits.maxWidth, limits.maxHeight});
    // A multiple of factor keeps every averaging block inside one part and makes the divisions by
    // factor below exact.
    side -= side % factor;
    RenderTarget target(hooks.resolve, std::min(side, drawnWidth), std::min(side, drawnHeight),
                        plan.multisamples);

    const int columns = ceilDiv(drawnWidth, side), rows = ceilDiv(drawnHeight, side);
    std::vector<uint8_t> part;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // Offsets count drawn pixels from the bottom left. A picture 3000 wide at factor 2 is
            // drawn 6000 wide: with side 2048 the third part starts at 4096 and is 1904 wide,
            // which becomes 952 picture pixels from 2048 on.
            const int x = column * side, y = row * side;
            const int w = std::min(side, drawnWidth - x), h = std::min(side, drawnHeight - y);
            // Bound anew for each part, since the hook between parts may have drawn to another
            // framebuffer.
            target.bind();
            TSimpleGL::SetPartProjection(drawnWidth, drawnHeight, x, y, w, h);
            DrawScene(scene, textures, !request.transparent);
            target.readPixels(part, 0, 0, w, h);
            storePart(picture, part, w, x / factor, y / factor, w / factor, h / factor, factor);
            // The hook runs between parts only, so it is not called after the last one or for a
            // picture of a single part.
            const int done = row * columns + column + 1;
            if (hooks.betweenParts && done < rows * columns) hooks.betweenParts(done, rows * columns);
        }

    // Rows of 4-byte pixels are never padded: the picture is one block.
    if (request.transparent)
        UnpremultiplyRGBA(picture.bits(), size_t(width) * size_t(height));
    else
        for (int y = 0; y < height; ++y) {
            // An opaque picture gets full alpha whatever the framebuffer held there; its colours
            // stay as stored.
            uchar* p = picture.scanLine(y);
            for (int x = 0; x < width; ++x)
                p[x * 4 + 3] = 255;
        }
    return picture;
}
