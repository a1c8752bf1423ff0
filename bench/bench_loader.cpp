// The picture loader against the worst file of each kind: for each, in a child process of
// its own, the time until the loader answers (a click on the file in the chooser, and
// again "Ok", each load it once), how far resident memory rises above rest while loading,
// how much stays once the picture is held, and how much of the file is read.
// The game's budget: an answer within 2 s, at most 256 MB above rest while loading (the
// decoding process's memory counted in), within 20 MB of rest afterwards. First of all, what
// decoding in a process of its own costs over decoding in the game's (alone with
// --process-cost).
#include "photograph.h"
#include "picture_files.h"
#include "picture_probe.h"

#include "pictures/decode.h"
#include "pictures/client/decoder.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf = picture_files;
using platform::PictureError;

namespace {

constexpr qint64 kMiB = 1 << 20;

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes, qint64 size = 0) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    if (size > bytes.size()) f.resize(size);
    return f.fileName();
}

// A 64 x 64 JPEG among 250 MB of comment segments, half before its frame and half before
// its scan, written as a file full of holes.
QString commented(const QTemporaryDir& dir) {
    const QByteArray picture = pf::jpeg({});
    const qsizetype first = 2 + 18, second = picture.indexOf(QByteArray::fromHex("FFDA"));
    constexpr qint64 kSegment = 65537, kSegments = 250 * kMiB / kSegment;
    const QString path = dir.filePath("comments.jpg");
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    qint64 at = 0;
    const auto put = [&](const QByteArray& b) {
        (void)!::pwrite(fd, b.constData(), size_t(b.size()), at);
        at += b.size();
    };
    const auto comments = [&](qint64 n) {
        for (qint64 k = 0; k < n; ++k, at += kSegment - 4) put(QByteArray::fromHex("FFFEFFFF"));
    };
    put(picture.left(first));
    comments(kSegments / 2);
    put(picture.mid(first, second - first));
    comments(kSegments - kSegments / 2);
    put(picture.mid(second));
    ::close(fd);
    return path;
}

// `image` as a JPEG at the given quality, in one scan, or progressive as Qt writes it (4:2:0
// colour, 1 x 1 grey).
QString jpegFile(const QTemporaryDir& dir, const QString& name, const QImage& image, int quality,
                 bool progressive = false) {
    const QString path = dir.filePath(name);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? path : QString();
}

// Noise in every byte: at quality 100, as much coded data as a JPEG of its size can have.
QImage noiseImage(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x) line[x] = uchar((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    return image;
}

// A photograph as a phone takes it, at quality 90.
QString photograph(const QTemporaryDir& dir, int width, int height) {
    return jpegFile(dir, "photograph.jpg", grainyPhotograph(width, height), 90);
}

// Colour noise at quality 100, in one scan.
QString noise(const QTemporaryDir& dir, const QString& name, int width, int height) {
    return jpegFile(dir, name, noiseImage(width, height, QImage::Format_RGB32), 100);
}

// A PNG of noise as slow to decode as a PNG of its size gets: every row Paeth-filtered,
// its bytes from a small alphabet, so that each is a Huffman code of its own to inflate.
QByteArray slowPng(int width, int height, int colour, int depth, bool interlaced = false) {
    const int channels = colour == 2 ? 3 : colour == 6 ? 4 : 1;
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                                : std::vector<Pass>{{0, 0, 1, 1}};
    QByteArray raw;
    std::uint32_t seed = 3;
    for (const Pass& p : passes) {
        const qint64 across = (width - p.x0 + p.dx - 1) / p.dx, down = (height - p.y0 + p.dy - 1) / p.dy;
        if (across <= 0 || down <= 0) continue;
        const qsizetype row = 1 + (across * channels * depth + 7) / 8;
        QByteArray rows(row * down, 0);
        for (qsizetype k = 0; k < rows.size(); ++k)
            rows[k] = char(k % row == 0 ? 4 : (seed = seed * 1664525u + 1013904223u) >> 28);
        raw += rows;
    }
    return pf::pngOfRows(width, height, colour, depth, interlaced, raw, {}, {}, 1);
}

// A 1 x 1 PNG followed by `megabytes` of data chunks the decoder reads past.
QByteArray pngOfExtraData(int megabytes) {
    QByteArray png = pf::png(1, 1);
    png.chop(12);  // its end chunk
    const QByteArray chunk = pf::pngChunk("IDAT", QByteArray(1 << 20, 0));
    for (int k = 0; k < megabytes; ++k) png += chunk;
    return png + pf::pngChunk("IEND", {});
}

// What decoding apart costs over decoding in the game's own process: a photograph decoded
// both ways, one load after the other, 41 times each. The medians of each, and the median of
// the differences between a load apart and the load here just before it. The tiny picture
// shows what starting and ending the process costs; the 4-megapixel one, that and carrying
// the pixels across.
void processCost(const QTemporaryDir& dir, const QString& name, int width, int height) {
    const QByteArray path = jpegFile(dir, name, grainyPhotograph(width, height), 90).toLocal8Bit();
    if (path.isEmpty()) return;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto time = [](const std::function<void()>& load) {
        QElapsedTimer clock;
        clock.start();
        load();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    std::vector<double> here, apart, more;
    bool ok = true;
    for (int n = 0; n < 41; ++n) {
        here.push_back(time([&] {
            loader::FileSource source(fd, st.st_size);
            ok = ok && loader::decode(source).ok();
            loader::giveBackFreedMemory();
        }));
        apart.push_back(time([&] { ok = ok && loader::decodeApart(fd, st.st_size).ok(); }));
        more.push_back(apart.back() - here.back());
    }
    ::close(fd);
    std::printf("JPEG %d x %d (%.1f MP), 41 loads each way, one after the other: in the game's process %.2f ms, "
                "in a decoding process %.2f ms, %.2f ms more (median of the differences)%s\n",
                width, height, width * height / 1e6, median(here), median(apart), median(more),
                ok ? "" : " (a load failed)");
    std::fflush(stdout);
}

void processCosts(const QTemporaryDir& dir) {
    processCost(dir, "four.jpg", 2448, 1632);
    processCost(dir, "tiny.jpg", 64, 48);
    std::printf("\n");
}

struct Case {
    const char* name;
    std::function<QString(const QTemporaryDir&)> make;
};

const char* answerOf(const picture_probe::Probed& p) {
    static const char* const kAnswers[] = {"loaded",       "missing",     "not a file",     "unreadable",
                                           "link loops",   "empty",       "too big",        "too many pixels",
                                           "too many parts", "not a picture", "damaged",   "too slow"};
    return p.ran ? kAnswers[int(p.error)] : "no answer";
}

// The worst of `n` loads, each in a child process.
picture_probe::Probed worstOf(const QString& path, int n) {
    picture_probe::Probed worst;
    for (int k = 0; k < n; ++k) {
        const picture_probe::Probed p = picture_probe::inChild(path);
        if (k == 0 || p.error != PictureError::None) worst.error = p.error;
        worst.ran = p.ran;
        worst.ms = std::max(worst.ms, p.ms);
        worst.peakKiB = std::max(worst.peakKiB, p.peakKiB);
        worst.heldKiB = std::max(worst.heldKiB, p.heldKiB);
        worst.read = std::max(worst.read, p.read);
        worst.decoderKiB = std::max(worst.decoderKiB, p.decoderKiB);
    }
    return worst;
}

// Two programs that do nothing but spin, on the CPU this one is pinned to: a machine a third
// as fast for the game and its decoder. They end with the object.
class BusyLoops {
public:
    BusyLoops() {
        for (pid_t& pid : pids_) {
            pid = ::fork();
            if (pid == 0) {
                volatile unsigned n = 0;
                for (;;) n = n + 1u;
            }
        }
    }
    ~BusyLoops() {
        for (pid_t pid : pids_) {
            if (pid <= 0) continue;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

private:
    pid_t pids_[2] = {};
};

// A GIF of colour noise whose frame is stored interlaced: as much work as one stored plainly,
// and the screen held whole.
QByteArray interlacedGifNoise(int width, int height) {
    QByteArray gif = pf::gifNoise(width, height);
    // The frame's flags follow the header, the 256 colours and where the frame stands.
    gif[6 + 7 + 256 * 3 + 9] = char(0x40);
    return gif;
}

// `image` as Qt writes a PNG, as screenshot tools and photo editors built on it do.
QString pngFile(const QTemporaryDir& dir, const QString& name, const QImage& image) {
    const QString path = dir.filePath(name);
    QImageWriter writer(path, "png");
    return writer.write(image) ? path : QString();
}

// A screenshot-like picture: a photograph with a band of flat colour and, for alpha, a
// corner half clear.
QImage screenshot(int width, int height, bool alpha) {
    QImage image = grainyPhotograph(width, height).convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height / 8; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = alpha && x < width / 4 ? qRgba(40, 40, 48, 128) : qRgb(40, 40, 48);
    }
    return image;
}

// The slowest pictures accepted, the largest of each kind at its limit with the content
// that is slowest to decode within the file and coded-data limits, and the pictures of that
// size players have: each loaded alone, then with the game and its decoder on one CPU
// shared with two busy loops.
int slowest(const QTemporaryDir& dir, int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    const auto file = [](const char* name, std::function<QByteArray()> bytes, qint64 size = 0) {
        return [=](const QTemporaryDir& d) { return write(d, name, bytes(), size); };
    };
    const std::vector<Case> cases = {
        {"JPEG one scan 16320 x 12240, a photograph at quality 90", [](const QTemporaryDir& d) { return photograph(d, 16320, 12240); }},
        {"JPEG one scan 8000 x 8400, noise at quality 100 (~128 MiB)", [](const QTemporaryDir& d) { return noise(d, "noise-cap.jpg", 8000, 8400); }},
        {"JPEG progressive 4:2:0 8000 x 6000, a photograph at quality 97",
         [](const QTemporaryDir& d) { return jpegFile(d, "web97.jpg", grainyPhotograph(8000, 6000), 97, true); }},
        {"JPEG progressive 4:2:0 8000 x 6000, noise at quality 98",
         [](const QTemporaryDir& d) { return jpegFile(d, "web98.jpg", noiseImage(8000, 6000, QImage::Format_RGB32), 98, true); }},
        {"JPEG progressive 4:2:0 8192 x 7712 (its limit), noise at quality 90",
         [](const QTemporaryDir& d) { return jpegFile(d, "web-limit.jpg", noiseImage(8192, 7712, QImage::Format_RGB32), 90, true); }},
        {"JPEG progressive grey 16384 x 6000 (its limit), noise at quality 95",
         [](const QTemporaryDir& d) { return jpegFile(d, "grey-limit.jpg", noiseImage(16384, 6000, QImage::Format_Grayscale8), 95, true); }},
        {"PNG 5120 x 2880 RGBA, a 5K screen's screenshot", [](const QTemporaryDir& d) { return pngFile(d, "5k.png", screenshot(5120, 2880, true)); }},
        {"PNG 6016 x 3384 RGBA, a 6K screen's screenshot", [](const QTemporaryDir& d) { return pngFile(d, "6k.png", screenshot(6016, 3384, true)); }},
        {"PNG 7680 x 4320 RGB, an 8K screen's screenshot", [](const QTemporaryDir& d) { return pngFile(d, "8k.png", screenshot(7680, 4320, false)); }},
        {"PNG 6000 x 4000 RGB, a photo editor's export", [](const QTemporaryDir& d) { return pngFile(d, "photo.png", grainyPhotograph(6000, 4000)); }},
        {"PNG 6000 x 4000 16-bit RGB, a photo editor's export",
         [](const QTemporaryDir& d) { return pngFile(d, "photo16.png", grainyPhotograph(6000, 4000).convertToFormat(QImage::Format_RGBX64)); }},
        {"PNG 11000 x 10000 RGBA, Paeth-filtered noise (~256 MiB)", file("slow-rgba.png", [] { return slowPng(11000, 10000, 6, 8); })},
        {"PNG 6000 x 4000 16-bit RGBA, Paeth-filtered noise", file("slow-deep4.png", [] { return slowPng(6000, 4000, 6, 16); })},
        {"PNG 16384 x 12207 1-bit grey (its limit)", file("bits.png", [] { return pf::png(16384, 12207, 0, 1); })},
        {"PNG 8192 x 5852 RGBA interlaced (its limit), Paeth-filtered noise", file("slow-adam7.png", [] { return slowPng(8192, 5852, 6, 8, true); })},
        {"GIF 9600 x 8000 colour noise (~110 MiB of codes)", file("noise.gif", [] { return pf::gifNoise(9600, 8000); })},
        {"GIF 8192 x 5883 interlaced (its limit), colour noise", file("noise-i.gif", [] { return interlacedGifNoise(8192, 5883); })},
        {"BMP 8-bit 16384 x 12207 (its limit)",
         file("grey.bmp", [] { return pf::bmp({.width = 16384, .height = 12207, .bits = 8, .palette = pf::colours(256), .pixels = QByteArray(16384 * 12207, char(0x5A))}); })},
        {"BMP 24-bit 16384 x 5461 (the largest file)",
         file("rgb.bmp", [] { return pf::bmpHeader(16384, 5461, 24, 0, 16384 * 5461 * 3); }, 54 + 16384ll * 5461 * 3)},
        {"BMP RLE8 16384 x 7800 of one-pixel runs (~256 MiB)",
         file("runs1.bmp", [] { return pf::bmpRle(8, 16384, 7800, pf::Runs::OnePixel, [](int x, int y) { return quint32(x ^ y) & 0xFF; }); })},
        {"BMP RLE8 16384 x 11771 (its limit)", file("rle-limit.bmp", [] { return pf::bmpRle8(16384, 11771); })},
    };
    std::printf("The slowest accepted pictures, pinned to CPU %d: alone (worst of three loads), then sharing it with two busy loops\n"
                "(worst of two); the decoding process's own peak (dec. MiB, 0 when it was ended) and the game's and its together\n",
                cpu);
    std::printf("%-66s %7s %-10s %8s %9s %9s %-10s %8s %9s\n", "file", "MiB", "alone", "ms", "dec. MiB", "peak MiB", "slowed",
                "ms", "dec. MiB");
    for (const Case& c : cases) {
        const QString path = c.make(dir);
        const double size = double(QFileInfo(path).size()) / kMiB;
        const picture_probe::Probed alone = worstOf(path, 3);
        picture_probe::Probed slowed;
        {
            BusyLoops busy;
            slowed = worstOf(path, 2);
        }
        std::printf("%-66s %7.1f %-10s %8lld %9.1f %9.1f %-10s %8lld %9.1f\n", c.name, size, answerOf(alone), alone.ms,
                    double(alone.decoderKiB) / 1024, double(alone.peakKiB) / 1024, answerOf(slowed), slowed.ms,
                    double(slowed.decoderKiB) / 1024);
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) {
        QGuiApplication app(argc, argv);
        return picture_probe::run(argv[2]);
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // --slowest [CPU]: the slowest accepted pictures, alone and on a CPU shared with two busy loops.
    if (argc >= 2 && std::strcmp(argv[1], "--slowest") == 0)
        return slowest(dir, argc >= 3 ? std::atoi(argv[2]) : int(::sysconf(_SC_NPROCESSORS_ONLN)) - 1);
    processCosts(dir);
    // With --process-cost, only that.
    if (argc == 2 && std::strcmp(argv[1], "--process-cost") == 0) return 0;
    const auto file = [](const char* name, std::function<QByteArray()> bytes, qint64 size = 0) {
        return [=](const QTemporaryDir& d) { return write(d, name, bytes(), size); };
    };
    const std::vector<Case> cases = {
        {"JPEG progressive, 3000 empty scans, 10950 x 10950",
         file("scans.jpg", [] { return pf::jpeg({.width = 10950, .height = 10950, .progressive = true, .extraScans = 3000}); })},
        {"JPEG progressive, 3000 empty scans, 4000 x 4000",
         file("scans4k.jpg", [] { return pf::jpeg({.width = 4000, .height = 4000, .progressive = true, .extraScans = 3000}); })},
        {"JPEG progressive, 4 components, 10950 x 10950",
         file("cmyk.jpg", [] { return pf::jpeg({.width = 10950, .height = 10950, .components = 4, .progressive = true, .data = false}); })},
        {"JPEG progressive at its limit: 16384 x 6000 grey, 64 scans",
         file("passes.jpg", [] { return pf::jpeg({.width = 16384, .height = 6000, .progressive = true, .extraScans = 62}); })},
        {"JPEG progressive at its limit: 8192 x 3968 colour",
         file("passes3.jpg", [] { return pf::jpeg({.width = 8192, .height = 3968, .components = 3, .progressive = true}); })},
        {"JPEG 250 MB of comments around 64 x 64", commented},
        {"JPEG one scan 16320 x 12240, flat", file("flat.jpg", [] { return pf::jpeg({.width = 16320, .height = 12240, .components = 3}); })},
        {"JPEG one scan 16320 x 12240, a photograph", [](const QTemporaryDir& d) { return photograph(d, 16320, 12240); }},
        {"JPEG noise at quality 100, 8000 x 8000 (under 128 MiB)",
         [](const QTemporaryDir& d) { return noise(d, "noise.jpg", 8000, 8000); }},
        {"JPEG noise at quality 100, 12000 x 10000 (226 MB)",
         [](const QTemporaryDir& d) { return noise(d, "noise-big.jpg", 12000, 10000); }},
        {"JPEG claiming 200 MP, then 200 MB", file("claim.jpg", [] { return pf::jpeg({.width = 20000, .height = 10001, .data = false}); }, 200 * kMiB)},
        {"GIF 10950 x 10950 screen", file("screen.gif", [] { return pf::gifScreen(10950, 10950); })},
        {"GIF at its limit: 16384 x 12207 screen", file("limit.gif", [] { return pf::gifScreen(16384, 12207); })},
        {"GIF one pixel and 127 MiB of coded data", file("coded.gif", [] { return pf::gifOfCodedData(127 * kMiB); })},
        {"GIF colour noise over its largest screen, 8192 x 6144", file("noise.gif", [] { return pf::gifNoise(8192, 6144); })},
        {"GIF 8192 x 6144 frame of 127 MiB of clear codes", file("clears.gif", [] { return pf::gifOfClears(8192, 6144, 127 * kMiB); })},
        {"BMP RLE8 8192 x 4915 of one-pixel runs (80 MB)",
         file("runs1.bmp", [] { return pf::bmpRle(8, 8192, 4915, pf::Runs::OnePixel, [](int x, int y) { return quint32(x ^ y) & 0xFF; }); })},
        {"BMP RLE8 1600 x 1200 as ImageMagick writes it",
         file("im8.bmp", [] { return pf::bmpRle(8, 1600, 1200, pf::Runs::Mixed, [](int x, int y) { return quint32(x / 7 * 3 + y / 5 * 11 + ((x * y) % 13 == 0 ? 50 : 0)) & 0xFF; }); })},
        {"BMP RLE4 1600 x 1200 as ImageMagick writes it",
         file("im4.bmp", [] { return pf::bmpRle(4, 1600, 1200, pf::Runs::Mixed, [](int x, int y) { return quint32(x / 7 * 3 + y / 5 * 11 + ((x * y) % 13 == 0 ? 5 : 0)) & 0xF; }); })},
        {"BMP 32-bit bit fields: 8192 x 6144",
         file("argb.bmp", [] { return pf::bmp({.width = 8192, .height = 6144, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0}, .pixels = QByteArray(8192 * 6144 * 4, char(0x5A))}); })},
        {"BMP 32-bit with alpha: 8192 x 6144",
         file("alpha.bmp", [] { return pf::bmp({.header = 124, .width = 8192, .height = 6144, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = QByteArray(8192 * 6144 * 4, char(0x5A))}); })},
        {"BMP 16-bit: 8192 x 6144",
         file("rgb16.bmp", [] { return pf::bmp({.width = 8192, .height = 6144, .bits = 16, .pixels = QByteArray(8192 * 6144 * 2, char(0x5A))}); })},
        {"BMP 1-bit at its limit: 16384 x 12207",
         file("mono.bmp", [] { return pf::bmp({.width = 16384, .height = 12207, .bits = 1, .palette = pf::colours(2), .pixels = QByteArray(16384 / 8 * 12207, char(0x5A))}); })},
        {"BMP RLE8 10950 x 10950", file("rle.bmp", [] { return pf::bmpRle8(10950, 10950, false); })},
        {"BMP RLE8 16384 x 16384", file("rle-over.bmp", [] { return pf::bmpRle8(16384, 16384, false); })},
        {"PNG palette at its limit: 16384 x 12207", file("palette.png", [] { return pf::png(16384, 12207, 3); })},
        {"PNG one pixel and 250 MB of data chunks", file("chunks.png", [] { return pngOfExtraData(250); })},
        {"JPEG progressive 8000 x 6000 4:2:0, a photograph",
         [](const QTemporaryDir& d) { return jpegFile(d, "web.jpg", grainyPhotograph(8000, 6000), 90, true); }},
        {"JPEG progressive 8000 x 6000 4:2:0, noise at quality 100",
         [](const QTemporaryDir& d) { return jpegFile(d, "web-noise.jpg", noiseImage(8000, 6000, QImage::Format_RGB32), 100, true); }},
        {"PNG 100 x 100 whose data inflates to 4 GiB of zeros", file("bomb.png", [] { return pf::pngOfZeros(100, 100, 2, 4ll << 30); })},
        {"PNG 8192 x 6144 RGBA whose data inflates to 32 GiB, never ended",
         file("bomb-big.png", [] { return pf::pngOfZeros(8192, 6144, 6, 32ll << 30, false); })},
        {"PNG 16384 x 12207 RGBA (its limit) whose data inflates to 32 GiB, never ended",
         file("bomb-rgba.png", [] { return pf::pngOfZeros(16384, 12207, 6, 32ll << 30, false); })},
    };
    std::printf("%-60s %-16s %8s %9s %9s %9s\n", "file (worst of three loads)", "answer", "ms", "peak MiB",
                "held MiB", "read MiB");
    // Only the cases whose names hold the first argument, when one is given.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const Case& c : cases) {
        if (!only.isEmpty() && !QString(c.name).contains(only)) continue;
        const QString path = c.make(dir);
        const picture_probe::Probed worst = worstOf(path, 3);
        std::printf("%-60s %-16s %8lld %9.1f %9.1f %9.1f\n", c.name, answerOf(worst), worst.ms,
                    double(worst.peakKiB) / 1024, double(worst.heldKiB) / 1024, double(worst.read) / kMiB);
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
