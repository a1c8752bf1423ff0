// BMP: the check reads the headers and makes sure plain rows are all there; the decoder
// reads the rows one at a time, shrinking them to the held size as they come, or the runs
// of a run-length picture through a buffered reader.
#include "pictures/formats/bmp.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace loader {

namespace {

// No side of a BMP is longer than this.
constexpr long long kMaxSide = 16384;

enum Compression { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

// What the headers say, as both the check and the decoder read them.
struct Header {
    long long width = 0, height = 0;
    bool topDown = false;
    int bits = 0, compression = kRgb;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    int colours = 0;              // palette entries
    int entryBytes = 4;           // three in the oldest header
    std::int64_t paletteAt = 0, dataAt = 0;

    long long rowBytes() const { return (width * bits + 31) / 32 * 4; }
};

Error readHeader(Reader& in, Header& h) {
    if (in.be(2) != 0x424D) return Error::NotAPicture;
    if (!in.skip(8)) return Error::Damaged;
    const long long offset = in.le(4), size = in.le(4);
    // The header kinds: OS/2 1.x (12), OS/2 2.x (16 to 64), Windows 3 (40), its versions with
    // masks (52, 56), and the version 4 and 5 headers (108, 124).
    static constexpr long long kKinds[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (offset < 0 || std::find(std::begin(kKinds), std::end(kKinds), size) == std::end(kKinds)) return Error::Damaged;
    long long planes = 0, clrUsed = 0;
    if (size == 12) {
        h.width = in.le(2);
        h.height = in.le(2);
        planes = in.le(2);
        h.bits = int(in.le(2));
        h.entryBytes = 3;
    } else {
        h.width = static_cast<std::int32_t>(in.le(4));
        h.height = static_cast<std::int32_t>(in.le(4));
        planes = in.le(2);
        h.bits = int(in.le(2));
        // The short OS/2 header ends at the bit count; the others go on.
        if (size >= 40) {
            h.compression = int(in.le(4));
            in.skip(12);  // the picture's byte count and resolution, of no use here
            clrUsed = in.le(4);
            in.skip(4);
        }
        // Masks: in the header from version 2 on, after the Windows 3 header when it asks for them.
        if (size >= 52 && size != 64) {
            for (int k = 0; k < (size >= 56 ? 4 : 3); ++k) h.masks[k] = std::uint32_t(in.le(4));
        } else if (size == 40 && h.compression == kBitfields) {
            for (int k = 0; k < 3; ++k) h.masks[k] = std::uint32_t(in.le(4));
        }
    }
    if (in.at() > in.size()) return Error::Damaged;
    if (size != 40 || h.compression != kBitfields) in.seek(14 + size);
    if (planes != 1) return Error::Damaged;
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0) return Error::Damaged;
    switch (h.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Error::Damaged;
    }
    switch (h.compression) {
    case kRgb: break;
    case kRle8: if (h.bits != 8) return Error::Damaged; break;
    case kRle4: if (h.bits != 4) return Error::Damaged; break;
    case kBitfields:
        if ((h.bits != 16 && h.bits != 32) || size == 64) return Error::Damaged;  // OS/2 means another code by 3
        break;
    default: return Error::Damaged;
    }
    if (h.compression != kBitfields) {
        // Without bit fields: five bits a channel at 16 bits, eight at 32, and alpha only by
        // the mask a header from version 3 on gives it.
        const bool sixteen = h.bits == 16;
        h.masks[0] = sixteen ? 0x7C00 : 0xFF0000;
        h.masks[1] = sixteen ? 0x03E0 : 0x00FF00;
        h.masks[2] = sixteen ? 0x001F : 0x0000FF;
        if (size < 56 || size == 64) h.masks[3] = 0;
    }
    if (h.bits <= 8) h.colours = clrUsed > 0 && clrUsed < (1 << h.bits) ? int(clrUsed) : 1 << h.bits;
    h.paletteAt = in.at();
    // The pixels start where the file header says, unless that is within the headers.
    h.dataAt = std::max<std::int64_t>(offset, h.paletteAt + std::int64_t(h.colours) * h.entryBytes);
    return Error::None;
}

// A channel of a pixel by its mask, in eight bits. A shorter colour channel is shifted up, as
// the game has always shown it, so that its brightest falls a little short of 255; a shorter
// alpha is stretched, so that a full field is opaque. A longer one keeps its top eight bits.
struct Channel {
    std::uint32_t mask = 0;
    int down = 0, up = 0;
    std::array<std::uint8_t, 128> stretched{};  // a short alpha by its value
    bool useTable = false;
    Channel(std::uint32_t m, bool alpha) {
        if (m == 0) return;
        int shift = 0, bits = 0;
        while (!(m >> shift & 1)) ++shift;
        while (bits < 32 - shift && (m >> (shift + bits) & 1)) ++bits;
        if (bits >= 8) {
            // The top eight bits of the field.
            mask = (0xFFu << (shift + bits - 8)) & m;
            down = shift + bits - 8;
        } else {
            mask = ((1u << bits) - 1) << shift;
            down = shift;
            up = 8 - bits;
            useTable = alpha;
            for (unsigned v = 0; v < (1u << bits); ++v) stretched[v] = std::uint8_t(v * 255 / ((1u << bits) - 1));
        }
    }
    unsigned operator()(std::uint32_t pixel) const {
        const unsigned v = (pixel & mask) >> down;
        return useTable ? stretched[v] : v << up;
    }
};

// Bytes a row of run-length indices takes, one byte a pixel padded to four.
std::size_t runStride(const Header& h) { return std::size_t(h.width + 3) / 4 * 4; }

// Decodes run-length rows (8 or 4 bits a pixel) into `indices`, one byte a pixel, rows from
// the top `runStride` apart. The runs go where the game has always put them: one that
// passes the end of its row carries on into the row's padding and the row below, and
// nothing is written past the end of the bottom row.
bool decodeRuns(Reader& in, const Header& h, std::vector<std::uint8_t>& indices) {
    const long long rows = h.height, stride = (long long)runStride(h);
    const long long end = (rows - 1) * stride + h.width;
    const bool four = h.compression == kRle4;
    long long y = 0, p = (rows - 1) * stride;  // y counts rows from the bottom
    const auto room = [&](long long n) { return std::clamp<long long>(end - p, 0, n); };
    std::uint8_t* const to = indices.data();
    while (y < rows) {
        const int n = in.byte();
        if (n < 0) break;  // the data ends: what is there shows
        if (n > 0) {
            // A run of one index, or of two alternating ones at four bits.
            const int value = in.byte();
            if (value < 0) break;
            const long long k = room(n);
            if (!four) std::memset(to + p, value, std::size_t(k));
            else
                for (long long i = 0; i < k; ++i) to[p + i] = std::uint8_t(i & 1 ? value & 0xF : value >> 4);
            p += k;
            continue;
        }
        const int code = in.byte();
        if (code < 0 || code == 1) break;  // the end of the picture
        if (code == 0) {                   // the end of the row
            ++y;
            p = (rows - 1 - y) * stride;
            progressed(std::min(y, rows) * h.width);
        } else if (code == 2) {            // a jump right and up
            const int dx = in.byte(), dy = in.byte();
            if (dy < 0) break;
            // It stops at the last column and the top row.
            const long long x = std::min(p - (rows - 1 - y) * stride + dx, h.width - 1);
            y = std::min(y + dy, rows - 1);
            p = (rows - 1 - y) * stride + x;
            progressed(y * h.width);
        } else {
            // Indices as they are, padded to a whole number of 16-bit words. Those that
            // would pass the end are not read, and what follows is taken for codes.
            const long long k = room(code);
            std::uint8_t raw[256];
            const int bytes = four ? int(k + 1) / 2 : int(k);
            // Cut short, eight-bit copies make the picture damaged; four-bit ones just end it.
            if (!in.take(raw, bytes)) return four;
            if (bytes & 1) in.skip(1);
            for (long long i = 0; i < k; ++i) to[p + i] = four ? (i & 1 ? raw[i / 2] & 0xF : raw[i / 2] >> 4) : raw[i];
            p += k;
        }
    }
    progressed(rows * h.width);
    return true;
}

}  // namespace

Error checkBmp(Reader& in, Plan& plan) {
    Header h;
    if (const Error e = readHeader(in, h); e != Error::None) return e;
    if (h.width > kMaxSide || h.height > kMaxSide) return Error::TooManyPixels;
    // Plain rows are read and shrunk one at a time. Run-length rows are decoded whole first,
    // one byte a pixel, since a jump may move on to any row; then shrunk row by row.
    if (const Error e = tooCostly(h.width, h.height, 0); e != Error::None) return e;
    const Size raw{int(h.width), int(h.height)};
    const bool runs = h.compression == kRle8 || h.compression == kRle4;
    const long long rows = runs ? (long long)runStride(h) * h.height : h.rowBytes() + 4 * h.width;
    if (const Error e = tooCostlyBytes(h.width, h.height, rows + (64 << 10) + shrinkingBytes(raw, heldSize(raw)));
        e != Error::None)
        return e;
    // Rows stored plainly must all be there.
    if ((h.compression == kRgb || h.compression == kBitfields) && h.dataAt + h.rowBytes() * h.height > in.size())
        return Error::Damaged;
    plan.pieces.add(0, in.size());
    plan.raw = raw;
    // Each pixel made once; run-length pictures once as indices, then once as colours.
    plan.work = h.width * h.height * (runs ? 2 : 1);
    return Error::None;
}

Error decodeBmp(Source& data, const Plan& plan, Size held, Pixels& out) {
    Reader in(data);
    Header h;
    if (const Error e = readHeader(in, h); e != Error::None) return e;
    const int w = int(h.width), height = int(h.height);

    // The palette. Indices past its end are black, but for the second of a one-bit picture,
    // which is white.
    std::array<std::uint32_t, 256> palette;
    palette.fill(0xFF000000u);
    if (h.bits == 1) palette[1] = 0xFFFFFFFFu;
    if (h.colours > 0) {
        std::vector<std::uint8_t> raw(std::size_t(h.colours) * std::size_t(h.entryBytes));
        in.seek(h.paletteAt);
        if (!in.take(raw.data(), std::int64_t(raw.size()))) return Error::Damaged;
        for (int i = 0; i < h.colours; ++i) {
            const std::uint8_t* e = raw.data() + std::size_t(i) * std::size_t(h.entryBytes);
            palette[std::size_t(i)] = 0xFF000000u | std::uint32_t(e[2]) << 16 | std::uint32_t(e[1]) << 8 | e[0];
        }
    }
    in.seek(h.dataAt);
    const long long pixels = (long long)w * height;

    if (h.compression == kRle8 || h.compression == kRle4) {
        // Pixels no run reaches keep the first colour of the palette.
        const std::size_t stride = runStride(h);
        std::vector<std::uint8_t> indices(stride * std::size_t(height), 0);
        if (!decodeRuns(in, h, indices)) return Error::Damaged;
        // Top-down, the runs start at the top: the rows turn over once they are all there.
        RowShrinker shrinker(plan.raw, held);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = indices.data() + std::size_t(h.topDown ? height - 1 - y : y) * stride;
            std::uint32_t* to = shrinker.nextRow();
            for (int x = 0; x < w; ++x) to[x] = palette[from[x]];
            shrinker.rowWritten();
            progressed(pixels + (long long)(y + 1) * w);
        }
        if (in.failed()) return Error::Unreadable;
        out.image = shrinker.finish();
        return Error::None;
    }

    const Channel red(h.masks[0], false), green(h.masks[1], false), blue(h.masks[2], false), alpha(h.masks[3], true);
    const bool plainColours = h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF && h.masks[3] == 0;
    std::vector<std::uint8_t> row(std::size_t(h.rowBytes()));
    const auto pixel = [&](std::uint32_t v) {
        return premultiplied(red(v), green(v), blue(v), h.masks[3] ? alpha(v) : 255);
    };
    // Sixteen bits a pixel are few enough to work out every pixel once.
    std::vector<std::uint32_t> sixteen(h.bits == 16 ? 65536 : 0);
    for (std::uint32_t v = 0; v < sixteen.size(); ++v) sixteen[v] = pixel(v);
    // The rows in the order they are stored: from the bottom up, unless top-down.
    RowShrinker shrinker(plan.raw, held, !h.topDown);
    for (int stored = 0; stored < height; ++stored) {
        if (!in.take(row.data(), std::int64_t(row.size()))) return Error::Damaged;
        std::uint32_t* to = shrinker.nextRow();
        const std::uint8_t* p = row.data();
        switch (h.bits) {
        case 1:
        case 4:
        case 8: {
            const int per = 8 / h.bits, mask = (1 << h.bits) - 1;
            for (int x = 0; x < w; ++x) {
                const int shift = 8 - h.bits * (x % per + 1);
                to[x] = palette[std::size_t(p[x / per] >> shift & mask)];
            }
            break;
        }
        case 24:
            for (int x = 0; x < w; ++x, p += 3) to[x] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            break;
        case 16:
            for (int x = 0; x < w; ++x, p += 2) to[x] = sixteen[std::size_t(p[0] | p[1] << 8)];
            break;
        case 32:
            if (plainColours) {
                // Blue, green, red and a byte the picture does not use, as most write them.
                for (int x = 0; x < w; ++x, p += 4) to[x] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
            } else {
                for (int x = 0; x < w; ++x, p += 4)
                    to[x] = pixel(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
            }
            break;
        }
        shrinker.rowWritten();
        progressed((long long)(stored + 1) * w);
    }
    if (in.failed()) return Error::Unreadable;
    out.image = shrinker.finish();
    out.image.hasAlpha = h.masks[3] != 0;
    return Error::None;
}

}  // namespace loader
