/*
 * Turns a picture's bytes into held pixels or an error. The first bytes choose a format's check,
 * which fills a plan; the plan's format then picks the decoder, which reads through the plan's
 * pieces. The result is brought to the held size, turned upright and tested for transparency. One
 * entry point runs both halves, another starts from a plan already made. Photo formats go through
 * a shared set of decoders, which must be set before such a picture is decoded.
 */
#include "pictures/decode.h"

#include "pictures/shrink.h"

#include <algorithm>
#include <new>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace loader {

namespace {

PhotoDecoders photo;

// The length test comes first, so a file shorter than the pattern is no match and the bytes past
// its end are not compared. Bytes are compared as unsigned, since a signed 0xFF would be -1 and
// never equal 255.
bool startsWith(const unsigned char* head, std::int64_t n, const char* with, int length, int at = 0) {
    return n >= at + length && std::equal(head + at, head + at + length, reinterpret_cast<const unsigned char*>(with));
}

bool isHeif(const unsigned char* h, std::int64_t n) { return startsWith(h, n, "ftyp", 4, 4); }
bool isWebp(const unsigned char* h, std::int64_t n) { return startsWith(h, n, "RIFF", 4) && startsWith(h, n, "WEBP", 4, 8); }
// The two byte orders of the number 42. The length is passed in because the patterns hold a zero
// byte, where a string length would stop.
bool isTiff(const unsigned char* h, std::int64_t n) {
    return startsWith(h, n, "II\x2A\x00", 4) || startsWith(h, n, "MM\x00\x2A", 4);
}
bool isJxl(const unsigned char* h, std::int64_t n) {
    return startsWith(h, n, "\xFF\x0A", 2) || startsWith(h, n, "\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A", 12);
}

}  // namespace

// Replaces the whole set, so a decoder left empty in the new one is no longer available.
void setPhotoDecoders(const PhotoDecoders& decoders) { photo = decoders; }
const PhotoDecoders& photoDecoders() { return photo; }

bool isPhotoFormat(const unsigned char* h, std::int64_t n) {
    return isHeif(h, n) || isWebp(h, n) || isTiff(h, n) || isJxl(h, n);
}

Error check(Source& source, Plan& plan) {
    if (source.size() == 0) return Error::Empty;
    unsigned char magic[16] = {};
    const std::int64_t n = source.readAt(0, magic, sizeof magic);
    if (n < 0) return Error::Unreadable;
    const auto starts = [&](const char* with, int length) {
        return n >= length && std::equal(magic, magic + length, reinterpret_cast<const unsigned char*>(with));
    };
    Reader in(source);
    Error e = Error::NotAPicture;
    if (starts("\xFF\xD8", 2)) {
        e = checkJpeg(in, plan);
    } else if (starts("\x89PNG", 4)) {
        e = checkPng(in, plan);
    } else if (starts("GIF8", 4)) {
        e = checkGif(in, plan);
    } else if (starts("BM", 2)) {
        e = checkBmp(in, plan);
    } else if (isHeif(magic, n)) {
        e = checkHeif(in, plan);
    } else if (isWebp(magic, n)) {
        e = checkWebp(in, plan);
    } else if (isTiff(magic, n)) {
        e = checkTiff(in, plan);
    } else if (isJxl(magic, n)) {
        e = checkJxl(in, plan);
    }
    // A failed read outranks the format's verdict: a check that ran out of bytes for that reason
    // may have called the picture damaged.
    if (in.failed()) return Error::Unreadable;
    return e;
}

Image upright(Image image, int orientation) {
    // Orientation 1 and values outside the range leave the picture as it is.
    if (orientation < 2 || orientation > 8) return image;
    const int w = image.size.width, h = image.size.height;
    const bool turned = orientation >= 5;
    Image out;
    out.allocate(turned ? image.size.transposed() : image.size);
    out.hasAlpha = image.hasAlpha;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = image.row(y);
        for (int x = 0; x < w; ++x) {
            int tx = x, ty = y;
            switch (orientation) {
            case 2: tx = w - 1 - x; break;                   // mirrored left to right
            case 3: tx = w - 1 - x; ty = h - 1 - y; break;   // upside down
            case 4: ty = h - 1 - y; break;                   // mirrored top to bottom
            case 5: tx = y; ty = x; break;                   // mirrored along the diagonal
            // In a picture 3 wide and 2 high, the top left pixel (0, 0) goes to (1, 0), the top
            // right of one 2 wide and 3 high.
            case 6: tx = h - 1 - y; ty = x; break;           // a quarter turn clockwise
            case 7: tx = h - 1 - y; ty = w - 1 - x; break;   // mirrored along the other diagonal
            case 8: tx = y; ty = w - 1 - x; break;           // a quarter turn anticlockwise
            }
            out.row(ty)[tx] = row[x];
        }
    }
    return out;
}

namespace {

Error decodeAs(Source& data, const Plan& plan, Size held, Pixels& out) {
    switch (plan.format) {
    case Format::Jpeg: return decodeJpeg(data, plan, held, out);
    case Format::Png: return decodePng(data, plan, held, out);
    case Format::Gif: return decodeGif(data, plan, held, out);
    case Format::Bmp: return decodeBmp(data, plan, held, out);
    // Without a decoder set for it, a photo format ends as NotAPicture, whatever its check said.
    case Format::Heif: return photo.heif ? photo.heif(data, plan, held, out) : Error::NotAPicture;
    case Format::Webp: return photo.webp ? photo.webp(data, plan, held, out) : Error::NotAPicture;
    case Format::Tiff: return photo.tiff ? photo.tiff(data, plan, held, out) : Error::NotAPicture;
    case Format::Jxl: return photo.jxl ? photo.jxl(data, plan, held, out) : Error::NotAPicture;
    }
    return Error::Damaged;
}

Decoded decodeWith(Source& source, const Plan& plan) {
    Decoded d;
    // Worked out from the sides as stored; the turn comes last, so decoding and shrinking both
    // keep the stored orientation.
    const Size held = heldSize(plan.raw);
    Pixels pixels;
    {
        PiecesSource data(source, plan.pieces);
        d.error = decodeAs(data, plan, held, pixels);
    }
    if (d.error != Error::None) return d;
    // A decoder may report no error and still leave no pixels.
    if (pixels.image.size.empty()) {
        d.error = Error::Damaged;
        return d;
    }
    const int orientation = pixels.orientation;
    // The full-size pixels go as soon as the shrunk ones stand.
    d.held = upright(shrunk(std::move(pixels.image), held), orientation);
    // Alpha is the top byte, so a pixel below 0xFF000000 is not fully opaque. This replaces the
    // decoder's own flag, which for a BMP says only that the header has an alpha mask.
    d.held.hasAlpha = std::any_of(d.held.pixels.begin(), d.held.pixels.end(),
                                  [](std::uint32_t p) { return p < 0xFF000000u; });
    d.full = orientation >= 5 ? plan.raw.transposed() : plan.raw;
    return d;
}

Decoded decodeChecked(Source& source) {
    Plan plan;
    if (const Error e = check(source, plan); e != Error::None) {
        Decoded d;
        d.error = e;
        return d;
    }
    return decodeWith(source, plan);
}

}  // namespace

// The plan must come from a check of the same source, as nothing is checked again here. Running
// out of memory becomes an ordinary error, not an exception.
Decoded decodePlanned(Source& source, const Plan& plan) {
    Decoded d;
    try {
        d = decodeWith(source, plan);
    } catch (const std::bad_alloc&) {
        d = Decoded{};
        d.error = Error::TooManyPixels;
    }
    return d;
}

// The check runs inside the try as well, so memory running out there also gives TooManyPixels.
Decoded decode(Source& source) {
    Decoded d;
    try {
        d = decodeChecked(source);
    } catch (const std::bad_alloc&) {
        d = Decoded{};
        d.error = Error::TooManyPixels;
    }
    return d;
}

void giveBackFreedMemory() {
#if defined(__GLIBC__)
    // The C library may keep freed blocks for later use; this hands what it can back to the
    // system.
    malloc_trim(0);
#endif
}

}  // namespace loader
