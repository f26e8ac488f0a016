// The BMP reader, through the program's own entry.
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPictureReader(".bmp", data, size);
    return 0;
}
