// What the TIFF check finds and its decoder holds, shared by both.
#pragma once

#include "pictures/budget.h"

namespace loader {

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
};

inline long long tiffPieces(const TiffShape& s) {
    const long long across = (s.width + s.pieceWidth - 1) / s.pieceWidth;
    const long long down = (s.height + s.pieceHeight - 1) / s.pieceHeight;
    return across * down * (s.separate ? s.samples : 1);
}

// The bytes the decoder holds: the whole picture at four bytes a pixel, one piece decoded
// (every sample of it, for a picture stored a sample at a time), and one piece as coded.
inline long long tiffCost(const TiffShape& s) {
    const long long piece = (s.pieceWidth * s.samples * s.bits + 7) / 8 * s.pieceHeight;
    return s.width * s.height * 4 + piece + s.largestCoded;
}

}  // namespace loader
