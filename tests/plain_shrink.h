// The box average written the plain way, four divisions a held pixel, as the game shrank
// pictures before it shrank rows as they came: what the row shrinker is held against, in
// its test for exactness and in its benchmark for speed.
#pragma once

#include "pictures/budget.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plain_shrink {

inline loader::Image shrunk(const loader::Image& image, loader::Size to) {
    if (image.size == to || image.size.empty() || to.empty()) return image;
    loader::Image out;
    out.allocate(to);
    out.hasAlpha = image.hasAlpha;
    const int sw = image.size.width, sh = image.size.height;
    std::vector<int> x0(std::size_t(to.width) + 1);
    for (int x = 0; x <= to.width; ++x) x0[std::size_t(x)] = int(std::int64_t(x) * sw / to.width);
    std::vector<std::uint64_t> sums(std::size_t(to.width) * 4);
    for (int y = 0; y < to.height; ++y) {
        const int ya = int(std::int64_t(y) * sh / to.height);
        const int yb = std::max(ya + 1, int(std::int64_t(y + 1) * sh / to.height));
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = ya; sy < yb; ++sy) {
            const std::uint32_t* row = image.row(sy);
            for (int x = 0; x < to.width; ++x) {
                const int xa = x0[std::size_t(x)], xb = std::max(xa + 1, x0[std::size_t(x) + 1]);
                std::uint64_t* s = &sums[std::size_t(x) * 4];
                for (int sx = xa; sx < xb; ++sx) {
                    const std::uint32_t p = row[sx];
                    s[0] += p >> 24;
                    s[1] += p >> 16 & 0xFF;
                    s[2] += p >> 8 & 0xFF;
                    s[3] += p & 0xFF;
                }
            }
        }
        std::uint32_t* into = out.row(y);
        for (int x = 0; x < to.width; ++x) {
            const int xa = x0[std::size_t(x)], xb = std::max(xa + 1, x0[std::size_t(x) + 1]);
            const std::uint64_t count = std::uint64_t(xb - xa) * std::uint64_t(yb - ya), half = count / 2;
            const std::uint64_t* s = &sums[std::size_t(x) * 4];
            into[x] = std::uint32_t((s[0] + half) / count) << 24 | std::uint32_t((s[1] + half) / count) << 16 |
                      std::uint32_t((s[2] + half) / count) << 8 | std::uint32_t((s[3] + half) / count);
        }
    }
    return out;
}

}  // namespace plain_shrink
