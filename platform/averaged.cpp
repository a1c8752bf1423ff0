// Area-averaged drawing: per axis, the picture pixels under each canvas pixel and their
// weights; then across each picture row, then down each canvas column.
//
// The weights are whole 256ths, so that across a row two channels of a pixel are taken in
// one 32-bit sum (each at most 255 x 256, in 16 bits of its own): the pass across reads
// every picture pixel the canvas covers, and costs what the drawing costs.
#include "platform/averaged.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// For each canvas pixel along one axis, the picture pixels it takes and their weights.
struct Taps {
    static constexpr std::uint32_t kWhole = 256;  // the weights of one canvas pixel add up to this
    std::vector<int> first;              // the first picture pixel of each canvas pixel
    std::vector<int> start;              // where its weights start in `weights`; one more at the end
    std::vector<std::uint32_t> weights;

    int count(std::size_t i) const { return start[i + 1] - start[i]; }
};

// Canvas pixels [from, to) of the destination [d0, d1), which spreads over the picture's
// span [lo, hi) of its `size` pixels.
Taps spread(int d0, int d1, int from, int to, double lo, double hi, int size) {
    Taps taps;
    const double step = (hi - lo) / (d1 - d0);  // picture pixels per canvas pixel
    const double half = std::max(step, 1.0) / 2;
    taps.first.reserve(std::size_t(to - from));
    taps.start.reserve(std::size_t(to - from) + 1);
    taps.start.push_back(0);
    for (int d = from; d < to; ++d) {
        const double centre = lo + (d - d0 + 0.5) * step;
        const double a = std::max(centre - half, lo), b = std::min(centre + half, hi);
        const int j0 = std::clamp(int(std::floor(a)), 0, size - 1);
        const int j1 = std::clamp(int(std::ceil(b)), j0 + 1, size);
        const auto under = [&](int j) { return std::max(0.0, std::min(double(j + 1), b) - std::max(double(j), a)); };
        double total = 0;
        for (int j = j0; j < j1; ++j) total += under(j);
        taps.first.push_back(j0);
        const std::size_t begin = taps.weights.size();
        if (total < 1e-9) {
            taps.weights.push_back(Taps::kWhole);  // a sliver of a pixel: that pixel
        } else {
            // Rounded to 256ths; what the rounding lost or gained goes to the largest share.
            std::uint32_t sum = 0;
            std::size_t largest = begin;
            for (int j = j0; j < j1; ++j) {
                taps.weights.push_back(std::uint32_t(std::lround(under(j) / total * Taps::kWhole)));
                sum += taps.weights.back();
                if (taps.weights.back() > taps.weights[largest]) largest = taps.weights.size() - 1;
            }
            taps.weights[largest] += Taps::kWhole - sum;
        }
        taps.start.push_back(int(taps.weights.size()));
    }
    return taps;
}

}  // namespace

void drawAveraged(PixelsOut canvas, PixelRect dest, PixelsIn from, SpanRect source) {
    const int x0 = std::max(dest.left, 0), x1 = std::min(dest.right, canvas.width);
    const int y0 = std::max(dest.top, 0), y1 = std::min(dest.bottom, canvas.height);
    if (x0 >= x1 || y0 >= y1 || from.width <= 0 || from.height <= 0) return;
    if (!(source.right > source.left && source.bottom > source.top)) return;
    const Taps across = spread(dest.left, dest.right, x0, x1, source.left, source.right, from.width);
    const Taps down = spread(dest.top, dest.bottom, y0, y1, source.top, source.bottom, from.height);
    const auto width = std::size_t(x1 - x0);
    const int height = y1 - y0;

    // The picture rows the canvas rows take, each averaged across into the canvas's
    // columns: per pixel, alpha and green in one word, red and blue in the other, each
    // channel 256 times its average.
    const int row0 = down.first.front();
    const int row1 = down.first.back() + down.count(std::size_t(height) - 1);
    std::vector<std::uint32_t> rows(std::size_t(row1 - row0) * width * 2);
    const std::uint32_t opaque = from.opaque ? 0xFF000000u : 0;
    for (int y = row0; y < row1; ++y) {
        const std::uint32_t* in = from.data + std::ptrdiff_t(y) * from.stride;
        std::uint32_t* out = rows.data() + std::size_t(y - row0) * width * 2;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t* w = across.weights.data() + across.start[x];
            const std::uint32_t* p = in + across.first[x];
            std::uint32_t ag = 0, rb = 0;
            for (int k = 0, n = across.count(x); k < n; ++k) {
                const std::uint32_t v = p[k] | opaque;
                ag += (v >> 8 & 0x00FF00FFu) * w[k];
                rb += (v & 0x00FF00FFu) * w[k];
            }
            out[2 * x] = ag;
            out[2 * x + 1] = rb;
        }
    }

    // Down each column, and over what the canvas holds.
    std::vector<std::uint32_t> sums(width * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        const std::uint32_t* w = down.weights.data() + down.start[std::size_t(y)];
        for (int k = 0, n = down.count(std::size_t(y)); k < n; ++k) {
            const std::uint32_t* row = rows.data() + std::size_t(down.first[std::size_t(y)] + k - row0) * width * 2;
            for (std::size_t x = 0; x < width; ++x) {
                sums[4 * x] += (row[2 * x] >> 16) * w[k];
                sums[4 * x + 1] += (row[2 * x + 1] >> 16) * w[k];
                sums[4 * x + 2] += (row[2 * x] & 0xFFFFu) * w[k];
                sums[4 * x + 3] += (row[2 * x + 1] & 0xFFFFu) * w[k];
            }
        }
        std::uint32_t* out = canvas.data + std::ptrdiff_t(y0 + y) * canvas.stride + x0;
        for (std::size_t x = 0; x < width; ++x) {
            const auto channel = [&](int c) { return (sums[4 * x + std::size_t(c)] + 32768) >> 16; };
            const std::uint32_t a = channel(0);
            if (a == 0) continue;  // nothing of the picture here
            std::uint32_t r = channel(1), g = channel(2), b = channel(3);
            if (a < 255) {
                // Over what lies beneath, premultiplied: what the canvas held shows through
                // by as much as the picture leaves of it.
                const std::uint32_t under = out[x], keep = 255 - a;
                const auto over = [keep](std::uint32_t mine, std::uint32_t below) {
                    return std::min(255u, mine + (below * keep + 127) / 255);
                };
                out[x] = over(a, under >> 24) << 24 | over(r, under >> 16 & 0xFF) << 16 |
                         over(g, under >> 8 & 0xFF) << 8 | over(b, under & 0xFF);
                continue;
            }
            out[x] = 0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
        }
    }
}

}  // namespace platform
