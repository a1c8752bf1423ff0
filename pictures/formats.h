// The formats the game reads. Each has a check, which walks the file's structure before any
// decoder starts, measures what decoding will cost and picks the parts of the file the
// decoder is given; and a decoder, which turns those parts into pixels. The checks are all
// here; the decoders of the photo formats (HEIF and AVIF, WebP, TIFF, JPEG XL) sit on large
// libraries that only the second decoding program links (see extra.h).
#pragma once

#include "pictures/budget.h"
#include "pictures/source.h"

namespace loader {

enum class Format { Jpeg, Png, Gif, Bmp, Heif, Webp, Tiff, Jxl };

// What a decoder is given, found by the check.
struct Plan {
    Format format = Format::Bmp;
    Size raw;       // the size as stored (a GIF's logical screen)
    Pieces pieces;  // the parts of the file the decoder reads, in order
    // What decoding will cost, in the units its decoder reports progress in: about one
    // unit for each pixel it produces in each pass over the picture.
    std::int64_t work = 0;
};

// What a decoder made: pixels at `held` or larger, in the orientation they are stored in,
// and how to turn them upright (an Exif orientation, 1 when already upright).
struct Pixels {
    Image image;
    int orientation = 1;
};

// Each check reads from the start of the file; Error::None means the decoder may start.
Error checkJpeg(Reader& in, Plan& plan);
Error checkPng(Reader& in, Plan& plan);
Error checkGif(Reader& in, Plan& plan);
Error checkBmp(Reader& in, Plan& plan);
Error checkHeif(Reader& in, Plan& plan);  // HEIC and AVIF alike
Error checkWebp(Reader& in, Plan& plan);
Error checkTiff(Reader& in, Plan& plan);
Error checkJxl(Reader& in, Plan& plan);

// Whether the first bytes of a file are those of a photo format, whose decoder only the
// second decoding program has.
bool isPhotoFormat(const unsigned char* head, std::int64_t n);

// Each decoder reads `data`, the plan's pieces one after the other as if they were the whole
// file. `held` is the size the picture will be held at: a decoder that can scale while it
// decodes stops at the smallest size not below it; the others decode at full size.
Error decodeJpeg(Source& data, const Plan& plan, Size held, Pixels& out);
Error decodePng(Source& data, const Plan& plan, Size held, Pixels& out);
Error decodeGif(Source& data, const Plan& plan, Size held, Pixels& out);
Error decodeBmp(Source& data, const Plan& plan, Size held, Pixels& out);

// The photo formats' decoders, none until a program that links them sets them.
using Decoder = Error (*)(Source& data, const Plan& plan, Size held, Pixels& out);
struct PhotoDecoders {
    Decoder heif = nullptr, webp = nullptr, tiff = nullptr, jxl = nullptr;
};
void setPhotoDecoders(const PhotoDecoders& decoders);
const PhotoDecoders& photoDecoders();

}  // namespace loader
