// Loading pictures safely: bounded reads, no blocking on special files, three formats only.
#include "platform/picture.h"

#include "platform/widgets_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads a whole regular file, refusing anything else before a single byte is read.
PictureError readFile(const std::string& path, QByteArray& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return PictureError::Missing;
        if (errno == EISDIR) return PictureError::NotAFile;
        return PictureError::Unreadable;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return PictureError::Unreadable;
    if (!S_ISREG(st.st_mode)) return PictureError::NotAFile;
    if (st.st_size == 0) return PictureError::Empty;
    if (st.st_size > kMaxPictureFileBytes) return PictureError::TooBig;

    out.resize(static_cast<qsizetype>(st.st_size));
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, static_cast<size_t>(out.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return PictureError::Unreadable;
        if (n == 0) break;  // the file shrank while we read it
        got += n;
    }
    out.truncate(got);
    return got == 0 ? PictureError::Empty : PictureError::None;
}

// The little-endian number of `bytes` bytes at `at`.
quint32 le(const QByteArray& b, qsizetype at, int bytes) {
    quint32 v = 0;
    for (int n = bytes - 1; n >= 0; --n) v = v << 8 | quint8(b[at + n]);
    return v;
}

// The pixels a picture claims in its header, read from the bytes themselves for the
// formats whose decoder does not report an oversized claim: BMP refuses to measure a side
// beyond kDecoderMaxSide (`sideTooLong` tells of such a side), and GIF measures one frame
// while it draws on a screen whose size the header gives apart. 0 when the header is too
// short, or of a kind that says nothing.
long long claimedPixels(const QByteArray& b, const QByteArray& format, bool& sideTooLong) {
    sideTooLong = false;
    const auto area = [](long long w, long long h) { return w * h; };
    if (format == "bmp" && b.size() >= 30) {
        // Only a header of a known kind, for one plane, says anything about the size.
        const quint32 header = le(b, 14, 4);
        constexpr quint32 kinds[] = {12, 16, 40, 52, 56, 64, 108, 124};
        if (std::find(std::begin(kinds), std::end(kinds), header) == std::end(kinds)) return 0;
        if (le(b, header == 12 ? 22 : 26, 2) != 1) return 0;
        long long w = 0, h = 0;
        if (header == 12) {
            w = le(b, 18, 2);
            h = le(b, 20, 2);
        } else {
            w = std::abs(static_cast<long long>(static_cast<qint32>(le(b, 18, 4))));
            h = std::abs(static_cast<long long>(static_cast<qint32>(le(b, 22, 4))));
        }
        sideTooLong = w > kDecoderMaxSide || h > kDecoderMaxSide;
        return area(w, h);
    }
    if (format == "gif" && b.size() >= 13) {
        long long most = area(le(b, 6, 2), le(b, 8, 2));
        // Past the colour table and any extensions, the first frame's own size.
        qsizetype at = 13;
        if (quint8(b[10]) & 0x80) at += 3 << ((quint8(b[10]) & 7) + 1);
        while (at < b.size()) {
            const quint8 block = quint8(b[at]);
            if (block == 0x2C && at + 9 <= b.size()) {
                most = std::max(most, area(le(b, at + 5, 2), le(b, at + 7, 2)));
                break;
            }
            if (block != 0x21 || at + 2 >= b.size()) break;
            at += 2;  // the introducer and the label, then data in sized chunks
            while (at < b.size() && quint8(b[at]) != 0) at += 1 + quint8(b[at]);
            ++at;
        }
        return most;
    }
    return 0;
}

// Pixels are held at most kHeldMaxSide along the longer side, in the picture's own proportions.
QSize heldSize(QSize raw) {
    const int longest = std::max(raw.width(), raw.height());
    if (longest <= kHeldMaxSide) return raw;
    const double f = double(kHeldMaxSide) / longest;
    return QSize(std::max(1, int(std::lround(raw.width() * f))), std::max(1, int(std::lround(raw.height() * f))));
}

LoadResult decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return failure(PictureError::Empty);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);

    // Only the three formats the game offers reach a decoder.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "bmp" && format != "jpeg" && format != "gif") return failure(PictureError::NotAPicture);

    // An oversized claim fails here, before a decoder allocates anything for it.
    bool sideTooLong = false;
    if (claimedPixels(bytes, format, sideTooLong) > kMaxPicturePixels || sideTooLong)
        return failure(PictureError::TooManyPixels);

    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // The size as stored; an orientation tag turns it upright only once decoded.
    QSize raw = reader.size();
    // A top-down BMP gives its height as negative.
    if (format == "bmp" && raw.height() < 0) raw.setHeight(-raw.height());
    // A GIF is drawn on its logical screen, which may be larger than its first frame.
    if (format == "gif" && bytes.size() >= 10 && le(bytes, 6, 2) > 0 && le(bytes, 8, 2) > 0)
        raw = QSize(int(le(bytes, 6, 2)), int(le(bytes, 8, 2)));
    if (!raw.isValid() || raw.isEmpty()) return failure(PictureError::Damaged);
    const long long pixels = 1ll * raw.width() * raw.height();
    if (pixels > kMaxPicturePixels) return failure(PictureError::TooManyPixels);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;

    // JPEG scales in the decoder itself; the other formats decode whole and then shrink.
    // The scaled size is in the stored orientation too, so the held pixels come out
    // upright in the same proportions as the full size.
    const QSize held = heldSize(raw);
    if (held != raw) reader.setScaledSize(held);
    static const bool limited = [] {
        // Room for the largest picture accepted, decoded whole, and no more.
        QImageReader::setAllocationLimit(int((kMaxPicturePixels * 4 >> 20) + 64));
        return true;
    }();
    (void)limited;

    QImage image = reader.read();
    if (image.isNull()) return failure(PictureError::Damaged);
    // Whatever a decoder made of the header, the pixels are held at the size planned.
    const QSize planned = turned ? held.transposed() : held;
    if (image.size() != planned) image = image.scaled(planned, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QSize full = turned ? raw.transposed() : raw;
    if (image.hasAlphaChannel()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return LoadResult{makePicture(std::move(image), full), PictureError::None};
}

}  // namespace

LoadResult decodePicture(const std::string& bytes) {
    return decode(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

LoadResult LoadPicture(const std::string& path) {
    QByteArray bytes;
    if (path.starts_with(":/")) {
        QFile resource(QString::fromStdString(path));
        if (!resource.open(QIODevice::ReadOnly)) return failure(PictureError::Missing);
        bytes = resource.readAll();
    } else if (const PictureError e = readFile(path, bytes); e != PictureError::None) {
        return failure(e);
    }
    return decode(bytes);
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
    case PictureError::Empty: return "The file is empty.";
    case PictureError::TooBig: return "The file is too large to be a picture the game can use.";
    case PictureError::TooManyPixels: return "The picture is too large: it has too many pixels to open.";
    case PictureError::NotAPicture: return "The file is not a BMP, JPEG or GIF picture.";
    case PictureError::Damaged: return "The picture is damaged and cannot be read.";
    }
    return "The picture cannot be used.";
}

}  // namespace platform
