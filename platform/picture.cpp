// Loading pictures safely: bounded reads, no blocking on special files, three formats only.
#include "platform/picture.h"

#include "platform/widgets_p.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <cerrno>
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

LoadResult decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return failure(PictureError::Empty);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);

    // Only the three formats the game offers reach a decoder.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "bmp" && format != "jpeg" && format != "gif") return failure(PictureError::NotAPicture);

    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty()) return failure(PictureError::Damaged);
    const long long pixels = 1ll * raw.width() * raw.height();
    if (pixels > kMaxPicturePixels) return failure(PictureError::TooManyPixels);

    // JPEG scales in the decoder itself; the other formats decode whole and then shrink.
    const QSize held(std::min(raw.width(), kHeldMaxSide), std::min(raw.height(), kHeldMaxSide));
    if (held != raw) reader.setScaledSize(held);
    QImageReader::setAllocationLimit(1024);

    QImage image = reader.read();
    if (image.isNull()) return failure(PictureError::Damaged);

    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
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
