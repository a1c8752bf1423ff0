/*
 * Reads bytes at given offsets from a descriptor, from memory or from a list of pieces laid end to
 * end, with a buffered cursor on top. Reader keeps one position and one window: seeking or
 * skipping moves only the position, and a later read that finds it outside the window refills from
 * there. Once a source read fails, failed_ stays set and no further refill succeeds. PiecesSource
 * is itself a Source, so a Reader can run over it unchanged.
 */
#include "pictures/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace loader {

std::int64_t FileSource::readAt(std::int64_t at, void* to, std::int64_t n) {
    std::int64_t got = 0;
    char* into = static_cast<char*>(to);
    while (got < n) {
        const ssize_t r = ::pread(fd_, into + got, std::size_t(n - got), at + got);
        // A signal interrupted the call before it read anything, so the same range is asked for
        // again.
        if (r < 0 && errno == EINTR) continue;
        // Bytes already read are returned ahead of the failure; -1 means that none were.
        if (r < 0) return got > 0 ? got : -1;
        if (r == 0) break;
        got += r;
    }
    return got;
}

std::int64_t MemorySource::readAt(std::int64_t at, void* to, std::int64_t n) {
    if (at < 0 || at >= size_ || n <= 0) return 0;
    const std::int64_t take = std::min(n, size_ - at);
    std::memcpy(to, bytes_ + at, std::size_t(take));
    return take;
}

bool Reader::refill() {
    if (failed_ || at_ < 0 || at_ >= size()) return false;
    // Carrying on exactly at the window's end doubles the request, 256 to 512 to 1024 and so on up
    // to kWindow; any other position drops it back to kJump.
    const bool onward = at_ == windowAt_ + windowLength_;
    want_ = onward ? std::min(2 * want_, kWindow) : kJump;
    const std::int64_t n = source_.readAt(at_, window_.data(), want_);
    if (n < 0) failed_ = true;
    windowAt_ = at_;
    // A failed read leaves an empty window, so no stale bytes are served for the new position.
    windowLength_ = std::max<std::int64_t>(n, 0);
    return windowLength_ > 0;
}

long long Reader::be(int n) {
    long long v = 0;
    for (int k = 0; k < n; ++k) {
        const int b = byte();
        if (b < 0) return -1;
        // Earlier bytes move up: 0x01 then 0x02 gives 0x0102, 258.
        v = v << 8 | b;
    }
    return v;
}

long long Reader::le(int n) {
    long long v = 0;
    for (int k = 0; k < n; ++k) {
        const int b = byte();
        if (b < 0) return -1;
        v |= static_cast<long long>(b) << (8 * k);
    }
    return v;
}

bool Reader::take(std::string& to, std::int64_t n) {
    // Checked before resizing, so a length larger than what is left allocates nothing.
    if (n < 0 || n > left()) return false;
    to.resize(std::size_t(n));
    return take(to.data(), n);
}

std::int64_t Reader::read(void* to, std::int64_t n) {
    char* into = static_cast<char*>(to);
    std::int64_t done = 0;
    while (done < n) {
        if (at_ >= windowAt_ && at_ < windowAt_ + windowLength_) {
            const std::int64_t take = std::min(n - done, windowAt_ + windowLength_ - at_);
            std::memcpy(into + done, window_.data() + (at_ - windowAt_), std::size_t(take));
            done += take;
            at_ += take;
            continue;
        }
        // A large read goes straight to its destination rather than through the window.
        if (n - done >= kWindow) {
            if (failed_ || at_ >= size()) break;
            const std::int64_t got = source_.readAt(at_, into + done, n - done);
            if (got < 0) failed_ = true;
            if (got <= 0) break;
            done += got;
            at_ += got;
            continue;
        }
        if (!refill()) break;
    }
    return done;
}

bool Reader::pastNextFF(std::int64_t until) {
    while (at_ < until) {
        if (at_ < windowAt_ || at_ >= windowAt_ + windowLength_) {
            if (!refill()) return false;
        }
        const char* from = window_.data() + (at_ - windowAt_);
        // The search stops at `until` even where the window reaches further.
        const std::int64_t left = std::min(windowAt_ + windowLength_, until) - at_;
        if (const void* hit = std::memchr(from, 0xFF, std::size_t(left))) {
            at_ += static_cast<const char*>(hit) - from + 1;
            return true;
        }
        at_ += left;
    }
    return false;
}

void Pieces::add(std::int64_t at, std::int64_t length) {
    if (length <= 0) return;
    total += length;
    // A piece that starts where the last one ends extends it: 0 to 100 and then 50 bytes at 100
    // become one piece of 150, which counts once towards kMost.
    if (!list.empty() && list.back().at + list.back().length == at) {
        list.back().length += length;
        return;
    }
    list.push_back({at, length});
}

PiecesSource::PiecesSource(Source& source, const Pieces& pieces) : source_(source), pieces_(pieces.list) {
    for (const auto& p : pieces_) {
        starts_.push_back(total_);
        total_ += p.length;
    }
}

std::int64_t PiecesSource::readAt(std::int64_t at, void* to, std::int64_t n) {
    char* into = static_cast<char*>(to);
    std::int64_t done = 0;
    // Finds the first piece starting after `at`; the one before it holds `at`. With starts 0 and
    // 100, offset 120 gives k = 2, then piece 1, 20 bytes inside.
    auto k = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
    if (k == 0) return 0;
    for (--k; done < n && k < pieces_.size(); ++k) {
        const std::int64_t inside = at - starts_[k];
        const std::int64_t want = std::min(n - done, pieces_[k].length - inside);
        const std::int64_t got = source_.readAt(pieces_[k].at + inside, into + done, want);
        if (got < 0) return done > 0 ? done : -1;
        done += got;
        at += got;
        if (got < want) break;  // the file shrank since it was measured
    }
    return done;
}

}  // namespace loader
