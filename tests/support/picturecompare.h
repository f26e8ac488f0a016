#pragma once
// Comparing two drawn pictures pixel by pixel.
#include <QImage>

// The largest difference of a pixel's four channels.
int ChannelDifference(QRgb a, QRgb b);

// Pixels of two transparent pictures that differ by more than one level of a channel, away from
// the anti-aliased edges (pixels next to one partly covered in `a`): the measure the window's
// exports are held to against kubiqo-render.
int DifferingAwayFromEdges(const QImage& a, const QImage& b);
