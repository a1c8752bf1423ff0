// WebP: the check walks the RIFF chunks (a lossy VP8 or lossless VP8L picture, or the
// extended VP8X canvas with its animation frames) before libwebp is given the file; the
// decoder is in webp_decoder.cpp.
#include "pictures/formats/webp.h"

#include <cstring>

namespace loader {

namespace {

// The size a VP8 or VP8L chunk's own header gives, or an empty one when it makes no sense.
Size imageSize(Reader& in, const char* type, long long length) {
    unsigned char b[10];
    if (std::memcmp(type, "VP8 ", 4) == 0) {
        // A key frame's tag, its start code, then 14 bits of width and of height.
        if (length < 10 || !in.take(b, 10)) return {};
        if ((b[0] & 1) != 0 || b[3] != 0x9D || b[4] != 0x01 || b[5] != 0x2A) return {};
        return {(b[6] | b[7] << 8) & 0x3FFF, (b[8] | b[9] << 8) & 0x3FFF};
    }
    // VP8L: its signature, then 14 bits of width less one, 14 of height less one, the alpha
    // hint and a version of 0.
    if (length < 5 || !in.take(b, 5) || b[0] != 0x2F) return {};
    const unsigned bits = unsigned(b[1]) | unsigned(b[2]) << 8 | unsigned(b[3]) << 16 | unsigned(b[4]) << 24;
    if (bits >> 29 != 0) return {};
    return {int(bits & 0x3FFF) + 1, int(bits >> 14 & 0x3FFF) + 1};
}

bool isImage(const char* type) { return std::memcmp(type, "VP8 ", 4) == 0 || std::memcmp(type, "VP8L", 4) == 0; }

}  // namespace

// Chunk by chunk to the end of the RIFF data. A plain file is one VP8 or VP8L chunk; an
// extended one gives its canvas first, then either one picture or animation frames, each
// with its place on the canvas and its own picture chunk. Only the first frame is shown,
// but every frame is walked, and more frames than any program writes is too many parts.
Error checkWebp(Reader& in, Plan& plan) {
    char riff[4], webp[4];
    if (!in.take(riff, 4)) return Error::NotAPicture;
    const long long riffLength = in.le(4);
    if (!in.take(webp, 4) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(webp, "WEBP", 4) != 0)
        return Error::NotAPicture;
    if (riffLength < 4 + 8 || riffLength % 2 != 0) return Error::Damaged;
    // Data after the RIFF's own length is no part of it, and libwebp ignores it.
    const std::int64_t end = 8 + riffLength;
    if (end > in.size()) return Error::Damaged;  // cut short
    WebpShape shape;
    bool extended = false, animated = false, first = true;
    long long frames = 0;
    Size canvas;
    while (in.at() < end) {
        char type[4];
        if (end - in.at() < 8 || !in.take(type, 4)) return Error::Damaged;
        const long long length = in.le(4);
        const std::int64_t bodyAt = in.at();
        if (length < 0 || length > end - bodyAt) return Error::Damaged;
        if (first && std::memcmp(type, "VP8X", 4) == 0) {
            unsigned char b[10];
            if (length < 10 || !in.take(b, 10)) return Error::Damaged;
            extended = true;
            animated = (b[0] & 0x02) != 0;
            canvas = {int(b[4] | b[5] << 8 | b[6] << 16) + 1, int(b[7] | b[8] << 8 | b[9] << 16) + 1};
            if (const Error e = tooCostly(canvas.width, canvas.height, 4); e != Error::None) return e;
        } else if (first && isImage(type)) {
            // A plain file: the one picture is the whole of it.
            shape.frame = imageSize(in, type, length);
            shape.lossless = type[3] == 'L';
            if (shape.frame.empty()) return Error::Damaged;
            canvas = shape.frame;
        } else if (!extended) {
            return Error::Damaged;  // a plain file holds nothing after its picture
        } else if (std::memcmp(type, "ANMF", 4) == 0) {
            if (!animated) return Error::Damaged;
            if (++frames > static_cast<long long>(Pieces::kMost)) return Error::TooManyParts;
            unsigned char b[16];
            if (length < 16 + 8 || !in.take(b, 16)) return Error::Damaged;
            const long long x = 2ll * (b[0] | b[1] << 8 | b[2] << 16), y = 2ll * (b[3] | b[4] << 8 | b[5] << 16);
            const Size at{int(b[6] | b[7] << 8 | b[8] << 16) + 1, int(b[9] | b[10] << 8 | b[11] << 16) + 1};
            if (x + at.width > canvas.width || y + at.height > canvas.height) return Error::Damaged;
            if (frames == 1) {
                // The first frame's picture, after its alpha where it has one.
                while (in.at() + 8 <= bodyAt + length) {
                    char inner[4];
                    if (!in.take(inner, 4)) return Error::Damaged;
                    const long long innerLength = in.le(4);
                    if (innerLength < 0 || in.at() + innerLength > bodyAt + length) return Error::Damaged;
                    if (isImage(inner)) {
                        shape.frame = imageSize(in, inner, innerLength);
                        shape.lossless = inner[3] == 'L';
                        break;
                    }
                    if (!in.skip(innerLength + (innerLength & 1))) return Error::Damaged;
                }
                if (!(shape.frame == at)) return Error::Damaged;
            }
        } else if (std::memcmp(type, "ICCP", 4) == 0) {
            if (plan.profileBytes == 0 && length <= kMaxProfileBytes) plan.profileBytes = length;
        } else if (isImage(type)) {
            if (animated || !shape.frame.empty()) return Error::Damaged;
            shape.frame = imageSize(in, type, length);
            shape.lossless = type[3] == 'L';
            if (!(shape.frame == canvas)) return Error::Damaged;
        }
        first = false;
        in.seek(bodyAt + length + (length & 1));
        if (in.at() > end) return Error::Damaged;
    }
    if (shape.frame.empty()) return Error::Damaged;  // no picture at all
    shape.animated = animated;
    plan.raw = canvas;
    // The decoder's copy of the colour profile besides the file's.
    if (const Error e = tooCostlyBytes(canvas.width, canvas.height, webpCost(shape, canvas, in.size()) + plan.profileBytes);
        e != Error::None)
        return e;
    plan.pieces.add(0, in.size());
    plan.work = std::int64_t(canvas.width) * canvas.height;
    return Error::None;
}

}  // namespace loader
