// What the JPEG XL decoder holds, for its check.
#pragma once

#include "pictures/budget.h"

namespace loader {

// What libjxl holds for each pixel of a frame as it renders it, as measured: a 12 MP photo
// takes 235 MB in all, about 19 bytes a pixel with the decoder's own four.
inline constexpr long long kJxlFrameBytesPerPixel = 16;

// The bytes libjxl and the decoder hold: the whole file, which libjxl is given at once, the
// picture at four bytes a pixel, and libjxl's own planes of the frame (three colours in
// 32-bit floats, and its bookkeeping) while it renders.
inline long long jxlCost(Size size, long long fileBytes) {
    const long long pixels = (long long)size.width * size.height;
    return fileBytes + pixels * 4 + pixels * kJxlFrameBytesPerPixel;
}

}  // namespace loader
