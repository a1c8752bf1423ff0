// The orientation a photo's Exif data gives: a JPEG's Exif segment, WebP's EXIF chunk.
#pragma once

#include <cstddef>
#include <cstring>

namespace loader {

// The orientation (1 to 8) in Exif data, a TIFF header and its first IFD, with or without
// the "Exif\0\0" that JPEG puts before it; 1 when it has none.
inline int exifOrientation(const unsigned char* p, std::size_t n) {
    if (n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) p += 6, n -= 6;
    if (n < 8) return 1;
    const bool little = p[0] == 'I' && p[1] == 'I';
    if (!little && !(p[0] == 'M' && p[1] == 'M')) return 1;
    const auto u16 = [&](std::size_t at) -> unsigned {
        return little ? unsigned(p[at] | p[at + 1] << 8) : unsigned(p[at] << 8 | p[at + 1]);
    };
    const auto u32 = [&](std::size_t at) -> std::size_t {
        return little ? std::size_t(u16(at)) | std::size_t(u16(at + 2)) << 16
                      : std::size_t(u16(at)) << 16 | std::size_t(u16(at + 2));
    };
    if (u16(2) != 42) return 1;
    const std::size_t ifd = u32(4);
    if (ifd > n - 2) return 1;
    const unsigned entries = u16(ifd);
    for (unsigned k = 0; k < entries; ++k) {
        const std::size_t e = ifd + 2 + 12 * std::size_t(k);
        if (e + 12 > n) break;
        if (u16(e) == 0x0112 && u16(e + 2) == 3) {  // Orientation, a short
            const unsigned o = u16(e + 8);
            return o >= 1 && o <= 8 ? int(o) : 1;
        }
    }
    return 1;
}

}  // namespace loader
