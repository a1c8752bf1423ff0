// What the HEIF check finds and its decoder holds, shared by both.
#pragma once

#include "pictures/budget.h"

namespace loader {

struct HeifShape {
    long long width = 0, height = 0;  // upright and cropped, as libheif gives the picture
    int chroma = 1;                   // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int bits = 8;
    bool alpha = false;
    long long tiles = 0;  // a grid's, 0 for a picture in one piece
};

// The bytes libheif and the decoder hold at the most: the coded picture (at most the file);
// the decoded planes twice over, while libheif turns or crops them into new ones; an alpha
// plane; the colour image libheif converts them to, four bytes a pixel; and the codec's own
// frame for the picture or one tile, about as large again as its planes.
inline long long heifCost(const HeifShape& s, long long fileBytes) {
    const long long pixels = s.width * s.height;
    const long long sample = s.bits > 8 ? 2 : 1;
    const long long planes4 = sample * (4 + (s.chroma == 0 ? 0 : s.chroma == 1 ? 2 : s.chroma == 2 ? 4 : 8));
    const long long planes = pixels * planes4 / 4;  // in bytes
    const long long alpha = s.alpha ? pixels * sample : 0;
    long long codec = planes;
    if (s.tiles > 0) codec = planes / s.tiles + 1;
    return fileBytes + 2 * planes + alpha + pixels * 4 + 2 * codec;
}

}  // namespace loader
