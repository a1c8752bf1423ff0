#include "pictures/formats/png_rows.h"

#include "pictures/progress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif
#include <zlib.h>

namespace loader::png {

int channels(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

std::size_t rowBytes(const Kind& kind) {
    return (std::size_t(kind.width) * std::size_t(channels(kind.colour)) * std::size_t(kind.depth) + 7) / 8;
}

int filterStep(const Kind& kind) { return std::max(1, channels(kind.colour) * kind.depth / 8); }

// ---- filters ------------------------------------------------------------------------------

namespace {

inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

#if defined(__SSE2__)
// Four bytes, or eight, as the low lanes of a register, and back. Reads and writes past a
// pixel of three or six bytes land in the next pixel, which is written after, or in the
// rows' spare bytes at their end.
inline __m128i load4(const std::uint8_t* p) {
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline void store4(std::uint8_t* p, __m128i v) {
    const int x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}
inline __m128i load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store8(std::uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void up(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 16) store16(row + i, _mm_add_epi8(load16(row + i), load16(above + i)));
}

// Sub: each byte plus the one a pixel to its left. Where pixels divide sixteen bytes, a
// register's bytes are summed along in a few shifts, the last pixel of the register
// before carried in.
template <int Step>
void subWhole(std::uint8_t* row, std::size_t n) {
    __m128i carry = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 16) {
        __m128i x = load16(row + i);
        if constexpr (Step <= 1) x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
        if constexpr (Step <= 2) x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
        if constexpr (Step <= 4) x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi8(x, carry);
        store16(row + i, x);
        if constexpr (Step == 1) {
            carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_unpackhi_epi8(x, x), 0xFF), 0xFF);
        } else if constexpr (Step == 2) {
            carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(x, 0xFF), 0xFF);
        } else if constexpr (Step == 4) {
            carry = _mm_shuffle_epi32(x, 0xFF);
        } else {
            carry = _mm_unpackhi_epi64(x, x);
        }
    }
}

// The other filters go a pixel at a time, its bytes side by side in the low lanes of a
// register. A pixel of three or six bytes is read and written as four or eight: each
// pixel is read before the one to its left is written over its first bytes.
template <int Step>
inline __m128i loadPixel(const std::uint8_t* p) {
    if constexpr (Step <= 4) return load4(p);
    else return load8(p);
}
template <int Step>
inline void storePixel(std::uint8_t* p, __m128i v) {
    if constexpr (Step <= 4) store4(p, v);
    else store8(p, v);
}

template <int Step>
void subPixels(std::uint8_t* row, std::size_t n) {
    __m128i a = _mm_setzero_si128(), next = loadPixel<Step>(row);
    for (std::size_t i = 0; i < n; i += Step) {
        const __m128i raw = next;
        next = loadPixel<Step>(row + i + Step);
        a = _mm_add_epi8(raw, a);
        storePixel<Step>(row + i, a);
    }
}

// Average: each byte plus the mean, rounded down, of the one to its left and the one above.
inline __m128i meanDown(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

template <int Step>
void average(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
    __m128i a = _mm_setzero_si128(), next = loadPixel<Step>(row);
    for (std::size_t i = 0; i < n; i += Step) {
        const __m128i raw = next;
        next = loadPixel<Step>(row + i + Step);
        a = _mm_add_epi8(raw, meanDown(a, loadPixel<Step>(above + i)));
        storePixel<Step>(row + i, a);
    }
}

// Paeth: each byte plus whichever of left, above and above-left is nearest to left +
// above - above-left, in 16-bit lanes.
inline __m128i absolute(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }
inline __m128i choose(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <int Step>
void paethPixels(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;  // left and above-left, widened
    __m128i next = loadPixel<Step>(row);
    for (std::size_t i = 0; i < n; i += Step) {
        const __m128i raw = _mm_unpacklo_epi8(next, zero);
        next = loadPixel<Step>(row + i + Step);
        const __m128i b = _mm_unpacklo_epi8(loadPixel<Step>(above + i), zero);
        // Only the distances from left depend on the pixel before; the rest is at hand.
        const __m128i towardsA = _mm_sub_epi16(b, c), pa = absolute(towardsA);
        const __m128i towardsB = _mm_sub_epi16(a, c);
        const __m128i pb = absolute(towardsB), pc = absolute(_mm_add_epi16(towardsA, towardsB));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest = choose(_mm_cmpeq_epi16(pa, smallest), a, choose(_mm_cmpeq_epi16(pb, smallest), b, c));
        a = _mm_and_si128(_mm_add_epi16(raw, nearest), low);
        storePixel<Step>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

#endif  // SSE2

// Pixels of one byte: the byte to the left kept at hand rather than read back.
void paethOneByte(std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
    int a = 0, c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int b = above[i];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        int predicted = a, least = pa;
        if (pb < least) predicted = b, least = pb;
        if (pc < least) predicted = c;
        a = (row[i] + predicted) & 0xFF;
        row[i] = std::uint8_t(a);
        c = b;
    }
}

void paethBytes(std::uint8_t* row, const std::uint8_t* above, std::size_t n, int step) {
    if (step == 1) return paethOneByte(row, above, n);
    const std::size_t s = std::size_t(step);
    for (std::size_t i = 0; i < n && i < s; ++i) row[i] = std::uint8_t(row[i] + above[i]);
    for (std::size_t i = s; i < n; ++i) row[i] = std::uint8_t(row[i] + paeth(row[i - s], above[i], above[i - s]));
}

void averageBytes(std::uint8_t* row, const std::uint8_t* above, std::size_t n, int step) {
    if (step == 1) {
        unsigned a = 0;
        for (std::size_t i = 0; i < n; ++i) row[i] = std::uint8_t(a = (row[i] + ((a + above[i]) >> 1)) & 0xFF);
        return;
    }
    const std::size_t s = std::size_t(step);
    for (std::size_t i = 0; i < n && i < s; ++i) row[i] = std::uint8_t(row[i] + (above[i] >> 1));
    for (std::size_t i = s; i < n; ++i) row[i] = std::uint8_t(row[i] + ((row[i - s] + above[i]) >> 1));
}

}  // namespace

bool unfilterPlain(int type, std::uint8_t* row, const std::uint8_t* above, std::size_t n, int step) {
    if (type < 0 || type > 4) return false;
    const std::size_t s = std::size_t(step);
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= s ? row[i - s] : 0, b = above[i], c = i >= s ? above[i - s] : 0;
        const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
        row[i] = std::uint8_t(row[i] + predicted);
    }
    return true;
}

bool unfilter(int type, std::uint8_t* row, const std::uint8_t* above, std::size_t n, int step) {
#if !defined(__SSE2__)
    if (type == 3) return averageBytes(row, above, n, step), true;
    if (type == 4) return paethBytes(row, above, n, step), true;
    return unfilterPlain(type, row, above, n, step);
#else
    switch (type) {
    case 0: return true;
    case 1:
        switch (step) {
        case 1: subWhole<1>(row, n); return true;
        case 2: subWhole<2>(row, n); return true;
        case 3: subPixels<3>(row, n); return true;
        case 4: subWhole<4>(row, n); return true;
        case 6: subPixels<6>(row, n); return true;
        case 8: subWhole<8>(row, n); return true;
        }
        return unfilterPlain(type, row, above, n, step);
    case 2: up(row, above, n); return true;
    case 3:
        switch (step) {
        case 3: average<3>(row, above, n); return true;
        case 4: average<4>(row, above, n); return true;
        case 6: average<6>(row, above, n); return true;
        case 8: average<8>(row, above, n); return true;
        }
        averageBytes(row, above, n, step);
        return true;
    case 4:
        switch (step) {
        case 3: paethPixels<3>(row, above, n); return true;
        case 4: paethPixels<4>(row, above, n); return true;
        case 6: paethPixels<6>(row, above, n); return true;
        case 8: paethPixels<8>(row, above, n); return true;
        }
        paethBytes(row, above, n, step);
        return true;
    default: return false;
    }
#endif
}

// ---- samples to pixels --------------------------------------------------------------------

namespace {

// libpng's 16-to-8 scaling, to the nearest: round(v / 257).
inline unsigned to8(unsigned v) { return (v * 255 + 32895) >> 16; }
inline unsigned be16(const std::uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

inline std::uint32_t opaque(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | r << 16 | g << 8 | b; }
inline std::uint32_t mixed(unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a == 255) return opaque(r, g, b);
    const auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

#if defined(__SSE2__)
// Four pixels of colour and alpha, as stored (red, green, blue, alpha), to 0xAARRGGBB
// premultiplied: each colour times alpha, plus 127, over 255, exactly, as (t + (t >> 8) +
// 1) >> 8 in 16-bit lanes.
inline __m128i premultiplyFour(__m128i rgba) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const auto half = [&](__m128i px) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(px, alpha), _mm_set1_epi16(127));
        t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(1)), 8);
        t = choose(alphaLane, px, t);
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xC6), 0xC6);  // red and blue change places
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(rgba, zero)), half(_mm_unpackhi_epi8(rgba, zero)));
}

inline __m128i swapRedBlue(__m128i rgba) {
    const __m128i redBlue = _mm_set1_epi32(0x00FF00FF);
    const __m128i rb = _mm_and_si128(rgba, redBlue);
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rb, 0xB1), 0xB1);
    return _mm_or_si128(_mm_andnot_si128(redBlue, rgba), swapped);
}

void rgba8(const std::uint8_t* row, std::uint32_t* out, int width) {
    int x = 0;
    const __m128i opaqueAlpha = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= width; x += 4) {
        const __m128i px = load16(row + 4 * x);
        const bool allOpaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, opaqueAlpha), opaqueAlpha)) == 0xFFFF;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), allOpaque ? swapRedBlue(px) : premultiplyFour(px));
    }
    for (; x < width; ++x) {
        const std::uint8_t* p = row + 4 * x;
        out[x] = mixed(p[0], p[1], p[2], p[3]);
    }
}

// Four pixels a step where the processor can shuffle bytes (SSSE3, nearly every x86-64
// one); it reads 16 bytes for 12.
__attribute__((target("ssse3"))) int rgb8Shuffled(const std::uint8_t* row, std::uint32_t* out, int width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(load16(row + 3 * x), order), alpha));
    return x;
}

bool canShuffle() {
    static const bool can = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return can;
}

void rgb8(const std::uint8_t* row, std::uint32_t* out, int width) {
    for (int x = canShuffle() ? rgb8Shuffled(row, out, width) : 0; x < width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, row + 3 * std::size_t(x), 4);  // the fourth byte is the next pixel's, or spare
        out[x] = 0xFF000000u | __builtin_bswap32(v) >> 8;
    }
}

void grey8(const std::uint8_t* row, std::uint32_t* out, int width) {
    int x = 0;
    const __m128i ff = _mm_set1_epi8(-1);
    for (; x + 16 <= width; x += 16) {
        const __m128i g = load16(row + x);
        const __m128i gg0 = _mm_unpacklo_epi8(g, g), gg1 = _mm_unpackhi_epi8(g, g);
        const __m128i fg0 = _mm_unpacklo_epi8(g, ff), fg1 = _mm_unpackhi_epi8(g, ff);
        auto* o = reinterpret_cast<__m128i*>(out + x);
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(gg0, fg0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(gg0, fg0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(gg1, fg1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(gg1, fg1));
    }
    for (; x < width; ++x) out[x] = opaque(row[x], row[x], row[x]);
}

#else
void rgba8(const std::uint8_t* row, std::uint32_t* out, int width) {
    for (int x = 0; x < width; ++x, row += 4) out[x] = mixed(row[0], row[1], row[2], row[3]);
}
void rgb8(const std::uint8_t* row, std::uint32_t* out, int width) {
    for (int x = 0; x < width; ++x, row += 3) out[x] = opaque(row[0], row[1], row[2]);
}
void grey8(const std::uint8_t* row, std::uint32_t* out, int width) {
    for (int x = 0; x < width; ++x) out[x] = opaque(row[x], row[x], row[x]);
}
#endif

// Samples of fewer than eight bits, the first in the high bits of its byte, through a
// table of their pixels.
template <int Depth>
void unpack(const std::uint8_t* row, const std::uint32_t* table, std::uint32_t* out, int width) {
    constexpr int perByte = 8 / Depth, mask = (1 << Depth) - 1;
    int x = 0;
    for (; x + perByte <= width; x += perByte, ++row)
        for (int k = 0; k < perByte; ++k) out[x + k] = table[(*row >> (8 - Depth * (k + 1))) & mask];
    for (int k = 0; x < width; ++x, ++k) out[x] = table[(*row >> (8 - Depth * (k + 1))) & mask];
}

}  // namespace

void convert(const Kind& kind, const std::uint8_t* row, std::uint32_t* out) {
    const int width = kind.width;
    switch (kind.colour) {
    case 0:
    case 3:
        if (kind.depth == 16) {
            for (int x = 0; x < width; ++x) {
                const unsigned v = be16(row + 2 * x), g = to8(v);
                out[x] = kind.keyed && v == kind.key[0] ? 0u : opaque(g, g, g);
            }
        } else if (kind.depth == 8 && kind.colour == 0 && !kind.keyed) {
            grey8(row, out, width);
        } else {
            // A table for every sample value: the palette, or each grey widened to eight
            // bits, clear where it is the key (masked to its bits, as libpng compares it).
            std::uint32_t table[256];
            const int values = 1 << kind.depth;
            if (kind.colour == 3) {
                std::memcpy(table, kind.palette, sizeof table);
            } else {
                const unsigned scale = 255 / unsigned(values - 1);
                for (int v = 0; v < values; ++v) table[v] = opaque(v * scale, v * scale, v * scale);
                if (kind.keyed) table[kind.key[0] & (values - 1)] = 0;
            }
            if (kind.depth == 8) {
                for (int x = 0; x < width; ++x) out[x] = table[row[x]];
            } else if (kind.depth == 4) {
                unpack<4>(row, table, out, width);
            } else if (kind.depth == 2) {
                unpack<2>(row, table, out, width);
            } else {
                unpack<1>(row, table, out, width);
            }
        }
        return;
    case 2:
        if (kind.depth == 8) {
            if (!kind.keyed) return rgb8(row, out, width);
            const unsigned kr = kind.key[0] & 0xFF, kg = kind.key[1] & 0xFF, kb = kind.key[2] & 0xFF;
            for (int x = 0; x < width; ++x, row += 3)
                out[x] = row[0] == kr && row[1] == kg && row[2] == kb ? 0u : opaque(row[0], row[1], row[2]);
        } else {
            for (int x = 0; x < width; ++x, row += 6) {
                const unsigned r = be16(row), g = be16(row + 2), b = be16(row + 4);
                out[x] = kind.keyed && r == kind.key[0] && g == kind.key[1] && b == kind.key[2]
                             ? 0u
                             : opaque(to8(r), to8(g), to8(b));
            }
        }
        return;
    case 4:
        if (kind.depth == 8) {
            for (int x = 0; x < width; ++x, row += 2) out[x] = mixed(row[0], row[0], row[0], row[1]);
        } else {
            for (int x = 0; x < width; ++x, row += 4) {
                const unsigned g = to8(be16(row));
                out[x] = mixed(g, g, g, to8(be16(row + 2)));
            }
        }
        return;
    case 6:
        if (kind.depth == 8) return rgba8(row, out, width);
        for (int x = 0; x < width; ++x, row += 8)
            out[x] = mixed(to8(be16(row)), to8(be16(row + 2)), to8(be16(row + 4)), to8(be16(row + 6)));
        return;
    }
}

// ---- the image data -----------------------------------------------------------------------

namespace {

// The decoder's data read front to back, 64 KiB at a time, as libpng is given it.
struct Stream {
    Source& data;
    std::int64_t at;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(64 * 1024);
    std::size_t next = 0, length = 0;
    bool failed = false;

    // The next `n` bytes, or false when the data ends first.
    bool take(void* to, std::size_t n) {
        auto* into = static_cast<std::uint8_t*>(to);
        while (n > 0) {
            if (next == length) {
                const std::int64_t got = data.readAt(at, buffer.data(), std::int64_t(buffer.size()));
                if (got < 0) failed = true;
                if (got <= 0) return false;
                at += got;
                next = 0;
                length = std::size_t(got);
            }
            const std::size_t take = std::min(n, length - next);
            std::memcpy(into, buffer.data() + next, take);
            next += take;
            into += take;
            n -= take;
        }
        return true;
    }
};

inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool validChunkName(const std::uint8_t* type) {
    return std::all_of(type, type + 4, [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

struct Inflater {
    z_stream z{};
    bool open = false;
    ~Inflater() {
        if (open) inflateEnd(&z);
    }
};

}  // namespace

Error readRows(Source& data, std::int64_t at, std::uint32_t length, const Kind& kind, RowSink& sink) {
    Stream in{data, at};
    const auto fault = [&] { return in.failed ? Error::Unreadable : Error::Damaged; };
    Inflater inflater;
    z_stream& z = inflater.z;
    // The window as the stream's header says, its check sum not checked: it comes after
    // the last row, where decoding never goes.
    if (inflateInit2(&z, 0) != Z_OK) return Error::TooManyPixels;
    inflater.open = true;
    inflateValidate(&z, 0);
    bool first = true;

    const std::size_t n = rowBytes(kind);
    const int step = filterStep(kind);
    // Two rows: the one being read, inflated and its filter undone where it lies, and the
    // one above it. Each has 16 spare bytes before it (the filter byte is the last of
    // them) and 32 after, for the wide reads and writes.
    const std::size_t room = 16 + ((n + 15) & ~std::size_t(15)) + 32;
    std::vector<std::uint8_t> rows(2 * room + 16, 0);
    std::uint8_t* base = rows.data() + (16 - reinterpret_cast<std::uintptr_t>(rows.data()) % 16) % 16;
    std::uint8_t *current = base + 16, *above = base + room + 16;

    std::uint8_t piece[8192];
    std::uint32_t left = length;  // of the chunk being read
    std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4));

    for (int y = 0; y < kind.height; ++y) {
        z.next_out = current - 1;
        z.avail_out = uInt(n + 1);
        do {
            if (z.avail_in == 0) {
                // On to the next data chunk once this one is read, its check sum right.
                while (left == 0) {
                    std::uint8_t sum[4], header[8];
                    if (!in.take(sum, 4)) return fault();
                    if (be32(sum) != crc) return Error::Damaged;
                    if (!in.take(header, 8)) return fault();
                    const std::uint32_t next = be32(header);
                    const std::uint8_t* type = header + 4;
                    if (next > 0x7FFFFFFF || !validChunkName(type)) return Error::Damaged;
                    if (std::memcmp(type, "IDAT", 4) != 0) return Error::Damaged;  // not enough image data
                    crc = std::uint32_t(crc32(0, type, 4));
                    left = next;
                }
                const std::uint32_t take = std::min<std::uint32_t>(left, sizeof piece);
                if (!in.take(piece, take)) return fault();
                crc = std::uint32_t(crc32(crc, piece, take));
                left -= take;
                z.next_in = piece;
                z.avail_in = take;
            }
            if (first) {
                if ((z.next_in[0] >> 4) > 7) return Error::Damaged;  // no such window
                first = false;
            }
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                if (z.avail_out > 0) return Error::Damaged;  // the data ends before the picture
                break;
            }
            if (r != Z_OK) return Error::Damaged;
        } while (z.avail_out > 0);

        if (!unfilter(current[-1], current, above, n, step)) return Error::Damaged;
        convert(kind, current, sink.place(y));
        sink.take(y);
        progressed(std::int64_t(y + 1) * kind.width);
        std::swap(current, above);
    }
    return Error::None;
}

}  // namespace loader::png
