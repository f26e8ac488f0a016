/*
 * Blends straight RGBA pixels over white in place, in integers; opaque pixels are skipped.
 */
#include "picture/overwhite.h"

void CompositeOverWhite(uint8_t* rgba, size_t pixelCount) {
    for (uint8_t* p = rgba; p != rgba + pixelCount * 4; p += 4) {
        const unsigned alpha = p[3];
        if (alpha == 255) continue;
        const unsigned white = 255u * (255u - alpha);
        // Black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t((p[c] * alpha + white + 127u) / 255u);
        p[3] = 255;
    }
}
