// The formats the game reads, as one table (pictures/formats/table.cpp): a row for each,
// naming its signature, its check, its decoder, the decoding program that links the
// decoder, its media types and the names the game's help and documents give it. Nothing
// else names a format: the choice of a check, the decoder it leads to, the hand-over to the
// photo decoder, the desktop entry's types and the fuzzer's sources all follow the table.
//
// A check walks the file's structure before any decoder starts, measures what decoding
// will cost and picks the parts of the file the decoder is given; a decoder turns those
// parts into pixels. Each format keeps both in pictures/formats/.
#pragma once

#include "pictures/budget.h"
#include "pictures/colour.h"
#include "pictures/source.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace loader {

struct FormatEntry;

// What a decoder is given, found by the check.
struct Plan {
    const FormatEntry* format = nullptr;  // set by check() once the format's check has passed
    Size raw;       // the size as stored (a GIF's logical screen)
    Pieces pieces;  // the parts of the file the decoder reads, in order
    // What decoding will cost, in the units its decoder reports progress in: about one
    // unit for each pixel it produces in each pass over the picture.
    std::int64_t work = 0;
    // The bytes of the colour profile the check found, which its decoder keeps (0 for none,
    // or where the check does not see it). Counted in its cost like any part of the file.
    long long profileBytes = 0;
};

// What a decoder made: pixels at `held` or larger, in the orientation they are stored in,
// how to turn them upright (an Exif orientation, 1 when already upright), and the colours
// they are in, as the file says (sRGB where it says nothing).
struct Pixels {
    Image image;
    int orientation = 1;
    ColourSpace colour;
};

// The decoding program a format's decoder is linked into: the picture decoder, or the photo
// decoder it hands a photo over to, the one program that links the photo libraries (so that
// a JPEG or PNG never waits while they load).
enum class Program { Pictures, Photos };

// Whether the first `n` bytes of a file (at least 16 where the file has them) are this format's.
using Signature = bool (*)(const unsigned char* head, std::int64_t n);
// Reads from the start of the file; Error::None means the decoder may start with `plan`.
using Check = Error (*)(Reader& in, Plan& plan);
// Reads `data`, the plan's pieces one after the other as if they were the whole file.
// `held` is the size the picture will be held at: a decoder that can scale while it decodes
// stops at the smallest size not below it; the others decode at full size.
using Decode = Error (*)(Source& data, const Plan& plan, Size held, Pixels& out);

struct FormatEntry {
    std::string_view id;  // a short lower-case name for messages and tools: "jpeg"
    // What the game's help and documents call it; a few formats go by two names.
    std::array<std::string_view, 2> names;
    Signature signature;
    Check check;
    // Null in a program that does not link it: the photo formats' decoders are linked only
    // into the photo decoder (and the tests and the fuzzer).
    Decode decode;
    Program program;
    // Its media types, separated by ';' as a desktop entry lists them.
    std::string_view mediaTypes;
};

// Every format, in the order their signatures are tried.
std::span<const FormatEntry> formats();

// The format whose signature the first `n` bytes of a file have, or null.
const FormatEntry* formatOf(const unsigned char* head, std::int64_t n);

// The row of `format` in the table, as the decoding process reports it to the game.
int formatIndex(const FormatEntry& format);

}  // namespace loader
