// Where a picture's bytes come from, and reading them without a read call per byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loader {

// The bytes of a picture, read where they lie: an open file, or bytes in memory.
class Source {
public:
    virtual ~Source() = default;
    virtual std::int64_t size() const = 0;
    // Up to `n` bytes from `at`; fewer at the end, -1 when reading fails.
    virtual std::int64_t readAt(std::int64_t at, void* to, std::int64_t n) = 0;
};

// An open file, read with pread: the descriptor is the caller's and stays open.
class FileSource final : public Source {
public:
    FileSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    std::int64_t size() const override { return size_; }
    std::int64_t readAt(std::int64_t at, void* to, std::int64_t n) override;

private:
    int fd_;
    std::int64_t size_;
};

// Bytes in memory, which must outlive the source.
class MemorySource final : public Source {
public:
    MemorySource(const void* bytes, std::int64_t size) : bytes_(static_cast<const char*>(bytes)), size_(size) {}
    std::int64_t size() const override { return size_; }
    std::int64_t readAt(std::int64_t at, void* to, std::int64_t n) override;

private:
    const char* bytes_;
    std::int64_t size_;
};

// Reads a source front to back through a window of its own. Reading on grows the window up
// to 64 KiB; a jump ahead reads only a little, since segments skipped one after the other
// want only their headers. No call reads the source a byte at a time.
class Reader {
public:
    explicit Reader(Source& source, std::int64_t from = 0) : source_(source), at_(from) {}

    std::int64_t at() const { return at_; }
    std::int64_t size() const { return source_.size(); }
    std::int64_t left() const { return at_ < size() ? size() - at_ : 0; }
    bool failed() const { return failed_; }
    Source& source() const { return source_; }

    // The next byte, or -1 at the end (or when reading failed).
    int byte() {
        if (at_ < windowAt_ || at_ >= windowAt_ + windowLength_) {
            if (!refill()) return -1;
        }
        return static_cast<unsigned char>(window_[std::size_t(at_++ - windowAt_)]);
    }
    // `n` bytes (at most 8) big- or little-endian, or -1 when the source ends first.
    long long be(int n);
    long long le(int n);
    // Copies the next `n` bytes to `to`; false when the source ends first.
    bool take(void* to, std::int64_t n) { return read(to, n) == n; }
    bool take(std::string& to, std::int64_t n);
    // Copies up to `n` bytes to `to` and returns how many there were.
    std::int64_t read(void* to, std::int64_t n);
    // Moves on `n` bytes; false when that is past the end.
    bool skip(std::int64_t n) {
        at_ += n;
        return at_ <= size();
    }
    void seek(std::int64_t to) { at_ = to; }
    // Moves just past the next byte 0xFF; false when there is none before `until`.
    bool pastNextFF(std::int64_t until);

private:
    static constexpr std::int64_t kWindow = 64 * 1024, kJump = 256;
    bool refill();

    Source& source_;
    std::vector<char> window_ = std::vector<char>(kWindow);
    std::int64_t windowAt_ = 0, windowLength_ = 0, at_ = 0, want_ = kJump;
    bool failed_ = false;
};

// The parts of a source a decoder is given, in order: [at, at + length) each.
struct Pieces {
    struct Piece {
        std::int64_t at, length;
    };
    // More pieces than this, and the picture is refused: no camera or program writes one.
    static constexpr std::size_t kMost = 4096;

    std::vector<Piece> list;
    std::int64_t total = 0;
    void add(std::int64_t at, std::int64_t length);
    bool tooMany() const { return list.size() > kMost; }
};

// The pieces of a source, read one after the other as if they were the whole file.
class PiecesSource final : public Source {
public:
    PiecesSource(Source& source, const Pieces& pieces);
    std::int64_t size() const override { return total_; }
    std::int64_t readAt(std::int64_t at, void* to, std::int64_t n) override;

private:
    Source& source_;
    std::vector<Pieces::Piece> pieces_;
    std::vector<std::int64_t> starts_;
    std::int64_t total_ = 0;
};

}  // namespace loader
