// GIF: the check walks the blocks up to the end of the first frame; the decoder draws that
// frame on the logical screen, shrinking the screen's rows to the held size as they are
// done. Later frames are never read.
#include "pictures/formats/gif.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace loader {

namespace {

// Bytes a colour table of the given packed field takes: 2^(n + 1) colours of three bytes.
std::int64_t tableBytes(int packed) { return 3ll << ((packed & 7) + 1); }

// What the decoder holds: the code table, a row of the frame's indices (and room for the
// longest string past it), the data joined from its sub-blocks and read ahead; the screen's
// rows are shrunk to the held size as they come. An interlaced frame puts its rows all
// over the screen in four passes, so the screen is held whole, at four bytes a pixel.
long long gifCost(Size screen, long long frameWidth, bool interlaced) {
    const long long whole = interlaced ? (long long)screen.width * screen.height * 4 : 0;
    return whole + 4096 * 14 + frameWidth + 4096 + 8 + (32 << 10) + (64 << 10) + shrinkingBytes(screen, heldSize(screen));
}

}  // namespace

// The header and its colours, the extensions that say how the first frame is drawn, and the
// first frame to its last data block. Comments, application blocks and every later frame
// are skipped; the decoder shows only the first frame.
Error checkGif(Reader& in, Plan& plan) {
    std::string head;
    if (!in.take(head, 6) || (head != "GIF87a" && head != "GIF89a")) return Error::NotAPicture;
    const long long screenW = in.le(2), screenH = in.le(2);
    const int packed = in.byte();
    if (screenH < 0 || packed < 0 || !in.skip(2)) return Error::Damaged;
    if ((packed & 0x80) && !in.skip(tableBytes(packed))) return Error::Damaged;
    plan.pieces.add(0, in.at());
    // Past the sub-blocks of data that follow: a length byte each, a zero at the end. A
    // frame's data counts towards what the decoder may be given: reading stops there.
    bool tooMuch = false;
    const auto pastBlocks = [&](std::int64_t countedFrom) {
        for (int n = in.byte(); n != 0; n = in.byte()) {
            if (n < 0 || !in.skip(n)) return false;
            if (countedFrom >= 0 && plan.pieces.total + in.at() - countedFrom > kMaxCodedBytes) {
                tooMuch = true;
                return false;
            }
        }
        return true;
    };
    for (;;) {
        const std::int64_t blockAt = in.at();
        const int block = in.byte();
        if (block == 0x21) {
            const int label = in.byte();
            if (label < 0 || !pastBlocks(-1)) return Error::Damaged;
            if (label == 0xF9) plan.pieces.add(blockAt, in.at() - blockAt);
        } else if (block == 0x2C) {
            if (!in.skip(4)) return Error::Damaged;  // where the frame stands
            const long long w = in.le(2), h = in.le(2);
            const int local = in.byte();
            if (h < 0 || local < 0 || ((local & 0x80) && !in.skip(tableBytes(local)))) return Error::Damaged;
            if (in.byte() < 0) return Error::Damaged;  // the code size
            if (!pastBlocks(blockAt)) return tooMuch ? Error::TooBig : Error::Damaged;
            plan.pieces.add(blockAt, in.at() - blockAt);
            // The decoder draws the frame on the screen: neither may have more pixels than
            // any picture. A screen without area is no screen: the decoder shows the frame alone.
            if (const Error e = tooCostly(std::max(screenW * screenH, w * h), 1, 0); e != Error::None) return e;
            plan.raw = screenW == 0 || screenH == 0 ? Size{int(w), int(h)} : Size{int(screenW), int(screenH)};
            if (plan.raw.empty()) return Error::Damaged;
            if (const Error e = tooCostlyBytes(plan.raw.width, plan.raw.height, gifCost(plan.raw, w, local & 0x40));
                e != Error::None)
                return e;
            // Every pixel of the frame is decoded, and every pixel of the screen made.
            plan.work = (long long)plan.raw.width * plan.raw.height + w * h;
            break;
        } else {
            return Error::Damaged;  // the end, or junk, before any frame
        }
        if (plan.pieces.tooMany()) return Error::TooManyParts;
    }
    return plan.pieces.tooMany() ? Error::TooManyParts : Error::None;
}

namespace {

// The codes of a frame, taken from its data sub-blocks least significant bit first. The
// sub-blocks are joined a stretch at a time, and the bits taken eight bytes at once.
class Codes {
public:
    explicit Codes(Reader& in) : in_(in) {}

    // The next code of `width` bits, or -1 where the data ends.
    int next(int width) {
        if (bits_ < width) {
            fill();
            if (bits_ < width) return -1;
        }
        const int code = int(acc_ & ((1u << width) - 1));
        acc_ >>= width;
        bits_ -= width;
        return code;
    }

    // Passes over the next `n` bits (at most 56) while they are `pattern`.
    void skipWhile(std::uint64_t pattern, int n) {
        const std::uint64_t mask = (std::uint64_t(1) << n) - 1;
        for (;;) {
            if (bits_ < n) fill();
            if (bits_ < n || (acc_ & mask) != pattern) return;
            acc_ >>= n;
            bits_ -= n;
        }
    }

private:
    static constexpr std::size_t kStretch = 32 * 1024;

    void fill() {
        if (size_ - at_ < 8) {
            // Fewer than eight bytes left: keep them, and join the sub-blocks that follow.
            std::memmove(buffer_.data(), buffer_.data() + at_, size_ - at_);
            size_ -= at_;
            at_ = 0;
            while (!ended_ && size_ + 255 <= buffer_.size()) {
                const int n = in_.byte();
                if (n <= 0) {
                    ended_ = true;
                    break;
                }
                const std::int64_t got = in_.read(buffer_.data() + size_, n);
                size_ += std::size_t(std::max<std::int64_t>(got, 0));
                if (got < n) ended_ = true;
            }
        }
        if (size_ - at_ >= 8) {
            std::uint64_t v;
            std::memcpy(&v, buffer_.data() + at_, 8);
            acc_ |= v << bits_;
            const int bytes = (63 - bits_) / 8;
            at_ += std::size_t(bytes);
            bits_ += 8 * bytes;
            return;
        }
        while (at_ < size_ && bits_ <= 56) {
            acc_ |= std::uint64_t(buffer_[at_++]) << bits_;
            bits_ += 8;
        }
    }

    Reader& in_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kStretch);
    std::size_t at_ = 0, size_ = 0;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
    bool ended_ = false;
};

// The screen as the frame is drawn on it. Around the frame the screen shows `background`,
// and where the frame's data does not reach, `none`. A frame stored plainly puts its rows
// down from the top, so each row of the screen is complete once the frame's row on it is
// there, and goes to the shrinker; an interlaced one puts them all over the screen, which
// is held whole until the frame is done.
class Screen {
public:
    Screen(Size size, long long left, long long top, long long width, long long height, bool whole,
           std::uint32_t background, std::uint32_t none, Size held)
        : size_(size), held_(held), background_(background), none_(none), whole_(whole) {
        x0_ = int(std::clamp<long long>(left, 0, size.width));
        x1_ = int(std::clamp<long long>(left + width, 0, size.width));
        y0_ = int(std::clamp<long long>(top, 0, size.height));
        y1_ = int(std::clamp<long long>(top + height, 0, size.height));
        if (whole_) {
            image_.size = size;
            image_.pixels.assign(std::size_t(size.width) * std::size_t(size.height), background);
            for (int y = y0_; y < y1_; ++y) std::fill(image_.row(y) + x0_, image_.row(y) + x1_, none);
        } else {
            shrinker_.emplace(size, held);
        }
    }

    int width() const { return size_.width; }
    int height() const { return size_.height; }
    // The screen's rows made so far, of a frame stored plainly.
    int rowsMade() const { return shrinker_ ? shrinker_->rowsTaken() : 0; }

    // Row y of the screen (0 <= y < height) to draw the frame's row on: for a frame stored
    // plainly, no row above one asked for before; it goes once done() is called.
    std::uint32_t* row(int y) {
        if (whole_) return image_.row(y);
        while (shrinker_->rowsTaken() < y) {
            base(shrinker_->rowsTaken(), shrinker_->nextRow());
            shrinker_->rowWritten();
        }
        std::uint32_t* into = shrinker_->nextRow();
        base(y, into);
        return into;
    }
    void done() {
        if (!whole_) shrinker_->rowWritten();
    }

    // The screen at the held size, the rows not drawn on as they are.
    Image finish() {
        if (whole_) return shrunk(std::move(image_), held_);
        while (!shrinker_->done()) {
            row(shrinker_->rowsTaken());
            done();
        }
        return shrinker_->finish();
    }

private:
    // A row of the screen before the frame is drawn on it.
    void base(int y, std::uint32_t* into) const {
        std::fill(into, into + size_.width, background_);
        if (y >= y0_ && y < y1_) std::fill(into + x0_, into + x1_, none_);
    }

    Size size_, held_;
    std::uint32_t background_, none_;
    bool whole_;
    int x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0;
    Image image_;
    std::optional<RowShrinker> shrinker_;
};

// Where the frame's rows go on the screen: one after the other, or in the four passes of an
// interlaced frame, each clipped to the screen.
class Rows {
public:
    Rows(Screen& screen, int left, int top, int width, int height, bool interlaced,
         const std::array<std::uint32_t, 256>& colours)
        : screen_(screen), colours_(colours), left_(left), top_(top), width_(width), height_(height),
          interlaced_(interlaced) {
        // The columns of the frame that fall on the screen.
        from_ = std::clamp(-left, 0, width);
        to_ = std::clamp(screen.width() - left, from_, width);
    }

    bool done() const { return stored_ >= height_; }

    // Puts down the next row of the frame, or its first `count` pixels.
    void put(const std::uint8_t* indices, int count = INT_MAX) {
        const int sy = top_ + y_, to = std::min(to_, count);
        if (sy >= 0 && sy < screen_.height()) {
            std::uint32_t* row = screen_.row(sy) + left_;
            for (int x = from_; x < to; ++x) row[x] = colours_[indices[x]];
            screen_.done();
        }
        ++stored_;
        progressed((long long)stored_ * width_ + (long long)screen_.rowsMade() * screen_.width());
        if (!interlaced_) {
            ++y_;
            return;
        }
        // Every eighth row from 0, every eighth from 4, every fourth from 2, every second from 1.
        static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        y_ += kStep[pass_];
        while (y_ >= height_ && pass_ < 3) y_ = kStart[++pass_];
    }

private:
    Screen& screen_;
    const std::array<std::uint32_t, 256>& colours_;
    int left_, top_, width_, height_;
    bool interlaced_;
    int from_ = 0, to_ = 0, y_ = 0, pass_ = 0, stored_ = 0;
};

bool pastBlocks(Reader& in) {
    for (int n = in.byte(); n != 0; n = in.byte())
        if (n < 0 || !in.skip(n)) return false;
    return true;
}

// Decodes the frame's codes into rows of `width` indices.
void decodeCodes(Reader& in, int codeSize, Rows rows, int width) {
    // The code table as strings: each code is a shorter code's string and one index more.
    static constexpr int kMostCodes = 4096;
    const int clear = 1 << codeSize, end = clear + 1;
    std::vector<std::uint16_t> prefix(kMostCodes), length(kMostCodes);
    std::vector<std::uint8_t> suffix(kMostCodes), first(kMostCodes);
    // Strings of up to eight indices, kept whole, to be written in one go: the first index in
    // the lowest byte, as it lies in memory on a little-endian machine.
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    const auto inMemoryOrder = [](std::uint64_t v) { return std::endian::native == std::endian::little ? v : __builtin_bswap64(v); };
    std::vector<std::uint64_t> shortString(kMostCodes);
    for (int c = 0; c < clear; ++c) {
        suffix[std::size_t(c)] = first[std::size_t(c)] = std::uint8_t(c);
        length[std::size_t(c)] = 1;
        shortString[std::size_t(c)] = std::uint64_t(c);
    }
    // The row being filled, with room for the longest string past its end.
    std::vector<std::uint8_t> row(std::size_t(width) + kMostCodes + 8);
    std::size_t filled = 0;
    const auto rowsDone = [&] {
        std::size_t start = 0;
        while (filled - start >= std::size_t(width) && !rows.done()) {
            rows.put(row.data() + start);
            start += std::size_t(width);
        }
        if (start > 0) {
            std::memmove(row.data(), row.data() + start, filled - start);
            filled -= start;
        }
        return rows.done();
    };
    Codes codes(in);
    // Clear codes one after the other do no more than one: a run of them is passed over a
    // few dozen bits at a time.
    const int clearBits = codeSize + 1, clears = 48 / clearBits;
    std::uint64_t clearRun = 0;
    for (int k = 0; k < clears; ++k) clearRun |= std::uint64_t(clear) << (k * clearBits);
    int bits = codeSize + 1, next = end + 1, previous = -1;
    for (;;) {
        const int code = codes.next(bits);
        if (code < 0 || code == end) break;
        if (code == clear) {
            bits = clearBits;
            next = end + 1;
            previous = -1;
            codes.skipWhile(clearRun, clears * clearBits);
            continue;
        }
        if (previous < 0) {
            // The first code after a clear stands for one index, and adds nothing. One that
            // is not an index shows as the colour of its low byte.
            row[filled++] = std::uint8_t(code & 0xFF);
            previous = code < clear ? code : 0;
            if (rowsDone()) break;
            continue;
        }
        // A code not yet in the table stands for the previous string and its first index.
        const bool known = code < next;
        const int from = known ? code : previous, n = length[std::size_t(from)];
        std::uint8_t* const p = row.data() + filled;
        if (n <= 8) {
            const std::uint64_t v = inMemoryOrder(shortString[std::size_t(from)]);
            std::memcpy(p, &v, 8);
        } else {
            // The string's tail from the table's links, then its first eight at once.
            int c = from;
            while (length[std::size_t(c)] > 8) c = prefix[std::size_t(c)];
            const std::uint64_t v = inMemoryOrder(shortString[std::size_t(c)]);
            std::memcpy(p, &v, 8);
            std::uint8_t* q = p + n - 1;
            for (int d = from; d != c; d = prefix[std::size_t(d)]) *q-- = suffix[std::size_t(d)];
        }
        const std::uint8_t head = first[std::size_t(from)];
        if (!known) p[n] = head;
        filled += std::size_t(n + (known ? 0 : 1));
        const bool grows = next < kMostCodes;
        if (grows) {
            const int m = length[std::size_t(previous)];
            prefix[std::size_t(next)] = std::uint16_t(previous);
            suffix[std::size_t(next)] = head;
            first[std::size_t(next)] = first[std::size_t(previous)];
            length[std::size_t(next)] = std::uint16_t(m + 1);
            if (m < 8) shortString[std::size_t(next)] = shortString[std::size_t(previous)] | std::uint64_t(head) << (8 * m);
            ++next;
            if (next >= 1 << bits && bits < 12) ++bits;
        }
        previous = known ? code : grows ? next - 1 : from;
        if (filled >= std::size_t(width) && rowsDone()) break;
    }
    // A last row the data stops short of shows as far as it goes.
    if (filled > 0 && !rows.done()) rows.put(row.data(), int(filled));
}

}  // namespace

Error decodeGif(Source& data, const Plan& plan, Size held, Pixels& out) {
    Reader in(data);
    if (!in.skip(6)) return Error::Damaged;
    if (!in.skip(4)) return Error::Damaged;  // the screen's size: the plan has it
    const int packed = in.byte(), backgroundIndex = in.byte();
    if (packed < 0 || backgroundIndex < 0 || !in.skip(1)) return Error::Damaged;
    std::array<std::uint8_t, 256 * 3> global{};
    const int globalCount = 2 << (packed & 7);
    if ((packed & 0x80) && !in.take(global.data(), 3 * globalCount)) return Error::Damaged;

    int transparent = -1;
    for (;;) {
        const int block = in.byte();
        if (block == 0x2C) break;
        if (block != 0x21) return Error::Damaged;
        const int label = in.byte();
        if (label == 0xF9) {
            // The graphic control block: its flags, the delay, the transparent colour.
            const int n = in.byte();
            if (n >= 4) {
                const int flags = in.byte();
                in.skip(2);
                const int index = in.byte();
                if (index < 0 || !in.skip(n - 4)) return Error::Damaged;
                transparent = flags & 1 ? index : -1;
            } else if (n < 0 || !in.skip(n)) {
                return Error::Damaged;
            }
            if (n != 0 && !pastBlocks(in)) return Error::Damaged;
        } else if (label < 0 || !pastBlocks(in)) {
            return Error::Damaged;
        }
    }
    const long long left = in.le(2), top = in.le(2), width = in.le(2), height = in.le(2);
    const int local = in.byte();
    if (height < 0 || local < 0) return Error::Damaged;
    std::array<std::uint8_t, 256 * 3> localTable{};
    const int localCount = 2 << (local & 7);
    if ((local & 0x80) && !in.take(localTable.data(), 3 * localCount)) return Error::Damaged;

    // The colours as the game has always shown them: past the end of the table white, or
    // transparent in a picture with a transparent colour; without any table, black up to
    // the size the header gives it. The transparent colour itself is clear.
    const bool hasTable = (local & 0x80) || (packed & 0x80);
    const std::uint8_t* table = (local & 0x80) ? localTable.data() : global.data();
    const int count = (local & 0x80) ? localCount : globalCount;
    const std::uint32_t past = transparent >= 0 ? 0u : 0xFFFFFFFFu, none = transparent >= 0 ? 0u : 0xFF000000u;
    std::array<std::uint32_t, 256> colours;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* c = table + 3 * i;
        if (!hasTable) colours[std::size_t(i)] = i <= count ? none : past;
        else colours[std::size_t(i)] = i < count ? 0xFF000000u | std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2] : past;
    }
    if (transparent >= 0) colours[std::size_t(transparent)] = 0;
    // Around the frame the screen's background colour shows, black when the screen has no
    // colours or the frame has its own; where the frame's data does not reach, black.
    // Nothing shows in either in a picture with a transparent colour.
    std::uint32_t background = none;
    if (transparent < 0 && (packed & 0x80) && !(local & 0x80)) {
        const std::uint8_t* c = global.data() + 3 * backgroundIndex;
        background = backgroundIndex < globalCount ? 0xFF000000u | std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2] : past;
    }
    const int codeSize = in.byte();
    if (codeSize < 1 || codeSize > 12) return Error::Damaged;

    const bool interlaced = local & 0x40;
    Screen screen(plan.raw, left, top, width, height, interlaced, background, none, held);
    if (width > 0 && height > 0) decodeCodes(in, codeSize, Rows(screen, int(left), int(top), int(width), int(height), interlaced, colours), int(width));
    if (in.failed()) return Error::Unreadable;
    out.image = screen.finish();
    out.image.hasAlpha = transparent >= 0;
    progressed(plan.work);
    return Error::None;
}

}  // namespace loader
