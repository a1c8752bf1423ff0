// Shrinking a picture to the size it is held at, as its rows come from the decoder: only
// a row, the sums of the held row being made and the held pixels are kept, never the
// picture at its full size.
//
// Every held pixel is the rounded average of the block of pixels it covers, channel by
// channel (alpha, red, green, blue of 0xAARRGGBB, premultiplied): the held pixel x of row
// y covers columns [x * W / w, max(that + 1, (x + 1) * W / w)) and rows likewise, for a
// picture of W x H held at w x h, and its channel is (sum + n / 2) / n over the n pixels of
// the block. Where the held size is the picture's own, the pixels are kept as they come.
//
// The spans of the blocks are worked out once per column and per row, and the averages
// are taken by multiplying with a reciprocal in fixed point that rounds exactly as the
// division does (RoundedMean), so no division is done for any pixel.
#pragma once

#include "pictures/budget.h"

#include <cstdint>
#include <vector>

namespace loader {

// The rounded average (sum + n / 2) / n of n values of eight bits, for any sum of them
// (at most 255 n) and any n up to kMost, by a multiplication and a shift.
class RoundedMean {
public:
    static constexpr std::uint32_t kMost = 1u << 22;
    RoundedMean() = default;
    explicit RoundedMean(std::uint32_t n);
    std::uint32_t operator()(std::uint32_t sum) const {
        return std::uint32_t((std::uint64_t(sum + half_) * multiplier_) >> shift_);
    }

private:
    std::uint64_t multiplier_ = 1;
    std::uint32_t half_ = 0;
    int shift_ = 0;
};

// Takes a picture's rows one at a time and keeps them shrunk. Rows come from the top
// down, or from the bottom up when it is made so (a BMP stores its rows so); each row is
// `from.width` pixels, 0xAARRGGBB premultiplied, as Image holds them.
//
// The contract for a decoder:
// - give exactly `from.height` rows, each once, in the order it was made for: either write
//   the row into nextRow() and call rowWritten(), or pass a row of its own to add();
// - then call finish() for the result, `to` in size. Rows never given count as opaque
//   black, as Image::allocate leaves them (a decoder that stops short of its last row may
//   show what it has);
// - `to` may be any size: larger than `from` along a side, a pixel is repeated.
// The result's hasAlpha is left false: the decoder knows whether its picture has alpha.
class RowShrinker {
public:
    RowShrinker(Size from, Size to, bool fromBottom = false);
    RowShrinker(const RowShrinker&) = delete;
    RowShrinker& operator=(const RowShrinker&) = delete;

    Size from() const { return from_; }
    Size to() const { return to_; }
    // The rows taken so far.
    int rowsTaken() const { return taken_; }
    bool done() const { return taken_ >= from_.height; }

    // Where the decoder may write the next row, `from.width` pixels, before rowWritten().
    // Where the picture is held at its own size, this is the held row itself.
    std::uint32_t* nextRow();
    void rowWritten();
    // Takes the next row from the decoder's own memory.
    void add(const std::uint32_t* row);

    // The shrunk picture; the shrinker is spent.
    Image finish();

    // The memory a shrinker from `from` to `to` holds at most, the result included.
    static long long bytesHeld(Size from, Size to);

private:
    void take(const std::uint32_t* row);
    void finishRow();  // the current held row, from its sums
    int blockStart(int y) const;  // the first row of held row y's block, in arrival order
    int blockEnd(int y) const;    // its last row, in arrival order

    Size from_, to_;
    bool fromBottom_;
    bool same_;  // held at its own size: rows are copied as they are
    bool wide_;  // blocks too large for 32-bit sums: 64-bit sums and divisions
    int taken_ = 0;
    int current_ = 0;   // the held row being made, counted in arrival order
    bool started_ = false;  // the sums hold a row of the current block
    Image out_;
    std::vector<std::uint32_t> row_;  // the row written through nextRow()
    // Columns: where each block starts, and whether it takes one pixel more than the
    // narrowest block (`least` pixels); or, for blocks of any width, where each ends.
    std::vector<std::int32_t> columnAt_, columnEnd_;
    std::vector<std::uint32_t> extra_;  // all ones where a block has one pixel more
    int least_ = 1;
    bool even_ = true;  // every block is `least` or `least + 1` pixels wide
    std::vector<std::int32_t> rowAt_;    // rows: where each held row's block starts (to.height + 1)
    std::vector<std::uint32_t> sums_;    // per held column, its four channels' sums
    std::vector<std::uint64_t> wideSums_;
};

// Shrinks (or keeps) `image` to `to`, as a RowShrinker given its rows does.
Image shrunk(Image image, Size to);

}  // namespace loader
