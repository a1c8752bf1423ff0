// What a picture may cost: the limits every file is measured against before a decoder
// starts, and the size at which the game holds a picture's pixels.
#pragma once

#include "pictures/error.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace loader {

// The largest file the game opens. Only the parts of it a decoder needs are read.
inline constexpr long long kMaxPictureFileBytes = 256ll << 20;
// The most pixels any picture may have: the largest photographs phones take (16320 x 12240).
// The decoders that read a picture row by row shrink the rows to the held size as they
// come, so their memory does not grow with the picture; this is what bounds them.
inline constexpr long long kMaxPicturePixels = 200'000'000;
// The least memory a decoder may hold for the whole of one picture at once: each check
// counts what its decoder holds (its rows, the shrinker's sums and the held pixels, and
// whatever it must keep whole) and refuses a picture beyond the cap (decoderCap()), which
// is never below this.
inline constexpr long long kMaxDecoderBytes = 192ll << 20;
// The most the cap grows to, however much memory the machine has to spare.
inline constexpr long long kDecoderCapCeiling = 1ll << 30;

// The cap for a decoding process started while the system reports `memAvailable` bytes
// available (MemAvailable; below 0 when it reports none): half of it, between
// kMaxDecoderBytes and kDecoderCapCeiling. Half, because what the system calls available
// is an estimate that counts caches it would rather keep, and the desktop around the game
// goes on needing memory while a picture decodes; the ceiling is what a 48-megapixel photo
// of the costliest kind needs, and bounds what a hostile file can take from the machine.
// With 1 GB free, the cap is 500 MB (476 MiB).
long long decoderCapFor(long long memAvailable);
// MemAvailable from the text of /proc/meminfo, in bytes; -1 where it is not there.
long long memAvailableIn(const char* meminfo, long long length);
// The figure of a line "Field:   12345 kB" in the text of /proc/meminfo or /proc/self/status
// (`field` with its colon: "VmHWM:", the most memory the process has held; "VmSize:", the
// address space it has mapped), in KiB; -1 where it is not there.
long long kibFieldIn(const char* text, long long length, std::string_view field);

// The cap the checks of this process hold each picture to: kMaxDecoderBytes until the
// decoding process sets its own as it starts, before it reads the picture.
long long decoderCap();
void setDecoderCap(long long bytes);
// The most coded data a JPEG or GIF decoder is given. Decoding takes time in proportion to it.
inline constexpr long long kMaxCodedBytes = 128ll << 20;
// The most scans a JPEG may have: encoders write ten or so, a few dozen at the very most,
// and every scan costs the decoder a pass over the whole picture.
inline constexpr int kMaxJpegScans = 64;
// The longest side at which a picture's pixels are held; everything the game draws from
// a picture is at most a couple of hundred pixels across.
inline constexpr int kHeldMaxSide = 1200;

struct Size {
    int width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    Size transposed() const { return {height, width}; }
    friend bool operator==(Size, Size) = default;
};

// Refuses a picture of `width` x `height` whose decoder holds `bytesPerPixel` for each
// pixel: Damaged without area, TooManyPixels past the pixel or the memory limit.
Error tooCostly(long long width, long long height, long long bytesPerPixel);
// The same for a decoder whose memory is already counted in bytes.
Error tooCostlyBytes(long long width, long long height, long long bytes);

// What a decoder holds to bring a picture decoded at `decoded` to `held`, as its rows come
// or once it is whole: the shrinker (a row, its sums and the held pixels), and the held
// pixels turned upright.
long long shrinkingBytes(Size decoded, Size held);

// The size at which a picture of `raw` pixels is held: at most kHeldMaxSide along the
// longer side, in the picture's own proportions.
Size heldSize(Size raw);

// Pixels as the game holds them: 32 bits each, 0xAARRGGBB with the colour premultiplied by
// its alpha, row after row from the top.
struct Image {
    Size size;
    std::vector<std::uint32_t> pixels;
    bool hasAlpha = false;  // some pixel is not fully opaque
    std::uint32_t* row(int y) { return pixels.data() + std::size_t(y) * std::size_t(size.width); }
    const std::uint32_t* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(size.width); }
    void allocate(Size s) {
        size = s;
        pixels.assign(std::size_t(s.width) * std::size_t(s.height), 0xFF000000u);
    }
};

// Premultiplies a colour by its alpha.
inline std::uint32_t premultiplied(unsigned r, unsigned g, unsigned b, unsigned a) {
    if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
    const auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

// A decoded picture: its size in pixels, upright, and its pixels at the size they are held.
struct Decoded {
    Error error = Error::None;
    Size full;
    Image held;
    bool ok() const { return error == Error::None; }
};

}  // namespace loader
