// Loading pictures safely: no blocking on special files, four formats only, and before any
// decoder starts, a pass over the file that reads only what the format needs, measures what
// decoding will cost and hands the decoder just the parts of the file it uses.
#include "platform/picture.h"

#include "platform/widgets_p.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

int Picture::pixelWidth() const { return d_ ? d_->full.width() : 0; }
int Picture::pixelHeight() const { return d_ ? d_->full.height() : 0; }

Picture makePicture(QImage pixels, QSize full) {
    auto d = std::make_shared<Picture::Data>();
    d->pixels = std::move(pixels);
    d->full = full;
    return Picture(std::move(d));
}

namespace {

LoadResult failure(PictureError e) { return LoadResult{Picture(), e}; }

// The BMP decoder measures no side longer than this.
constexpr long long kDecoderMaxSide = 16384;

// More pieces than this between the parts a decoder needs and the parts it does not, and
// the picture is refused: no camera or program writes one like it.
constexpr std::size_t kMaxPieces = 4096;

// ---- where the bytes come from ----------------------------------------------------------

// The bytes of a picture, read where they lie: an open file, or bytes in memory.
class Source {
public:
    virtual ~Source() = default;
    virtual qint64 size() const = 0;
    // Up to `n` bytes from `at`; fewer at the end, -1 when reading fails.
    virtual qint64 readAt(qint64 at, char* to, qint64 n) = 0;
};

class FileSource final : public Source {
public:
    FileSource(int fd, qint64 size) : fd_(fd), size_(size) {}
    qint64 size() const override { return size_; }
    qint64 readAt(qint64 at, char* to, qint64 n) override {
        qint64 got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd_, to + got, static_cast<size_t>(n - got), at + got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return got > 0 ? got : -1;
            if (r == 0) break;
            got += r;
        }
        return got;
    }

private:
    int fd_;
    qint64 size_;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qint64 size() const override { return bytes_.size(); }
    qint64 readAt(qint64 at, char* to, qint64 n) override {
        if (at >= bytes_.size()) return 0;
        const qint64 take = std::min(n, bytes_.size() - at);
        std::memcpy(to, bytes_.constData() + at, static_cast<size_t>(take));
        return take;
    }

private:
    QByteArray bytes_;
};

// Reads a source front to back through a small window; skipping ahead reads nothing.
class Scanner {
public:
    explicit Scanner(Source& source) : source_(source), window_(kWindow, Qt::Uninitialized) {}

    qint64 at() const { return at_; }
    qint64 size() const { return source_.size(); }
    bool failed() const { return failed_; }

    // The next byte, or -1 at the end (or when reading failed).
    int byte() {
        if (!ready()) return -1;
        return quint8(window_[at_++ - windowAt_]);
    }
    // `n` bytes big-endian, or -1 when the source ends first.
    long long be(int n) {
        long long v = 0;
        for (int k = 0; k < n; ++k) {
            const int b = byte();
            if (b < 0) return -1;
            v = v << 8 | b;
        }
        return v;
    }
    long long le(int n) {
        long long v = 0;
        for (int k = 0; k < n; ++k) {
            const int b = byte();
            if (b < 0) return -1;
            v |= static_cast<long long>(b) << (8 * k);
        }
        return v;
    }
    // Fills `out` with the next `n` bytes; false when the source ends first.
    bool take(QByteArray& out, qint64 n) {
        out.resize(n);
        for (qint64 k = 0; k < n; ++k) {
            const int b = byte();
            if (b < 0) return false;
            out[k] = char(b);
        }
        return true;
    }
    // Moves on `n` bytes; false when that is past the end.
    bool skip(qint64 n) {
        at_ += n;
        return at_ <= source_.size();
    }
    // Moves just past the next byte 0xFF; false when there is none before `until`.
    bool pastNextFF(qint64 until) {
        while (at_ < until && ready()) {
            const char* from = window_.constData() + (at_ - windowAt_);
            const qint64 left = std::min(windowAt_ + windowLength_, until) - at_;
            if (const void* hit = std::memchr(from, 0xFF, static_cast<size_t>(left))) {
                at_ += static_cast<const char*>(hit) - from + 1;
                return true;
            }
            at_ += left;
        }
        return false;
    }

private:
    static constexpr qint64 kWindow = 64 * 1024, kJump = 256;
    bool ready() {
        if (at_ >= windowAt_ && at_ < windowAt_ + windowLength_) return true;
        if (failed_ || at_ >= source_.size()) return false;
        // Reading on from the window grows it; a jump ahead reads a little, since segments
        // skipped one after the other want only their headers.
        const bool onward = at_ == windowAt_ + windowLength_;
        want_ = onward ? std::min(2 * want_, kWindow) : kJump;
        const qint64 n = source_.readAt(at_, window_.data(), want_);
        if (n < 0) failed_ = true;
        windowAt_ = at_;
        windowLength_ = std::max<qint64>(n, 0);
        return windowLength_ > 0;
    }

    Source& source_;
    QByteArray window_;
    qint64 windowAt_ = 0, windowLength_ = 0, at_ = 0, want_ = kJump;
    bool failed_ = false;
};

// The parts of a source a decoder is given, in order: [at, at + length) each.
struct Pieces {
    struct Piece {
        qint64 at, length;
    };
    std::vector<Piece> list;
    qint64 total = 0;
    void add(qint64 at, qint64 length) {
        if (length <= 0) return;
        total += length;
        if (!list.empty() && list.back().at + list.back().length == at) {
            list.back().length += length;
            return;
        }
        list.push_back({at, length});
    }
    bool tooMany() const { return list.size() > kMaxPieces; }
};

// The pieces of a source, read one after the other as if they were the whole file.
class PiecesDevice final : public QIODevice {
public:
    PiecesDevice(Source& source, const Pieces& pieces) : source_(source), pieces_(pieces.list) {
        for (const auto& p : pieces_) {
            starts_.push_back(total_);
            total_ += p.length;
        }
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return total_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        qint64 done = 0, at = pos();
        auto n = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
        if (n == 0) return 0;
        for (--n; done < max && n < pieces_.size(); ++n) {
            const qint64 into = at - starts_[n];
            const qint64 want = std::min(max - done, pieces_[n].length - into);
            const qint64 got = source_.readAt(pieces_[n].at + into, data + done, want);
            if (got < 0) return done > 0 ? done : -1;
            done += got;
            at += got;
            if (got < want) break;  // the file shrank since it was measured
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    Source& source_;
    std::vector<Pieces::Piece> pieces_;
    std::vector<qint64> starts_;
    qint64 total_ = 0;
};

// ---- what each format needs -------------------------------------------------------------

// What a decoder is given and what it will cost, found before it starts.
struct Plan {
    PictureError error = PictureError::None;
    QByteArray format;
    QSize raw;          // the size as stored; a GIF's logical screen
    Pieces pieces;
};

PictureError tooCostly(long long width, long long height, long long bytesPerPixel) {
    if (width <= 0 || height <= 0) return PictureError::Damaged;
    // Each side alone first, so that the products below cannot overflow.
    if (width > kMaxPicturePixels || height > kMaxPicturePixels) return PictureError::TooManyPixels;
    if (width * height > kMaxPicturePixels) return PictureError::TooManyPixels;
    if (width * height * bytesPerPixel > kMaxDecoderBytes) return PictureError::TooManyPixels;
    return PictureError::None;
}

// JPEG: markers and their segments, scan after scan, to the end-of-picture marker. Comments
// and application segments other than the first JFIF, Exif and Adobe ones are skipped, not
// read; the scans are counted, and a picture stored in several of them is measured by the
// coefficients the decoder keeps for the whole picture.
PictureError scanJpeg(Scanner& s, Plan& plan) {
    if (s.be(2) != 0xFFD8) return PictureError::NotAPicture;
    plan.pieces.add(0, 2);
    bool frame = false, buffered = false, jfif = false, exif = false, adobe = false;
    int components = 0, scans = 0;
    long long width = 0, height = 0;
    int pending = -1;  // a marker found at the end of a scan's data
    for (;;) {
        int m = pending;
        pending = -1;
        if (m < 0) {
            if (s.byte() != 0xFF) return PictureError::Damaged;
            do m = s.byte();
            while (m == 0xFF);
        }
        if (m < 0) return PictureError::Damaged;  // cut short
        const qint64 markerAt = s.at() - 2;
        if (m == 0xD9) {
            plan.pieces.add(markerAt, 2);
            if (!frame || scans == 0) return PictureError::Damaged;
            break;
        }
        if (m == 0x00 || m == 0xD8) return PictureError::Damaged;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // stand-alone markers, out of place
        const long long length = s.be(2);
        if (length < 2) return PictureError::Damaged;
        const long long body = length - 2;

        const bool isFrame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (isFrame || m == 0xDA) {
            QByteArray b;
            if (!s.take(b, body)) return PictureError::Damaged;
            plan.pieces.add(markerAt, 2 + length);
            const auto at = [&](int k) { return k < b.size() ? int(quint8(b[k])) : -1; };
            if (isFrame) {
                if (frame || b.size() < 6) return PictureError::Damaged;
                frame = true;
                height = at(1) << 8 | at(2);
                width = at(3) << 8 | at(4);
                components = at(5);
                if (components < 1 || components > 4 || b.size() != 6 + 3 * components) return PictureError::Damaged;
                buffered = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
            } else {
                if (!frame || b.isEmpty()) return PictureError::Damaged;
                if (++scans > kMaxJpegScans) return PictureError::TooManyParts;
                // Components in scans of their own are gathered for the whole picture first.
                if (at(0) < components) buffered = true;
            }
            if (const PictureError e = tooCostly(width, height, buffered ? 2 * components : 0); e != PictureError::None)
                return e;
            if (m == 0xDA) {
                // The scan's coded data runs to the next marker that is neither a stuffed
                // zero nor a restart.
                const qint64 dataAt = s.at();
                const qint64 until = dataAt + kMaxCodedBytes - plan.pieces.total;
                for (;;) {
                    if (!s.pastNextFF(until)) return s.at() >= until ? PictureError::TooBig : PictureError::Damaged;
                    const qint64 ff = s.at() - 1;
                    int c = s.byte();
                    while (c == 0xFF) c = s.byte();
                    if (c < 0) return PictureError::Damaged;
                    if (c == 0x00 || (c >= 0xD0 && c <= 0xD7)) continue;
                    if (ff == dataAt) return PictureError::Damaged;  // a scan codes at least one block
                    plan.pieces.add(dataAt, ff - dataAt);
                    pending = c;
                    break;
                }
            }
        } else {
            bool keep = m == 0xDB || m == 0xC4 || m == 0xCC || m == 0xDD;
            qint64 skipped = body;
            QByteArray id;
            if (m == 0xE0 || m == 0xE1 || m == 0xEE) {
                const qint64 idLength = std::min<qint64>(body, 6);
                if (!s.take(id, idLength)) return PictureError::Damaged;
                skipped -= idLength;
                if (m == 0xE0 && !jfif) keep = jfif = true;
                if (m == 0xE1 && !exif && id == QByteArray("Exif\0\0", 6)) keep = exif = true;
                if (m == 0xEE && !adobe) keep = adobe = true;
            }
            if (!s.skip(skipped)) return PictureError::Damaged;
            if (keep) plan.pieces.add(markerAt, 2 + length);
        }
        if (plan.pieces.tooMany()) return PictureError::TooManyParts;
    }
    plan.format = "jpeg";
    plan.raw = QSize(int(width), int(height));
    return PictureError::None;
}

// PNG: chunk by chunk to the end chunk. The decoder is given the chunks that make the
// pixels and their colours; text, time stamps, animation and the like are skipped unread.
PictureError scanPng(Scanner& s, Plan& plan) {
    QByteArray signature;
    if (!s.take(signature, 8) || signature != QByteArray("\x89PNG\r\n\x1a\n", 8)) return PictureError::NotAPicture;
    plan.pieces.add(0, 8);
    bool header = false;
    for (;;) {
        const qint64 chunkAt = s.at();
        const long long length = s.be(4);
        QByteArray type;
        if (length < 0 || !s.take(type, 4)) return PictureError::Damaged;  // cut short
        if (length > 0x7FFFFFFF) return PictureError::Damaged;
        if (!header) {
            if (type != "IHDR" || length != 13) return PictureError::Damaged;
            header = true;
            const long long width = s.be(4), height = s.be(4);
            const int depth = s.byte(), colour = s.byte();
            if (colour < 0 || !s.skip(3 + 4)) return PictureError::Damaged;
            // Qt holds 16-bit channels at eight bytes a pixel, palette and grey pictures at
            // one and then at four more to be scaled, everything else at four.
            const long long perPixel = depth == 16 ? 8 : (colour == 3 || colour == 0) ? 5 : 4;
            if (const PictureError e = tooCostly(width, height, perPixel); e != PictureError::None) return e;
            plan.raw = QSize(int(width), int(height));
            plan.pieces.add(chunkAt, 8 + 13 + 4);
            continue;
        }
        const bool critical = !(quint8(type[0]) & 0x20);
        static const QByteArray colours[] = {"tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"};
        const bool keep = critical || std::find(std::begin(colours), std::end(colours), type) != std::end(colours);
        if (!s.skip(length + 4)) return PictureError::Damaged;  // cut short
        if (keep) plan.pieces.add(chunkAt, 12 + length);
        if (plan.pieces.tooMany()) return PictureError::TooManyParts;
        if (type == "IEND") break;
    }
    plan.format = "png";
    return PictureError::None;
}

// GIF: the header and its colours, the extensions that say how the first frame is drawn,
// and the first frame to its last data block. Comments, application blocks and every
// later frame are skipped; the decoder shows only the first frame.
PictureError scanGif(Scanner& s, Plan& plan) {
    QByteArray head;
    if (!s.take(head, 6) || (head != "GIF87a" && head != "GIF89a")) return PictureError::NotAPicture;
    const long long screenW = s.le(2), screenH = s.le(2);
    const int packed = s.byte();
    if (packed < 0 || !s.skip(2)) return PictureError::Damaged;
    if ((packed & 0x80) && !s.skip(3ll << ((packed & 7) + 1))) return PictureError::Damaged;
    plan.pieces.add(0, s.at());
    QSize frame;
    // Past the sub-blocks of data that follow: a length byte each, a zero at the end.
    // A frame's data counts towards what the decoder may be given: reading stops there.
    const auto pastBlocks = [&s, &plan](qint64 countedFrom) {
        for (int n = s.byte(); n != 0; n = s.byte()) {
            if (n < 0 || !s.skip(n)) return false;
            if (countedFrom >= 0 && plan.pieces.total + s.at() - countedFrom > kMaxCodedBytes) return false;
        }
        return true;
    };
    for (;;) {
        const qint64 blockAt = s.at();
        const int block = s.byte();
        if (block == 0x21) {
            const int label = s.byte();
            if (label < 0 || !pastBlocks(-1)) return PictureError::Damaged;
            if (label == 0xF9) plan.pieces.add(blockAt, s.at() - blockAt);
        } else if (block == 0x2C) {
            if (!s.skip(4)) return PictureError::Damaged;  // where the frame stands
            const long long w = s.le(2), h = s.le(2);
            frame = QSize(int(std::max(0ll, w)), int(std::max(0ll, h)));
            const int local = s.byte();
            if (local < 0 || ((local & 0x80) && !s.skip(3ll << ((local & 7) + 1)))) return PictureError::Damaged;
            if (s.byte() < 0) return PictureError::Damaged;
            if (!pastBlocks(blockAt))  // cut short, or more than a decoder is given
                return plan.pieces.total + s.at() - blockAt > kMaxCodedBytes ? PictureError::TooBig
                                                                             : PictureError::Damaged;
            plan.pieces.add(blockAt, s.at() - blockAt);
            // The decoder draws the frame on the screen, and holds the larger of the two.
            const long long most = std::max(screenW * screenH, w * h);
            if (const PictureError e = tooCostly(most, 1, 4); e != PictureError::None) return e;
            break;
        } else {
            return PictureError::Damaged;  // the end, or junk, before any frame
        }
        if (plan.pieces.tooMany()) return PictureError::TooManyParts;
    }
    plan.format = "gif";
    plan.raw = QSize(int(screenW), int(screenH));
    // A screen without area is no screen: the decoder shows the frame alone.
    if (screenW == 0 || screenH == 0) plan.raw = frame;
    return PictureError::None;
}

// BMP: the headers only; the decoder reads the pixels it needs from where they start.
PictureError scanBmp(Scanner& s, Plan& plan) {
    if (s.be(2) != 0x424D) return PictureError::NotAPicture;
    if (!s.skip(8)) return PictureError::Damaged;
    const long long pixelsAt = s.le(4), header = s.le(4);
    static constexpr long long kinds[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kinds), std::end(kinds), header) == std::end(kinds)) return PictureError::Damaged;
    long long w = 0, h = 0, planes = 0, bits = 0, compression = 0;
    if (header == 12) {
        w = s.le(2);
        h = s.le(2);
        planes = s.le(2);
        bits = s.le(2);
    } else {
        w = std::abs(static_cast<long long>(static_cast<qint32>(s.le(4))));
        h = std::abs(static_cast<long long>(static_cast<qint32>(s.le(4))));
        planes = s.le(2);
        bits = s.le(2);
        compression = header >= 40 ? s.le(4) : 0;
    }
    if (planes != 1 || bits <= 0 || compression < 0) return PictureError::Damaged;
    if (w > kDecoderMaxSide || h > kDecoderMaxSide) return PictureError::TooManyPixels;
    // A palette picture is held at one byte a pixel, then at four more to be scaled.
    const long long perPixel = bits <= 8 ? 5 : 4;
    if (const PictureError e = tooCostly(w, h, perPixel); e != PictureError::None) return e;
    // Rows stored plainly must all be there.
    if ((compression == 0 || compression == 3) && pixelsAt > 0 && bits <= 32) {
        const long long row = (w * bits + 31) / 32 * 4;
        if (pixelsAt + row * h > s.size()) return PictureError::Damaged;
    }
    plan.pieces.add(0, s.size());
    plan.format = "bmp";
    plan.raw = QSize(int(w), int(h));
    return PictureError::None;
}

Plan planFor(Source& source) {
    Plan plan;
    Scanner s(source);
    QByteArray magic(8, 0);
    const qint64 n = source.readAt(0, magic.data(), magic.size());
    if (n < 0) {
        plan.error = PictureError::Unreadable;
        return plan;
    }
    magic.truncate(n);
    if (magic.startsWith("\xFF\xD8")) {
        plan.error = scanJpeg(s, plan);
    } else if (magic.startsWith("\x89PNG")) {
        plan.error = scanPng(s, plan);
    } else if (magic.startsWith("GIF8")) {
        plan.error = scanGif(s, plan);
    } else if (magic.startsWith("BM")) {
        plan.error = scanBmp(s, plan);
    } else {
        plan.error = PictureError::NotAPicture;
    }
    if (plan.error == PictureError::None && (plan.format == "jpeg" || plan.format == "gif")) {
        if (plan.pieces.total > kMaxCodedBytes) plan.error = PictureError::TooBig;
    }
    if (s.failed()) plan.error = PictureError::Unreadable;
    return plan;
}

// Pixels are held at most kHeldMaxSide along the longer side, in the picture's own proportions.
QSize heldSize(QSize raw) {
    const int longest = std::max(raw.width(), raw.height());
    if (longest <= kHeldMaxSide) return raw;
    const double f = double(kHeldMaxSide) / longest;
    return QSize(std::max(1, int(std::lround(raw.width() * f))), std::max(1, int(std::lround(raw.height() * f))));
}

LoadResult decodePlanned(Source& source, const Plan& plan) {
    PiecesDevice device(source, plan.pieces);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&device, plan.format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize raw = plan.raw;
    if (raw.isEmpty()) return failure(PictureError::Damaged);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;

    // JPEG scales in the decoder itself; the other formats decode whole and then shrink.
    // The scaled size is in the stored orientation too, so the held pixels come out
    // upright in the same proportions as the full size.
    const QSize held = heldSize(raw);
    if (held != raw && plan.format == "jpeg") reader.setScaledSize(held);
    static const bool limited = [] {
        // Room for the largest picture any decoder may hold, and no more.
        QImageReader::setAllocationLimit(int((kMaxDecoderBytes >> 20) + 64));
        return true;
    }();
    (void)limited;

    QImage image = reader.read();
    if (image.isNull()) return failure(PictureError::Damaged);
    // Whatever a decoder made of the header, the pixels are held at the size planned.
    const QSize planned = turned ? held.transposed() : held;
    if (image.size() != planned) {
        // Scaling wants colours it can average; turning them so in place needs no copy.
        if (image.depth() == 64) {
            if (image.hasAlphaChannel()) image.convertTo(QImage::Format_RGBA64_Premultiplied);
        } else if (image.hasAlphaChannel()) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        } else if (image.depth() != 32) {
            image.convertTo(QImage::Format_RGB32);
        }
        image = image.scaled(planned, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    const QSize full = turned ? raw.transposed() : raw;
    if (image.hasAlphaChannel()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    else if (image.depth() == 64) image.convertTo(QImage::Format_RGB32);
    return LoadResult{makePicture(std::move(image), full), PictureError::None};
}

// What the decoders freed goes back to the system rather than staying with the game.
void giveBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

LoadResult decode(Source& source) {
    if (source.size() == 0) return failure(PictureError::Empty);
    LoadResult result;
    {
        const Plan plan = planFor(source);
        result = plan.error != PictureError::None ? failure(plan.error) : decodePlanned(source, plan);
    }
    giveBackFreedMemory();
    return result;
}

// Opens a regular file for reading, refusing anything else before a single byte is read.
PictureError openFile(const std::string& path, int& fd, qint64& size) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return PictureError::Missing;
        if (errno == EISDIR) return PictureError::NotAFile;
        if (errno == ELOOP) return PictureError::LinkLoops;
        return PictureError::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return PictureError::Unreadable;
    if (!S_ISREG(st.st_mode)) return PictureError::NotAFile;
    if (st.st_size == 0) return PictureError::Empty;
    if (st.st_size > kMaxPictureFileBytes) return PictureError::TooBig;
    size = st.st_size;
    return PictureError::None;
}

}  // namespace

LoadResult decodePicture(const std::string& bytes) {
    MemorySource source(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return decode(source);
}

LoadResult LoadPicture(const std::string& path) {
    if (path.starts_with(":/")) {
        QFile resource(QString::fromStdString(path));
        if (!resource.open(QIODevice::ReadOnly)) return failure(PictureError::Missing);
        MemorySource source(resource.readAll());
        return decode(source);
    }
    int fd = -1;
    qint64 size = 0;
    const PictureError e = openFile(path, fd, size);
    struct FdCloser {
        int fd;
        ~FdCloser() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    if (e != PictureError::None) return failure(e);
    FileSource source(fd, size);
    return decode(source);
}

Picture iconPicture(const std::string& resource, int size) {
    QImageReader reader(QString::fromStdString(resource), "ico");
    for (int n = 0; n < std::max(1, reader.imageCount()); ++n) {
        if (n > 0 && !reader.jumpToImage(n)) break;
        QImage image = reader.read();
        if (image.width() == size) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
            const QSize full = image.size();
            return makePicture(std::move(image), full);
        }
    }
    return Picture();
}

std::string describe(PictureError e) {
    switch (e) {
    case PictureError::None: return "The picture is fine.";
    case PictureError::Missing: return "The file is not there any more.";
    case PictureError::NotAFile: return "This is not a file but a folder or a device.";
    case PictureError::Unreadable: return "The file cannot be read; you may not have permission to open it.";
    case PictureError::LinkLoops: return "The file is a link that loops back on itself and never reaches a picture.";
    case PictureError::Empty: return "The file is empty.";
    case PictureError::TooBig: return "The file is too large to be a picture the game can use.";
    case PictureError::TooManyPixels: return "The picture is too large: it has too many pixels to open.";
    case PictureError::TooManyParts:
        return "The picture is stored in more parts than any camera or program writes, and cannot be opened.";
    case PictureError::NotAPicture: return "The file is not a BMP, JPEG, GIF or PNG picture.";
    case PictureError::Damaged: return "The picture is damaged and cannot be read.";
    }
    return "The picture cannot be used.";
}

}  // namespace platform
