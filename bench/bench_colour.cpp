// Colour profiles: what turning a photo's colours into sRGB adds to its load. A 4 MP and a
// 48 MP photograph, as a JPEG and as a WebP (the picture decoder and the photo decoder), each opened in the game's decoding process with an Adobe RGB profile and
// without one, the two interleaved; and the conversion alone, in this process, of a picture
// held at 1200 x 900.
//   bench_colour [ROUNDS]
#include "photograph.h"

#include "pictures/client/decoder.h"
#include "pictures/colour.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lcms2.h>
#include <webp/encode.h>

namespace {

// Builds the profile in memory from its white point, primaries and a pure power curve of 563 /
// 256, about 2.199. One curve serves all three channels; the profile keeps its own copies, so the
// curve can be freed before the profile is saved.
QByteArray adobeRgb() {
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number n = 0;
    // The first call, with no buffer, only reports the size in n; the second fills a buffer of
    // that size.
    cmsSaveProfileToMem(p, nullptr, &n);
    QByteArray bytes(qsizetype(n), '\0');
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

// High byte first, as JPEG segment lengths are stored: 258 becomes 01 02. Only values from 0 to
// 65535 fit.
QByteArray be16(int v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); }
// Low byte first, as RIFF sizes are stored. Its first three bytes serve as the 24-bit fields in
// webp().
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int k = 0; k < 4; ++k) b[k] = char(v >> (8 * k));
    return b;
}

// Encodes the image once, then splices the profile in as an APP2 segment straight after the
// two-byte start marker. An empty profile returns the encoder's bytes untouched, so both variants
// hold the same coded picture.
QByteArray jpeg(const QImage& image, const QByteArray& icc) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    if (icc.isEmpty()) return out;
    // The explicit 12 keeps the name's closing zero byte. The two ones say chunk 1 of 1, so the
    // whole profile must fit one segment: at most 65535 - 2 - 14 = 65519 bytes.
    const QByteArray body = QByteArray("ICC_PROFILE\0", 12) + char(1) + char(1) + icc;
    // The segment length counts its own two bytes but not the marker before it.
    return out.left(2) + "\xFF\xE2" + be16(int(body.size()) + 2) + body + out.mid(2);
}

// Rebuilds the encoder's simple file as an extended one: a VP8X chunk whose 0x20 flag announces a
// profile, then the ICCP chunk, then the picture. Width and height are stored less one, in 24 bits
// each.
QByteArray webp(const QImage& image, const QByteArray& icc) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::uint8_t* coded = nullptr;
    const std::size_t n = WebPEncodeBGRA(argb.constBits(), argb.width(), argb.height(), int(argb.bytesPerLine()), 85, &coded);
    const QByteArray simple(reinterpret_cast<const char*>(coded), qsizetype(n));
    WebPFree(coded);
    if (icc.isEmpty()) return simple;
    QByteArray body = QByteArray("WEBP") + "VP8X" + le32(10) + le32(0x20) + le32(quint32(image.width() - 1)).left(3) +
                      le32(quint32(image.height() - 1)).left(3) + "ICCP" + le32(quint32(icc.size())) + icc;
    // RIFF chunks start at even offsets; the pad byte is left out of the chunk's own size.
    if (icc.size() % 2) body += '\0';
    // Skips the simple file's RIFF tag, size and WEBP tag, 12 bytes, leaving its picture chunk
    // with its header.
    body += simple.mid(12);
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

// Returns the file's full path, or an empty string if it could not be opened or fully written.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return f.fileName();
}

// Opening the file and reading its size happen before the clock starts, so only decodeApart is
// timed. A failed load gives -1 instead of a time.
double openMs(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    QElapsedTimer clock;
    clock.start();
    const loader::Decoded d = loader::decodeApart(fd, st.st_size);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ::close(fd);
    return d.ok() ? ms : -1;
}

// Sorts its own copy, leaving the caller's order alone. For an even count it takes the upper
// middle value: of 4, the third smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    loader::setDecoderProgram(QCoreApplication::applicationDirPath().toStdString() + "/../tavelo-decoder");
    const QByteArray icc = adobeRgb();
    QTemporaryDir dir;

    std::printf("== the conversion alone, in this process: a picture held at 1200 x 900, median of 101\n");
    {
        const QImage photo = grainyPhotograph(1200, 900);
        std::vector<double> times;
        for (int k = 0; k < 101; ++k) {
            // The conversion overwrites the pixels, so each round starts from a fresh copy, made
            // outside the timed part.
            loader::Image held;
            held.allocate({1200, 900});
            for (int y = 0; y < 900; ++y)
                std::copy_n(reinterpret_cast<const std::uint32_t*>(photo.constScanLine(y)), 1200, held.row(y));
            const loader::ColourSpace space{std::vector<unsigned char>(icc.begin(), icc.end())};
            QElapsedTimer clock;
            clock.start();
            if (!loader::toSrgb(held, space)) {
                std::printf("not converted\n");
                return 1;
            }
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("the game's conversion (profile read, tables made, pixels converted): %.2f ms\n", median(times));
        // Against Little CMS converting every pixel itself, its transform made each time.
        times.clear();
        for (int k = 0; k < 21; ++k) {
            std::vector<std::uint32_t> pixels(std::size_t(1200) * 900);
            for (int y = 0; y < 900; ++y)
                std::copy_n(reinterpret_cast<const std::uint32_t*>(photo.constScanLine(y)), 1200, pixels.data() + std::size_t(y) * 1200);
            QElapsedTimer clock;
            clock.start();
            cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
            // Converts in place, which works because input and output share one pixel layout.
            cmsDoTransform(t, pixels.data(), pixels.data(), cmsUInt32Number(pixels.size()));
            cmsDeleteTransform(t);
            cmsCloseProfile(srgb);
            cmsCloseProfile(from);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("Little CMS converting every pixel itself, for comparison:           %.2f ms\n", median(times));
    }

    std::printf("== the load with an Adobe RGB profile against the same file without, median of %d interleaved\n", rounds);
    std::printf("%-28s %12s %12s %10s\n", "photo", "without, ms", "with, ms", "added, ms");
    struct Case {
        const char* name;
        int width, height;
        QByteArray (*make)(const QImage&, const QByteArray&);
    };
    const Case cases[] = {{"JPEG 4 MP (2448 x 1632)", 2448, 1632, jpeg},
                          {"JPEG 48 MP (8000 x 6000)", 8000, 6000, jpeg},
                          {"WebP 4 MP", 2448, 1632, webp},
                          {"WebP 48 MP", 8000, 6000, webp}};
    for (const Case& c : cases) {
        const QImage photo = grainyPhotograph(c.width, c.height);
        const QString plain = write(dir, "plain", c.make(photo, {})), profiled = write(dir, "profiled", c.make(photo, icc));
        std::vector<double> without, with;
        // Alternating the two files spreads any drift in the machine's speed over both medians.
        for (int r = 0; r < rounds; ++r) {
            without.push_back(openMs(plain));
            with.push_back(openMs(profiled));
        }
        const double a = median(without), b = median(with);
        std::printf("%-28s %12.1f %12.1f %+10.1f\n", c.name, a, b, b - a);
        std::fflush(stdout);
        QFile::remove(plain);
        QFile::remove(profiled);
    }
    return 0;
}
