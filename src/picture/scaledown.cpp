/*
 * Shrinks RGBA pictures by area averaging and works out sizes that fit given bounds. ScaleDownRGBA
 * takes arbitrary ratios: it computes once per axis which source pixels each result pixel covers
 * and by how much, adds the weighted rows into floating-point sums and divides by the covered
 * area. HalveRGBA does the fixed step of one half in integers, adding the covered rows into column
 * sums before it combines neighbouring columns.
 */
#include "picture/scaledown.h"

#include <algorithm>
#include <cmath>

// Tries the full height of the bounds first, else takes their full width. A 4000 x 3000 picture in
// 800 x 800 would be 1066 wide, so it becomes 800 x 600. A picture smaller than the bounds is
// enlarged to them, and an empty one gives 0 x 0. The 64-bit products keep large sides from
// overflowing.
PictureSize FitWithinKeepingAspect(PictureSize picture, PictureSize bounds) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    const int64_t widthAtFullHeight = int64_t(bounds.height) * picture.width / picture.height;
    PictureSize fitted;
    if (widthAtFullHeight <= bounds.width)
        fitted = {int(widthAtFullHeight), bounds.height};
    else
        fitted = {bounds.width, int(int64_t(bounds.width) * picture.height / picture.width)};
    return {std::max(1, fitted.width), std::max(1, fitted.height)};
}

namespace {

// The share of each source pixel along one axis in each result pixel: for result pixel i, the
// source pixels first..last with the weights of the first and last (those between weigh 1).
struct Span {
    int first;
    int last;
    double firstWeight;
    double lastWeight;
};

// From 5 pixels to 2 the step is 2.5: the first span is pixels 0 to 2 with a last weight of 0.5,
// the second pixels 2 to 4 with a first weight of 0.5. The weights of a span add up to the step.
std::vector<Span> spansOf(int from, int to) {
    std::vector<Span> spans(static_cast<size_t>(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step, end = std::min(double(from), (i + 1) * step);
        Span& s = spans[size_t(i)];
        s.first = int(start);
        // An end exactly on a pixel boundary must not pull in the next pixel, hence ceil - 1: end
        // 2.0 gives last 1. The limits keep rounding errors inside the source.
        s.last = std::min(from - 1, std::max(s.first, int(std::ceil(end)) - 1));
        if (s.first == s.last) {
            s.firstWeight = s.lastWeight = end - start;
        } else {
            s.firstWeight = (s.first + 1) - start;
            s.lastWeight = end - s.last;
        }
    }
    return spans;
}

double weightOf(const Span& s, int at) {
    if (at == s.first) return s.firstWeight;
    if (at == s.last) return s.lastWeight;
    return 1.0;
}

} // namespace

std::vector<uint8_t> ScaleDownRGBA(const uint8_t* rgba, int width, int height, int newWidth, int newHeight) {
    // Needs a source of at least 1 x 1. Larger sizes are cut to the source, so no step falls below
    // 1.
    newWidth = std::clamp(newWidth, 1, width);
    newHeight = std::clamp(newHeight, 1, height);
    const std::vector<Span> columns = spansOf(width, newWidth), rows = spansOf(height, newHeight);
    // The sum of the weights of one result pixel, so dividing by it gives the mean.
    const double area = (double(width) / newWidth) * (double(height) / newHeight);
    std::vector<uint8_t> result(size_t(newWidth) * size_t(newHeight) * 4);
    std::vector<double> sums(size_t(newWidth) * 4);
    for (int y = 0; y < newHeight; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const Span& rowSpan = rows[size_t(y)];
        for (int sy = rowSpan.first; sy <= rowSpan.last; ++sy) {
            const double rowWeight = weightOf(rowSpan, sy);
            const uint8_t* source = rgba + size_t(sy) * size_t(width) * 4;
            for (int x = 0; x < newWidth; ++x) {
                const Span& s = columns[size_t(x)];
                double* sum = &sums[size_t(x) * 4];
                for (int sx = s.first; sx <= s.last; ++sx) {
                    const double w = rowWeight * weightOf(s, sx);
                    const uint8_t* p = source + size_t(sx) * 4;
                    sum[0] += w * p[0];
                    sum[1] += w * p[1];
                    sum[2] += w * p[2];
                    sum[3] += w * p[3];
                }
            }
        }
        uint8_t* out = result.data() + size_t(y) * size_t(newWidth) * 4;
        for (size_t i = 0; i < sums.size(); ++i)
            out[i] = uint8_t(std::clamp(std::lround(sums[i] / area), 0L, 255L));
    }
    return result;
}

std::vector<uint8_t> HalveRGBA(const uint8_t* rgba, int width, int height) {
    const int halfWidth = std::max(1, width / 2), halfHeight = std::max(1, height / 2);
    std::vector<uint8_t> half(size_t(halfWidth) * size_t(halfHeight) * 4);
    const size_t stride = size_t(width) * 4;
    // At most three rows are added, 3 * 255 = 765, which fits 16 bits.
    std::vector<uint16_t> columnSums(stride);
    for (int y = 0; y < halfHeight; ++y) {
        // The rows this row of the result covers: two, three for the last of an odd height.
        const int first = std::min(2 * y, height - 1), last = y == halfHeight - 1 ? height - 1 : 2 * y + 1;
        const uint8_t* row = rgba + size_t(first) * stride;
        for (size_t i = 0; i < stride; ++i)
            columnSums[i] = row[i];
        for (int r = first + 1; r <= last; ++r) {
            row = rgba + size_t(r) * stride;
            for (size_t i = 0; i < stride; ++i)
                columnSums[i] = uint16_t(columnSums[i] + row[i]);
        }
        const int rows = last - first + 1;
        uint8_t* out = half.data() + size_t(y) * size_t(halfWidth) * 4;
        // Pairs of columns; the last pixel of an odd row takes the column left over.
        const int paired = width % 2 == 0 ? halfWidth : halfWidth - 1;
        // Four samples: adding 2 before the shift rounds to nearest, so a total of 7 gives 2.
        if (rows == 2) {
            for (int x = 0; x < paired; ++x)
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = uint8_t((columnSums[size_t(x) * 8 + size_t(c)] +
                                              columnSums[size_t(x) * 8 + 4 + size_t(c)] + 2) >> 2);
        } else {
            // One or three rows make 2 or 6 samples; half of that count, added for rounding,
            // equals rows.
            for (int x = 0; x < paired; ++x)
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = uint8_t((columnSums[size_t(x) * 8 + size_t(c)] +
                                              columnSums[size_t(x) * 8 + 4 + size_t(c)] + rows) /
                                             (2 * rows));
        }
        for (int x = paired; x < halfWidth; ++x) {
            // Width 5 gives two result pixels, and the last takes columns 2 to 4. Width 1 has just
            // column 0.
            const int from = 2 * x, to = x == halfWidth - 1 ? width - 1 : 2 * x + 1;
            const unsigned count = unsigned((to - from + 1) * rows);
            for (int c = 0; c < 4; ++c) {
                unsigned sum = 0;
                for (int column = from; column <= to; ++column)
                    sum += columnSums[size_t(column) * 4 + size_t(c)];
                out[x * 4 + c] = uint8_t((sum + count / 2) / count);
            }
        }
    }
    return half;
}
