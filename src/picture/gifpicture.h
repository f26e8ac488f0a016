#pragma once
// An exported picture as a GIF file. Unlike the texture object's GIF files, whose top-left
// colour is transparent, an opaque picture stays opaque: every colour shows. A transparent one
// gets a palette entry of its own for the pixels less than half covered, and only that entry is
// transparent, so no colour of the box can fall through.
#include <cstddef>
#include <cstdint>

class OutputFile;

// The largest side a GIF file can describe.
constexpr int MaxGifSide = 65535;

// Writes width x height RGBA pixels (straight colour, top row first, rows `stride` bytes apart)
// into `file` and commits it. At most 256 colours (255 beside the transparent one) are kept
// exactly; more are reduced with giflib's quantizer. Throws KubiqoError.
void WriteGifPicture(OutputFile& file, const uint8_t* rgba, int width, int height, std::ptrdiff_t stride,
                     bool transparent);
