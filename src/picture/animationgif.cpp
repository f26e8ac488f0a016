/*
 * Turns RGBA frames into an endlessly looping GIF, keeping just one row of palette indices at a
 * time. open() writes the screen header, palette and loop block, addFrame() a control block and an
 * image, and finish() ends the stream; open() has to come first, since it creates the encoder the
 * others use. GifAnimationColourOf() fills the palette by undoing the index arithmetic of
 * GifAnimationIndexOf(), so the two must change together.
 */
#include "picture/animationgif.h"

#include "picture/codecfiles.h"
#include "picture/gifencoding.h"
#include "picture/kubiqoerror.h"

#include <algorithm>
#include <cmath>
#include <gif_lib.h>

namespace {
// Levels of red, green and blue: 6 x 7 x 6 = 252 colours, green finer as the eye sees it.
constexpr int RedLevels = 6, GreenLevels = 7, BlueLevels = 6;
constexpr int Colours = RedLevels * GreenLevels * BlueLevels;
// The colours take indices 0 to 251, so an opaque pixel can't land on the transparent index.
static_assert(Colours < GifAnimationTransparentIndex, "room for the transparent colour");

// An 8x8 Bayer matrix: thresholds 0..63 spread evenly over every block.
constexpr uint8_t Bayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

int levelOf(uint8_t value, int levels, float threshold) {
    // The fraction left after dividing by the step decides how many pixels of a block go up a
    // level. With 6 levels the step is 51: 128 gives 2.51, which becomes 3 where the threshold is
    // about 0.49 or more, and 2 elsewhere.
    const float step = 255.0f / float(levels - 1);
    return std::clamp(int(std::floor(float(value) / step + threshold)), 0, levels - 1);
}

uint8_t valueOf(int level, int levels) {
    return uint8_t(std::lround(255.0 * level / (levels - 1)));
}

// Each frame's delay in hundredths of a second, so that the sum keeps to the frame rate.
int delayOf(int frame, double rate) {
    // Rounds the frames' start times and takes differences, so rounding errors don't add up: at 30
    // frames a second the starts 0, 3, 7, 10 give delays of 3, 4, 3. Above 100 frames a second the
    // minimum of 1 makes the animation run longer.
    const auto at = [&](int k) { return std::lround(double(k) * 100.0 / rate); };
    return int(std::max<long>(1, at(frame + 1) - at(frame)));
}
} // namespace

uint8_t GifAnimationIndexOf(const uint8_t* rgba, int x, int y, bool transparent) {
    if (transparent && rgba[3] < 128) return GifAnimationTransparentIndex;
    // The added half keeps the threshold strictly between 0 and 1, so a value exactly on a level
    // stays there at every position.
    const float threshold = (float(Bayer[y & 7][x & 7]) + 0.5f) / 64.0f;
    const int r = levelOf(rgba[0], RedLevels, threshold), g = levelOf(rgba[1], GreenLevels, threshold),
              b = levelOf(rgba[2], BlueLevels, threshold);
    // Red counts most, blue least: levels 2, 3, 4 give (2 * 7 + 3) * 6 + 4 = 106.
    return uint8_t((r * GreenLevels + g) * BlueLevels + b);
}

void GifAnimationColourOf(uint8_t index, uint8_t rgb[3]) {
    // Indices 252 to 255 hold no colour of the grid; black fills the palette up to 256 entries.
    if (index >= Colours) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    rgb[0] = valueOf(index / (GreenLevels * BlueLevels), RedLevels);
    rgb[1] = valueOf(index / BlueLevels % GreenLevels, GreenLevels);
    rgb[2] = valueOf(index % BlueLevels, BlueLevels);
}

GifAnimationWriter::GifAnimationWriter() = default;

GifAnimationWriter::~GifAnimationWriter() {
    abort();
}

void GifAnimationWriter::open(const QString& path, const AnimationSettings& wanted) {
    // GIF stores its sides in 16 bits.
    if (wanted.width > 65535 || wanted.height > 65535)
        throw KubiqoError(QStringLiteral("A GIF can be at most 65535 pixels a side"));
    settings = wanted;
    file = std::make_unique<OutputFile>(path);
    encoder = std::make_unique<GifFileEncoder>(*file);
    GifFileType* gif = encoder->gif();
    ColorMapObject* palette = GifMakeMapObject(256, nullptr);
    if (!palette) throw KubiqoError(QStringLiteral("Out of memory"));
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        GifAnimationColourOf(uint8_t(i), rgb);
        palette->Colors[i] = {rgb[0], rgb[1], rgb[2]};
    }
    const int screen = EGifPutScreenDesc(gif, settings.width, settings.height, 8,
                                         settings.transparent ? GifAnimationTransparentIndex : 0, palette);
    // Freed before the check, which may throw; giflib keeps its own copy of the map.
    GifFreeMapObject(palette);
    encoder->check(screen);
    // Loop for ever.
    const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType loop[] = {1, 0, 0};
    encoder->check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
    encoder->check(EGifPutExtensionBlock(gif, sizeof application, application));
    encoder->check(EGifPutExtensionBlock(gif, sizeof loop, loop));
    encoder->check(EGifPutExtensionTrailer(gif));
    indices.resize(size_t(settings.width));
}

void GifAnimationWriter::addFrame(const uint8_t* rgba, std::ptrdiff_t stride) {
    GifFileType* gif = encoder->gif();
    GraphicsControlBlock control{};
    // A transparent frame replaces the one before (disposal: back to the background).
    control.DisposalMode = settings.transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    // Uses the count before this frame is added, so the first frame is 0.
    control.DelayTime = delayOf(framesDone, settings.frameRate);
    control.TransparentColor = settings.transparent ? GifAnimationTransparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it has to be written first.
    encoder->check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension));
    encoder->check(EGifPutImageDesc(gif, 0, 0, settings.width, settings.height, false, nullptr));
    for (int y = 0; y < settings.height; ++y) {
        const uint8_t* row = rgba + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < settings.width; ++x)
            indices[size_t(x)] = GifAnimationIndexOf(row + size_t(x) * 4, x, y, settings.transparent);
        encoder->check(EGifPutLine(gif, indices.data(), settings.width));
    }
    ++framesDone;
}

void GifAnimationWriter::finish() {
    encoder->finish();
    encoder.reset();
    file.reset();
}

void GifAnimationWriter::abort() noexcept {
    // The encoder goes before the file it was built on. After finish() both are already empty, so
    // the destructor's call does nothing.
    encoder.reset();
    file.reset();
}
