// Area-averaged drawing: per axis, the picture pixels under each canvas pixel and their
// weights; then across each picture row, then down each canvas column.
#include "platform/averaged.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// For each canvas pixel along one axis, the picture pixels it takes and their weights.
struct Taps {
    std::vector<int> first;      // the first picture pixel of each canvas pixel
    std::vector<int> start;      // where its weights start in `weights`; one more at the end
    std::vector<float> weights;  // summing to 1 for each canvas pixel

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
        taps.first.push_back(j0);
        double total = 0;
        for (int j = j0; j < j1; ++j) total += std::max(0.0, std::min(double(j + 1), b) - std::max(double(j), a));
        if (total < 1e-9) {
            taps.weights.push_back(1.0f);  // a sliver of a pixel: that pixel
        } else {
            for (int j = j0; j < j1; ++j)
                taps.weights.push_back(float(std::max(0.0, std::min(double(j + 1), b) - std::max(double(j), a)) / total));
        }
        taps.start.push_back(int(taps.weights.size()));
    }
    return taps;
}

inline int rounded(float v) { return std::min(255, int(v + 0.5f)); }

}  // namespace

void drawAveraged(PixelsOut canvas, PixelRect dest, PixelsIn from, SpanRect source) {
    const int x0 = std::max(dest.left, 0), x1 = std::min(dest.right, canvas.width);
    const int y0 = std::max(dest.top, 0), y1 = std::min(dest.bottom, canvas.height);
    if (x0 >= x1 || y0 >= y1 || from.width <= 0 || from.height <= 0) return;
    if (!(source.right > source.left && source.bottom > source.top)) return;
    const Taps across = spread(dest.left, dest.right, x0, x1, source.left, source.right, from.width);
    const Taps down = spread(dest.top, dest.bottom, y0, y1, source.top, source.bottom, from.height);
    const int width = x1 - x0, height = y1 - y0;

    // The picture rows the canvas rows take, each averaged across into the canvas's columns:
    // four channels a pixel, alpha first.
    const int row0 = down.first.front();
    const int row1 = down.first.back() + down.count(std::size_t(height) - 1);
    std::vector<float> rows(std::size_t(row1 - row0) * std::size_t(width) * 4);
    for (int y = row0; y < row1; ++y) {
        const std::uint32_t* in = from.data + std::ptrdiff_t(y) * from.stride;
        float* out = rows.data() + std::size_t(y - row0) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            const float* w = across.weights.data() + across.start[std::size_t(x)];
            const std::uint32_t* p = in + across.first[std::size_t(x)];
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = 0, n = across.count(std::size_t(x)); k < n; ++k) {
                const std::uint32_t v = from.opaque ? p[k] | 0xFF000000u : p[k];
                a += w[k] * float(v >> 24);
                r += w[k] * float(v >> 16 & 0xFF);
                g += w[k] * float(v >> 8 & 0xFF);
                b += w[k] * float(v & 0xFF);
            }
            out[0] = a, out[1] = r, out[2] = g, out[3] = b;
        }
    }

    // Down each column, and over what the canvas holds.
    std::vector<float> sum(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* w = down.weights.data() + down.start[std::size_t(y)];
        for (int k = 0, n = down.count(std::size_t(y)); k < n; ++k) {
            const float* row = rows.data() + std::size_t(down.first[std::size_t(y)] + k - row0) * std::size_t(width) * 4;
            for (std::size_t c = 0; c < sum.size(); ++c) sum[c] += w[k] * row[c];
        }
        std::uint32_t* out = canvas.data + std::ptrdiff_t(y0 + y) * canvas.stride + x0;
        for (int x = 0; x < width; ++x) {
            const float* s = sum.data() + std::size_t(x) * 4;
            if (s[0] < 0.5f) continue;  // nothing of the picture here
            if (s[0] >= 254.5f) {
                out[x] = 0xFF000000u | std::uint32_t(rounded(s[1])) << 16 | std::uint32_t(rounded(s[2])) << 8 |
                         std::uint32_t(rounded(s[3]));
                continue;
            }
            // Over what lies beneath, premultiplied: what the canvas held shows through by
            // as much as the picture leaves of it.
            const float keep = 1.0f - s[0] / 255.0f;
            const std::uint32_t under = out[x];
            out[x] = std::uint32_t(rounded(s[0] + keep * float(under >> 24))) << 24 |
                     std::uint32_t(rounded(s[1] + keep * float(under >> 16 & 0xFF))) << 16 |
                     std::uint32_t(rounded(s[2] + keep * float(under >> 8 & 0xFF))) << 8 |
                     std::uint32_t(rounded(s[3] + keep * float(under & 0xFF)));
        }
    }
}

}  // namespace platform
