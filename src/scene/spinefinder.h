#pragma once
// Where a wrap cover's spine lies, read from the picture: a spine printed in a colour of its own
// shows as two vertical edges the whole height of the cover, one either side of its middle.
#include "scene/bookfaces.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class TGLBMP;

// Rows of 8-bit pixels as the readers and the texture object hold them: `channels` bytes a pixel
// (3 for RGB, 4 for RGBA; the alpha is not read), rows `stride` bytes apart, in either order.
struct PixelRows {
    const uint8_t* first = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0, height = 0, channels = 4;
};

// The widths a spine can have, as shares of the cover's width: a pamphlet's to a near-cube's.
constexpr double NarrowestSpineShare = 0.01, WidestSpineShare = 0.25;

// The spine's edges when the picture shows them: of the pairs of vertical edges symmetric about
// the picture's centre (within half a percent of its width) and as far apart as a spine can be,
// the pair whose weaker edge is the strongest. An edge must run through at least half of the
// picture's height, and the pair must stand out: its weaker edge at least three times as strong
// as the median column. Nothing when no pair does. Reads at most 256 rows, spread evenly.
std::optional<SpineEdges> FindSpineEdges(const PixelRows& rows);
std::optional<SpineEdges> FindSpineEdges(const TGLBMP& wrap);

// Where a wrap cover is cut when no one has said: at the edges found in it, else in the middle
// with the share a box of these proportions gives the spine (SpineEdgesForBox).
SpineEdges StartingSpine(const TGLBMP& wrap, double boxWidth, double boxThickness);
