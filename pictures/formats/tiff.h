// TIFF: the first page, in strips or tiles, through libtiff.
// What the TIFF check finds and its decoder holds, shared by both.
#pragma once

#include "pictures/formats.h"
#include "pictures/shrink.h"

#include <algorithm>

namespace loader {

Error checkTiff(Reader& in, Plan& plan);
// Linked only into the photo decoder, the tests and the fuzzer: null elsewhere (see formats.h).
[[gnu::weak]] Error decodeTiff(Source& data, const Plan& plan, Size held, Pixels& out);

// The directory entries the check reads, each in a slot of its own.
enum TiffSlot {
    kWidth, kHeight, kBits, kCompression, kSamples, kRowsPerStrip, kStripOffsets, kStripBytes, kPlanar,
    kTileWidth, kTileHeight, kTileOffsets, kTileBytes, kTiffTagsKept
};

inline int tiffTagSlot(int tag) {
    switch (tag) {
    case 256: return kWidth;
    case 257: return kHeight;
    case 258: return kBits;
    case 259: return kCompression;
    case 277: return kSamples;
    case 278: return kRowsPerStrip;
    case 273: return kStripOffsets;
    case 279: return kStripBytes;
    case 284: return kPlanar;
    case 322: return kTileWidth;
    case 323: return kTileHeight;
    case 324: return kTileOffsets;
    case 325: return kTileBytes;
    default: return -1;
    }
}

// Stored plain, with LZW, Deflate (either number), PackBits or JPEG, or as the fax codings
// scanners write; other codings the game does not read.
inline bool tiffCompressionTaken(long long c) {
    return c == 1 || c == 2 || c == 3 || c == 4 || c == 5 || c == 7 || c == 8 || c == 32773 || c == 32946;
}

// The most strips or tiles a page may have: a page of 65,536 rows stored a row a strip.
inline constexpr long long kMaxTiffPieces = 65536;

struct TiffShape {
    long long width = 0, height = 0;
    long long samples = 1, bits = 1;
    bool separate = false;  // each sample in strips or tiles of its own
    bool tiled = false;
    long long pieceWidth = 0, pieceHeight = 0;  // a strip's or a tile's
    long long largestCoded = 0;                 // the bytes of the largest piece as stored
    long long tagBytes = 0;                     // every value of the directory held apart from it
};

// The check's walk, which the decoder repeats to hold libtiff to the pieces it costed.
Error walkTiff(Reader& in, Plan& plan, TiffShape& shape);

// libtiff reads a page stored plain in one strip (of every sample together) as strips of
// about this many bytes each, a row at the least ("strip chopping", which the decoder asks
// for), rather than the whole of it at once.
inline constexpr long long kTiffChoppedBytes = 8192;

inline long long tiffPieces(const TiffShape& s) {
    const long long across = (s.width + s.pieceWidth - 1) / s.pieceWidth;
    const long long down = (s.height + s.pieceHeight - 1) / s.pieceHeight;
    return across * down * (s.separate ? s.samples : 1);
}

// The rows the decoder asks libtiff for at once: whole strips or tiles, at least 64 rows,
// so that none is decoded twice.
inline int tiffBand(long long pieceHeight, long long height) {
    return int(std::min(height, pieceHeight * ((64 + pieceHeight - 1) / pieceHeight)));
}

// The bytes the decoder holds: one band of rows at four bytes a pixel, the picture shrunk
// to the size it is held at, one piece decoded (every sample of it, for a picture stored a
// sample at a time), one piece as coded, and the directory's values, which libtiff reads
// into memory whatever they are (a colour profile, XMP, Photoshop's or IPTC's data), each
// into a buffer of its own and then copied.
inline long long tiffCost(const TiffShape& s) {
    const long long piece = (s.pieceWidth * s.samples * s.bits + 7) / 8 * s.pieceHeight;
    const Size full{int(s.width), int(s.height)};
    return s.width * tiffBand(s.pieceHeight, s.height) * 4 + RowShrinker::bytesHeld(full, heldSize(full)) + piece +
           s.largestCoded + 2 * s.tagBytes;
}

}  // namespace loader
