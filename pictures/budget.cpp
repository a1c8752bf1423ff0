/*
 * Weighs a picture's cost from its dimensions and byte counts, against fixed pixel limits and one
 * memory cap shared by the whole process. The cap starts at its floor and changes only through
 * setDecoderCap, so a check made before that call uses the floor. The size and shrinking sums
 * depend on their arguments alone.
 */
#include "pictures/budget.h"

#include "pictures/shrink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace loader {

namespace {
long long cap = kMaxDecoderBytes;
}  // namespace

long long decoderCapFor(long long memAvailable) {
    // An unknown amount, -1, halves to 0 and is raised to the floor; 4 GiB halves to 2 GiB and is
    // cut to 1 GiB.
    return std::clamp(memAvailable / 2, kMaxDecoderBytes, kDecoderCapCeiling);
}

long long kibFieldIn(const char* text, long long length, std::string_view field) {
    const auto fieldLength = static_cast<long long>(field.size());
    // The text needs no terminating zero, as this bound keeps the comparison inside it. Matches
    // count only at the start of a line.
    for (long long at = 0; at + fieldLength <= length;) {
        if (std::memcmp(text + at, field.data(), field.size()) == 0) {
            long long k = at + fieldLength, kib = 0;
            while (k < length && (text[k] == ' ' || text[k] == '\t')) ++k;
            const long long digits = k;
            for (; k < length && text[k] >= '0' && text[k] <= '9' && kib < (1ll << 50); ++k)
                kib = kib * 10 + (text[k] - '0');
            // A field without digits counts as absent, which keeps it apart from a real 0.
            return k > digits ? kib : -1;
        }
        const void* end = std::memchr(text + at, '\n', std::size_t(length - at));
        if (!end) break;
        at = static_cast<const char*>(end) - text + 1;
    }
    return -1;
}

long long memAvailableIn(const char* meminfo, long long length) {
    const long long kib = kibFieldIn(meminfo, length, "MemAvailable:");
    return kib < 0 ? -1 : kib * 1024;
}

long long decoderCap() { return cap; }

void setDecoderCap(long long bytes) { cap = std::clamp(bytes, kMaxDecoderBytes, kDecoderCapCeiling); }

Error tooCostlyBytes(long long width, long long height, long long bytes) {
    if (width <= 0 || height <= 0) return Error::Damaged;
    if (width > kMaxPicturePixels || height > kMaxPicturePixels) return Error::TooManyPixels;
    if (width * height > kMaxPicturePixels) return Error::TooManyPixels;
    // A cost equal to the cap passes: 8000 x 6000 at 4 bytes is 192,000,000, under the floor of
    // 201,326,592.
    if (bytes > cap) return Error::TooManyPixels;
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
    const double f = double(kHeldMaxSide) / longest;
    // 4000 x 3000 gives 1200 x 900; 5000 x 2 would round to a height of 0, so each side stays at
    // least 1.
    return {std::max(1, int(std::lround(raw.width * f))), std::max(1, int(std::lround(raw.height * f)))};
}

}  // namespace loader
