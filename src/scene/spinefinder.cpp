#include "scene/spinefinder.h"

#include "scene/glbmp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// Enough rows to tell an edge that runs the height from lines of text, few enough that a
// 24-megapixel cover takes milliseconds.
constexpr int SampledRows = 256;
// A step between two columns of one row that the eye sees: the red, green and blue differences
// summed.
constexpr int VisibleStep = 24;
// How far the back and the front may differ in width (share of the picture's width, at least
// SymmetrySlackLeast columns): covers are laid out symmetric, give or take the rounding.
constexpr double SymmetrySlackShare = 0.005;
constexpr int SymmetrySlackLeast = 2;
// How much stronger than the median column the weaker edge of the pair must be.
constexpr double StandOutOverMedian = 3.0;

// For each column x (1 to width - 1), the step from column x - 1 to x: summed over the sampled
// rows, and how many of those rows see it.
struct ColumnSteps {
    std::vector<uint32_t> sum;
    std::vector<uint32_t> seen;
    int rows = 0;
};

template <int Channels> void addRow(const uint8_t* row, int width, ColumnSteps& steps) {
    uint32_t* sum = steps.sum.data();
    uint32_t* seen = steps.seen.data();
    for (int x = 1; x < width; ++x) {
        const uint8_t* p = row + std::ptrdiff_t(x) * Channels;
        const int step = std::abs(p[0] - p[-Channels]) + std::abs(p[1] - p[1 - Channels]) +
                         std::abs(p[2] - p[2 - Channels]);
        sum[x] += uint32_t(step);
        seen[x] += step >= VisibleStep ? 1u : 0u;
    }
}

ColumnSteps columnSteps(const PixelRows& rows) {
    ColumnSteps steps;
    steps.sum.assign(size_t(rows.width), 0);
    steps.seen.assign(size_t(rows.width), 0);
    steps.rows = std::min(rows.height, SampledRows);
    for (int i = 0; i < steps.rows; ++i) {
        // The middle row of each of `steps.rows` equal bands.
        const int y = int((2 * int64_t(i) + 1) * rows.height / (2 * int64_t(steps.rows)));
        const uint8_t* row = rows.first + std::ptrdiff_t(y) * rows.stride;
        if (rows.channels == 4)
            addRow<4>(row, rows.width, steps);
        else
            addRow<3>(row, rows.width, steps);
    }
    return steps;
}

uint32_t medianOf(const std::vector<uint32_t>& sums) {
    std::vector<uint32_t> columns(sums.begin() + 1, sums.end());
    auto middle = columns.begin() + std::ptrdiff_t(columns.size() / 2);
    std::nth_element(columns.begin(), middle, columns.end());
    return *middle;
}
} // namespace

std::optional<SpineEdges> FindSpineEdges(const PixelRows& rows) {
    const int width = rows.width;
    if (!rows.first || rows.height < 1 || width < 3 || (rows.channels != 3 && rows.channels != 4))
        return std::nullopt;
    const int narrowest = std::max(2, int(std::ceil(NarrowestSpineShare * width)));
    const int widest = int(std::floor(WidestSpineShare * width));
    const int slack = std::max(SymmetrySlackLeast, int(std::lround(SymmetrySlackShare * width)));
    if (widest < narrowest) return std::nullopt;

    const ColumnSteps steps = columnSteps(rows);
    // An edge runs through at least half of the height: the sides of a block of lines of text on
    // a spine of the cover's own colour do not, nor does a picture's texture.
    const uint32_t runsTheHeight = uint32_t(steps.rows + 1) / 2;
    const auto isEdge = [&](int x) { return steps.seen[size_t(x)] >= runsTheHeight; };

    // left: the spine's first column (the step from the back into it); right: the front's first.
    std::optional<SpineEdges> best;
    uint32_t bestStrength = 0;
    const int firstLeft = std::max(1, (width - widest - slack) / 2);
    const int lastLeft = (width - narrowest + slack) / 2;
    for (int left = firstLeft; left <= lastLeft; ++left) {
        if (!isEdge(left)) continue;
        const int firstRight = std::max(left + narrowest, width - left - slack);
        const int lastRight = std::min({left + widest, width - left + slack, width - 1});
        for (int right = firstRight; right <= lastRight; ++right) {
            if (!isEdge(right)) continue;
            const uint32_t strength = std::min(steps.sum[size_t(left)], steps.sum[size_t(right)]);
            if (strength > bestStrength) {
                bestStrength = strength;
                best = SpineEdges{left, right};
            }
        }
    }
    if (!best || double(bestStrength) < StandOutOverMedian * medianOf(steps.sum)) return std::nullopt;
    return best;
}

std::optional<SpineEdges> FindSpineEdges(const TGLBMP& wrap) {
    if (!wrap.hasPixels()) return std::nullopt;
    return FindSpineEdges(
        PixelRows{wrap.Pixels.data(), std::ptrdiff_t(wrap.Width) * 4, wrap.Width, wrap.Height, 4});
}

SpineEdges StartingSpine(const TGLBMP& wrap, double boxWidth, double boxThickness) {
    if (const std::optional<SpineEdges> found = FindSpineEdges(wrap)) return *found;
    return SpineEdgesForBox(wrap.Width, boxWidth, boxThickness);
}
