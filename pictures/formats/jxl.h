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

// What libjxl holds for each pixel of a frame as it renders it, and beside the frame
// whatever its size (its threads' own buffers), as measured (bench_peaks, and GNU time over
// cjxl's default photos of 6.8, 12.2 and 24 MP): a photo grows by 14 to 16.5 bytes a
// pixel, and at 12 MP peaks about 20 MiB above that, up to 36 MiB in one run of five.
inline constexpr long long kJxlFrameBytesPerPixel = 16;
inline constexpr long long kJxlBesideFrameBytes = 32ll << 20;

// The bytes libjxl and the decoder hold: the whole file, which libjxl is given at once,
// libjxl's own planes of the frame (three colours in 32-bit floats, and its bookkeeping)
// and its buffers beside them while it renders, a band of 256 rows at four bytes a pixel
// and the shrunk picture.
inline long long jxlCost(Size size, long long fileBytes) {
    const long long pixels = (long long)size.width * size.height;
    return fileBytes + pixels * kJxlFrameBytesPerPixel + kJxlBesideFrameBytes +
           (long long)size.width * std::min(256, size.height) * 4 + RowShrinker::bytesHeld(size, heldSize(size));
}

}  // namespace loader
