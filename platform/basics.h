// Units, number conversions, the 16-colour palette, names written legibly, and the game's
// one random generator.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Scheduler;

// Positions and sizes are in twips; a screen pixel is 15 of them.
inline constexpr float kTwipsPerPixel = 15.0f;

// Flags are 16-bit integers holding -1 for True and 0 for False.
using Flag = std::int16_t;
inline constexpr Flag True = -1;
inline constexpr Flag False = 0;

// A colour as &H00BBGGRR&: red in the low byte, blue in the third.
using Colour = std::uint32_t;
constexpr Colour rgb(int r, int g, int b) {
    return Colour(r & 0xFF) | Colour(g & 0xFF) << 8 | Colour(b & 0xFF) << 16;
}

// The system's window background colour, as a colour value that names it.
inline constexpr Colour kSystemWindow = 0x80000005;

// Int: the largest whole number not above x.
double Int(double x);

// Conversion of a float to a 32-bit whole number: to the nearest, halves to even.
std::int32_t CLng(double x);

// Colour n (0 to 15) of the classic 16-colour text-mode palette; n is taken modulo 16.
Colour QBColor(int n);

// A name or path (UTF-8) as one line the player can read: control characters, line and
// paragraph separators among them, written as escapes such as \n, \x07 or \u2028.
std::string legible(const std::string& text);

// The game's one random generator. A test seeds it to replay a deal; Randomize mixes
// the clock into the current state rather than replacing it, so that any number of
// calls within one clock reading still lead to fresh draws.
class Random {
public:
    explicit Random(const Scheduler& clock, std::uint64_t seed = 0x5EED);

    void seed(std::uint64_t s);
    void Randomize();
    // The next uniform draw, a 32-bit float in [0, 1).
    float Rnd();

private:
    std::uint64_t next();

    const Scheduler& clock_;
    std::uint64_t state_;
};

}  // namespace platform
