// What the HEIF check finds and its decoder holds, shared by both.
#pragma once

#include "pictures/formats.h"

namespace loader {

struct HeifShape {
    long long width = 0, height = 0;  // cropped, before it is turned
    long long left = 0, top = 0;      // where the crop starts in the picture as coded
    int orientation = 1;              // its turns and mirrorings, as an Exif orientation
    int chroma = 1;                   // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bits = 8;
    bool alpha = false;
    long long tiles = 0;  // a grid's, 0 for a picture in one piece
};

// The check's walk, which the decoder repeats for the crop and the orientation.
Error walkHeif(Reader& in, Plan& plan, HeifShape& shape);

// The bytes libheif and the decoder hold at the most: the coded picture (at most the file);
// the decoded planes; an alpha plane; the colour image libheif converts them to, four bytes
// a pixel; and the codec's own frame for the picture or one tile, as large as its planes.
inline long long heifCost(const HeifShape& s, long long fileBytes) {
    const long long pixels = s.width * s.height;
    const long long sample = s.bits > 8 ? 2 : 1;
    const long long planes4 = sample * (4 + (s.chroma == 0 ? 0 : s.chroma == 1 ? 2 : s.chroma == 2 ? 4 : 8));
    const long long planes = pixels * planes4 / 4;  // in bytes
    const long long alpha = s.alpha ? pixels * sample : 0;
    long long codec = planes;
    if (s.tiles > 0) codec = planes / s.tiles + 1;
    return fileBytes + planes + alpha + pixels * 4 + codec;
}

}  // namespace loader
