// HEIF: HEIC and AVIF photos, their check walks the boxes; decoded through libheif.
// What the HEIF check finds and its decoder holds, shared by both.
#pragma once

#include "pictures/formats.h"
#include "pictures/threads.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace loader {

Error checkHeif(Reader& in, Plan& plan);  // HEIC and AVIF alike
// Linked only into the photo decoder, the tests and the fuzzer: null elsewhere (see formats.h).
[[gnu::weak]] Error decodeHeif(Source& data, const Plan& plan, Size held, Pixels& out);

struct HeifShape {
    long long width = 0, height = 0;  // cropped, before it is turned
    long long left = 0, top = 0;      // where the crop starts in the picture as coded
    int orientation = 1;              // its turns and mirrorings, as an Exif orientation
    int chroma = 1;                   // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bits = 8;
    bool av1 = false;     // coded in AV1 rather than HEVC
    bool alpha = false;   // an auxiliary picture that is its alpha plane
    long long tiles = 0;  // a grid's, 0 for a picture in one piece
    // What its codec decodes: a picture in one piece at its size as coded, at least its
    // size before the crop, more where its stream says so; a grid's largest tile.
    long long codedWidth = 0, codedHeight = 0;
    long long tileWidth = 0, tileHeight = 0;
    // A grid of tiles alike, which the decoder can take a tile at a time, and the most coded
    // data of any of its tiles.
    bool byTiles = false;
    long long tileBytes = 0;
};

// A grid's tiles as the check's walk finds them, for the decoder that decodes them one by one.
struct HeifTiles {
    struct Tile {
        std::vector<std::pair<std::int64_t, std::int64_t>> extents;     // its data: (at, length) in the file
        std::vector<std::pair<std::int64_t, std::int64_t>> properties;  // its property boxes: [at, end)
    };
    int rows = 0, columns = 0;
    long long tileWidth = 0, tileHeight = 0;  // every tile's size, by its own properties
    char type[4] = {};                        // "hvc1" or "av01", every tile's
    std::vector<Tile> tiles;                  // row after row from the top left
};

// The check's walk, which the decoder repeats for the crop, the orientation and the tiles.
Error walkHeif(Reader& in, Plan& plan, HeifShape& shape, HeifTiles* tiles = nullptr);

// Whether the decoder takes a grid a tile at a time: all but one with an alpha plane, which
// libheif puts together whole.
inline bool heifByTiles(const HeifShape& s) { return s.tiles > 0 && s.byTiles && !s.alpha; }

// The bytes libheif and the decoder hold at the most, as measured: the coded data twice
// (libheif's copy and the codec's); the planes four times over for a picture in one piece
// (the codec's frame, its bookkeeping of about as much again, and libheif's copy) or twice
// for a grid put together whole (the whole picture; the codec's frames of one tile at a
// time are small beside it); and, for all but an opaque 8-bit 4:2:0 photo, whose planes the
// decoder turns into colour itself as it shrinks them, the colour image libheif converts
// them to, four bytes a pixel, and an alpha plane where there is one. A phone's 8-bit 4:2:0
// photo in one piece costs about 6 bytes a pixel; a grid decoded tile by tile, the bands
// and the tiles in hand, however large it is.
inline long long heifCost(const HeifShape& s, long long fileBytes) {
    const long long pixels = s.tiles > 0 ? s.width * s.height : s.codedWidth * s.codedHeight;
    const long long sample = s.bits > 8 ? 2 : 1;
    const long long planes4 = sample * (4 + (s.chroma == 0 ? 0 : s.chroma == 1 ? 2 : s.chroma == 2 ? 4 : 8));
    const long long planes = pixels * planes4 / 4;  // in bytes
    const bool converted = s.alpha || s.chroma != 1 || s.bits != 8;
    const long long colour = converted ? pixels * 4 + (s.alpha ? 2 * pixels * sample : 0) : 0;
    const Size held = heldSize({int(s.width), int(s.height)});
    if (heifByTiles(s)) {
        // A grid decoded tile by tile: as many tiles in hand at once as there are threads
        // that take them, and two bands of a row of tiles in colour, four bytes a pixel.
        // Nothing of it grows with the grid's height. A tile in hand holds its coded data
        // twice, its planes, and beside them, whatever its chroma, about 11.5 bytes a pixel
        // for HEVC (the codec's bookkeeping, libheif's copy and its colour image, four bytes
        // a pixel) or 20 for AV1 (dav1d's frame and its bookkeeping, on the tile's one
        // thread), as measured (bench_peaks --grids); 6 more where libheif brings deeper
        // samples to colour through planes of 16 bits.
        const long long one = s.tileWidth * s.tileHeight;
        const long long beside4 = (s.av1 ? 80 : 46) + (sample > 1 ? 24 : 0);  // in quarters of a byte a pixel
        const long long inHand = 2 * s.tileBytes + one * (planes4 + beside4) / 4;
        return kMostPictureThreads * inHand + 2 * s.width * s.tileHeight * 4 + (long long)held.width * held.height * 4;
    }
    const long long tile = s.tiles > 0 ? 4 * (s.tileWidth * s.tileHeight * planes4 / 4) : 0;
    return 2 * fileBytes + (s.tiles > 0 ? 2 : 4) * planes + tile + colour + (long long)held.width * held.height * 4;
}

}  // namespace loader
