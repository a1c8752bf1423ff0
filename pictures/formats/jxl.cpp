// JPEG XL: the check walks the container's boxes, when there is a container, to the
// codestream, and reads its size header before libjxl is given the file; the decoder is in
// jxl_decoder.cpp.
#include "pictures/formats/jxl.h"

#include <cstring>

namespace loader {

namespace {

// The codestream's bits, least significant first.
class Bits {
public:
    explicit Bits(Reader& in) : in_(in) {}
    long long take(int n) {
        long long v = 0;
        for (int k = 0; k < n; ++k) {
            if (left_ == 0) {
                const int b = in_.byte();
                if (b < 0) return -1;
                byte_ = unsigned(b);
                left_ = 8;
            }
            v |= (long long)(byte_ & 1) << k;
            byte_ >>= 1;
            --left_;
        }
        return v;
    }

private:
    Reader& in_;
    unsigned byte_ = 0;
    int left_ = 0;
};

// The codestream's size header: the height, then the width, given outright or as one of
// seven proportions of the height; small sizes in eighths.
Size sizeHeader(Reader& in) {
    Bits bits(in);
    const auto side = [&bits](bool eighths) -> long long {
        if (eighths) {
            const long long n = bits.take(5);
            return n < 0 ? -1 : (n + 1) * 8;
        }
        static constexpr int kWidths[4] = {9, 13, 18, 30};
        const long long which = bits.take(2);
        if (which < 0) return -1;
        const long long n = bits.take(kWidths[which]);
        return n < 0 ? -1 : n + 1;
    };
    const long long eighths = bits.take(1);
    if (eighths < 0) return {};
    const long long height = side(eighths == 1);
    const long long ratio = bits.take(3);
    if (height < 0 || ratio < 0) return {};
    static constexpr int kRatios[8][2] = {{0, 0}, {1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}};
    const long long width = ratio == 0 ? side(eighths == 1) : height * kRatios[ratio][0] / kRatios[ratio][1];
    if (width <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return {};
    return {int(width), int(height)};
}

}  // namespace

// A bare codestream starts with its signature and size header. A container is a series of
// boxes: its signature box, the file type, then the codestream whole (jxlc) or in parts
// (jxlp, each with a number before its bytes), among boxes of metadata that are passed over.
Error checkJxl(Reader& in, Plan& plan) {
    Size size;
    if (in.be(2) == 0xFF0A) {
        size = sizeHeader(in);
    } else {
        in.seek(0);
        bool signature = false, fileType = false;
        long long boxes = 0;
        for (;;) {
            const std::int64_t at = in.at();
            if (at >= in.size()) return Error::Damaged;  // no codestream
            long long length = in.be(4);
            char type[4];
            if (length < 0 || !in.take(type, 4)) return Error::Damaged;
            if (length == 1) {
                length = in.be(8);
                if (length < 16) return Error::Damaged;
            } else if (length == 0) {
                length = in.size() - at;  // to the end of the file
            } else if (length < 8) {
                return Error::Damaged;
            }
            if (length > in.size() - at) return Error::Damaged;  // cut short
            if (++boxes > static_cast<long long>(Pieces::kMost)) return Error::TooManyParts;
            if (!signature) {
                if (std::memcmp(type, "JXL ", 4) != 0 || length != 12 || in.be(4) != 0x0D0A870A)
                    return Error::NotAPicture;
                signature = true;
            } else if (!fileType) {
                char brand[4];
                if (std::memcmp(type, "ftyp", 4) != 0 || !in.take(brand, 4) || std::memcmp(brand, "jxl ", 4) != 0)
                    return Error::Damaged;
                fileType = true;
            } else if (std::memcmp(type, "jxlc", 4) == 0 || std::memcmp(type, "jxlp", 4) == 0) {
                if (type[3] == 'p' && !in.skip(4)) return Error::Damaged;
                if (in.be(2) != 0xFF0A) return Error::Damaged;
                size = sizeHeader(in);
                break;
            }
            in.seek(at + length);
        }
    }
    if (size.empty()) return Error::Damaged;
    if (const Error e = tooCostly(size.width, size.height, 4); e != Error::None) return e;
    if (const Error e = tooCostlyBytes(size.width, size.height, jxlCost(size, in.size())); e != Error::None) return e;
    plan.raw = size;
    plan.pieces.add(0, in.size());
    plan.work = std::int64_t(size.width) * size.height;
    return Error::None;
}

}  // namespace loader
