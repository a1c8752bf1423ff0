// Pictures as the game holds them, loaded through the pictures library: built-in ones in
// the game's own process, every other file in a decoding process of its own.
#include "platform/picture.h"

#include "platform/widgets_p.h"

#include "pictures/decode.h"
#include "pictures/client/decoder.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcutEvent>
#include <QWindow>

#include <memory>
#include <optional>
#include <vector>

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

Picture withDoubledPixels(const Picture& picture, const Picture& doubled) {
    if (picture.isNull() || doubled.isNull()) return picture;
    Q_ASSERT(doubled.data()->full == picture.data()->full * 2);
    auto d = std::make_shared<Picture::Data>(*picture.data());
    d->doubled = doubled.data()->pixels;
    return Picture(std::move(d));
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

// While a picture decodes, the windows go on painting and the player stays in charge:
// Escape takes the picture back, the close box closes and Ctrl+Q quits, each ending the
// decoding at once. Everything else the player does waits until the answer is in, and so do
// the game's timers; a wait longer than a moment shows the busy pointer.
class KeptAlive final : public QObject {
public:
    KeptAlive() {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeptAlive() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
        if (busy_) QApplication::restoreOverrideCursor();
    }
    bool operator()(int elapsedMs) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
        if (elapsedMs >= kMomentMs && !busy_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            busy_ = true;
        }
        if (!cancelled_) {
            const TimersHeld timersHeld;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return !cancelled_;
    }
    bool cancelled() const { return cancelled_; }
    // What the player did meanwhile, delivered once the handler that loads is over; of a
    // load taken back, only what came after the key that took it back (which may come in
    // with it, before the wait has seen it). A window that has gone, or one a message box
    // now blocks, gets nothing.
    void passOnHeld() {
        if (cancelled_) held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(heldBeforeCancel_));
        if (held_.empty()) return;
        auto events = std::make_shared<std::vector<Held>>(std::move(held_));
        postWhenFree(QCoreApplication::instance(), [events] {
            for (Held& h : *events) {
                if (!h.receiver) continue;
                if (const QWidget* modal = QApplication::activeModalWidget()) {
                    const QWidget* w = qobject_cast<QWidget*>(h.receiver.data());
                    const QWindow* window = qobject_cast<QWindow*>(h.receiver.data());
                    const bool inside = (w && w->window() == modal) || (window && window == modal->windowHandle());
                    if (!inside) continue;
                }
                QCoreApplication::sendEvent(h.receiver.data(), h.event.get());
            }
        });
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(e);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
                cancel();
                return true;
            }
            if (key->key() == Qt::Key_Q && mods == Qt::ControlModifier) {
                // The quit shortcut goes on to quit; the decoding ends first.
                cancel();
                return e->type() == QEvent::KeyPress;
            }
            return e->type() == QEvent::KeyPress && hold(receiver, e);
        }
        case QEvent::Shortcut:
            if (static_cast<QShortcutEvent*>(e)->key() == QKeySequence(Qt::CTRL | Qt::Key_Q)) return false;
            return hold(receiver, e);
        case QEvent::Close:
            // The close box: the window closes, and what it was loading goes.
            if (receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->isWindow() : receiver->isWindowType())
                cancel();
            return false;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: return hold(receiver, e);
        default: return false;
        }
    }

private:
    static constexpr int kMomentMs = 150;
    static constexpr std::size_t kMostHeld = 256;
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    void cancel() {
        if (!cancelled_) heldBeforeCancel_ = held_.size();
        cancelled_ = true;
    }
    bool hold(QObject* receiver, QEvent* e) {
        // Of the pointer's moves, only the last one counts.
        if (e->type() == QEvent::MouseMove && held_.size() > (cancelled_ ? heldBeforeCancel_ : 0) &&
            held_.back().event->type() == QEvent::MouseMove && held_.back().receiver == receiver) {
            held_.back().event.reset(e->clone());
            return true;
        }
        if (held_.size() < kMostHeld) held_.push_back({receiver, std::unique_ptr<QEvent>(e->clone())});
        return true;
    }
    bool busy_ = false;
    bool cancelled_ = false;
    std::size_t heldBeforeCancel_ = 0;
    std::vector<Held> held_;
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

namespace {

// A picture file handed to its decoding process before the game waits for it.
struct Started {
    std::string path;
    PictureError error = PictureError::None;
    struct stat st {};
    bool cached = false;
    bool takenBack = false;  // Escape came before the game's wait for it began
    loader::PendingDecode decode;
};

// While a picture started ahead waits for the handler that loads it (a dropped file's is
// posted after the drop), Escape already takes it back, as it does once the wait has begun:
// the key may come in the moment the window has the keyboard, before the handler runs.
class EscapeAhead final : public QObject {
public:
    explicit EscapeAhead(Started& started) : started_(started) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeAhead() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        if (e->type() == QEvent::KeyPress && !started_.takenBack) {
            started_.takenBack = true;
            started_.decode = loader::PendingDecode{};  // ends the decoding at once
        }
        return true;
    }

private:
    Started& started_;
};

// The one picture started ahead of its load: named on the command line, or dropped.
std::optional<Started>& ahead() {
    static std::optional<Started> started;
    return started;
}
std::unique_ptr<EscapeAhead>& escapeAhead() {
    static std::unique_ptr<EscapeAhead> watch;
    return watch;
}

int loading = 0;  // loads being waited for

// The decoding the launcher (launcher.cpp) started for the file named on the command line,
// taken over once: by the load of the file it decodes, `st`, or else ended.
loader::PendingDecode decodingAhead(const struct stat* st) {
    const char* value = std::getenv("TAVELO_DECODING");
    if (!value) return {};
    const std::string text = value;
    ::unsetenv("TAVELO_DECODING");
    unsigned long long dev = 0, ino = 0;
    long long size = 0, seconds = 0, nanoseconds = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%llu %llu %lld %lld %lld %n", &dev, &ino, &size, &seconds, &nanoseconds, &used) < 5 ||
        used <= 0)
        return {};
    loader::PendingDecode ahead = loader::PendingDecode::adopt(text.substr(std::size_t(used)));
    const bool same = st && dev == st->st_dev && ino == st->st_ino && size == st->st_size &&
                      seconds == st->st_mtim.tv_sec && nanoseconds == st->st_mtim.tv_nsec;
    if (same) return ahead;
    return {};  // the one taken over ends here
}

// Opens the file, and unless it was the last one decoded, starts its decoding. Nothing of
// the file is read here: its check runs in the decoding process.
Started startLoad(const std::string& path) {
    Started s;
    s.path = path;
    int fd = -1;
    s.error = openFile(path, fd, s.st);
    const FdCloser closer{fd};
    if (s.error != PictureError::None) return s;
    if (lastLoad().matches(s.st)) {
        s.cached = true;
        return s;
    }
    s.decode = decodingAhead(&s.st);
    if (!s.decode.pending()) s.decode = loader::PendingDecode::start(fd, s.st.st_size);
    return s;
}

LoadResult finishLoad(Started s) {
    if (s.error != PictureError::None) return failure(s.error);
    LastLoad& last = lastLoad();
    if (s.cached) return last.matches(s.st) ? last.result : finishLoad(startLoad(s.path));
    LoadResult result;
    {
        ++loading;
        KeptAlive keptAlive;
        result = toResult(s.decode.finish(std::ref(keptAlive)));
        keptAlive.passOnHeld();
        --loading;
    }
    if (result.error == PictureError::Cancelled) return result;
    last = LastLoad{s.st.st_dev, s.st.st_ino, s.st.st_size, s.st.st_mtim, result};
    return result;
}

}  // namespace

void startLoadingPicture(const std::string& path) {
    // One decoder at a time: while a picture loads, another waits for its own load.
    if (loading > 0 || path.starts_with(":/")) return;
    escapeAhead().reset();
    ahead().reset();
    ahead() = startLoad(path);
    if (ahead()->decode.pending()) escapeAhead() = std::make_unique<EscapeAhead>(*ahead());
}

void noPictureAhead() { decodingAhead(nullptr); }

bool waitingForPicture() { return loading > 0; }

LoadResult LoadPicture(const std::string& path) {
    if (path.starts_with(":/")) {
        QFile resource(QString::fromStdString(path));
        if (!resource.open(QIODevice::ReadOnly)) return failure(PictureError::Missing);
        const QByteArray bytes = resource.readAll();
        loader::MemorySource source(bytes.constData(), bytes.size());
        return decodeHere(source);
    }
    std::optional<Started>& early = ahead();
    if (early && early->path == path) {
        escapeAhead().reset();
        Started s = std::move(*early);
        early.reset();
        if (s.takenBack) return failure(PictureError::Cancelled);
        return finishLoad(std::move(s));
    }
    return finishLoad(startLoad(path));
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
    case PictureError::NotAPicture: return "The file is not a picture the game can open.";
    case PictureError::Damaged: return "The picture is damaged and cannot be read.";
    case PictureError::TooSlow: return "The picture takes too long to open.";
    case PictureError::Cancelled: return "The picture was not opened.";
    }
    return "The picture cannot be used.";
}

}  // namespace platform
