#pragma once
// A framebuffer that was cleared to transparent black and drawn with multisampling holds colour
// already multiplied by coverage: an edge pixel half covered by a light face is half as bright.
// Picture files and the clipboard expect straight colour beside alpha.
#include <cstddef>
#include <cstdint>

// Turns premultiplied RGBA pixels into straight ones in place: each colour channel becomes
// channel * 255 / alpha, rounded to nearest and at most 255. Opaque pixels stay as they are;
// fully transparent ones keep their (black) colour.
void UnpremultiplyRGBA(uint8_t* rgba, size_t pixelCount);
