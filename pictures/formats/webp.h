// WebP: lossy, lossless and the first frame of an animation, through libwebp.
// What the WebP check finds and its decoder holds, shared by both.
#pragma once

#include "pictures/formats.h"

namespace loader {

Error checkWebp(Reader& in, Plan& plan);
// Linked only into the photo decoder, the tests and the fuzzer: null elsewhere (see formats.h).
[[gnu::weak]] Error decodeWebp(Source& data, const Plan& plan, Size held, Pixels& out);

struct WebpShape {
    Size frame;             // the picture, or the first frame of an animation
    bool lossless = false;  // VP8L rather than VP8
    bool animated = false;
};

// The bytes libwebp and the decoder hold: the whole file, which libwebp is given at once;
// for a lossy picture its alpha plane at full size and its output scaled to the held size;
// for a lossless one every pixel at four bytes as well, since it refers back to any of them,
// and its transforms and tables (24 MP photos peak at 5.6 to 6.5 bytes a pixel beside the
// file, as measured by bench_peaks: two bytes a pixel more are counted);
// for an animation the first frame decoded at its full size, and the canvas it is put on.
inline long long webpCost(const WebpShape& s, Size canvas, long long fileBytes) {
    const long long frame = (long long)s.frame.width * s.frame.height;
    const Size held = heldSize(canvas);
    long long bytes = fileBytes + frame + 64ll * s.frame.width * 4;
    bytes += s.lossless ? frame * 6 : 0;
    if (s.animated) bytes += frame * 4 + (long long)canvas.width * canvas.height * 4;
    else bytes += (long long)held.width * held.height * 4;
    return bytes;
}

}  // namespace loader
