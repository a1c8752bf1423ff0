// Drawing a rectangle of a picture's pixels onto a canvas at the canvas's own pixels, each
// canvas pixel the average of the picture's pixels it covers. Plain C++ with no Qt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Pixels 0xAARRGGBB with the colour premultiplied by its alpha, row after row.
struct PixelsIn {
    const std::uint32_t* data;
    int width, height;
    std::ptrdiff_t stride;  // pixels from one row to the next
    bool opaque;            // the alpha byte carries nothing: every pixel is opaque
};
struct PixelsOut {
    std::uint32_t* data;  // premultiplied 0xAARRGGBB, as PixelsIn; opaque ones stay opaque
    int width, height;
    std::ptrdiff_t stride;
};

// A rectangle of whole pixels, [left, right) x [top, bottom).
struct PixelRect {
    int left, top, right, bottom;
};
// A rectangle of a picture's pixels with fractional edges, within the picture.
struct SpanRect {
    double left, top, right, bottom;
};

// Spreads `from`'s part `source` evenly over the canvas pixels `dest` (which may reach past
// the canvas: only the canvas's part is drawn) and lays it over what the canvas holds,
// as a plain copy in which transparent pixels let the canvas show through.
//
// Each canvas pixel takes the average of the picture's pixels under its own area, each
// weighted by how much of it lies under that area: drawn smaller, every line of the picture
// still counts for its share however thin it is. Drawn larger, a canvas pixel covers less
// than a picture pixel and takes the average under a picture pixel's area round its
// centre, which blends neighbouring pixels smoothly. Nothing is taken from outside `source`.
void drawAveraged(PixelsOut canvas, PixelRect dest, PixelsIn from, SpanRect source);

}  // namespace platform
