// TIFF: the check reads the header and the first page's directory (its IFD), the strips or
// tiles it is stored in and how they are compressed, before libtiff is given the file; the
// decoder is in tiff_decoder.cpp.
#include "pictures/formats/tiff.h"

#include <algorithm>
#include <vector>

namespace loader {

namespace {

// One directory entry's values, read wherever they lie.
struct Entry {
    int type = 0;
    long long count = 0;
    std::int64_t valueAt = 0;  // where the values start in the file
};

int typeBytes(int type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;  // bytes, text, signed bytes, undefined
    case 3: case 8: return 2;                  // shorts
    case 4: case 9: case 11: case 13: return 4;  // longs, floats, IFDs
    case 5: case 10: case 12: return 8;        // fractions, doubles
    default: return 0;
    }
}

}  // namespace

// The header, then the first directory: its entries in order, the values of those that
// shape the picture, and the byte counts of every strip or tile, so that the largest the
// decoder reads at once is known. Later pages are not read.
Error walkTiff(Reader& in, Plan& plan, TiffShape& s) {
    const int b0 = in.byte(), b1 = in.byte();
    const bool little = b0 == 'I' && b1 == 'I';
    if (!little && !(b0 == 'M' && b1 == 'M')) return Error::NotAPicture;
    const auto u = [&](int n) { return little ? in.le(n) : in.be(n); };
    if (u(2) != 42) return Error::NotAPicture;  // BigTIFF among them
    const long long ifd = u(4);
    if (ifd < 8 || ifd > in.size() - 2) return Error::Damaged;
    in.seek(ifd);
    const long long entries = u(2);
    if (entries <= 0 || ifd + 2 + 12 * entries > in.size()) return Error::Damaged;
    Entry tags[kTiffTagsKept];
    long long tagBytes = 0;
    for (long long k = 0; k < entries; ++k) {
        const std::int64_t at = in.at();
        const long long tag = u(2), type = u(2), count = u(4);
        if (count < 0) return Error::Damaged;
        const int size = typeBytes(int(type));
        const long long bytes = size * count;
        std::int64_t valueAt = at + 8;
        if (bytes > 4) {
            valueAt = u(4);
            if (size > 0 && (valueAt < 0 || valueAt > in.size() || bytes > in.size() - valueAt)) return Error::Damaged;
            tagBytes += bytes;
        }
        if (const int slot = tiffTagSlot(int(tag)); slot >= 0) tags[slot] = {int(type), count, valueAt};
        in.seek(at + 12);
    }
    // A value of the first entry of `slot`, a short or a long; `fallback` where it is missing.
    const auto value = [&](int slot, long long index, long long fallback) -> long long {
        const Entry& e = tags[slot];
        if (e.count == 0) return fallback;
        if (index >= e.count || (e.type != 3 && e.type != 4)) return -1;
        in.seek(e.valueAt + index * (e.type == 3 ? 2 : 4));
        return u(e.type == 3 ? 2 : 4);
    };
    s.width = value(kWidth, 0, -1);
    s.height = value(kHeight, 0, -1);
    if (s.width <= 0 || s.height <= 0) return Error::Damaged;
    if (const Error e = tooCostly(s.width, s.height, 0); e != Error::None) return e;  // the pixels alone
    s.samples = value(kSamples, 0, 1);
    s.bits = value(kBits, 0, 1);
    const long long compression = value(kCompression, 0, 1), planar = value(kPlanar, 0, 1);
    if (s.samples < 1 || s.samples > 8 || planar < 1 || planar > 2) return Error::Damaged;
    if (s.bits != 1 && s.bits != 2 && s.bits != 4 && s.bits != 8 && s.bits != 16) return Error::NotAPicture;
    if (!tiffCompressionTaken(compression)) return Error::NotAPicture;
    s.separate = planar == 2 && s.samples > 1;
    s.tiled = tags[kTileWidth].count > 0;
    const int offsets = s.tiled ? kTileOffsets : kStripOffsets, counts = s.tiled ? kTileBytes : kStripBytes;
    if (s.tiled) {
        s.pieceWidth = value(kTileWidth, 0, -1);
        s.pieceHeight = value(kTileHeight, 0, -1);
        // Tiles are whole multiples of 16 pixels each way, and no larger than the picture
        // allows a piece to be.
        if (s.pieceWidth <= 0 || s.pieceHeight <= 0 || s.pieceWidth % 16 || s.pieceHeight % 16) return Error::Damaged;
        if (s.pieceWidth > 65536 || s.pieceHeight > 65536) return Error::Damaged;
    } else {
        s.pieceWidth = s.width;
        s.pieceHeight = std::min(value(kRowsPerStrip, 0, s.height), s.height);
        if (s.pieceHeight <= 0) return Error::Damaged;
    }
    const long long pieces = tiffPieces(s);
    if (pieces > kMaxTiffPieces) return Error::TooManyParts;
    if (tags[offsets].count < pieces || tags[counts].count < pieces) return Error::Damaged;
    // The largest piece as coded, read at once.
    long long largest = 0;
    {
        const Entry& e = tags[counts];
        if (e.type != 3 && e.type != 4) return Error::Damaged;
        const int size = e.type == 3 ? 2 : 4;
        in.seek(e.valueAt);
        for (long long k = 0; k < pieces; ++k) {
            const long long n = u(size);
            if (n < 0) return Error::Damaged;
            largest = std::max(largest, n);
        }
    }
    s.largestCoded = std::min<long long>(largest, in.size());
    s.tagBytes = tagBytes;
    if (!s.tiled && !s.separate && pieces == 1 && compression == 1) {
        // Read in chopped strips, a few rows at a time.
        const long long row = (s.width * s.samples * s.bits + 7) / 8;
        const long long rows = std::max(1ll, kTiffChoppedBytes / row);
        if (rows < s.pieceHeight) {
            s.pieceHeight = rows;
            s.largestCoded = std::min(s.largestCoded, rows * row);
        }
    }
    if (in.failed()) return Error::Unreadable;
    if (const Error e = tooCostlyBytes(s.width, s.height, tiffCost(s)); e != Error::None) return e;
    plan.raw = {int(s.width), int(s.height)};
    plan.pieces.add(0, in.size());
    plan.work = std::int64_t(s.width) * s.height;
    return Error::None;
}

Error checkTiff(Reader& in, Plan& plan) {
    TiffShape shape;
    return walkTiff(in, plan, shape);
}

}  // namespace loader
