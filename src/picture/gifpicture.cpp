#include "picture/gifpicture.h"

#include "picture/gifencoding.h"
#include "picture/kubiqoerror.h"

#include <QString>
#include <array>
#include <gif_lib.h>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Below half coverage a pixel is background; from half on it is the box.
constexpr uint8_t CoveredAlpha = 128;

struct ColorMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColorMap = std::unique_ptr<ColorMapObject, ColorMapDeleter>;

// The picture as palette indices, top row first.
struct Indexed {
    std::vector<GifByteType> indices;
    std::array<GifColorType, 256> colors{};
    int colorCount = 0;
    int keyIndex = -1; // the transparent entry, or none
};

// Palette indices for the pixels `shown` says are shown; the others are left as they are. At
// most `limit` colours: exact when the pixels have no more, quantized otherwise.
class Indexer {
  public:
    Indexer(const uint8_t* rgba, int width, int height, std::ptrdiff_t stride)
        : rgba(rgba), width(width), height(height), stride(stride) {}

    template <class Shown> void index(Indexed& out, int limit, Shown shown) {
        if (!indexExactly(out, limit, shown)) quantize(out, limit, shown);
    }

  private:
    template <class Visit> void forEachPixel(Visit visit) const {
        size_t at = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = rgba + y * stride;
            for (int x = 0; x < width; ++x, p += 4, ++at)
                visit(p, at);
        }
    }

    template <class Shown> bool indexExactly(Indexed& out, int limit, Shown shown) const {
        std::unordered_map<uint32_t, GifByteType> indexOf;
        bool fits = true;
        forEachPixel([&](const uint8_t* p, size_t at) {
            if (!fits || !shown(p)) return;
            const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                if (int(indexOf.size()) == limit) {
                    fits = false;
                    return;
                }
                const GifByteType index = GifByteType(indexOf.size());
                out.colors[index] = GifColorType{p[0], p[1], p[2]};
                found = indexOf.emplace(key, index).first;
            }
            out.indices[at] = found->second;
        });
        out.colorCount = int(indexOf.size());
        return fits;
    }

    // giflib's quantizer over the shown pixels alone, laid out as one long row.
    template <class Shown> void quantize(Indexed& out, int limit, Shown shown) const {
        std::vector<GifByteType> red, green, blue;
        std::vector<size_t> where;
        forEachPixel([&](const uint8_t* p, size_t at) {
            if (!shown(p)) return;
            red.push_back(p[0]);
            green.push_back(p[1]);
            blue.push_back(p[2]);
            where.push_back(at);
        });
        std::vector<GifByteType> indices(where.size());
        int colorCount = limit;
        if (GifQuantizeBuffer(unsigned(where.size()), 1, &colorCount, red.data(), green.data(), blue.data(),
                              indices.data(), out.colors.data()) == GIF_ERROR)
            throw KubiqoError(QStringLiteral("Out of memory"));
        for (size_t i = 0; i < where.size(); ++i)
            out.indices[where[i]] = indices[i];
        out.colorCount = limit;
    }

    const uint8_t* rgba;
    int width, height;
    std::ptrdiff_t stride;
};

int paletteSizeFor(int colors) {
    int size = 2;
    while (size < colors)
        size *= 2;
    return size;
}

void encode(GifFileType* gif, const Indexed& picture, int width, int height) {
    ColorMap palette(GifMakeMapObject(paletteSizeFor(picture.colorCount), picture.colors.data()));
    if (!palette) throw KubiqoError(QStringLiteral("Out of memory"));
    const bool keyed = picture.keyIndex >= 0;
    // The screen's background is the transparent entry when there is one; nothing is drawn
    // over it as a background anyway, the image covers the whole screen.
    EGifSetGifVersion(gif, keyed);
    CheckGif(gif, EGifPutScreenDesc(gif, width, height, 8, keyed ? picture.keyIndex : 0, palette.get()));
    if (keyed) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, picture.keyIndex};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        CheckGif(gif, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension));
    }
    CheckGif(gif, EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr));
    for (int y = 0; y < height; ++y)
        CheckGif(gif, EGifPutLine(gif, const_cast<GifByteType*>(&picture.indices[size_t(y) * size_t(width)]),
                                  width));
}

} // namespace

void WriteGifPicture(OutputFile& file, const uint8_t* rgba, int width, int height, std::ptrdiff_t stride,
                     bool transparent) {
    if (width > MaxGifSide || height > MaxGifSide)
        throw KubiqoError(
            QStringLiteral("Image too large for a GIF file (%1 x %2 pixels)").arg(width).arg(height));
    Indexed indexed;
    indexed.indices.resize(size_t(width) * size_t(height));
    Indexer indexer(rgba, width, height, stride);
    if (transparent) {
        indexer.index(indexed, 255, [](const uint8_t* p) { return p[3] >= CoveredAlpha; });
        // The transparent entry follows the colours; the pixels it stands for get it.
        indexed.keyIndex = indexed.colorCount;
        indexed.colors[size_t(indexed.keyIndex)] = GifColorType{0, 0, 0};
        indexed.colorCount += 1;
        size_t at = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = rgba + y * stride;
            for (int x = 0; x < width; ++x, p += 4, ++at)
                if (p[3] < CoveredAlpha) indexed.indices[at] = GifByteType(indexed.keyIndex);
        }
    } else {
        indexer.index(indexed, 256, [](const uint8_t*) { return true; });
    }

    EncodeGifFile(file, [&](GifFileType* gif) { encode(gif, indexed, width, height); });
}
