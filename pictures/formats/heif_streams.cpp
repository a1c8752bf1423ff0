// HEIF: the sizes an HEVC or AV1 stream gives itself, read from its headers alone.
#include "pictures/formats/heif_streams.h"

#include <algorithm>
#include <vector>

namespace loader {

namespace {

// The most of one header read: far more than the fields up to the size take.
constexpr std::int64_t kHeaderBytes = 512;

// Bits, most significant first.
class Bits {
public:
    explicit Bits(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    bool failed() const { return failed_; }
    long long take(int n) {
        long long v = 0;
        for (int k = 0; k < n; ++k) {
            if (at_ >= bytes_.size() * 8) {
                failed_ = true;
                return 0;
            }
            v = v << 1 | (bytes_[at_ / 8] >> (7 - at_ % 8) & 1);
            ++at_;
        }
        return v;
    }
    // An unsigned Exp-Golomb number (HEVC's ue(v)).
    long long golomb() {
        int zeros = 0;
        while (take(1) == 0 && !failed_)
            if (++zeros > 31) failed_ = true;
        return failed_ ? 0 : (1ll << zeros) - 1 + take(zeros);
    }
    // AV1's uvlc().
    long long uvlc() {
        int zeros = 0;
        while (take(1) == 0 && !failed_) ++zeros;
        if (zeros >= 32) return (1ll << 32) - 1;
        return failed_ ? 0 : take(zeros) + (1ll << zeros) - 1;
    }

private:
    std::vector<unsigned char> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// An HEVC NAL unit's payload without its emulation-prevention bytes (the 3 of 00 00 03).
std::vector<unsigned char> payload(Reader& in, std::int64_t at, std::int64_t length) {
    std::vector<unsigned char> raw(std::size_t(std::clamp<std::int64_t>(length, 0, kHeaderBytes)));
    in.seek(at);
    raw.resize(std::size_t(std::max<std::int64_t>(0, in.read(raw.data(), std::int64_t(raw.size())))));
    std::vector<unsigned char> out;
    int zeros = 0;
    for (const unsigned char b : raw) {
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

// A sequence parameter set's picture size, after the NAL unit's two-byte header.
bool spsSize(std::vector<unsigned char> bytes, StreamSize& size) {
    Bits b(std::move(bytes));
    b.take(16);  // the NAL unit's header
    b.take(4);   // its video parameter set
    const int subLayers = int(b.take(3));
    b.take(1);
    // The profile, tier and level: of the whole stream, then of each sub-layer that has its own.
    b.take(88), b.take(8);
    bool profile[8] = {}, level[8] = {};
    for (int k = 0; k < subLayers; ++k) profile[k] = b.take(1), level[k] = b.take(1);
    if (subLayers > 0)
        for (int k = subLayers; k < 8; ++k) b.take(2);
    for (int k = 0; k < subLayers; ++k) {
        if (profile[k]) b.take(88);
        if (level[k]) b.take(8);
    }
    b.golomb();  // its own number
    if (b.golomb() == 3) b.take(1);  // 4:4:4, and whether its planes are coded apart
    const long long width = b.golomb(), height = b.golomb();
    if (b.failed() || width <= 0 || height <= 0) return false;
    size.cover(width, height);
    return true;
}

bool isSps(const std::vector<unsigned char>& nal) { return nal.size() >= 2 && (nal[0] >> 1 & 0x3F) == 33; }

// A sequence header's largest frame.
bool sequenceHeaderSize(std::vector<unsigned char> bytes, StreamSize& size) {
    Bits b(std::move(bytes));
    b.take(3);  // the profile
    b.take(1);  // a still picture
    if (b.take(1) == 1) {
        b.take(5);  // a still picture's short header: its level alone
    } else {
        bool decoderModel = false;
        int delayBits = 0;
        if (b.take(1) == 1) {  // timing
            b.take(32), b.take(32);
            if (b.take(1) == 1) b.uvlc();
            decoderModel = b.take(1) == 1;
            if (decoderModel) {
                delayBits = int(b.take(5)) + 1;
                b.take(32), b.take(5), b.take(5);
            }
        }
        const bool displayDelay = b.take(1) == 1;
        const int points = int(b.take(5)) + 1;
        for (int k = 0; k < points && !b.failed(); ++k) {
            b.take(12);
            if (b.take(5) > 7) b.take(1);
            if (decoderModel && b.take(1) == 1) b.take(delayBits), b.take(delayBits), b.take(1);
            if (displayDelay && b.take(1) == 1) b.take(4);
        }
    }
    const int widthBits = int(b.take(4)) + 1, heightBits = int(b.take(4)) + 1;
    const long long width = b.take(widthBits) + 1, height = b.take(heightBits) + 1;
    if (b.failed()) return false;
    size.cover(width, height);
    return true;
}

}  // namespace

bool hevcConfigSize(Reader& in, std::int64_t at, std::int64_t end, StreamSize& size) {
    // 22 bytes of profile, chroma and bit depth, then arrays of parameter sets, each of one
    // kind: the kind, how many, then each after its length in two bytes.
    in.seek(at + 22);
    const int arrays = in.byte();
    if (arrays < 0) return false;
    for (int a = 0; a < arrays; ++a) {
        const int kind = in.byte();
        const long long count = in.be(2);
        if (kind < 0 || count < 0) return false;
        for (long long k = 0; k < count; ++k) {
            const long long length = in.be(2);
            const std::int64_t nal = in.at();
            if (length < 0 || nal + length > end) return false;
            if ((kind & 0x3F) == 33) {
                const std::vector<unsigned char> bytes = payload(in, nal, length);
                if (!isSps(bytes) || !spsSize(bytes, size)) return false;
            }
            in.seek(nal + length);
        }
    }
    return in.at() <= end;
}

bool hevcDataSize(Reader& in, std::int64_t at, std::int64_t end, StreamSize& size) {
    // Every unit of the data, however many come before the first slice and after it: the
    // codec decodes a picture at the size of any sequence parameter set among them. Each is
    // passed over by its length, so the walk takes no longer than the data has units.
    while (at + 6 <= end) {
        in.seek(at);
        const long long length = in.be(4);
        if (length < 0 || length > end - at - 4) return false;
        const int type = length < 2 ? -1 : in.byte() >> 1 & 0x3F;  // too short for a header: nothing
        if (type == 33 && !spsSize(payload(in, at + 4, length), size)) return false;
        at += 4 + length;
    }
    return true;
}

bool av1Size(Reader& in, std::int64_t at, std::int64_t end, StreamSize& size) {
    // Every OBU, however many come before the first frame and after it, as for HEVC.
    while (at < end) {
        in.seek(at);
        const int header = in.byte();
        if (header < 0 || header & 0x80) return false;
        const int type = header >> 3 & 15;
        if (header & 4) in.byte();  // its extension
        long long length = end - in.at();
        if (header & 2) {
            length = 0;
            for (int shift = 0, b = 0x80; b & 0x80; shift += 7) {
                b = in.byte();
                if (b < 0 || shift > 49) return false;
                length |= (long long)(b & 0x7F) << shift;
            }
        }
        const std::int64_t body = in.at();
        if (length > end - body) return false;
        if (type == 1) {
            std::vector<unsigned char> bytes(std::size_t(std::min<std::int64_t>(length, kHeaderBytes)));
            if (!in.take(bytes.data(), std::int64_t(bytes.size())) || !sequenceHeaderSize(std::move(bytes), size))
                return false;
        }
        at = body + length;
    }
    return true;
}

}  // namespace loader
