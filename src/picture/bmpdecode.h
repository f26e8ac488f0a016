#pragma once
// Our own BMP reader: the bytes of a file straight into a bottom-up RGBA block, read the way Qt's
// reader reads them (the photos users have loaded so far must look the same), but without Qt's GUI
// library and without a second full-size copy of the picture.
#include "picture/pixelblock.h"

#include <cstddef>
#include <cstdint>

struct BmpPicture {
    int width = 0;
    int height = 0;
    // The pixels carry the alpha of a 16- or 32-bit file with an alpha mask (asked for, and the
    // file has one). Otherwise alpha is 255.
    bool hasAlpha = false;
    // Bottom row first, 4 bytes a pixel: red, green, blue, alpha.
    PixelBlock pixels;
};

// Reads the OS/2 (12-byte) header and the Windows headers of 40, 64, 108 and 124 bytes; 1, 4 and
// 8 bits a pixel with a palette, 16, 24 and 32 bits (plain or with bit-field masks), 8- and 4-bit
// runs; rows stored bottom-up or top-down. Pixels the runs leave out take palette colour 0.
// Without keepAlpha every pixel is opaque, in the colours stored. Throws KubiqoError for a file it
// cannot read, before allocating anything for a size the file cannot hold or the program refuses.
BmpPicture DecodeBmp(const uint8_t* data, size_t size, bool keepAlpha);
