// What the JPEG XL decoder holds, for its check.
#pragma once

#include "pictures/budget.h"

namespace loader {

// What libjxl holds for each pixel of a frame as it renders it (measured, see the loader benchmark).
inline constexpr long long kJxlFrameBytesPerPixel = 12;

// The bytes libjxl and the decoder hold: the whole file, which libjxl is given at once, the
// picture at four bytes a pixel, and libjxl's own planes of the frame, three colours and
// an alpha in 32-bit floats while it renders.
inline long long jxlCost(Size size, long long fileBytes) {
    const long long pixels = (long long)size.width * size.height;
    return fileBytes + pixels * 4 + pixels * kJxlFrameBytesPerPixel;
}

}  // namespace loader
