// Pictures as the game holds them, loaded through the pictures library: built-in ones in
// the game's own process, every other file in a decoding process of its own.
#include "platform/picture.h"

#include "platform/widgets_p.h"

#include "pictures/decode.h"
#include "pictures/decoder.h"

#include <QApplication>
#include <QCursor>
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

Picture lastingPicture(const std::uint32_t* pixels, int width, int height, bool hasAlpha, int fullWidth,
                       int fullHeight) {
    const QImage image(reinterpret_cast<const uchar*>(pixels), width, height, qsizetype(width) * 4,
                       hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return makePicture(image, QSize(fullWidth, fullHeight));
}

namespace {

LoadResult failure(PictureError e) { return LoadResult{Picture(), e}; }

// The pixels of a decoded picture as an image the game can draw, with no copy.
LoadResult toResult(loader::Decoded&& d) {
    if (!d.ok()) return failure(d.error);
    auto* pixels = new std::vector<std::uint32_t>(std::move(d.held.pixels));
    const QImage image(reinterpret_cast<const uchar*>(pixels->data()), d.held.size.width, d.held.size.height,
                       qsizetype(d.held.size.width) * 4,
                       d.held.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32,
                       [](void* p) { delete static_cast<std::vector<std::uint32_t>*>(p); }, pixels);
    return LoadResult{makePicture(image, QSize(d.full.width, d.full.height)), PictureError::None};
}

// Opens a regular file for reading, refusing anything else before a single byte is read.
PictureError openFile(const std::string& path, int& fd, struct stat& st) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return PictureError::Missing;
        if (errno == EISDIR) return PictureError::NotAFile;
        if (errno == ELOOP) return PictureError::LinkLoops;
        return PictureError::Unreadable;
    }
    if (::fstat(fd, &st) != 0) return PictureError::Unreadable;
    if (!S_ISREG(st.st_mode)) return PictureError::NotAFile;
    if (st.st_size == 0) return PictureError::Empty;
    if (st.st_size > kMaxPictureFileBytes) return PictureError::TooBig;
    return PictureError::None;
}

// While a picture decodes, the windows go on painting. The game's timers wait, and so does
// whatever the player does, until the answer is in; a wait longer than a moment shows the
// busy pointer.
class KeptAlive {
public:
    ~KeptAlive() {
        if (busy_) QApplication::restoreOverrideCursor();
    }
    void operator()(int elapsedMs) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (elapsedMs >= kMomentMs && !busy_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            busy_ = true;
        }
        const TimersHeld held;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    static constexpr int kMomentMs = 150;
    bool busy_ = false;
};

// The file last decoded and what it gave: a file picked in the chooser and then taken with
// "Ok" is decoded once, as long as it has not changed in between.
struct LastLoad {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};
    LoadResult result;
    bool matches(const struct stat& st) const {
        return st.st_dev == device && st.st_ino == inode && st.st_size == size &&
               st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec;
    }
};
LastLoad& lastLoad() {
    static LastLoad last;
    return last;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Decodes in the game's own process, then gives the decoder's memory back.
LoadResult decodeHere(loader::Source& source) {
    LoadResult result = toResult(loader::decode(source));
    loader::giveBackFreedMemory();
    return result;
}

}  // namespace

LoadResult decodePicture(const std::string& bytes) {
    loader::MemorySource source(bytes.data(), std::int64_t(bytes.size()));
    return decodeHere(source);
}

LoadResult LoadPicture(const std::string& path) {
    if (path.starts_with(":/")) {
        QFile resource(QString::fromStdString(path));
        if (!resource.open(QIODevice::ReadOnly)) return failure(PictureError::Missing);
        const QByteArray bytes = resource.readAll();
        loader::MemorySource source(bytes.constData(), bytes.size());
        return decodeHere(source);
    }
    int fd = -1;
    struct stat st {};
    const PictureError e = openFile(path, fd, st);
    const FdCloser closer{fd};
    if (e != PictureError::None) return failure(e);
    LastLoad& last = lastLoad();
    if (last.matches(st)) return last.result;
    LoadResult result;
    {
        KeptAlive keptAlive;
        result = toResult(loader::decodeApart(fd, st.st_size, std::ref(keptAlive)));
    }
    last = LastLoad{st.st_dev, st.st_ino, st.st_size, st.st_mtim, result};
    return result;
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
    case PictureError::TooSlow: return "The picture takes too long to open.";
    }
    return "The picture cannot be used.";
}

}  // namespace platform
