/*
 * Measures a picture's sides, pixels and decoder bytes against the limits, and picks the size at
 * which its pixels are held. A cost per pixel is turned into bytes and judged by the same test as
 * one already counted.
 */
#include "pictures/budget.h"

#include "pictures/shrink.h"

#include <algorithm>
#include <cmath>

namespace loader {

Error tooCostlyBytes(long long width, long long height, long long bytes) {
    if (width <= 0 || height <= 0) return Error::Damaged;
    if (width > kMaxPicturePixels || height > kMaxPicturePixels) return Error::TooManyPixels;
    if (width * height > kMaxPicturePixels) return Error::TooManyPixels;
    if (bytes > kMaxDecoderBytes) return Error::TooManyPixels;
    return Error::None;
}

Error tooCostly(long long width, long long height, long long bytesPerPixel) {
    if (width <= 0 || height <= 0) return Error::Damaged;
    // Each side alone first, so that the products below cannot overflow.
    if (width > kMaxPicturePixels || height > kMaxPicturePixels) return Error::TooManyPixels;
    return tooCostlyBytes(width, height, width * height * bytesPerPixel);
}

long long shrinkingBytes(Size decoded, Size held) {
    return RowShrinker::bytesHeld(decoded, held) + (long long)held.width * held.height * 4;
}

Size heldSize(Size raw) {
    const int longest = std::max(raw.width, raw.height);
    if (longest <= kHeldMaxSide) return raw;
    // A 4000 by 3000 picture gets 0.3 and becomes 1200 by 900. One of 10000 by 2 would round to no
    // height, so each side is kept at 1 or more.
    const double f = double(kHeldMaxSide) / longest;
    return {std::max(1, int(std::lround(raw.width * f))), std::max(1, int(std::lround(raw.height * f)))};
}

}  // namespace loader
