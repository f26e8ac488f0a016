/*
 * Divides colour by alpha in place: 100 at alpha 128 becomes (25500 + 64) / 128 = 199.
 */
#include "picture/straightalpha.h"

#include <algorithm>

void UnpremultiplyRGBA(uint8_t* rgba, size_t pixelCount) {
    for (uint8_t* p = rgba; p != rgba + pixelCount * 4; p += 4) {
        const unsigned alpha = p[3];
        if (alpha == 255 || alpha == 0) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(std::min(255u, (p[c] * 255u + alpha / 2) / alpha));
    }
}
