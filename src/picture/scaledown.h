#pragma once
// Making a picture smaller by averaging: every pixel of the result is the mean of the area of
// the source it covers, parts of pixels weighted by how much of them it covers.
#include <cstdint>
#include <vector>

struct PictureSize {
    int width = 0;
    int height = 0;
};

// The largest size within `bounds` with the picture's aspect ratio (rounded down), at least one
// pixel each way.
PictureSize FitWithinKeepingAspect(PictureSize picture, PictureSize bounds);

// `rgba` (width x height, rows packed, 4 bytes a pixel, any row order) averaged down to
// newWidth x newHeight, no larger than the source either way; rows in the same order. Works a
// row of the result at a time: besides the result it holds one row of sums.
std::vector<uint8_t> ScaleDownRGBA(const uint8_t* rgba, int width, int height, int newWidth, int newHeight);

// The next level of a mipmap chain: half the size each way (rounded down, at least one pixel),
// each pixel the mean of the 2 x 2 pixels it covers; where a side is odd, the last pixel of the
// result takes the one left over too (the mean of 2 x 3, 3 x 2 or 3 x 3). Rows in the same order.
std::vector<uint8_t> HalveRGBA(const uint8_t* rgba, int width, int height);
