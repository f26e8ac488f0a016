#include "picture/scaledown.h"

#include <algorithm>
#include <cmath>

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

std::vector<Span> spansOf(int from, int to) {
    std::vector<Span> spans(static_cast<size_t>(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step, end = std::min(double(from), (i + 1) * step);
        Span& s = spans[size_t(i)];
        s.first = int(start);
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
    newWidth = std::clamp(newWidth, 1, width);
    newHeight = std::clamp(newHeight, 1, height);
    const std::vector<Span> columns = spansOf(width, newWidth), rows = spansOf(height, newHeight);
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
