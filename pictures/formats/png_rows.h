// PNG rows of our own: the image data inflated as each row needs it, each row's filter
// undone with SSE2, and its samples turned into the pixels the game holds, one row at a
// time. Only two rows are ever held, the one being read and the one above it.
//
// What comes before the image data (the header, the palette, the transparency) is read
// by libpng, which also reads every interlaced picture; this takes over at the first data
// chunk and gives the same answer libpng gives, pixel for pixel and fault for fault.
#pragma once

#include "pictures/error.h"
#include "pictures/formats.h"
#include "pictures/source.h"

#include <cstddef>
#include <cstdint>

namespace loader::png {

// What a stored row holds.
struct Kind {
    int width = 0, height = 0;
    int depth = 8;   // bits a sample: 1, 2, 4, 8 or 16
    int colour = 2;  // 0 grey, 2 colour, 3 palette, 4 grey and alpha, 6 colour and alpha
    // A palette's pixels by index, premultiplied (alpha from the transparency chunk),
    // indices past the palette black.
    std::uint32_t palette[256] = {};
    // Grey or colour with a transparency chunk: the sample values shown clear, as stored
    // (grey in key[0], else red, green, blue).
    bool keyed = false;
    std::uint16_t key[3] = {};
};

// Samples a pixel.
int channels(int colour);
// The bytes of a stored row, its filter byte not counted.
std::size_t rowBytes(const Kind& kind);
// The distance a filter looks back: the bytes of a whole pixel, at least one.
int filterStep(const Kind& kind);

// Undoes filter `type` (0 to 4) of a stored row of `n` bytes where it lies; `above` is the
// row above, already undone (zeros above the top row). Both may be read, and `row`
// written, up to 16 bytes past `n`. False for a filter type that does not exist.
bool unfilter(int type, std::uint8_t* row, const std::uint8_t* above, std::size_t n, int step);
// The same a byte at a time, as the format describes it: what the fast one is held to.
bool unfilterPlain(int type, std::uint8_t* row, const std::uint8_t* above, std::size_t n, int step);

// Turns an unfiltered row into the game's pixels, 0xAARRGGBB premultiplied, as libpng does
// with the transformations the decoder asks of it. `row` may be read up to 16 bytes past
// its end.
void convert(const Kind& kind, const std::uint8_t* row, std::uint32_t* out);

// Where the rows go, top to bottom, as each is decoded: row y is written where place(y)
// says, `width` pixels, then handed over with take(y).
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual std::uint32_t* place(int y) = 0;
    virtual void take(int y) = 0;
};

// Decodes the rows of a picture that is not interlaced. `data` holds the image data from
// `at` on: the data of the first data chunk, `length` bytes, whose length and type were
// read, then its check sum, the chunks after it, and so on. Reads only as far as the last
// row needs, and reports progress a row at a time (`width` units each).
Error readRows(Source& data, std::int64_t at, std::uint32_t length, const Kind& kind, RowSink& sink);

// Decodes a PNG as decodePng does, the rows of a picture that is not interlaced either
// libpng's or these, each shrunk to `held` as they come: the tests and the fuzzer hold the
// two to the same answers.
enum class Rows { Libpng, Own };
Error decodeWith(Source& data, const Plan& plan, Size held, Pixels& out, Rows rows);

}  // namespace loader::png
