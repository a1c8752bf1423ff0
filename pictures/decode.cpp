// Choosing a picture's format by the table, checking it and decoding it in this process.
#include "pictures/decode.h"

#include "pictures/colour.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <new>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace loader {

Error check(Source& source, Plan& plan) {
    if (source.size() == 0) return Error::Empty;
    unsigned char magic[16] = {};
    const std::int64_t n = source.readAt(0, magic, sizeof magic);
    if (n < 0) return Error::Unreadable;
    const FormatEntry* format = formatOf(magic, n);
    if (!format) return Error::NotAPicture;
    Reader in(source);
    const Error e = format->check(in, plan);
    if (in.failed()) return Error::Unreadable;
    if (e != Error::None) return e;
    plan.format = format;
    // A profile the check found is read, and the held pixels converted, once it is decoded.
    if (plan.profileBytes > 0) plan.work += colourWork(heldSize(plan.raw), plan.profileBytes);
    return Error::None;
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

// A format whose decoder this program does not link is, here, no picture at all.
Error decodeAs(Source& data, const Plan& plan, Size held, Pixels& out) {
    if (!plan.format || !plan.format->decode) return Error::NotAPicture;
    return plan.format->decode(data, plan, held, out);
}

Decoded decodeWith(Source& source, const Plan& plan) {
    Decoded d;
    const Size held = heldSize(plan.raw);
    Pixels pixels;
    {
        PiecesSource data(source, plan.pieces);
        d.error = decodeAs(data, plan, held, pixels);
    }
    if (d.error != Error::None) return d;
    if (pixels.image.size.empty()) {
        d.error = Error::Damaged;
        return d;
    }
    const int orientation = pixels.orientation;
    // The full-size pixels go as soon as the shrunk ones stand; the colours are turned into
    // sRGB on the held pixels alone, at the same small cost whatever the picture's size.
    Image shown = shrunk(std::move(pixels.image), held);
    if (toSrgb) toSrgb(shown, pixels.colour);
    if (plan.profileBytes > 0) progressed(plan.work);
    d.held = upright(std::move(shown), orientation);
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
