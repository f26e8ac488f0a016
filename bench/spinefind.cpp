// Finding the spine in a 6000 x 3000 wrap cover (a camera-like picture on back and front, a spine
// of 180 columns of its own colour): milliseconds per search, against one copy of its pixels.
#include "benchsupport.h"

#include "scene/glbmp.h"
#include "scene/spinefinder.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {
// Paints 4 bytes per pixel with the spine centred. Width 6000 and spine 180 give left = 2910 and
// right = 3090, where right is the first column past the spine.
void makeCover(TGLBMP& cover, int width, int height, int spine) {
    cover.AllocatePixels(width, height);
    const int left = (width - spine) / 2, right = left + spine;
    // A fixed start and wrapping 32-bit arithmetic make the same cover on every run.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = cover.Pixels.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            noise = noise * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the grain lies between -16 and 15.
            const int grain = int(noise >> 27) - 16;
            const bool onSpine = x >= left && x < right;
            // Off the spine, red rises from 40 to 189 and blue falls from 200 to 101 across the
            // width, while green rises with y. The spine has one flat colour before grain.
            const int base[3] = {onSpine ? 150 : 40 + x * 150 / width, onSpine ? 30 : 60 + y * 120 / height,
                                 onSpine ? 40 : 200 - x * 100 / width};
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::clamp(base[c] + grain, 0, 255));
            p[3] = 255;
        }
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one run, since the medians need a sample and the search must have filled found.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    TGLBMP cover;
    makeCover(cover, 6000, 3000, 180);
    std::vector<double> search, copy;
    // Allocated and zero-filled before timing, so the copy is not charged for first touching its
    // memory.
    std::vector<uint8_t> target(cover.Pixels.size());
    std::optional<SpineEdges> found;
    for (int i = 0; i < runs; ++i) {
        search.push_back(timeMs([&] { found = FindSpineEdges(cover); }));
        copy.push_back(timeMs([&] { std::memcpy(target.data(), cover.Pixels.data(), target.size()); }));
    }
    // Holds the result of the last run; the cover is the same for all of them.
    if (!found) {
        fprintf(stderr, "no spine found\n");
        return 1;
    }
    printf("spine found at columns %d to %d of 6000 (painted: 2910 to 3090)\n", found->left, found->right);
    printf(
        "FindSpineEdges, 6000x3000: %.2f ms; one copy of its 72 MB of pixels: %.2f ms (medians of %d runs)\n",
        medianOf(search), medianOf(copy), runs);
    return 0;
}
