// JPEG XL: the first frame, through libjxl.
// What the JPEG XL decoder holds, for its check.
#pragma once

#include "pictures/formats.h"
#include "pictures/shrink.h"

#include <algorithm>

namespace loader {

Error checkJxl(Reader& in, Plan& plan);
// Linked only into the photo decoder, the tests and the fuzzer: null elsewhere (see formats.h).
[[gnu::weak]] Error decodeJxl(Source& data, const Plan& plan, Size held, Pixels& out);

// What libjxl holds for each pixel of a frame as it renders it, as measured (bench_peaks):
// a 24 MP photo, lossy, lossless or carried over from a JPEG, peaks at 13.2 to 15.6 bytes a
// pixel, the file and the decoding process's own memory included.
inline constexpr long long kJxlFrameBytesPerPixel = 16;

// The bytes libjxl and the decoder hold: the whole file, which libjxl is given at once,
// libjxl's own planes of the frame (three colours in 32-bit floats, and its bookkeeping)
// while it renders, a band of 256 rows at four bytes a pixel and the shrunk picture.
inline long long jxlCost(Size size, long long fileBytes) {
    const long long pixels = (long long)size.width * size.height;
    return fileBytes + pixels * kJxlFrameBytesPerPixel + (long long)size.width * std::min(256, size.height) * 4 +
           RowShrinker::bytesHeld(size, heldSize(size));
}

}  // namespace loader
