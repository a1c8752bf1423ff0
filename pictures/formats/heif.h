// HEIF: HEIC and AVIF photos, their check walks the boxes; decoded through libheif.
// What the HEIF check finds and its decoder holds, shared by both.
#pragma once

#include "pictures/formats.h"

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
    bool alpha = false;   // an auxiliary picture that is its alpha plane
    long long tiles = 0;  // a grid's, 0 for a picture in one piece
    // What its codec decodes: a picture in one piece at its size as coded, at least its
    // size before the crop, more where its stream says so; a grid's largest tile.
    long long codedWidth = 0, codedHeight = 0;
    long long tileWidth = 0, tileHeight = 0;
};

// The check's walk, which the decoder repeats for the crop and the orientation.
Error walkHeif(Reader& in, Plan& plan, HeifShape& shape);

// The bytes libheif and the decoder hold at the most, as measured: the coded data twice
// (libheif's copy and the codec's); the planes four times over for a picture in one piece
// (the codec's frame, its bookkeeping of about as much again, and libheif's copy) or twice
// for a grid (the whole picture put together from its tiles; the codec's frames of one tile
// at a time are small beside it); and, for all but an opaque 8-bit 4:2:0 photo, whose
// planes the decoder turns into colour itself as it shrinks them, the colour image libheif
// converts them to, four bytes a pixel, and an alpha plane where there is one. A phone's
// 8-bit 4:2:0 photo in one piece costs about 6 bytes a pixel, in a grid of tiles about 3
// and its largest tile's frames.
inline long long heifCost(const HeifShape& s, long long fileBytes) {
    const long long pixels = s.tiles > 0 ? s.width * s.height : s.codedWidth * s.codedHeight;
    const long long sample = s.bits > 8 ? 2 : 1;
    const long long planes4 = sample * (4 + (s.chroma == 0 ? 0 : s.chroma == 1 ? 2 : s.chroma == 2 ? 4 : 8));
    const long long planes = pixels * planes4 / 4;  // in bytes
    const long long tile = s.tiles > 0 ? 4 * (s.tileWidth * s.tileHeight * planes4 / 4) : 0;
    const bool converted = s.alpha || s.chroma != 1 || s.bits != 8;
    const long long colour = converted ? pixels * 4 + (s.alpha ? 2 * pixels * sample : 0) : 0;
    const Size held = heldSize({int(s.width), int(s.height)});
    return 2 * fileBytes + (s.tiles > 0 ? 2 : 4) * planes + tile + colour + (long long)held.width * held.height * 4;
}

}  // namespace loader
