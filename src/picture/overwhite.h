#pragma once
// A photo with transparent areas shows on the box as a viewer shows it on a white page: whatever
// colour a file keeps under a transparent pixel is nothing anyone was meant to see.
#include <cstddef>
#include <cstdint>

// Composites straight RGBA pixels over white in place: each colour channel c of a pixel with alpha
// a becomes c * a + 255 * (1 - a) (a taken as a / 255, rounded to nearest), and alpha becomes 255.
void CompositeOverWhite(uint8_t* rgba, size_t pixelCount);
