/*
 * Copies incoming rows one at a time into a single reused buffer and hands it to the writer when
 * full. With height 4, bands of 3 and 3 rows give one frame and leave 2 rows held.
 */
#include "picture/animationrows.h"

#include <cstring>

AnimationFrameRows::AnimationFrameRows(AnimationWriter& writer, int width, int height)
    : writer(writer), rowBytes(size_t(width) * 4), height(height), frame(rowBytes * size_t(height)) {}

void AnimationFrameRows::putRows(const uint8_t* rows, std::ptrdiff_t stride, int count) {
    for (int i = 0; i < count; ++i) {
        std::memcpy(frame.data() + size_t(rowsHeld) * rowBytes, rows + std::ptrdiff_t(i) * stride, rowBytes);
        if (++rowsHeld < height) continue;
        writer.addFrame(frame.data(), std::ptrdiff_t(rowBytes));
        rowsHeld = 0;
        ++written;
    }
}
