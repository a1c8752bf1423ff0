// Picture files written byte by byte: plain but real large pictures that cost little to
// make, headers that claim more than they hold, and the hostile files the loader must
// survive. Shared by the loader's tests, its benchmark and the fuzzer's seeds.
#pragma once

#include <QByteArray>
#include <QRgb>
#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace picture_files {

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out += char(v);
    return out;
}
inline QByteArray le(quint64 v, int bytes) {
    QByteArray out;
    for (int n = 0; n < bytes; ++n) out += char(v >> (8 * n) & 0xFF);
    return out;
}
inline QByteArray be(quint64 v, int bytes) {
    QByteArray out;
    for (int n = bytes - 1; n >= 0; --n) out += char(v >> (8 * n) & 0xFF);
    return out;
}

// ---- JPEG -------------------------------------------------------------------------------

// A JPEG of flat blocks: every block carries only its DC value, so a picture of any size
// takes a bit or two a block. Component 0 is `top` above the middle block row and `bottom`
// below it (0 is mid-grey, each step one grey level); the other components are neutral.
// Component 0 may be sampled more finely than the others (2 x 2 is 4:2:0).
struct Jpeg {
    int width = 64, height = 64, components = 1;
    bool progressive = false;
    bool interleaved = true;   // one scan for all components; false: a scan each
    int extraScans = 0;        // progressive: the last AC scan written again this often
    bool data = true;          // false: the scans' headers without their coded data
    int top = 96, bottom = -96;
    bool ends = true;          // with the end-of-picture marker
    int h = 1, v = 1;          // the sampling of component 0, the others at 1 x 1
};

namespace detail {

// Huffman-coded bits, most significant first, with a zero byte stuffed after each 0xFF.
struct Bits {
    QByteArray out;
    quint32 acc = 0;
    int filled = 0;
    void put(quint32 code, int n) {
        for (int k = n - 1; k >= 0; --k) {
            acc = acc << 1 | ((code >> k) & 1);
            if (++filled == 8) {
                out += char(acc);
                if (acc == 0xFF) out += char(0);
                acc = 0;
                filled = 0;
            }
        }
    }
    QByteArray flush() {
        if (filled) put(0xFF, 8 - filled);  // padded with ones
        return out;
    }
};

inline QByteArray segment(int marker, const QByteArray& body) {
    return be(0xFF00 | quint32(marker), 2) + be(quint32(body.size() + 2), 2) + body;
}

// A DC difference: its category's code (0 is "0", the others five bits 10000 + category
// - 1) and the category's extra bits, negative values as their ones' complement.
inline void putDc(Bits& b, int diff) {
    if (diff == 0) {
        b.put(0, 1);
        return;
    }
    int magnitude = diff < 0 ? -diff : diff, category = 0;
    while (magnitude >> category) ++category;
    b.put(0x10 + quint32(category - 1), 5);
    b.put(quint32(diff < 0 ? diff - 1 : diff) & ((1u << category) - 1), category);
}

// Runs of blocks with no AC coefficients: each run's length in the symbol's own bits.
inline void putEobRuns(Bits& b, long long blocks) {
    while (blocks > 0) {
        const long long run = std::min<long long>(blocks, 32767);
        int r = 0;
        while ((run >> (r + 1)) != 0) ++r;
        b.put(quint32(r), 4);  // symbol r << 4 has the four-bit code r
        b.put(quint32(run - (1ll << r)), r);
        blocks -= run;
    }
}

}  // namespace detail

inline QByteArray jpeg(const Jpeg& j) {
    using namespace detail;
    QByteArray f = QByteArray::fromHex("FFD8");
    f += segment(0xE0, QByteArray("JFIF\0", 5) + QByteArray::fromHex("0101000001000100 00"));
    f += segment(0xDB, QByteArray(1, 0) + QByteArray(64, 8));  // every step one grey level
    // DC: category 0 in one bit, categories 1 to 11 in five.
    QByteArray dc = QByteArray(1, 0x00) + QByteArray::fromHex("01000000") + QByteArray(1, 11) + QByteArray(11, 0);
    for (int c = 0; c <= 11; ++c) dc += char(c);
    // AC: in a single scan, only the end of block, in one bit; in passes, end-of-block
    // runs of 2^r blocks and more, in four bits each.
    QByteArray ac = QByteArray(1, 0x10);
    if (j.progressive) {
        ac += QByteArray::fromHex("0000000F") + QByteArray(12, 0);
        for (int r = 0; r < 15; ++r) ac += char(r << 4);
    } else {
        ac += QByteArray::fromHex("01") + QByteArray(15, 0) + QByteArray(1, 0);
    }
    f += segment(0xC4, dc + ac);

    const auto hOf = [&](int c) { return c == 0 ? j.h : 1; };
    const auto vOf = [&](int c) { return c == 0 ? j.v : 1; };
    QByteArray frame = QByteArray(1, 8) + be(quint32(j.height), 2) + be(quint32(j.width), 2) + char(j.components);
    for (int c = 0; c < j.components; ++c) frame += bytes({c + 1, hOf(c) << 4 | vOf(c), 0});
    f += segment(j.progressive ? 0xC2 : 0xC0, frame);

    // Each component's blocks, and the picture's in MCUs of every component's sampling.
    const auto blocksAcross = [&](int c) { return (qint64(j.width) * hOf(c) + 8ll * j.h - 1) / (8ll * j.h); };
    const auto blocksDown = [&](int c) { return (qint64(j.height) * vOf(c) + 8ll * j.v - 1) / (8ll * j.v); };
    const qint64 mcusAcross = (j.width + 8ll * j.h - 1) / (8ll * j.h), mcusDown = (j.height + 8ll * j.v - 1) / (8ll * j.v);
    const qint64 middle = blocksDown(0) / 2;
    // Every block of the scan's components in the order it is coded: one component alone
    // row by row, several MCU by MCU.
    const auto eachBlock = [&](const std::vector<int>& comps, auto&& visit) {
        if (comps.size() == 1) {
            for (qint64 y = 0; y < blocksDown(comps[0]); ++y)
                for (qint64 x = 0; x < blocksAcross(comps[0]); ++x) visit(comps[0], y);
            return;
        }
        for (qint64 my = 0; my < mcusDown; ++my)
            for (qint64 mx = 0; mx < mcusAcross; ++mx)
                for (int c : comps)
                    for (int k = 0; k < vOf(c) * hOf(c); ++k) visit(c, my * vOf(c) + k / hOf(c));
    };
    // The DC differences: each component's predictor carries on from block to block.
    const auto codeDc = [&](Bits& b, const std::vector<int>& comps, bool withAc) {
        int last[4] = {};
        eachBlock(comps, [&](int c, qint64 row) {
            const int value = c != 0 ? 0 : row < middle ? j.top : j.bottom;
            putDc(b, value - last[c]);
            last[c] = value;
            if (withAc) b.put(0, 1);  // end of block
        });
    };
    const auto scan = [&](const std::vector<int>& comps, int ss, int se, const QByteArray& coded) {
        QByteArray h(1, char(comps.size()));
        for (int c : comps) h += bytes({c + 1, 0x00});
        h += bytes({ss, se, 0});
        return segment(0xDA, h) + (j.data ? coded : QByteArray());
    };
    std::vector<int> all;
    for (int c = 0; c < j.components; ++c) all.push_back(c);

    if (!j.progressive) {
        const auto coded = [&](const std::vector<int>& comps) {
            Bits b;
            if (j.data) codeDc(b, comps, true);
            return b.flush();
        };
        if (j.interleaved) {
            f += scan(all, 0, 63, coded(all));
        } else {
            for (int c : all) f += scan({c}, 0, 63, coded({c}));
        }
    } else {
        Bits dcBits;
        if (j.data) codeDc(dcBits, all, false);
        f += scan(all, 0, 0, dcBits.flush());
        const auto acCoded = [&](int c) {
            Bits runs;
            if (j.data) detail::putEobRuns(runs, blocksAcross(c) * blocksDown(c));
            return runs.flush();
        };
        for (int c : all) f += scan({c}, 1, 63, acCoded(c));
        for (int n = 0; n < j.extraScans; ++n) f += scan({0}, 1, 63, acCoded(0));
    }
    if (j.ends) f += QByteArray::fromHex("FFD9");
    return f;
}

// ---- GIF --------------------------------------------------------------------------------

// A GIF whose one-pixel frame stands on a logical screen of the given size: the decoder
// paints the whole screen, so it is a picture of that size in a few dozen bytes.
inline QByteArray gifScreen(int width, int height) {
    return "GIF89a" + le(quint32(width), 2) + le(quint32(height), 2) + char(0x80) + QByteArray(2, 0) +
           QByteArray::fromHex("000000FFFFFF") + char(0x2C) + le(0, 4) + le(1, 2) + le(1, 2) + char(0) +
           QByteArray::fromHex("02024C01003B");
}

// A GIF whose one-pixel frame carries `bytes` of coded data, for the decoder to work through.
inline QByteArray gifOfCodedData(qint64 bytes) {
    QByteArray gif = gifScreen(1, 1);
    gif.chop(5);  // down to the frame's code size: its data blocks follow
    QByteArray block(256, 0);
    block[0] = char(255);
    std::uint32_t seed = 7;
    for (int k = 1; k < 256; ++k) block[k] = char((seed = seed * 1664525u + 1013904223u) >> 24);
    gif.reserve(bytes + 1024);
    while (gif.size() < bytes) gif += block;
    return gif + QByteArray::fromHex("003B");
}


// A GIF built from its parts, for the decoder to be held against Qt's reader. The frames'
// indices are given row after row as they show; the writer stores them interlaced when asked.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<QRgb> local{};  // the frame's own colours; none to use the screen's
    bool interlaced = false;
    int transparent = -1;     // the index a graphic control block before the frame marks transparent
    std::vector<int> indices{};
    int codeSize = 0;         // 0: the smallest for the colours
    bool clearWhenFull = true;  // false: a full code table stays as it is and codes stay at 12 bits
    QByteArray data{};        // when given, the frame's data blocks (after the code size) as they are
};

struct Gif {
    const char* version = "GIF89a";
    int width = 0, height = 0;
    std::vector<QRgb> global{};  // the screen's colours, padded to a power of two
    int background = 0;        // the index of the screen's background colour
    std::vector<GifFrame> frames{};
    QByteArray beforeFrames{};  // blocks between the header and the first frame
};

namespace detail {

// The exponent a colour table of at least `n` colours is stored with.
inline int gifTableExponent(std::size_t n) {
    int e = 0;
    while ((std::size_t(2) << e) < n) ++e;
    return e;
}

inline QByteArray gifColours(const std::vector<QRgb>& colours) {
    QByteArray out;
    const std::size_t entries = std::size_t(2) << gifTableExponent(colours.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const QRgb c = i < colours.size() ? colours[i] : 0;
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    return out;
}

// Codes written least significant bit first at the width a decoder reads each one: one
// bit more than the code size, growing as the decoder's table reaches each power of two.
struct GifCodeWriter {
    int codeSize;
    QByteArray out;
    quint64 acc = 0;
    int filled = 0, sinceClear = 0;
    void put(int code) {
        const int clear = 1 << codeSize;
        // The decoder adds a code for every code but the first after a clear, and widens
        // the codes once its table reaches the next power of two.
        const int added = std::max(0, sinceClear - 1), next = std::min(4096, clear + 2 + added);
        int width = codeSize + 1;
        while (added > 0 && width < 12 && next >= (1 << width)) ++width;
        acc |= quint64(code) << filled;
        filled += width;
        while (filled >= 8) {
            out += char(acc & 0xFF);
            acc >>= 8;
            filled -= 8;
        }
        sinceClear = code == clear ? 0 : sinceClear + 1;
    }
    QByteArray flush() {
        if (filled > 0) out += char(acc & 0xFF);
        filled = 0;
        return out;
    }
};

}  // namespace detail

// Data cut into sub-blocks of at most 255 bytes, and the empty block that ends them.
inline QByteArray gifBlocks(const QByteArray& data) {
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray part = data.mid(at, 255);
        out += char(part.size()) + part;
    }
    return out + char(0);
}

// Codes as they are, for streams no encoder writes.
inline QByteArray gifCodes(const std::vector<int>& codes, int codeSize) {
    detail::GifCodeWriter w{codeSize, {}};
    for (int c : codes) w.put(c);
    return w.flush();
}

// LZW as GIF codes it: a clear code, the longest known string each time, an end code. The
// `n` indices come one at a time from `next()`.
template <typename Next>
QByteArray gifLzwOf(qint64 n, Next next, int codeSize, bool clearWhenFull = true) {
    detail::GifCodeWriter w{codeSize, {}};
    const int clear = 1 << codeSize;
    // The code for a known string and one index more, plus one; 0 where there is none.
    std::vector<std::uint16_t> table(std::size_t(4096) * 256, 0);
    std::vector<int> used;
    int code = clear + 2;
    w.put(clear);
    int prefix = -1;
    for (qint64 i = 0; i < n; ++i) {
        const int k = next();
        if (prefix < 0) {
            prefix = k;
            continue;
        }
        std::uint16_t& known = table[std::size_t(prefix) * 256 + std::size_t(k)];
        if (known != 0) {
            prefix = known - 1;
            continue;
        }
        w.put(prefix);
        if (code < 4096) {
            known = std::uint16_t(++code);  // the code just taken, plus one
            used.push_back(prefix * 256 + k);
        } else if (clearWhenFull) {
            w.put(clear);
            for (int u : used) table[std::size_t(u)] = 0;
            used.clear();
            code = clear + 2;
        }
        prefix = k;
    }
    if (prefix >= 0) w.put(prefix);
    w.put(clear + 1);
    return w.flush();
}

inline QByteArray gifLzw(const std::vector<int>& indices, int codeSize, bool clearWhenFull = true) {
    std::size_t at = 0;
    return gifLzwOf(qint64(indices.size()), [&] { return indices[at++]; }, codeSize, clearWhenFull);
}

inline QByteArray gif(const Gif& g) {
    QByteArray f = QByteArray(g.version) + le(quint32(g.width), 2) + le(quint32(g.height), 2);
    f += char(g.global.empty() ? 0 : 0x80 | detail::gifTableExponent(g.global.size()));
    f += char(g.background);
    f += char(0);  // the aspect ratio: none given
    if (!g.global.empty()) f += detail::gifColours(g.global);
    f += g.beforeFrames;
    for (const GifFrame& fr : g.frames) {
        if (fr.transparent >= 0) f += QByteArray::fromHex("21F90401") + le(0, 2) + char(fr.transparent) + char(0);
        f += char(0x2C) + le(quint32(fr.left), 2) + le(quint32(fr.top), 2) + le(quint32(fr.width), 2) +
             le(quint32(fr.height), 2);
        f += char((fr.interlaced ? 0x40 : 0) | (fr.local.empty() ? 0 : 0x80 | detail::gifTableExponent(fr.local.size())));
        if (!fr.local.empty()) f += detail::gifColours(fr.local);
        const std::size_t colours = fr.local.empty() ? g.global.size() : fr.local.size();
        const int codeSize = fr.codeSize ? fr.codeSize : std::max(2, detail::gifTableExponent(colours) + 1);
        f += char(codeSize);
        if (!fr.data.isEmpty()) {
            f += fr.data;
            continue;
        }
        std::vector<int> stored;
        std::vector<int> rows;
        if (!fr.interlaced) {
            for (int y = 0; y < fr.height; ++y) rows.push_back(y);
        } else {
            const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < fr.height; y += steps[pass]) rows.push_back(y);
        }
        for (int y : rows)
            for (int x = 0; x < fr.width; ++x) stored.push_back(fr.indices[std::size_t(y) * std::size_t(fr.width) + std::size_t(x)]);
        f += gifBlocks(gifLzw(stored, codeSize, fr.clearWhenFull));
    }
    return f + char(0x3B);
}

// `n` indices of a pattern that differs from pixel to pixel: a misplaced row or column shows.
inline std::vector<int> gifPattern(int width, int height, int colours) {
    std::vector<int> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back((x * 3 + y * 5 + (x * y) / 7) % colours);
    return out;
}

// `n` distinct colours.
inline std::vector<QRgb> colours(int n) {
    std::vector<QRgb> out;
    for (int i = 0; i < n; ++i) out.push_back(qRgb((i * 97 + 31) & 0xFF, (255 - i * 13) & 0xFF, (i * 41 + 7) & 0xFF));
    return out;
}


// An animated GIF: a first frame of 40 x 30 colours, then a second frame of `bytes` of coded
// data. With `second` false, the first frame alone.
inline QByteArray gifAnimated(qint64 bytes, bool second = true) {
    GifFrame first;
    first.width = 40, first.height = 30;
    first.indices = gifPattern(40, 30, 16);
    QByteArray f = gif({.width = 40, .height = 30, .global = colours(16), .frames = {first}, .beforeFrames = {}});
    if (!second) return f;
    f.chop(1);  // the end of the file
    f += char(0x2C) + le(0, 4) + le(40, 2) + le(30, 2) + char(0) + char(4);
    const qsizetype at = f.size(), blocks = qsizetype(bytes / 256 + 1);
    f.resize(at + blocks * 256, char(0x55));
    for (qsizetype b = 0; b < blocks; ++b) f[at + b * 256] = char(255);
    return f + QByteArray::fromHex("003B");
}


// A GIF of colour noise over its whole screen: as much coded data as a picture of this size
// has, each code of twelve bits for a pixel or two.
inline QByteArray gifNoise(int width, int height) {
    QByteArray f = gif({.width = width, .height = height, .global = colours(256), .frames = {}, .beforeFrames = {}});
    f.chop(1);
    f += char(0x2C) + le(0, 4) + le(quint32(width), 2) + le(quint32(height), 2) + char(0) + char(8);
    std::uint32_t seed = 1;
    f += gifBlocks(gifLzwOf(qint64(width) * height, [&] { return int((seed = seed * 1664525u + 1013904223u) >> 24); }, 8));
    return f + char(0x3B);
}

// A GIF whose frame of the given size holds `bytes` of nothing but clear codes: data the
// decoder must work through without a pixel to show for it.
inline QByteArray gifOfClears(int width, int height, qint64 bytes) {
    QByteArray f = gif({.width = width, .height = height, .global = colours(4), .frames = {}, .beforeFrames = {}});
    f.chop(1);
    f += char(0x2C) + le(0, 4) + le(quint32(width), 2) + le(quint32(height), 2) + char(0) + char(2);
    // Eight clear codes of three bits are three bytes.
    const QByteArray three = gifCodes({4, 4, 4, 4, 4, 4, 4, 4}, 2), block = three.repeated(85);
    const qsizetype at = f.size();
    f.reserve(at + bytes + bytes / 255 + 16);
    while (f.size() - at < bytes) f += char(255) + block;
    return f + QByteArray::fromHex("003B");
}

// ---- BMP --------------------------------------------------------------------------------

// A BMP header for the given size and bit depth (8 bits carry a grey palette).
inline QByteArray bmpHeader(int width, int height, int bits, int compression, quint32 pixelBytes) {
    const quint32 palette = bits <= 8 ? (4u << bits) : 0;
    const quint32 offset = 14 + 40 + palette;
    QByteArray f = "BM" + le(offset + pixelBytes, 4) + le(0, 4) + le(offset, 4);
    f += le(40, 4) + le(quint32(width), 4) + le(quint32(height), 4) + le(1, 2) + le(quint32(bits), 2) +
         le(quint32(compression), 4) + le(pixelBytes, 4) + le(2835, 4) + le(2835, 4) + le(0, 8);
    for (int i = 0; i < int(palette / 4); ++i) f += bytes({i, i, i, 0});
    return f;
}

// An 8-bit run-length BMP, every row one colour in runs of 255; with `rows` false, only
// its end-of-picture code, however large it claims to be.
inline QByteArray bmpRle8(int width, int height, bool rows = true) {
    QByteArray data;
    if (rows) {
        QByteArray row;
        for (int x = 0; x < width; x += 255) row += bytes({std::min(255, width - x), 200});
        row += QByteArray::fromHex("0000");
        for (int y = 0; y < height; ++y) data += row;
    }
    data += QByteArray::fromHex("0001");
    return bmpHeader(width, height, 8, 1, quint32(data.size())) + data;
}


// A BMP built from its parts. `header` is the size of its information header: 12 and 16
// are the OS/2 ones, 40 Windows 3, 52 and 56 with masks, 108 and 124 versions 4 and 5.
struct Bmp {
    int header = 40;
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 24, compression = 0;
    std::vector<QRgb> palette{};  // as many entries as given; a colour count only when `counted`
    bool counted = false;
    quint32 masks[4] = {};      // red, green, blue, alpha: in the header from 52 on, after a
                                // 40-byte one when the compression is bit fields
    QByteArray pixels{};        // the pixel data as stored
};

inline QByteArray bmp(const Bmp& b) {
    QByteArray info = le(quint32(b.header), 4);
    if (b.header == 12) {
        info += le(quint32(b.width), 2) + le(quint32(b.height), 2) + le(1, 2) + le(quint32(b.bits), 2);
    } else {
        info += le(quint32(b.width), 4) + le(quint32(b.topDown ? -b.height : b.height), 4) + le(1, 2) +
                le(quint32(b.bits), 2);
        if (b.header >= 40) {
            info += le(quint32(b.compression), 4) + le(quint32(b.pixels.size()), 4) + le(2835, 4) + le(2835, 4) +
                    le(b.counted ? quint32(b.palette.size()) : 0, 4) + le(0, 4);
        }
        if (b.header >= 52 && b.header != 64)
            for (int k = 0; k < (b.header >= 56 ? 4 : 3); ++k) info += le(b.masks[k], 4);
        if (b.header == 108 || b.header == 124) info += "BGRs" + QByteArray(36 + 12, 0);  // sRGB: no end points, no gamma
        if (b.header == 124) info += le(4, 4) + QByteArray(12, 0);
        info = info.leftJustified(b.header, char(0));
        if (b.header == 40 && b.compression == 3)
            for (int k = 0; k < 3; ++k) info += le(b.masks[k], 4);
    }
    for (QRgb c : b.palette) {
        info += char(qBlue(c));
        info += char(qGreen(c));
        info += char(qRed(c));
        if (b.header != 12) info += char(0);
    }
    const quint32 offset = quint32(14 + info.size());
    return "BM" + le(offset + quint32(b.pixels.size()), 4) + le(0, 4) + le(offset, 4) + info + b.pixels;
}

// Plain rows of `bits` a pixel, each padded to four bytes, the bottom row first unless
// top-down; `value(x, y)` is a palette index or the pixel's bits, y counted from the top.
template <typename Value>
QByteArray bmpRows(int bits, int width, int height, bool topDown, Value value) {
    QByteArray out;
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        QByteArray row;
        quint32 acc = 0;
        int filled = 0;
        for (int x = 0; x < width; ++x) {
            const quint32 v = value(x, y);
            if (bits < 8) {
                acc = acc << bits | (v & ((1u << bits) - 1));
                if ((filled += bits) == 8) {
                    row += char(acc);
                    acc = 0;
                    filled = 0;
                }
            } else {
                row += le(v, bits / 8);
            }
        }
        if (filled > 0) row += char(acc << (8 - filled));
        while (row.size() % 4) row += char(0);
        out += row;
    }
    return out;
}


// How a run-length BMP codes its rows: every pixel a run of its own, or as ImageMagick
// writes them, a run where a colour repeats and copies of the pixels between.
enum class Runs { OnePixel, Mixed };

// A run-length BMP of 8 or 4 bits a pixel showing `index(x, y)`, y counted from the top, over
// a palette of pf::colours.
template <typename Index>
QByteArray bmpRle(int bits, int width, int height, Runs runs, Index index) {
    QByteArray data;
    const auto pair = [&](int a, int b) {
        data += char(a);
        data += char(b);
    };
    for (int y = height - 1; y >= 0; --y) {
        int x = 0;
        while (x < width) {
            const int most = std::min(255, width - x), v = int(index(x, y));
            int same = 1;
            while (runs == Runs::Mixed && same < most && int(index(x + same, y)) == v) ++same;
            if (runs == Runs::OnePixel || same >= 3) {
                pair(same, bits == 8 ? v : v << 4 | v);
                x += same;
                continue;
            }
            // A copy up to where a colour repeats three times.
            int n = 0;
            while (n < most && !(n + 2 < most && index(x + n, y) == index(x + n + 1, y) && index(x + n, y) == index(x + n + 2, y))) ++n;
            if (n < 3) {
                pair(1, bits == 8 ? v : v << 4);
                ++x;
                continue;
            }
            pair(0, n);
            QByteArray copy;
            for (int k = 0; k < n; ++k) {
                const int c = int(index(x + k, y));
                if (bits == 8) copy += char(c);
                else if (k % 2 == 0) copy += char(c << 4);
                else copy[copy.size() - 1] = char(copy.back() | c);
            }
            if (copy.size() % 2) copy += char(0);
            data += copy;
            x += n;
        }
        pair(0, y == 0 ? 1 : 0);
    }
    return bmp({.width = width, .height = height, .bits = bits, .compression = bits == 8 ? 1 : 2, .palette = colours(1 << bits), .pixels = data});
}

// ---- PNG --------------------------------------------------------------------------------

inline quint32 crc32(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char b : bytes) c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& body) {
    return be(quint32(body.size()), 4) + type + body + be(crc32(type + body), 4);
}

// A PNG of one flat colour. `colour` is the PNG colour type (0 grey, 2 RGB, 3 palette,
// 6 RGBA), `depth` its bits a channel; with `rows` false, the header alone.
inline QByteArray png(int width, int height, int colour = 2, int depth = 8, bool rows = true) {
    QByteArray f = QByteArray("\x89PNG\r\n\x1a\n", 8);
    f += pngChunk("IHDR", be(quint32(width), 4) + be(quint32(height), 4) + char(depth) + char(colour) +
                              QByteArray(3, 0));
    if (colour == 3) f += pngChunk("PLTE", QByteArray::fromHex("C86432"));
    if (rows) {
        // The rows deflated one after the other as they are made, so that a picture of any
        // size costs only its compressed data.
        const int channels = colour == 2 ? 3 : colour == 6 ? 4 : 1;
        const qsizetype rowBytes = 1 + (qsizetype(width) * channels * depth + 7) / 8;
        QByteArray row(rowBytes, char(colour == 3 ? 0 : 0x64));
        row[0] = 0;  // no filter
        z_stream z{};
        deflateInit(&z, 1);
        QByteArray data, out(1 << 16, 0);
        for (int y = 0; y < height; ++y) {
            z.next_in = reinterpret_cast<Bytef*>(row.data());
            z.avail_in = uInt(row.size());
            const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, flush);
                data.append(out.constData(), out.size() - qsizetype(z.avail_out));
            } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
        }
        deflateEnd(&z);
        f += pngChunk("IDAT", data);
    }
    f += pngChunk("IEND", {});
    return f;
}

// A PNG of the given rows as stored: each row its filter byte and its packed samples, the
// passes of an interlaced picture one after the other. Palette and transparency as given.
inline QByteArray pngOfRows(int width, int height, int colour, int depth, bool interlaced, const QByteArray& rows,
                            const QByteArray& palette = {}, const QByteArray& transparency = {}, int level = 6) {
    QByteArray f = QByteArray("\x89PNG\r\n\x1a\n", 8);
    f += pngChunk("IHDR", be(quint32(width), 4) + be(quint32(height), 4) + char(depth) + char(colour) +
                              QByteArray(2, 0) + char(interlaced ? 1 : 0));
    if (!palette.isEmpty()) f += pngChunk("PLTE", palette);
    if (!transparency.isEmpty()) f += pngChunk("tRNS", transparency);
    f += pngChunk("IDAT", qCompress(rows, level).mid(4));  // past Qt's own length field
    return f + pngChunk("IEND", {});
}

// The samples of a picture as a PNG stores them, unfiltered: `sample(x, y, channel)` for
// each channel of its kind, packed at `depth` bits, in Adam7's seven passes if interlaced.
inline QByteArray pngRows(int width, int height, int colour, int depth, bool interlaced,
                          const std::function<int(int x, int y, int channel)>& sample) {
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    struct Pass {
        int x0, y0, dx, dy;
    };
    static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
    static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray out;
    for (const Pass& p : interlaced ? std::vector<Pass>(std::begin(kAdam7), std::end(kAdam7))
                                    : std::vector<Pass>(std::begin(kWhole), std::end(kWhole))) {
        if (p.x0 >= width) continue;
        for (int y = p.y0; y < height; y += p.dy) {
            out += char(0);  // no filter
            quint32 acc = 0;
            int filled = 0;
            for (int x = p.x0; x < width; x += p.dx)
                for (int c = 0; c < channels; ++c) {
                    const int v = sample(x, y, c);
                    if (depth == 16) {
                        out += be(quint32(v), 2);
                        continue;
                    }
                    acc = acc << depth | quint32(v & ((1 << depth) - 1));
                    if ((filled += depth) == 8) {
                        out += char(acc);
                        acc = 0;
                        filled = 0;
                    }
                }
            if (filled) out += char(acc << (8 - filled));
        }
    }
    return out;
}

// Rows as pngRows gives them (each its filter byte, none, and its samples) filtered with
// `filter(y)` for row y: 0 none, 1 sub, 2 up, 3 average, 4 Paeth, each as the format
// defines it.
inline QByteArray pngFiltered(const QByteArray& rows, int width, int colour, int depth,
                              const std::function<int(int y)>& filter) {
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const qsizetype n = (qsizetype(width) * channels * depth + 7) / 8, step = std::max(1, channels * depth / 8);
    QByteArray out = rows;
    for (qsizetype y = 0; y * (n + 1) < rows.size(); ++y) {
        const auto* raw = reinterpret_cast<const quint8*>(rows.constData()) + y * (n + 1) + 1;
        const quint8* above = y > 0 ? raw - (n + 1) : nullptr;
        const int type = filter(int(y));
        out[y * (n + 1)] = char(type);
        for (qsizetype i = 0; i < n; ++i) {
            const int a = i >= step ? raw[i - step] : 0, b = above ? above[i] : 0, c = above && i >= step ? above[i - step] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2
                                : type == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
            out[y * (n + 1) + 1 + i] = char(raw[i] - predicted);
        }
    }
    return out;
}

// A PNG whose image data inflates to `inflated` bytes of zeros: rows of black (or clear)
// pixels, filtered with none, then zeros no row wants. The stream is one deflated run of
// zeros repeated, each flushed whole so that it stands alone; `ends` false leaves the
// stream without its end. Cheap to make at any size: it deflates one megabyte.
inline QByteArray pngOfZeros(int width, int height, int colour, qint64 inflated, bool ends = true) {
    constexpr int kRun = 1 << 20;
    const QByteArray zeros(kRun, 0);
    z_stream z{};
    deflateInit(&z, 9);
    const auto flushed = [&] {
        QByteArray out(kRun / 256, 0);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = kRun;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FULL_FLUSH);
        out.truncate(out.size() - qsizetype(z.avail_out));
        return out;
    };
    const QByteArray first = flushed(), run = flushed();  // the first carries the stream's header
    deflateEnd(&z);
    const qint64 runs = std::max<qint64>(1, inflated / kRun);
    QByteArray stream;
    stream.reserve(first.size() + run.size() * runs + 8);
    stream += first;
    for (qint64 k = 1; k < runs; ++k) stream += run;
    if (ends) {
        // An empty last block, and the check sum of all those zeros: a is 1, b the count.
        stream += QByteArray::fromHex("0300") + be(quint32((runs * kRun) % 65521) << 16 | 1u, 4);
    }
    QByteArray f = QByteArray("\x89PNG\r\n\x1a\n", 8);
    f += pngChunk("IHDR", be(quint32(width), 4) + be(quint32(height), 4) + char(8) + char(colour) +
                              QByteArray(3, 0));
    if (colour == 3) f += pngChunk("PLTE", QByteArray::fromHex("000000"));
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype at = 0; at < stream.size(); at += kChunk) {
        const QByteArray body = stream.mid(at, kChunk);
        uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
        f += be(quint32(body.size()), 4) + "IDAT" + body + be(quint32(crc), 4);
    }
    return f + pngChunk("IEND", {});
}

}  // namespace picture_files
