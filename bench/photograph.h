// A stand-in for a phone photograph, for the benchmarks: smooth colour with fine grain, so
// that it compresses about as a photograph does.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdint>

inline QImage grainyPhotograph(int width, int height) {
    QImage photo(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            line[x] = qRgb(std::clamp(x * 255 / width + grain, 0, 255), std::clamp(y * 255 / height + grain, 0, 255),
                           std::clamp(128 + (x - y) * 127 / width + grain, 0, 255));
        }
    }
    return photo;
}
