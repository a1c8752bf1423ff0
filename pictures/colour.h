// The colours a photo's pixels are in, as its file says (an embedded ICC profile, HEIF's
// and AVIF's coded primaries and transfer, or a PNG's gamma and chromaticities), and turning
// the held pixels into sRGB, the colours the game draws in. The conversion is Little CMS's,
// made on the picture as it is held (at most 1200 pixels across), after shrinking, so that
// it costs the same few milliseconds at any size. A profile that is damaged, too large or of
// a kind that cannot describe the held pixels (grey, CMYK, Lab...) is ignored: the picture
// is shown as sRGB, never refused for its profile alone.
#pragma once

#include "pictures/budget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loader {

// The primaries and the transfer of ITU-T H.273, the code points HEIF and AVIF use.
namespace h273 {
inline constexpr int kBt709 = 1;        // sRGB's primaries
inline constexpr int kUnspecified = 2;  // both
inline constexpr int kSrgb = 13;        // the transfer
}  // namespace h273

// Where a decoder's pixels lie among colours: sRGB unless it says otherwise.
struct ColourSpace {
    std::vector<unsigned char> icc;      // an embedded ICC profile, whole
    int primaries = h273::kUnspecified;  // without a profile: H.273 colour primaries
    int transfer = h273::kUnspecified;   // and transfer characteristics
    // Or a PNG's own words: the power its values were coded with (its gAMA, 0 for none),
    // and the chromaticities of its white, red, green and blue (cHRM, x and y each; zeros
    // for none).
    double gamma = 0;
    double chromaticities[8] = {};
    bool fromPng() const { return gamma > 0 || chromaticities[0] > 0; }
};

// Profiles larger than this are ignored. A profile of primaries and curves is a few hundred
// bytes; a camera's, with tables, some hundreds of kilobytes.
inline constexpr long long kMaxProfileBytes = 4ll << 20;
// The most memory Little CMS is given for one conversion: the profile as it has read it, the
// transform and its tables. Past it, the profile is ignored.
inline constexpr long long kColourBytes = 32ll << 20;

// The work of a conversion, in the units of a plan's work: a pass over the held pixels, and
// reading a profile of `profileBytes` (0 where the check found none or could not see it).
std::int64_t colourWork(Size held, long long profileBytes);

// A JPEG's ICC profile, carried in APP2 segments of at most 65519 bytes each, numbered from 1
// and each saying how many there are. `add` takes a segment's body (after its length), which
// must outlive this; profile() is the chunks in order, or empty where one is missing,
// repeated, out of range, where they disagree on their count or add up to too large a one.
class JpegProfile {
public:
    // Whether `body` is an ICC chunk: "ICC_PROFILE\0", its number and the count.
    static bool isChunk(const unsigned char* body, std::size_t n);
    void add(const unsigned char* body, std::size_t n);
    std::vector<unsigned char> profile() const;

private:
    struct Chunk {
        int number;
        const unsigned char* data;
        std::size_t n;
    };
    std::vector<Chunk> chunks_;
    int count_ = 0;
    bool broken_ = false;
};

// Converts `image` (0xAARRGGBB, premultiplied) into sRGB from `space`, where it is not sRGB
// already and the space can be used; returns whether it converted. Linked only into the
// decoding programs, the tests and the fuzzer (it is the one user of Little CMS): null
// elsewhere, where pictures are shown as stored. The game's own pictures are sRGB.
[[gnu::weak]] bool toSrgb(Image& image, const ColourSpace& space);

}  // namespace loader
