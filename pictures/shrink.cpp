#include "pictures/shrink.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace loader {

namespace {

// A pixel's four channels side by side, in the order its bytes lie in memory: one add
// sums all four.
typedef std::uint32_t Sums __attribute__((vector_size(16)));
typedef std::uint8_t Bytes __attribute__((vector_size(4)));

inline Sums channels(std::uint32_t pixel) {
    Bytes b;
    std::memcpy(&b, &pixel, 4);
    return __builtin_convertvector(b, Sums);
}

inline Sums load(const std::uint32_t* at) {
    Sums s;
    std::memcpy(&s, at, sizeof s);
    return s;
}

inline void store(std::uint32_t* at, Sums s) { std::memcpy(at, &s, sizeof s); }

inline std::uint32_t pixelOf(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3) {
    const Sums s = {c0, c1, c2, c3};
    const Bytes b = __builtin_convertvector(s, Bytes);
    std::uint32_t p;
    std::memcpy(&p, &b, 4);
    return p;
}

// One row's blocks added to the sums of their held columns (or put there, for the first
// row of a block): `N` pixels a block and, where `extra` is all ones, the one at `last`.
// N = 0 stands for `least`, not known when this was built.
#if defined(__SSE2__)
// Two pixels' channels at sixteen bits, side by side.
inline __m128i pair(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

template <int N>
void sumRow(const std::uint32_t* row, const std::int32_t* at, const std::int32_t* last, const std::uint32_t* extra,
            int columns, int least, bool first, std::uint32_t* sums) {
    const int n = N > 0 ? N : least;
    const __m128i zero = _mm_setzero_si128(), keep = first ? zero : _mm_set1_epi32(-1);
    for (int x = 0; x < columns; ++x) {
        const std::uint32_t* p = row + at[x];
        // The block's pixels two at a time at sixteen bits a channel (room for 257 of them),
        // the last odd one together with the extra one.
        __m128i s16 = zero;
        int k = 0;
        for (; k + 2 <= n; k += 2) s16 = _mm_add_epi16(s16, _mm_unpacklo_epi8(pair(p + k), zero));
        const std::uint32_t odd = k < n ? p[k] : 0u;
        const __m128i tail = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(odd)), _mm_cvtsi32_si128(int(row[last[x]] & extra[x])));
        s16 = _mm_add_epi16(s16, _mm_unpacklo_epi8(tail, zero));
        // The two halves together, at 32 bits.
        const __m128i s32 = _mm_add_epi32(_mm_unpacklo_epi16(s16, zero), _mm_unpackhi_epi16(s16, zero));
        __m128i* to = reinterpret_cast<__m128i*>(sums + 4 * x);
        _mm_storeu_si128(to, _mm_add_epi32(s32, _mm_and_si128(_mm_loadu_si128(to), keep)));
    }
}
#else
template <int N>
void sumRow(const std::uint32_t* row, const std::int32_t* at, const std::int32_t* last, const std::uint32_t* extra,
            int columns, int least, bool first, std::uint32_t* sums) {
    const int n = N > 0 ? N : least;
    const Sums keep = first ? Sums{0, 0, 0, 0} : ~Sums{0, 0, 0, 0};
    for (int x = 0; x < columns; ++x) {
        const std::uint32_t* p = row + at[x];
        Sums s = channels(p[0]);
        for (int k = 1; k < n; ++k) s += channels(p[k]);
        s += channels(row[last[x]] & extra[x]);
        store(sums + 4 * x, s + (load(sums + 4 * x) & keep));
    }
}
#endif

}  // namespace

RoundedMean::RoundedMean(std::uint32_t n) {
    // With 2^shift at least 256 n^2, the multiplier's excess over 2^shift / n is too small to
    // carry any sum of at most 256 n past the next multiple of n: the quotient is exact.
    n = std::clamp<std::uint32_t>(n, 1, kMost);
    shift_ = 8 + 2 * std::bit_width(n);
    multiplier_ = ((std::uint64_t(1) << shift_) + n - 1) / n;
    half_ = n / 2;
}

RowShrinker::RowShrinker(Size from, Size to, bool fromBottom)
    : from_(from), to_(to), fromBottom_(fromBottom), same_(from == to) {
    if (from_.empty() || to_.empty()) {
        from_ = to_ = Size{};
        same_ = true;
    }
    out_.allocate(to_);
    wide_ = false;
    if (same_) return;
    row_.assign(std::size_t(from_.width), 0xFF000000u);
    const int sw = from_.width, sh = from_.height, tw = to_.width, th = to_.height;
    columnAt_.resize(std::size_t(tw));
    columnEnd_.resize(std::size_t(tw));
    extra_.resize(std::size_t(tw));
    int most = 1;
    least_ = sw;
    for (int x = 0; x < tw; ++x) {
        const int a = int(std::int64_t(x) * sw / tw);
        const int b = std::max(a + 1, int(std::int64_t(x + 1) * sw / tw));
        columnAt_[std::size_t(x)] = a;
        columnEnd_[std::size_t(x)] = b - 1;
        least_ = std::min(least_, b - a);
        most = std::max(most, b - a);
    }
    // A block is the narrowest or one pixel wider: the spans of x W / w differ by at most one.
    for (int x = 0; x < tw; ++x)
        extra_[std::size_t(x)] = columnEnd_[std::size_t(x)] - columnAt_[std::size_t(x)] + 1 > least_ ? ~0u : 0u;
    even_ = most <= least_ + 1;
    rowAt_.resize(std::size_t(th) + 1);
    int tallest = 1;
    for (int y = 0; y <= th; ++y) rowAt_[std::size_t(y)] = int(std::int64_t(y) * sh / th);
    for (int y = 0; y < th; ++y)
        tallest = std::max(tallest, std::max(rowAt_[std::size_t(y)] + 1, rowAt_[std::size_t(y) + 1]) - rowAt_[std::size_t(y)]);
    // A row's part of a block is summed at sixteen bits a channel, room for 500 pixels, and
    // the block at 32, room for 2^24; blocks that large are only made by shrinking a picture
    // to a few pixels across or in all, and are summed at 64 bits.
    wide_ = !even_ || most > 500 || std::uint64_t(most) * std::uint64_t(tallest) > RoundedMean::kMost;
    if (wide_) wideSums_.assign(std::size_t(tw) * 4, 0);
    else sums_.assign(std::size_t(tw) * 4, 0);
}

int RowShrinker::blockStart(int j) const {
    // Held row j in arrival order is held row y of the picture; its block is [a, b).
    const int y = fromBottom_ ? to_.height - 1 - j : j;
    const int a = rowAt_[std::size_t(y)], b = std::max(a + 1, rowAt_[std::size_t(y) + 1]);
    return fromBottom_ ? from_.height - b : a;
}

int RowShrinker::blockEnd(int j) const {
    const int y = fromBottom_ ? to_.height - 1 - j : j;
    const int a = rowAt_[std::size_t(y)], b = std::max(a + 1, rowAt_[std::size_t(y) + 1]);
    return fromBottom_ ? from_.height - 1 - a : b - 1;
}

std::uint32_t* RowShrinker::nextRow() {
    if (!same_) return row_.data();
    if (done()) return row_.data();  // past the last row: written nowhere that counts
    return out_.row(fromBottom_ ? from_.height - 1 - taken_ : taken_);
}

void RowShrinker::rowWritten() {
    if (done()) return;
    if (same_) {
        ++taken_;
        return;
    }
    take(row_.data());
}

void RowShrinker::add(const std::uint32_t* row) {
    if (done()) return;
    if (same_) {
        std::memcpy(nextRow(), row, std::size_t(from_.width) * 4);
        ++taken_;
        return;
    }
    take(row);
}

void RowShrinker::take(const std::uint32_t* row) {
    const int k = taken_++;
    const bool first = !started_;
    const int tw = to_.width;
    if (wide_) {
        for (int x = 0; x < tw; ++x) {
            std::uint64_t* s = &wideSums_[std::size_t(x) * 4];
            if (first) s[0] = s[1] = s[2] = s[3] = 0;
            for (int sx = columnAt_[std::size_t(x)]; sx <= columnEnd_[std::size_t(x)]; ++sx) {
                const std::uint32_t p = row[sx];
                for (int c = 0; c < 4; ++c) s[c] += p >> (8 * c) & 0xFF;
            }
        }
    } else {
        const std::int32_t* at = columnAt_.data();
        const std::int32_t* last = columnEnd_.data();
        const std::uint32_t* extra = extra_.data();
        std::uint32_t* sums = sums_.data();
        switch (least_) {
        case 1: sumRow<1>(row, at, last, extra, tw, least_, first, sums); break;
        case 2: sumRow<2>(row, at, last, extra, tw, least_, first, sums); break;
        case 3: sumRow<3>(row, at, last, extra, tw, least_, first, sums); break;
        case 4: sumRow<4>(row, at, last, extra, tw, least_, first, sums); break;
        default: sumRow<0>(row, at, last, extra, tw, least_, first, sums); break;
        }
    }
    started_ = true;
    while (current_ < to_.height && blockEnd(current_) == k) {
        finishRow();
        ++current_;
        // Held larger than the picture, the next held row may repeat this one: its block is
        // this row alone, and the sums already hold it.
        started_ = current_ < to_.height && blockStart(current_) <= k;
    }
}

void RowShrinker::finishRow() {
    const int y = fromBottom_ ? to_.height - 1 - current_ : current_;
    const int a = rowAt_[std::size_t(y)], rows = std::max(a + 1, rowAt_[std::size_t(y) + 1]) - a;
    std::uint32_t* into = out_.row(y);
    const int tw = to_.width;
    if (wide_) {
        for (int x = 0; x < tw; ++x) {
            const std::uint64_t n = std::uint64_t(columnEnd_[std::size_t(x)] - columnAt_[std::size_t(x)] + 1) * std::uint64_t(rows);
            const std::uint64_t* s = &wideSums_[std::size_t(x) * 4];
            std::uint32_t c[4];
            for (int k = 0; k < 4; ++k) c[k] = std::uint32_t((s[k] + n / 2) / n);
            into[x] = c[3] << 24 | c[2] << 16 | c[1] << 8 | c[0];
        }
        return;
    }
    // Two sizes of block in a row: the narrowest, and those one pixel wider.
    const RoundedMean narrow(std::uint32_t(least_ * rows)), wider(std::uint32_t((least_ + 1) * rows));
    const std::uint32_t* sums = sums_.data();
    for (int x = 0; x < tw; ++x) {
        const RoundedMean& mean = extra_[std::size_t(x)] ? wider : narrow;
        const Sums s = load(sums + 4 * x);
        into[x] = pixelOf(mean(s[0]), mean(s[1]), mean(s[2]), mean(s[3]));
    }
}

Image RowShrinker::finish() {
    if (!same_) {
        std::fill(row_.begin(), row_.end(), 0xFF000000u);
        while (!done()) take(row_.data());
    }
    taken_ = from_.height;
    return std::move(out_);
}

long long RowShrinker::bytesHeld(Size from, Size to) {
    const long long held = (long long)to.width * to.height * 4;
    if (from == to) return held;
    // The row written through nextRow(), four sums a column (of eight bytes for the largest
    // blocks), the columns' spans and the rows'.
    return held + (long long)from.width * 4 + (long long)to.width * (32 + 12) + ((long long)to.height + 1) * 4;
}

Image shrunk(Image image, Size to) {
    if (image.size == to || image.size.empty() || to.empty()) return image;
    RowShrinker shrinker(image.size, to);
    for (int y = 0; y < image.size.height; ++y) shrinker.add(image.row(y));
    Image out = shrinker.finish();
    out.hasAlpha = image.hasAlpha;
    return out;
}

}  // namespace loader
