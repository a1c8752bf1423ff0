// Number conversions, the palette, legible names and the random generator.
#include "platform/basics.h"

#include "platform/scheduler.h"

#include <cmath>

namespace platform {

// Rounds toward minus infinity, not toward zero: -2.5 gives -3.
double Int(double x) { return std::floor(x); }

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The rounded value must fit 32
// bits, since the cast is undefined beyond that.
std::int32_t CLng(double x) {
    // nearbyint rounds to even under the default rounding mode.
    return static_cast<std::int32_t>(std::nearbyint(x));
}

std::string legible(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Past the end this gives 0, which matches no continuation byte, so a sequence cut short
        // is copied as it stands.
        const auto next = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
        } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {  // U+0080 to U+009F
            out += {'\\', 'u', '0', '0', kHex[next(1) >> 4], kHex[next(1) & 0xF]};
            // Steps over the continuation byte; the loop's own increment passes the lead byte.
            i += 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {  // U+2028, U+2029
            out += next(2) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += char(c);
        }
    }
    return out;
}

Colour QBColor(int n) {
    static constexpr Colour palette[16] = {
        rgb(0, 0, 0),       rgb(0, 0, 128),     rgb(0, 128, 0),     rgb(0, 128, 128),
        rgb(128, 0, 0),     rgb(128, 0, 128),   rgb(128, 128, 0),   rgb(192, 192, 192),
        rgb(128, 128, 128), rgb(0, 0, 255),     rgb(0, 255, 0),     rgb(0, 255, 255),
        rgb(255, 0, 0),     rgb(255, 0, 255),   rgb(255, 255, 0),   rgb(255, 255, 255),
    };
    // The mask keeps negative numbers inside the table too: -1 gives entry 15, white.
    return palette[n & 15];
}

namespace {
// SplitMix64 finaliser: a bijection, so distinct states stay distinct.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

Random::Random(const Scheduler& clock, std::uint64_t seed) : clock_(clock), state_(seed) {}

void Random::seed(std::uint64_t s) { state_ = s; }

void Random::Randomize() {
    const auto reading = static_cast<std::uint64_t>(clock_.now());
    // The old state is mixed in before the clock, so two calls at one reading still leave
    // different states.
    state_ = mix(state_ + 0x9E3779B97F4A7C15ull) ^ mix(reading);
}

std::uint64_t Random::next() {
    // The step is odd, so the state visits all 2^64 values before repeating.
    state_ += 0x9E3779B97F4A7C15ull;
    return mix(state_);
}

float Random::Rnd() {
    // 24 random bits fill a float's mantissa exactly, so the result stays below 1.
    return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
}

}  // namespace platform
