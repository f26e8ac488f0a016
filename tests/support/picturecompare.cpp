/*
 * Measures how far two pictures differ by the worst channel of each pixel, alpha included, and
 * counts the differing pixels that have no partly covered neighbour.
 */
#include "support/picturecompare.h"

#include <algorithm>
#include <cstdlib>

int ChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// Both pictures must have the same size, as the loops follow `a` alone.
int DifferingAwayFromEdges(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (ChannelDifference(a.pixel(x, y), b.pixel(x, y)) <= 1) continue;
            bool nearEdge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Clamping makes a border pixel stand in for the neighbours it lacks.
                    const int alpha = qAlpha(
                        a.pixel(std::clamp(x + dx, 0, a.width() - 1), std::clamp(y + dy, 0, a.height() - 1)));
                    nearEdge |= alpha != 255 && alpha != 0;
                }
            count += !nearEdge;
        }
    return count;
}
