// The picture loader at its limits and against hostile files: every limit sits where it
// should for every format, files built to freeze the game or eat its memory are refused or
// loaded within the budget, and damage, cut-short files and looping links are named.
//
// The budget is measured in a child process of this test (the same executable, started
// with --probe FILE), so that its peak memory is its own: a load may take at most 256 MB
// above the memory of a game at rest, must leave at most 20 MB held afterwards, and for a
// refusal reads only a bounded part of the file.
#include "fixtures.h"
#include "picture_files.h"
#include "picture_probe.h"

#include "platform/picture.h"
#include "platform/qt_access.h"

#include "pictures/decode.h"
#include "pictures/progress.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>

using platform::PictureError;
namespace pf = picture_files;

Q_DECLARE_METATYPE(PictureError)

namespace {

constexpr qint64 kMiB = 1 << 20;

// ---- files ------------------------------------------------------------------------------

// A folder of test files that goes when the test does, pass or fail.
struct Files {
    QTemporaryDir dir;
    // Writes `bytes`, then makes the file `size` bytes long, the rest of it zeros that
    // take no room on the disk.
    // `tail`, when given, ends the file after the zeros.
    QString write(const QString& name, const QByteArray& bytes, qint64 size = 0, const QByteArray& tail = {}) const {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        if (size > bytes.size()) f.resize(size - tail.size());
        if (!tail.isEmpty() && (!f.seek(f.size()) || f.write(tail) != tail.size())) return {};
        return f.fileName();
    }
};

// A WebP of the nine colours, 256 x 192, as cwebp writes it, with a colour profile of
// `profile` bytes before its pixels: zeros in a hole of the file.
QString webpWithProfile(const Files& files, qint64 profile) {
    const QString png = files.write("nine.png", fixtures::encoded(fixtures::nineColours(256, 192), "png"));
    const QString made = files.dir.filePath("nine.webp");
    if (QProcess::execute(QStandardPaths::findExecutable("cwebp"), {"-quiet", png, "-o", made}) != 0) return {};
    QFile f(made);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray image = f.readAll().mid(12);  // its one chunk, after RIFF's header
    if (!image.startsWith("VP8 ")) return {};
    const qint64 total = 12 + 18 + 8 + profile + image.size();
    QByteArray head = "RIFF" + pf::le(quint64(total - 8), 4) + "WEBP";
    head += "VP8X" + pf::le(10, 4) + pf::le(0x20, 4) + pf::le(256 - 1, 3) + pf::le(192 - 1, 3);  // a profile follows
    head += "ICCP" + pf::le(quint64(profile), 4);
    return files.write("profile.webp", head, total, image);
}

// A TIFF of 64 x 64 grey pixels, uncompressed in one strip, carrying `each` bytes of XMP and
// as many of colour profile: zeros in a hole of the file.
QString tiffWithTags(const Files& files, const QString& name, qint64 each) {
    struct Tag {
        int tag, type;
        qint64 count, value;
    };
    const qint64 pixelsAt = 8 + 2 + 11 * 12 + 4, xmpAt = pixelsAt + 64 * 64, iccAt = xmpAt + each;
    const Tag tags[] = {{256, 3, 1, 64},        {257, 3, 1, 64}, {258, 3, 1, 8},       {259, 3, 1, 1},
                        {262, 3, 1, 1},         {273, 4, 1, pixelsAt}, {277, 3, 1, 1}, {278, 3, 1, 64},
                        {279, 4, 1, 64 * 64},   {700, 1, each, xmpAt}, {34675, 7, each, iccAt}};
    QByteArray bytes = "II" + pf::le(42, 2) + pf::le(8, 4) + pf::le(11, 2);
    for (const Tag& t : tags)
        bytes += pf::le(quint64(t.tag), 2) + pf::le(quint64(t.type), 2) + pf::le(quint64(t.count), 4) +
                 pf::le(quint64(t.value), 4);
    bytes += pf::le(0, 4) + QByteArray(64 * 64, '\x80');
    return files.write(name, bytes, iccAt + each);
}

// A JPEG holding a 64 x 64 picture among comment segments of `total` bytes, half of them
// before its frame and half between its tables and its scan. The comments are zeros in a
// file full of holes, so it takes almost no room on the disk.
QString commentedJpeg(const Files& files, const QString& name, qint64 total) {
    const QByteArray picture = pf::jpeg({});
    // Where the comments go: after the JFIF segment, and just before the scan.
    const qsizetype first = 2 + 18, second = picture.indexOf(QByteArray::fromHex("FFDA"));
    constexpr qint64 kSegment = 65535 + 2;
    const qint64 segments = total / kSegment, before = segments / 2, after = segments - before;
    const QString path = files.dir.filePath(name);
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return {};
    qint64 at = 0;
    const auto put = [&](const QByteArray& b) {
        if (::pwrite(fd, b.constData(), size_t(b.size()), at) != b.size()) return false;
        at += b.size();
        return true;
    };
    const auto comments = [&](qint64 n) {
        for (qint64 k = 0; k < n; ++k) {
            if (!put(QByteArray::fromHex("FFFEFFFF"))) return false;
            at += kSegment - 4;  // the comment itself: a hole
        }
        return true;
    };
    const bool ok = put(picture.left(first)) && comments(before) && put(picture.mid(first, second - first)) &&
                    comments(after) && put(picture.mid(second));
    ::close(fd);
    return ok ? path : QString();
}

// A GIF whose one-pixel frame on a screen of the given size is stored interlaced.
QByteArray interlacedGif(int width, int height) {
    QByteArray gif = pf::gifScreen(width, height);
    gif[6 + 7 + 6 + 9] = char(0x40);  // past the header, the screen's colours and where the frame stands
    return gif;
}

// An interlaced PNG header alone, claiming the size.
QByteArray interlacedPngHeader(int width, int height, int colour, int depth) {
    QByteArray png = pf::png(width, height, colour, depth, false);
    png[8 + 8 + 12] = 1;  // the header's interlace method
    return pf::png(1, 1).left(8) + pf::pngChunk("IHDR", png.mid(16, 13)) + pf::pngChunk("IEND", {});
}

// An interlaced PNG of black, its seven passes' rows stored unfiltered.
QByteArray flatInterlacedPng(int width, int height, int colour, int depth) {
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qsizetype bytes = 0;
    for (const auto& p : kPasses) {
        const qint64 across = (width - p[0] + p[2] - 1) / p[2], down = (height - p[1] + p[3] - 1) / p[3];
        if (across > 0 && down > 0) bytes += down * (1 + (across * channels * depth + 7) / 8);
    }
    return pf::pngOfRows(width, height, colour, depth, true, QByteArray(bytes, 0), {}, {}, 1);
}

QSize sizeOf(const platform::LoadResult& r) { return {r.picture.pixelWidth(), r.picture.pixelHeight()}; }

bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// ---- pictures of flat colours -----------------------------------------------------------

// Nine colours in a 3 x 3 grid of 16 x 16 cells: which cell a decoder mixed up, or which
// channel it swapped, shows at once.
constexpr int kCell = 16;
const std::array<QRgb, 9> kNine = {qRgb(220, 30, 30),  qRgb(30, 200, 60),   qRgb(40, 60, 220),
                                   qRgb(240, 220, 40), qRgb(40, 210, 220),  qRgb(200, 40, 200),
                                   qRgb(250, 250, 250), qRgb(128, 128, 128), qRgb(10, 10, 10)};
int cellAt(int x, int y) { return y / kCell * 3 + x / kCell; }
int greyOf(int cell) { return 10 + 28 * cell; }

// A JPEG written by libjpeg from `pixel(x, y)`, the samples of `space` (grey, RGB, or CMYK
// as Adobe stores it, inverted), with an APP1 segment when given.
struct Encoding {
    J_COLOR_SPACE space = JCS_RGB;
    bool subsampled = false;  // 4:2:0 rather than 4:4:4
    bool progressive = false;
    QByteArray app1 = {};
};
QByteArray encodeJpeg(int width, int height, const std::function<std::array<int, 4>(int, int)>& pixel, const Encoding& e) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = e.space == JCS_GRAYSCALE ? 1 : e.space == JCS_CMYK ? 4 : 3;
    c.in_color_space = e.space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (e.space == JCS_RGB) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = e.subsampled ? 2 : 1;
    if (e.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (!e.app1.isEmpty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(e.app1.constData()), unsigned(e.app1.size()));
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(c.input_components));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x) {
            const std::array<int, 4> p = pixel(x, int(c.next_scanline));
            for (int k = 0; k < c.input_components; ++k) row[std::size_t(x * c.input_components + k)] = JSAMPLE(p[std::size_t(k)]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

std::array<int, 4> rgbOf(QRgb c) { return {qRed(c), qGreen(c), qBlue(c), 0}; }
// As Adobe stores CMYK: each ink inverted, the black taken out of the colours.
std::array<int, 4> adobeCmykOf(QRgb c) {
    const int most = std::max({qRed(c), qGreen(c), qBlue(c), 1});
    return {qRed(c) * 255 / most, qGreen(c) * 255 / most, qBlue(c) * 255 / most, most};
}

// An Exif segment holding one tag, the orientation, in either byte order.
QByteArray exifOrientation(int orientation, bool bigEndian) {
    const auto u16 = [&](int v) { return bigEndian ? pf::be(quint32(v), 2) : pf::le(quint32(v), 2); };
    const auto u32 = [&](quint32 v) { return bigEndian ? pf::be(v, 4) : pf::le(v, 4); };
    return QByteArray("Exif\0\0", 6) + (bigEndian ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) +
           u32(1) + u16(orientation) + u16(0) + u32(0);
}

// Where JPEG's fixture puts its scans: the offset of the n-th scan header.
qsizetype nthScan(const QByteArray& jpeg, int n) {
    qsizetype at = -1;
    for (int k = 0; k <= n; ++k) at = jpeg.indexOf(QByteArray::fromHex("FFDA"), at + 1);
    return at;
}

}  // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void limitsSitWhereTheyShould_data();
    void limitsSitWhereTheyShould();
    void hostileFilesAreAnswered_data();
    void hostileFilesAreAnswered();
    void jpegIsReadAsLibjpegReadsIt_data();
    void jpegIsReadAsLibjpegReadsIt();
    void pngStopsAtItsLastRow_data();
    void pngStopsAtItsLastRow();
    void coloursComeOutRight_data();
    void coloursComeOutRight();
    void exifOrientationTurnsThePhoto_data();
    void exifOrientationTurnsThePhoto();
    void largestPhotographIsHeldAtReducedScale();
    void decodersReportTheirProgress_data();
    void decodersReportTheirProgress();
    void loopingLinkIsNamed();
    void pngIsJudgedByContent();
    void loadingStaysWithinTheBudget_data();
    void loadingStaysWithinTheBudget();
    void decodersShowWhatQtShows_data();
    void decodersShowWhatQtShows();
    void runLengthBmpShowsWhatItsPlainRowsShow_data();
    void runLengthBmpShowsWhatItsPlainRowsShow();
    void animatedGifShowsItsFirstFrame();
};

// Each limit by a picture just inside it, a real one if plain, and one just beyond it, a
// header claiming the size with little or nothing behind it. The sizes are written out:
// a limit moved in the loader must fail a row here.
void TestPicture::limitsSitWhereTheyShould_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("fileSize");  // 0: as the bytes are; else padded with zeros
    QTest::addColumn<QByteArray>("tail");  // after the zeros, at the end of the file
    QTest::addColumn<PictureError>("error");
    QTest::addColumn<QSize>("full");
    const auto row = [](const char* name, const QByteArray& b, PictureError e, QSize s, qint64 size = 0,
                        const QByteArray& tail = {}) { QTest::newRow(name) << b << size << tail << e << s; };
    const PictureError ok = PictureError::None, over = PictureError::TooManyPixels;

    // A JPEG in one scan decodes straight to a reduced scale, its rows shrunk as they come:
    // its memory does not grow with it, and it may have as many pixels as any picture,
    // 200 million, the largest photographs phones take.
    row("JPEG one scan 16320x12240, 200 MP", pf::jpeg({.width = 16320, .height = 12240}), ok, {16320, 12240});
    row("JPEG one scan 20000x10001", pf::jpeg({.width = 20000, .height = 10001, .data = false}), over, {});
    row("JPEG one scan 65500x3053, wide", pf::jpeg({.width = 65500, .height = 3053, .components = 3}), ok, {65500, 3053});
    row("JPEG one scan 65500x3054, wide", pf::jpeg({.width = 65500, .height = 3054, .data = false}), over, {});
    row("JPEG one scan, three colours, 6000x4000", pf::jpeg({.width = 6000, .height = 4000, .components = 3}), ok, {6000, 4000});
    // In several scans libjpeg keeps every block of every component, 128 bytes each, each
    // component at its own sampling, beside its rows at the scale it decodes to (a picture
    // 8192 wide at a quarter, 16384 wide at an eighth) and the held pixels: 192 MiB in all.
    row("JPEG progressive grey 16384x6000", pf::jpeg({.width = 16384, .height = 6000, .progressive = true}), ok, {16384, 6000});
    row("JPEG progressive grey 16384x6001", pf::jpeg({.width = 16384, .height = 6001, .progressive = true, .data = false}), over, {});
    row("JPEG progressive colour 8192x3968", pf::jpeg({.width = 8192, .height = 3968, .components = 3, .progressive = true}), ok, {8192, 3968});
    row("JPEG progressive colour 8192x3969", pf::jpeg({.width = 8192, .height = 3969, .components = 3, .progressive = true, .data = false}), over, {});
    row("JPEG progressive four components 8192x2992", pf::jpeg({.width = 8192, .height = 2992, .components = 4, .progressive = true}), ok, {8192, 2992});
    row("JPEG progressive four components 8192x2993", pf::jpeg({.width = 8192, .height = 2993, .components = 4, .progressive = true, .data = false}), over, {});
    row("JPEG a scan each component 8192x3968", pf::jpeg({.width = 8192, .height = 3968, .components = 3, .interleaved = false}), ok, {8192, 3968});
    row("JPEG a scan each component 8192x3969", pf::jpeg({.width = 8192, .height = 3969, .components = 3, .interleaved = false, .data = false}), over, {});
    // Colour at 4:2:0, as phones and the web store it: the colours at a quarter.
    row("JPEG progressive 4:2:0 8000x6000, 48 MP", pf::jpeg({.width = 8000, .height = 6000, .components = 3, .progressive = true, .h = 2, .v = 2}), ok, {8000, 6000});
    row("JPEG progressive 4:2:0 8192x7712", pf::jpeg({.width = 8192, .height = 7712, .components = 3, .progressive = true, .h = 2, .v = 2}), ok, {8192, 7712});
    row("JPEG progressive 4:2:0 8192x7713", pf::jpeg({.width = 8192, .height = 7713, .components = 3, .progressive = true, .data = false, .h = 2, .v = 2}), over, {});
    // However many passes its scans take: up to the most scans, each a pass over its blocks.
    row("JPEG progressive grey 16384x6000 in 64 scans", pf::jpeg({.width = 16384, .height = 6000, .progressive = true, .extraScans = 64 - 2}), ok, {16384, 6000});
    // Coded data: 128 MiB at most. Zeros at the end of a scan are coded data the decoder
    // passes over, fast, on its way to the end marker.
    const QByteArray open = pf::jpeg({.ends = false}), end = QByteArray::fromHex("FFD9");
    const qint64 coded = 128ll << 20;
    row("JPEG of 128 MiB coded data", open, ok, {64, 64}, coded, end);
    row("JPEG of 128 MiB and a byte", open, PictureError::TooBig, {}, coded + 1, end);
    // Scans: 64 at most.
    row("JPEG 64 scans", pf::jpeg({.width = 64, .height = 64, .progressive = true, .extraScans = 64 - 2}), ok, {64, 64});
    row("JPEG 65 scans", pf::jpeg({.width = 64, .height = 64, .progressive = true, .extraScans = 65 - 2}), PictureError::TooManyParts, {});

    // BMP rows stored plainly are read and shrunk one at a time: up to 200 million pixels,
    // as long as the file is no larger than any picture file.
    row("BMP 8-bit 16384x12207, 200 MP", pf::bmpHeader(16384, 12207, 8, 0, 16384 * 12207), ok, {16384, 12207},
        54 + 1024 + 16384ll * 12207);
    row("BMP 8-bit 16384x12208", pf::bmpHeader(16384, 12208, 8, 0, 0), over, {});
    row("BMP 24-bit 16384x5461, the largest file", pf::bmpHeader(16384, 5461, 24, 0, 16384 * 5461 * 3), ok, {16384, 5461},
        54 + 16384ll * 5461 * 3);
    row("BMP 24-bit 16384x5462, a larger file", pf::bmpHeader(16384, 5462, 24, 0, 16384 * 5462 * 3), PictureError::TooBig, {},
        54 + 16384ll * 5462 * 3);
    // Run-length rows are decoded whole at a byte a pixel, a jump may go to any row.
    row("BMP 8-bit runs 16384x11771", pf::bmpRle8(16384, 11771), ok, {16384, 11771});
    row("BMP 8-bit runs 16384x11772", pf::bmpRle8(16384, 11772, false), over, {});
    row("BMP 8-bit runs 16384x1, the longest side", pf::bmpRle8(16384, 1), ok, {16384, 1});
    row("BMP 8-bit runs 16385x1", pf::bmpRle8(16385, 1), over, {});
    // GIF draws its frame on its screen, whose rows are shrunk as they are done: up to
    // 200 million pixels. An interlaced frame puts rows all over the screen, which is then
    // held whole at four bytes a pixel.
    row("GIF screen 16384x12207", pf::gifScreen(16384, 12207), ok, {16384, 12207});
    row("GIF screen 16384x12208", pf::gifScreen(16384, 12208), over, {});
    row("GIF screen 65535x3051, the widest", pf::gifScreen(65535, 3051), ok, {65535, 3051});
    row("GIF screen 65535x3052", pf::gifScreen(65535, 3052), over, {});
    row("GIF interlaced frame, screen 8192x5883", interlacedGif(8192, 5883), ok, {8192, 5883});
    row("GIF interlaced frame, screen 8192x5884", interlacedGif(8192, 5884), over, {});
    // Its coded data, 128 MiB at most, like a JPEG's.
    row("GIF of 127 MiB coded data", pf::gifOfCodedData(127ll << 20), ok, {1, 1});
    row("GIF of 128 MiB and a block", pf::gifOfCodedData((128ll << 20) + 256), PictureError::TooBig, {});
    // Only the first frame counts: the decoder never reads the others.
    row("GIF animated, its second frame past 128 MiB", pf::gifAnimated(129ll << 20), ok, {40, 30});
    // PNG without interlacing is read and shrunk row by row, whatever its kind: up to 200
    // million pixels, and as wide as libpng's two rows (64 bits a pixel for 16-bit kinds, 32
    // for the others), the row and the held pixels fit.
    row("PNG grey 1-bit 16384x12207, 200 MP", pf::png(16384, 12207, 0, 1), ok, {16384, 12207});
    row("PNG grey 1-bit 16384x12208", pf::png(16384, 12208, 0, 1, false), over, {});
    row("PNG palette 1-bit 16384x12207", pf::png(16384, 12207, 3, 1), ok, {16384, 12207});
    row("PNG palette 1-bit 16384x12208", pf::png(16384, 12208, 3, 1, false), over, {});
    row("PNG colour and alpha 16384x12208", pf::png(16384, 12208, 6, 8, false), over, {});
    row("PNG 16-bit colour and alpha 16384x12208", pf::png(16384, 12208, 6, 16, false), over, {});
    row("PNG grey 16673699x1, the widest", pf::png(16673699, 1, 0, 8), ok, {16673699, 1});
    row("PNG grey 16673700x1", pf::png(16673700, 1, 0, 8, false), over, {});
    row("PNG 16-bit colour and alpha 10004216x1, the widest", pf::png(10004216, 1, 6, 16), ok, {10004216, 1});
    row("PNG 16-bit colour and alpha 10004217x1", pf::png(10004217, 1, 6, 16, false), over, {});
    // Interlaced, each of its seven passes fills rows all over it: it is held whole, every
    // kind at four bytes a pixel, beside libpng's two rows.
    row("PNG grey 1-bit interlaced 8192x5852", flatInterlacedPng(8192, 5852, 0, 1), ok, {8192, 5852});
    row("PNG grey 1-bit interlaced 8192x5853", interlacedPngHeader(8192, 5853, 0, 1), over, {});
    row("PNG 16-bit grey interlaced 8192x5850", flatInterlacedPng(8192, 5850, 0, 16), ok, {8192, 5850});
    row("PNG 16-bit grey interlaced 8192x5851", interlacedPngHeader(8192, 5851, 0, 16), over, {});
    // The pictures players have: screenshots of 5K, 6K and 8K screens, photo editors' exports.
    row("PNG 5120x2880 colour and alpha", pf::png(5120, 2880, 6, 8), ok, {5120, 2880});
    row("PNG 6016x3384 colour and alpha", pf::png(6016, 3384, 6, 8), ok, {6016, 3384});
    row("PNG 7680x4320 colour", pf::png(7680, 4320, 2, 8), ok, {7680, 4320});
    row("PNG 6000x4000 colour", pf::png(6000, 4000, 2, 8), ok, {6000, 4000});
    row("PNG 6000x4000 16-bit colour", pf::png(6000, 4000, 2, 16), ok, {6000, 4000});
    // The file itself, whatever it holds after its picture: 256 MiB at most.
    row("file of exactly 256 MiB", pf::png(4, 4), ok, {4, 4}, 256 * kMiB);
    row("file of 256 MiB and a byte", pf::png(4, 4), PictureError::TooBig, {}, 256 * kMiB + 1);
}

void TestPicture::limitsSitWhereTheyShould() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, fileSize);
    QFETCH(QByteArray, tail);
    QFETCH(PictureError, error);
    QFETCH(QSize, full);
    Files files;
    const QString path = files.write("picture", bytes, fileSize, tail);
    QVERIFY(!path.isEmpty());
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    QVERIFY2(r.error == error, platform::describe(r.error).c_str());
    if (error == PictureError::None) {
        QCOMPARE(sizeOf(r), full);
        const QImage held = platform::pictureImage(r.picture);
        QVERIFY(std::max(held.width(), held.height()) <= 1200);
    }
}

// The files that froze the game or took a gigabyte, and files that end too soon: each
// answered well within a player's patience, refused, or shown where its decoding now fits
// the memory a decoder may have.
void TestPicture::hostileFilesAreAnswered_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureError>("error");
    QTest::newRow("progressive JPEG of 3000 empty scans") << pf::jpeg({.width = 1000, .height = 1000, .progressive = true, .extraScans = 3000})
                                                         << PictureError::TooManyParts;
    QTest::newRow("progressive JPEG of four components, 10950 x 10950")
        << pf::jpeg({.width = 10950, .height = 10950, .components = 4, .progressive = true, .data = false}) << PictureError::TooManyPixels;
    // Once taken for too large, now decoded within the memory a decoder may have: shown.
    QTest::newRow("GIF of a 10950 x 10950 screen") << pf::gifScreen(10950, 10950) << PictureError::None;
    QTest::newRow("run-length BMP of 10950 x 10950") << pf::bmpRle8(10950, 10950, false) << PictureError::None;
    QTest::newRow("GIF of a 16384 x 16384 screen") << pf::gifScreen(16384, 16384) << PictureError::TooManyPixels;
    QTest::newRow("run-length BMP of 16384 x 16384") << pf::bmpRle8(16384, 16384, false) << PictureError::TooManyPixels;
    QByteArray cut = pf::jpeg({.width = 640, .height = 480});
    QTest::newRow("JPEG cut short") << cut.left(cut.size() * 2 / 3) << PictureError::Damaged;
    const QByteArray png = pf::png(300, 200);
    QTest::newRow("PNG cut short") << png.left(png.size() - 20) << PictureError::Damaged;
    const QByteArray gif = pf::gifScreen(300, 200);
    QTest::newRow("GIF cut short in its frame") << gif.left(gif.size() - 4) << PictureError::Damaged;
    const QByteArray bmp = pf::bmpHeader(300, 200, 24, 0, 300 * 200 * 3) + QByteArray(300 * 200 * 3, 'x');
    QTest::newRow("BMP cut short") << bmp.left(bmp.size() - 900) << PictureError::Damaged;
}

void TestPicture::hostileFilesAreAnswered() {
    QFETCH(QByteArray, bytes);
    QFETCH(PictureError, error);
    Files files;
    // A freeze fails here, at several times what a player may wait, not at the watchdog.
    QElapsedTimer clock;
    clock.start();
    const platform::LoadResult r = platform::LoadPicture(files.write("hostile", bytes).toStdString());
    QVERIFY2(r.error == error, platform::describe(r.error).c_str());
    QCOMPARE(r.picture.isNull(), error != PictureError::None);
    QVERIFY2(clock.elapsed() < 10'000, "the loader took longer than any player waits");
}

// What libjpeg itself reads is read: a file that ends without its end marker shows when
// every row is there, and is damaged when its data stops short of the last row; bytes
// between segments that are no marker are passed over. The pictures read are checked by
// their top and bottom halves, decoded.
void TestPicture::jpegIsReadAsLibjpegReadsIt_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureError>("error");
    const PictureError ok = PictureError::None;
    const QByteArray baseline = pf::jpeg({.width = 640, .height = 480});
    const QByteArray passes = pf::jpeg({.width = 640, .height = 480, .components = 3, .progressive = true, .h = 2, .v = 2});
    const auto chopped = [](QByteArray b, int n) {
        b.chop(n);
        return b;
    };
    const auto between = [&](const QByteArray& gap) {  // between its tables and its Huffman tables
        QByteArray b = baseline;
        return b.insert(b.indexOf(QByteArray::fromHex("FFC4")), gap);
    };
    QTest::newRow("one scan, without its end marker") << chopped(baseline, 2) << ok;
    QTest::newRow("4:2:0 in passes, without its end marker") << chopped(passes, 2) << ok;
    QTest::newRow("one scan, a byte short of its last row") << chopped(baseline, 3) << PictureError::Damaged;
    QTest::newRow("one scan, cut in its middle rows") << baseline.left(baseline.size() * 2 / 3) << PictureError::Damaged;
    const qsizetype first = nthScan(passes, 0), second = nthScan(passes, 1);
    QTest::newRow("in passes, cut in its first scan") << passes.left((first + second) / 2) << PictureError::Damaged;
    QTest::newRow("zero bytes between two segments") << between(QByteArray(16, 0)) << ok;
    QTest::newRow("fill bytes before a marker") << between(QByteArray(5, char(0xFF))) << ok;
    QTest::newRow("junk between two segments") << between("junk\xFF" + QByteArray(1, 0) + "more") << ok;
}

void TestPicture::jpegIsReadAsLibjpegReadsIt() {
    QFETCH(QByteArray, bytes);
    QFETCH(PictureError, error);
    const platform::LoadResult r = platform::decodePicture(bytes.toStdString());
    QVERIFY2(r.error == error, platform::describe(r.error).c_str());
    if (error != PictureError::None) return;
    QCOMPARE(sizeOf(r), QSize(640, 480));
    const QImage held = platform::pictureImage(r.picture);
    QVERIFY(qAbs(qGray(held.pixel(320, 60)) - (128 + 96)) <= 2);
    QVERIFY(qAbs(qGray(held.pixel(320, 420)) - (128 - 96)) <= 2);
}

// Image data that inflates to gigabytes of zeros: the decoder stops at the picture's last
// row, however much follows, and whether or not the stream ever ends.
void TestPicture::pngStopsAtItsLastRow_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureError>("error");
    QTest::addColumn<QSize>("full");
    QTest::newRow("100 x 100 colour, 4 GiB of zeros") << pf::pngOfZeros(100, 100, 2, 4ll << 30) << PictureError::None << QSize(100, 100);
    QTest::newRow("100 x 100 colour, 4 GiB of zeros, never ended") << pf::pngOfZeros(100, 100, 2, 4ll << 30, false) << PictureError::None << QSize(100, 100);
    // Beyond the limits: refused before a byte is inflated.
    QTest::newRow("16384 x 12208 RGBA, 32 GiB of zeros") << pf::pngOfZeros(16384, 12208, 6, 32ll << 30) << PictureError::TooManyPixels << QSize();
    QTest::newRow("16384 x 12208 RGBA, 32 GiB of zeros, never ended") << pf::pngOfZeros(16384, 12208, 6, 32ll << 30, false) << PictureError::TooManyPixels << QSize();
    // A 50-megapixel RGBA picture, decoded to its last row and no further.
    QTest::newRow("8192 x 6144 RGBA, 32 GiB of zeros") << pf::pngOfZeros(8192, 6144, 6, 32ll << 30) << PictureError::None << QSize(8192, 6144);
    QTest::newRow("8192 x 6144 RGBA, 32 GiB of zeros, never ended") << pf::pngOfZeros(8192, 6144, 6, 32ll << 30, false) << PictureError::None << QSize(8192, 6144);
}

void TestPicture::pngStopsAtItsLastRow() {
    QFETCH(QByteArray, bytes);
    QFETCH(PictureError, error);
    QFETCH(QSize, full);
    Files files;
    QElapsedTimer clock;
    clock.start();
    const platform::LoadResult r = platform::LoadPicture(files.write("bomb.png", bytes).toStdString());
    QVERIFY2(r.error == error, platform::describe(r.error).c_str());
    QVERIFY2(clock.elapsed() < 10'000, "the loader inflated what no row wants");
    if (error != PictureError::None) return;
    QCOMPARE(sizeOf(r), full);
    // Rows of zeros: black, and clear where the picture has alpha.
    const QImage held = platform::pictureImage(r.picture);
    const QRgb black = bytes.at(8 + 8 + 9) == 6 ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0);
    QCOMPARE(held.pixel(0, 0), black);
    QCOMPARE(held.pixel(held.width() - 1, held.height() - 1), black);
}

// Each kind of picture comes out in its own colours: nine flat cells, checked at their
// centres, within what the format's compression loses.
void TestPicture::coloursComeOutRight_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QRgb>>("expected");
    QTest::addColumn<int>("tolerance");
    constexpr int side = 3 * kCell;
    QList<QRgb> nine(kNine.begin(), kNine.end()), greys;
    for (int c = 0; c < 9; ++c) greys << qRgb(greyOf(c), greyOf(c), greyOf(c));
    const auto jpegOf = [&](const Encoding& e, auto pixelOf) {
        return encodeJpeg(side, side, [&](int x, int y) { return pixelOf(kNine[std::size_t(cellAt(x, y))], cellAt(x, y)); }, e);
    };
    QTest::newRow("JPEG grey") << jpegOf({.space = JCS_GRAYSCALE}, [](QRgb, int c) { return std::array<int, 4>{greyOf(c), 0, 0, 0}; })
                               << greys << 3;
    QTest::newRow("JPEG colour 4:4:4") << jpegOf({}, [](QRgb rgb, int) { return rgbOf(rgb); }) << nine << 6;
    QTest::newRow("JPEG colour 4:2:0 in passes") << jpegOf({.subsampled = true, .progressive = true}, [](QRgb rgb, int) { return rgbOf(rgb); })
                                                 << nine << 8;
    QTest::newRow("JPEG CMYK as Adobe stores it") << jpegOf({.space = JCS_CMYK}, [](QRgb rgb, int) { return adobeCmykOf(rgb); })
                                                  << nine << 8;

    // Palette: the nine colours, the middle row half clear and the last row clear.
    QByteArray palette, alphas;
    QList<QRgb> translucent;
    for (int c = 0; c < 9; ++c) {
        const int a = c < 3 ? 255 : c < 6 ? 128 : 0;
        palette += char(qRed(kNine[std::size_t(c)])) + QByteArray(1, char(qGreen(kNine[std::size_t(c)]))) +
                   char(qBlue(kNine[std::size_t(c)]));
        alphas += char(a);
        translucent << (a == 0 ? qRgba(0, 0, 0, 0) : qRgba(qRed(kNine[std::size_t(c)]), qGreen(kNine[std::size_t(c)]), qBlue(kNine[std::size_t(c)]), a));
    }
    QTest::newRow("PNG palette of 4 bits, with transparency")
        << pf::pngOfRows(side, side, 3, 4, false, pf::pngRows(side, side, 3, 4, false, [](int x, int y, int) { return cellAt(x, y); }),
                         palette, alphas)
        << translucent << 2;
    // 16 bits a channel, scaled to eight rounding to nearest: 256 c + 200 is c + 1 for
    // small c, where dropping the low byte would give c.
    const auto deep = [](int c) { return c * 256 + 200; };
    const auto scaled = [&](int c) { return int(std::lround(deep(c) / 257.0)); };
    QList<QRgb> deepNine, deepGreys;
    for (QRgb c : kNine) deepNine << qRgb(scaled(qRed(c)), scaled(qGreen(c)), scaled(qBlue(c)));
    QTest::newRow("PNG 16-bit colour")
        << pf::pngOfRows(side, side, 2, 16, false, pf::pngRows(side, side, 2, 16, false, [&](int x, int y, int ch) {
               const QRgb c = kNine[std::size_t(cellAt(x, y))];
               return deep(ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c));
           }))
        << deepNine << 0;
    for (int c = 0; c < 9; ++c) deepGreys << qRgba(scaled(greyOf(c)), scaled(greyOf(c)), scaled(greyOf(c)), c < 6 ? 255 : 0);
    for (int c = 6; c < 9; ++c) deepGreys[c] = qRgba(0, 0, 0, 0);
    QTest::newRow("PNG 16-bit grey and alpha")
        << pf::pngOfRows(side, side, 4, 16, false, pf::pngRows(side, side, 4, 16, false, [&](int x, int y, int ch) {
               return ch == 0 ? deep(greyOf(cellAt(x, y))) : cellAt(x, y) < 6 ? 65535 : 0;
           }))
        << deepGreys << 0;
    QList<QRgb> fourBitGreys;
    for (int c = 0; c < 9; ++c) fourBitGreys << qRgb(17 * (c + 3), 17 * (c + 3), 17 * (c + 3));
    QTest::newRow("PNG grey of 4 bits")
        << pf::pngOfRows(side, side, 0, 4, false, pf::pngRows(side, side, 0, 4, false, [](int x, int y, int) { return cellAt(x, y) + 3; }))
        << fourBitGreys << 0;
    QTest::newRow("PNG colour, interlaced")
        << pf::pngOfRows(side, side, 2, 8, true, pf::pngRows(side, side, 2, 8, true, [](int x, int y, int ch) {
               const QRgb c = kNine[std::size_t(cellAt(x, y))];
               return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c);
           }))
        << nine << 0;
}

void TestPicture::coloursComeOutRight() {
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QRgb>, expected);
    QFETCH(int, tolerance);
    const platform::LoadResult r = platform::decodePicture(bytes.toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    QCOMPARE(sizeOf(r), QSize(3 * kCell, 3 * kCell));
    const QImage held = platform::pictureImage(r.picture);
    for (int c = 0; c < 9; ++c) {
        // The colour itself, not as held, premultiplied by its alpha.
        const QRgb got = held.pixelColor(c % 3 * kCell + kCell / 2, c / 3 * kCell + kCell / 2).rgba(), want = expected[c];
        const bool clear = qAlpha(want) == 0;
        // Premultiplied pixels lose a little of the colour of those half clear.
        const int slack = tolerance + (qAlpha(want) < 255 ? 2 : 0);
        const bool close = clear ? qAlpha(got) == 0
                                 : qAbs(qRed(got) - qRed(want)) <= slack && qAbs(qGreen(got) - qGreen(want)) <= slack &&
                                       qAbs(qBlue(got) - qBlue(want)) <= slack && qAbs(qAlpha(got) - qAlpha(want)) <= 1;
        QVERIFY2(close, qPrintable(QString("cell %1: got %2, want %3").arg(c).arg(got, 8, 16, QChar('0')).arg(want, 8, 16, QChar('0'))));
    }
}

// A photo taken with the camera turned is stored as the sensor saw it and shown upright:
// its four quadrants, red, green, blue and white as stored, land where the Exif
// orientation says, in either byte order.
void TestPicture::exifOrientationTurnsThePhoto_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QList<QRgb>>("quadrants");  // top left, top right, bottom left, bottom right, as shown
    const QRgb red = qRgb(230, 20, 20), green = qRgb(20, 200, 40), blue = qRgb(20, 40, 230), white = qRgb(250, 250, 250);
    const auto photo = [&](int orientation, bool bigEndian) {
        return encodeJpeg(64, 32, [&](int x, int y) { return rgbOf(y < 16 ? (x < 32 ? red : green) : (x < 32 ? blue : white)); },
                          {.app1 = exifOrientation(orientation, bigEndian)});
    };
    QTest::newRow("1, as stored") << photo(1, false) << QSize(64, 32) << QList<QRgb>{red, green, blue, white};
    QTest::newRow("3, upside down") << photo(3, true) << QSize(64, 32) << QList<QRgb>{white, blue, green, red};
    QTest::newRow("6, a quarter turn clockwise") << photo(6, false) << QSize(32, 64) << QList<QRgb>{blue, red, white, green};
    QTest::newRow("6, big-endian") << photo(6, true) << QSize(32, 64) << QList<QRgb>{blue, red, white, green};
    QTest::newRow("8, a quarter turn anticlockwise") << photo(8, true) << QSize(32, 64) << QList<QRgb>{green, white, red, blue};
}

void TestPicture::exifOrientationTurnsThePhoto() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, full);
    QFETCH(QList<QRgb>, quadrants);
    const platform::LoadResult r = platform::decodePicture(bytes.toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    QCOMPARE(sizeOf(r), full);
    const QImage held = platform::pictureImage(r.picture);
    QCOMPARE(held.size(), full);
    const int w = full.width(), h = full.height();
    const QPoint centres[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int q = 0; q < 4; ++q) {
        const QRgb got = held.pixel(centres[q]), want = quadrants[q];
        QVERIFY2(qAbs(qRed(got) - qRed(want)) <= 8 && qAbs(qGreen(got) - qGreen(want)) <= 8 && qAbs(qBlue(got) - qBlue(want)) <= 8,
                 qPrintable(QString("quadrant %1: got %2, want %3").arg(q).arg(got, 8, 16, QChar('0')).arg(want, 8, 16, QChar('0'))));
    }
}

// The largest phone photograph is taken at its full size and held scaled down, its top
// and bottom halves where they belong: decoded, not filled in.
void TestPicture::largestPhotographIsHeldAtReducedScale() {
    Files files;
    const QString path = files.write("photo.jpg", pf::jpeg({.width = 16320, .height = 12240}));
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    QCOMPARE(sizeOf(r), QSize(16320, 12240));
    const QImage held = platform::pictureImage(r.picture);
    QCOMPARE(held.size(), QSize(1200, 900));
    QCOMPARE(qGray(held.pixel(600, 100)), 128 + 96);
    QCOMPARE(qGray(held.pixel(600, 800)), 128 - 96);
}

// Each decoder says how far it has come as it goes, row by row or scan by scan, never
// going back, and ends at what its check said decoding would take, within what the
// format lets the check foresee (a JPEG in several scans: how far each scan has come is
// counted by rows of blocks).
void TestPicture::decodersReportTheirProgress_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("tolerance");  // of the estimate, either way
    const auto photo = [](const Encoding& e) {
        return encodeJpeg(640, 480, [](int x, int y) { return std::array<int, 4>{x % 256, y % 256, (x ^ y) % 256, 0}; }, e);
    };
    QTest::newRow("JPEG in one scan") << photo({}) << 0.0;
    QTest::newRow("JPEG in one scan, 4:2:0") << photo({.subsampled = true}) << 0.0;
    QTest::newRow("JPEG progressive, as libjpeg writes it") << photo({.subsampled = true, .progressive = true}) << 0.02;
    QTest::newRow("JPEG progressive grey, 20 scans") << pf::jpeg({.width = 640, .height = 480, .progressive = true, .extraScans = 18}) << 0.02;
    QTest::newRow("JPEG a scan each component") << pf::jpeg({.width = 640, .height = 480, .components = 3, .interleaved = false}) << 0.02;
    QTest::newRow("JPEG scaled while it decodes, 4000 x 3000") << pf::jpeg({.width = 4000, .height = 3000, .components = 3}) << 0.0;
    QTest::newRow("PNG colour") << pf::png(640, 480) << 0.0;
    QTest::newRow("PNG 16-bit colour and alpha, 2000 x 1500") << pf::png(2000, 1500, 6, 16) << 0.0;
    QTest::newRow("PNG interlaced") << flatInterlacedPng(640, 480, 2, 8) << 0.0;
    pf::GifFrame frame;
    frame.left = 30, frame.top = 20, frame.width = 500, frame.height = 400;
    frame.indices = pf::gifPattern(500, 400, 16);
    QTest::newRow("GIF frame inside its screen") << pf::gif({.width = 640, .height = 480, .global = pf::colours(16), .frames = {frame}}) << 0.0;
    frame.interlaced = true;
    QTest::newRow("GIF interlaced") << pf::gif({.width = 640, .height = 480, .global = pf::colours(16), .frames = {frame}}) << 0.0;
    QTest::newRow("BMP 24-bit") << pf::bmpHeader(640, 480, 24, 0, 640 * 480 * 3) + QByteArray(640 * 480 * 3, 'x') << 0.0;
    QTest::newRow("BMP 8-bit runs") << pf::bmpRle8(640, 480) << 0.0;
}

namespace {
std::vector<std::int64_t> reports;
void record(std::int64_t done) { reports.push_back(done); }
}  // namespace

void TestPicture::decodersReportTheirProgress() {
    QFETCH(QByteArray, bytes);
    QFETCH(double, tolerance);
    loader::MemorySource source(bytes.constData(), bytes.size());
    loader::Plan plan;
    QCOMPARE(loader::check(source, plan), loader::Error::None);
    QVERIFY(plan.work >= std::int64_t(plan.raw.width) * plan.raw.height);
    reports.clear();
    loader::setProgressSink(record);
    const loader::Decoded d = loader::decode(source);
    loader::setProgressSink(nullptr);
    QVERIFY(d.ok());
    // As it goes: many times over the picture's 480 rows, the first early on.
    QVERIFY2(reports.size() >= 20, qPrintable(QString::number(reports.size()) + " reports"));
    QVERIFY(reports.front() <= plan.work / 4);
    QVERIFY(std::is_sorted(reports.begin(), reports.end()));
    const double end = double(reports.back()) / double(plan.work);
    qInfo("%zu reports, end %lld of %lld", reports.size(), (long long)reports.back(), (long long)plan.work);
    QVERIFY2(std::abs(end - 1) <= tolerance + 1e-9,
             qPrintable(QString("ended at %1 of the %2 estimated").arg(reports.back()).arg(plan.work)));
}

void TestPicture::loopingLinkIsNamed() {
    Files files;
    const QString link = files.dir.filePath("loop.jpg");
    QVERIFY(QFile::link("loop.jpg", link));
    const platform::LoadResult r = platform::LoadPicture(link.toStdString());
    QCOMPARE(r.error, PictureError::LinkLoops);
    QVERIFY(platform::describe(r.error).find("link that loops") != std::string::npos);
}

// A PNG is taken by what it holds, whatever its name, and shows its colours; text and
// other chunks it carries are passed over.
void TestPicture::pngIsJudgedByContent() {
    Files files;
    QByteArray png = pf::png(30, 20);
    // A text chunk after the header, as many programs write.
    png.insert(8 + 25, pf::pngChunk("tEXt", "Comment\0made by hand"));
    const platform::LoadResult r = platform::LoadPicture(files.write("named.gif", png).toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    QCOMPARE(sizeOf(r), QSize(30, 20));
    QCOMPARE(QColor(platform::pictureImage(r.picture).pixel(5, 5)), QColor(0x64, 0x64, 0x64));
    QCOMPARE(platform::describe(PictureError::NotAPicture), std::string("The file is not a picture the game can open."));
}

// The worst file of each kind, measured in a child process.
void TestPicture::loadingStaysWithinTheBudget_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PictureError>("error");
    QTest::addColumn<qint64>("mostRead");  // bytes; 0 when any amount is fair
    QTest::newRow("JPEG of 250 MB of comments around 64 x 64") << "comments" << PictureError::None << 4 * kMiB;
    QTest::newRow("JPEG claiming too many pixels, then 200 MB") << "claim" << PictureError::TooManyPixels << kMiB;
    QTest::newRow("JPEG of 200 MB coded data") << "coded" << PictureError::TooBig << 129 * kMiB;
    QTest::newRow("JPEG one scan, 200 MP") << "baseline" << PictureError::None << qint64(0);
    QTest::newRow("JPEG progressive at its limit, 64 scans") << "progressive" << PictureError::None << qint64(0);
    QTest::newRow("JPEG progressive 4:2:0 at its limit") << "progressive420" << PictureError::None << qint64(0);
    QTest::newRow("PNG 8192 x 6144 RGBA inflating to 32 GiB") << "bomb" << PictureError::None << qint64(0);
    QTest::newRow("GIF screen at its limit") << "gif" << PictureError::None << qint64(0);
    QTest::newRow("GIF interlaced at its limit") << "gifInterlaced" << PictureError::None << qint64(0);
    QTest::newRow("PNG at its limit") << "png" << PictureError::None << qint64(0);
    QTest::newRow("PNG at its widest") << "pngWide" << PictureError::None << qint64(0);
    QTest::newRow("PNG interlaced at its limit") << "pngInterlaced" << PictureError::None << qint64(0);
    QTest::newRow("BMP at its limit") << "bmp" << PictureError::None << qint64(0);
    QTest::newRow("BMP of runs at its limit") << "bmpRuns" << PictureError::None << qint64(0);
    // Data the photo libraries hold besides the pixels: all of it counted.
    QTest::newRow("WebP 256 x 192 with a 170 MB colour profile") << "webpIcc" << PictureError::None << qint64(0);
    QTest::newRow("TIFF 64 x 64 with 40 MB of XMP and 40 MB of colour profile")
        << "tiffTags" << PictureError::None << qint64(0);
    QTest::newRow("TIFF 64 x 64 with 80 MB of XMP and 80 MB of colour profile")
        << "tiffTagsPast" << PictureError::TooManyPixels << qint64(0);
}

void TestPicture::loadingStaysWithinTheBudget() {
    QFETCH(QString, kind);
    QFETCH(PictureError, error);
    QFETCH(qint64, mostRead);
    if (underSanitizer()) QSKIP("the sanitizers keep freed memory and shadow every byte: no budget to hold");
    Files files;
    QString path;
    if (kind == "comments") path = commentedJpeg(files, "comments.jpg", 250 * kMiB);
    if (kind == "claim") path = files.write("claim.jpg", pf::jpeg({.width = 20000, .height = 10001, .data = false}), 200 * kMiB);
    if (kind == "coded")
        path = files.write("coded.jpg", pf::jpeg({.ends = false}), 200 * kMiB, QByteArray::fromHex("FFD9"));
    if (kind == "baseline") path = files.write("photo.jpg", pf::jpeg({.width = 16320, .height = 12240, .components = 3}));
    if (kind == "progressive") path = files.write("passes.jpg", pf::jpeg({.width = 16384, .height = 6000, .progressive = true, .extraScans = 64 - 2}));
    if (kind == "progressive420")
        path = files.write("web.jpg", pf::jpeg({.width = 8192, .height = 7712, .components = 3, .progressive = true, .h = 2, .v = 2}));
    if (kind == "bomb") path = files.write("bomb.png", pf::pngOfZeros(8192, 6144, 6, 32ll << 30, false));
    if (kind == "gif") path = files.write("screen.gif", pf::gifScreen(16384, 12207));
    if (kind == "gifInterlaced") path = files.write("interlaced.gif", interlacedGif(8192, 5883));
    if (kind == "png") path = files.write("flat.png", pf::png(16384, 12207, 0, 1));
    if (kind == "pngWide") path = files.write("wide.png", pf::png(10004216, 1, 6, 16));
    if (kind == "pngInterlaced") path = files.write("interlaced.png", flatInterlacedPng(8192, 5852, 0, 1));
    if (kind == "bmp") path = files.write("grey.bmp", pf::bmpHeader(16384, 12207, 8, 0, 16384 * 12207), 54 + 1024 + 16384ll * 12207);
    if (kind == "bmpRuns") path = files.write("runs.bmp", pf::bmpRle8(16384, 11771));
    if (kind == "webpIcc") {
        if (QStandardPaths::findExecutable("cwebp").isEmpty()) QSKIP("cwebp is not installed (make test installs it)");
        path = webpWithProfile(files, 170'000'000);
    }
    if (kind == "tiffTags") path = tiffWithTags(files, "tags.tif", 40'000'000);
    if (kind == "tiffTagsPast") path = tiffWithTags(files, "more-tags.tif", 80'000'000);
    QVERIFY(!path.isEmpty());

    const picture_probe::Probed p = picture_probe::inChild(path);
    QVERIFY2(p.ran, "the child that loads the file did not answer");
    QVERIFY2(p.error == error, platform::describe(p.error).c_str());
    const QByteArray figures = QString("peak %1 MiB, held %2 MiB, read %3 MiB, %4 ms")
                                   .arg(double(p.peakKiB) / 1024, 0, 'f', 1)
                                   .arg(double(p.heldKiB) / 1024, 0, 'f', 1)
                                   .arg(double(p.read) / kMiB, 0, 'f', 1)
                                   .arg(p.ms)
                                   .toUtf8();
    qInfo("%s", figures.constData());
    QVERIFY2(p.peakKiB <= 256 * 1024, figures.constData());
    QVERIFY2(p.heldKiB <= 20 * 1024, figures.constData());
    if (mostRead > 0) QVERIFY2(p.read <= mostRead, figures.constData());
    QVERIFY2(p.ms < 10'000, figures.constData());  // a freeze, not a slow machine
}

// Our decoders against Qt's readers, which the game used before: each small file shows the
// same pixels, or is refused by both. The files are built here, one layout a row.
void TestPicture::decodersShowWhatQtShows_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("sameAs");  // what Qt reads for comparison, when not the same file
    const auto row = [](const char* name, const QByteArray& b, const QByteArray& sameAs = {}) {
        QTest::newRow(name) << b << (sameAs.isEmpty() ? b : sameAs);
    };
    const std::vector<QRgb> four = pf::colours(4), sixteen = pf::colours(16), all = pf::colours(256);

    // ---- GIF ----
    const auto frame = [](int left, int top, int w, int h, int colours) {
        pf::GifFrame f;
        f.left = left, f.top = top, f.width = w, f.height = h;
        f.indices = pf::gifPattern(w, h, colours);
        return f;
    };
    row("GIF 4 colours", pf::gif({.width = 9, .height = 5, .global = four, .frames = {frame(0, 0, 9, 5, 4)}}));
    row("GIF87a 16 colours", pf::gif({.version = "GIF87a", .width = 11, .height = 7, .global = sixteen, .frames = {frame(0, 0, 11, 7, 16)}}));
    row("GIF 256 colours", pf::gif({.width = 40, .height = 30, .global = all, .frames = {frame(0, 0, 40, 30, 256)}}));
    {
        pf::GifFrame f = frame(0, 0, 7, 19, 16);
        f.interlaced = true;
        row("GIF interlaced", pf::gif({.width = 7, .height = 19, .global = sixteen, .frames = {f}}));
        // Qt puts the rows of an interlaced frame of three or four rows in the wrong places:
        // ours go where they go in a taller one.
        for (int h : {2, 3, 4, 5}) {
            f = frame(0, 0, 5, h, 16);
            f.interlaced = true;
            pf::GifFrame plain = f;
            plain.interlaced = false;
            row(qPrintable("GIF interlaced, " + QString::number(h) + " rows, shown as if stored plainly"), pf::gif({.width = 5, .height = h, .global = sixteen, .frames = {f}}),
                pf::gif({.width = 5, .height = h, .global = sixteen, .frames = {plain}}));
        }
    }
    {
        pf::GifFrame f = frame(0, 0, 10, 6, 4);
        f.transparent = 2;
        row("GIF transparent", pf::gif({.width = 10, .height = 6, .global = four, .frames = {f}}));
        f = frame(2, 1, 5, 3, 4);
        f.transparent = 1;
        row("GIF transparent, frame inside the screen", pf::gif({.width = 10, .height = 6, .global = four, .frames = {f}}));
    }
    row("GIF frame inside the screen", pf::gif({.width = 12, .height = 9, .global = four, .frames = {frame(3, 2, 5, 4, 4)}}));
    row("GIF frame past the screen's edge", pf::gif({.width = 12, .height = 9, .global = four, .frames = {frame(9, 7, 5, 4, 4)}}));
    row("GIF frame larger than the screen", pf::gif({.width = 6, .height = 4, .global = four, .frames = {frame(0, 0, 9, 7, 4)}}));
    row("GIF screen of no area", pf::gif({.width = 0, .height = 0, .global = four, .frames = {frame(0, 0, 9, 7, 4)}}));
    {
        pf::GifFrame f = frame(0, 0, 8, 6, 16);
        f.local = sixteen;
        std::reverse(f.local.begin(), f.local.end());
        row("GIF local colours over global ones", pf::gif({.width = 8, .height = 6, .global = four, .frames = {f}}));
        row("GIF local colours only", pf::gif({.width = 8, .height = 6, .frames = {f}}));
        f = frame(0, 0, 8, 6, 16);
        f.codeSize = 4;
        row("GIF indices past its four colours", pf::gif({.width = 8, .height = 6, .global = four, .frames = {f}}));
        row("GIF without colours", pf::gif({.width = 8, .height = 6, .frames = {f}}));
        f.transparent = 3;
        row("GIF indices past its four colours, transparent", pf::gif({.width = 8, .height = 6, .global = four, .frames = {f}}));
        row("GIF without colours, transparent", pf::gif({.width = 8, .height = 6, .frames = {f}}));
        pf::GifFrame inside = frame(3, 2, 5, 4, 16);
        inside.local = sixteen;
        // Qt leaves the screen around a frame of its own colours as it found the memory (black
        // in a fresh process, the allocator's fill under the sanitizers): ours is black, as the
        // same picture drawn as one full frame with black around shows.
        pf::GifFrame whole = frame(0, 0, 12, 9, 16);
        whole.local = sixteen;
        whole.local.resize(32, qRgb(0, 0, 0));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool in = x >= 3 && x < 8 && y >= 2 && y < 6;
                whole.indices[std::size_t(y * 12 + x)] = in ? inside.indices[std::size_t((y - 2) * 5 + x - 3)] : 16;
            }
        row("GIF background from the screen's colours, not the frame's",
            pf::gif({.width = 12, .height = 9, .global = four, .background = 2, .frames = {inside}}),
            pf::gif({.width = 12, .height = 9, .frames = {whole}}));
        for (int bg : {0, 2, 3, 4, 9}) {
            row(qPrintable("GIF background " + QString::number(bg)), pf::gif({.width = 12, .height = 9, .global = four, .background = bg, .frames = {frame(3, 2, 5, 4, 4)}}));
            row(qPrintable("GIF background without colours " + QString::number(bg)), pf::gif({.width = 12, .height = 9, .background = bg, .frames = {frame(3, 2, 5, 4, 4)}}));
        }
    }
    {
        // 300 x 200 of a pattern that fills the code table, with and without clearing it.
        pf::GifFrame f = frame(0, 0, 300, 200, 256);
        row("GIF whose code table fills, cleared", pf::gif({.width = 300, .height = 200, .global = all, .frames = {f}}));
        f.clearWhenFull = false;
        row("GIF whose code table fills and stays full", pf::gif({.width = 300, .height = 200, .global = all, .frames = {f}}));
        for (int size : {1, 8, 9, 11, 12}) {
            f = frame(0, 0, 30, 20, size == 1 ? 2 : 4);
            f.codeSize = size;
            row(qPrintable("GIF of code size " + QString::number(size)), pf::gif({.width = 30, .height = 20, .global = four, .frames = {f}}));
        }
    }
    {
        // Streams no encoder writes.
        const auto coded = [&](const std::vector<int>& codes, int w = 6, int h = 3) {
            pf::GifFrame f = frame(0, 0, w, h, 4);
            f.data = pf::gifBlocks(pf::gifCodes(codes, 2));
            return pf::gif({.width = w, .height = h, .global = four, .frames = {f}});
        };
        row("GIF ending before its last pixel", coded({4, 1, 2, 3, 5}));
        row("GIF data ending before its last pixel", coded({4, 1, 2, 3}));
        row("GIF without a clear code", coded({1, 2, 6, 3, 5}));
        row("GIF starting with a repeat code", coded({4, 6, 1, 2, 5}));
        row("GIF of a code far past the table", coded({4, 1, 2, 15, 3, 0, 1, 5}));
        row("GIF of a code just past the table", coded({4, 1, 2, 7, 3, 0, 1, 5}));
        row("GIF cleared in the middle", coded({4, 1, 2, 6, 4, 3, 3, 7, 0, 5}));
        row("GIF of more pixels than its frame", coded({4, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 5}, 3, 2));
    }
    {
        QByteArray comment = QByteArray::fromHex("21FE") + pf::gifBlocks("made by hand");
        QByteArray app = QByteArray::fromHex("21FF0B") + "NETSCAPE2.0" + QByteArray::fromHex("03010000") + char(0);
        pf::GifFrame second = frame(1, 1, 3, 3, 4);
        row("GIF animated, comment and loop blocks", pf::gif({.width = 9, .height = 5, .global = four, .frames = {frame(0, 0, 9, 5, 4), second}, .beforeFrames = comment + app}));
    }

    // ---- BMP ----
    const auto index = [](int colours) { return [colours](int x, int y) { return quint32((x * 3 + y * 5 + x * y / 3) % colours); }; };
    const auto rgb = [](int x, int y) { return qRgb((x * 37 + y * 11) & 0xFF, (x * 7 + y * 53) & 0xFF, ((x ^ y) * 29) & 0xFF); };
    const std::vector<QRgb> two = pf::colours(2);
    for (int bits : {1, 4, 8}) {
        const int n = 1 << bits;
        const std::vector<QRgb> palette = pf::colours(n);
        for (int w : {1, 13}) {
            const QByteArray name = QByteArray::number(bits) + "-bit BMP " + QByteArray::number(w) + " wide";
            row(name, pf::bmp({.width = w, .height = 7, .bits = bits, .palette = palette, .pixels = pf::bmpRows(bits, w, 7, false, index(n))}));
        }
        row(QByteArray::number(bits) + "-bit BMP, OS/2 1.x", pf::bmp({.header = 12, .width = 13, .height = 7, .bits = bits, .palette = palette, .pixels = pf::bmpRows(bits, 13, 7, false, index(n))}));
        row(QByteArray::number(bits) + "-bit BMP, top-down", pf::bmp({.width = 13, .height = 7, .topDown = true, .bits = bits, .palette = palette, .pixels = pf::bmpRows(bits, 13, 7, true, index(n))}));
    }
    row("8-bit BMP of 5 counted colours, indices past them", pf::bmp({.width = 13, .height = 7, .bits = 8, .palette = pf::colours(5), .counted = true, .pixels = pf::bmpRows(8, 13, 7, false, index(9))}));
    row("4-bit BMP of 3 counted colours, indices past them", pf::bmp({.width = 13, .height = 7, .bits = 4, .palette = pf::colours(3), .counted = true, .pixels = pf::bmpRows(4, 13, 7, false, index(16))}));
    row("1-bit BMP of 1 counted colour", pf::bmp({.width = 13, .height = 7, .bits = 1, .palette = pf::colours(1), .counted = true, .pixels = pf::bmpRows(1, 13, 7, false, index(2))}));
    const auto bgr = [&](int x, int y) { return rgb(x, y) & 0xFFFFFF; };
    row("24-bit BMP", pf::bmp({.width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, bgr)}));
    row("24-bit BMP, top-down", pf::bmp({.width = 13, .height = 7, .topDown = true, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, true, bgr)}));
    row("24-bit BMP, OS/2 1.x", pf::bmp({.header = 12, .width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, bgr)}));
    // Qt refuses the short OS/2 2.x header, though it says all a picture of plain rows needs.
    row("24-bit BMP, OS/2 2.x short header, shown as with a Windows 3 one", pf::bmp({.header = 16, .width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, bgr)}),
        pf::bmp({.width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, bgr)}));
    row("24-bit BMP, OS/2 2.x header", pf::bmp({.header = 64, .width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, bgr)}));
    row("24-bit BMP, version 4 header", pf::bmp({.header = 108, .width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, bgr)}));
    row("24-bit BMP, version 5 header", pf::bmp({.header = 124, .width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, bgr)}));
    const auto argb = [&](int x, int y) { return (rgb(x, y) & 0xFFFFFF) | quint32((x * 40 + y * 9) & 0xFF) << 24; };
    row("32-bit BMP, the fourth byte unused", pf::bmp({.width = 13, .height = 7, .bits = 32, .pixels = pf::bmpRows(32, 13, 7, false, argb)}));
    row("32-bit BMP, version 5, no masks", pf::bmp({.header = 124, .width = 13, .height = 7, .bits = 32, .pixels = pf::bmpRows(32, 13, 7, false, argb)}));
    // Alpha by its mask, with bit fields or without them from version 4 on. Qt refuses the
    // 52- and 56-byte headers, which hold the same masks as the version 4 one.
    for (int header : {40, 52, 56, 108, 124}) {
        const QByteArray h = " in a " + QByteArray::number(header) + "-byte header";
        const auto alpha = [&](int hd, int compression) {
            return pf::bmp({.header = hd, .width = 13, .height = 7, .bits = 32, .compression = compression, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = pf::bmpRows(32, 13, 7, false, argb)});
        };
        const int like = header == 52 ? 40 : header == 56 ? 108 : header;  // 52: no alpha mask
        row("32-bit BMP, bit fields with alpha" + h, alpha(header, 3), alpha(like, 3));
        row("32-bit BMP, alpha mask without bit fields" + h, alpha(header, 0), alpha(like, 0));
    }
    row("32-bit BMP, version 5, masks without bit fields", pf::bmp({.header = 124, .width = 13, .height = 7, .bits = 32, .masks = {0xFF, 0xFF00, 0xFF0000, 0}, .pixels = pf::bmpRows(32, 13, 7, false, argb)}));
    row("32-bit BMP, bit fields in another order", pf::bmp({.width = 13, .height = 7, .bits = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000, 0}, .pixels = pf::bmpRows(32, 13, 7, false, argb)}));
    // Qt shows channels of more than eight bits black; their top eight bits show here.
    const auto deep = [](int x, int y) { return quint32(x * 7919 + y * 104729) * 2654435761u; };
    row("32-bit BMP, ten bits a channel, shown by its top eight", pf::bmp({.width = 13, .height = 7, .bits = 32, .compression = 3, .masks = {0x3FF00000, 0xFFC00, 0x3FF, 0}, .pixels = pf::bmpRows(32, 13, 7, false, deep)}),
        pf::bmp({.width = 13, .height = 7, .bits = 24, .pixels = pf::bmpRows(24, 13, 7, false, [&](int x, int y) { const quint32 v = deep(x, y); return (v >> 22 & 0xFF) << 16 | (v >> 12 & 0xFF) << 8 | (v >> 2 & 0xFF); })}));
    const auto word = [](int x, int y) { return quint32(x * 4099 + y * 611) & 0xFFFF; };
    row("16-bit BMP 5-5-5", pf::bmp({.width = 13, .height = 7, .bits = 16, .pixels = pf::bmpRows(16, 13, 7, false, word)}));
    row("16-bit BMP 5-6-5", pf::bmp({.width = 13, .height = 7, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}, .pixels = pf::bmpRows(16, 13, 7, false, word)}));
    row("16-bit BMP 5-5-5 bit fields", pf::bmp({.width = 13, .height = 7, .bits = 16, .compression = 3, .masks = {0x7C00, 0x03E0, 0x001F, 0}, .pixels = pf::bmpRows(16, 13, 7, false, word)}));
    // Qt scales a short channel by shifting it, so that its brightest is short of 255: it
    // does so for colours here too, but not for alpha, where a full field means opaque (Qt
    // shows a set one-bit alpha half transparent).
    const auto shortAlpha = [&](int header, std::array<quint32, 4> masks, int alphaBits) {
        const auto widened = [=](int x, int y) {
            const quint32 v = word(x, y), a = (v & masks[3]) >> std::countr_zero(masks[3]);
            const auto colour = [&](quint32 m) { return ((v & m) >> std::countr_zero(m)) << (8 - std::popcount(m)); };
            return colour(masks[0]) << 16 | colour(masks[1]) << 8 | colour(masks[2]) | (a * 255 / ((1u << alphaBits) - 1)) << 24;
        };
        return std::pair{pf::bmp({.header = header, .width = 13, .height = 7, .bits = 16, .compression = 3, .masks = {masks[0], masks[1], masks[2], masks[3]}, .pixels = pf::bmpRows(16, 13, 7, false, word)}),
                         pf::bmp({.header = header, .width = 13, .height = 7, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = pf::bmpRows(32, 13, 7, false, widened)})};
    };
    const auto [argb4444, argb4444AsQt] = shortAlpha(124, {0x0F00, 0x00F0, 0x000F, 0xF000}, 4);
    row("16-bit BMP 4-4-4-4, version 5, alpha to its full range", argb4444, argb4444AsQt);
    const auto [argb1555, argb1555AsQt] = shortAlpha(108, {0x7C00, 0x03E0, 0x001F, 0x8000}, 1);
    row("16-bit BMP 1-5-5-5, version 4, alpha to its full range", argb1555, argb1555AsQt);
    row("16-bit BMP, top-down", pf::bmp({.width = 13, .height = 7, .topDown = true, .bits = 16, .pixels = pf::bmpRows(16, 13, 7, true, word)}));

    // Run-length rows, written code by code from the bottom row up. Where no run reaches,
    // Qt shows whatever its memory held; ours shows the palette's first colour, so those rows
    // are held against the same picture with the skipped pixels written as index 0.
    const auto rle = [](int bits, int w, int h, std::initializer_list<int> codes) {
        return pf::bmp({.width = w, .height = h, .bits = bits, .compression = bits == 8 ? 1 : 2, .palette = pf::colours(1 << bits), .pixels = pf::bytes(codes)});
    };
    row("RLE8 BMP, runs and copies", rle(8, 8, 3, {3, 10, 5, 20, 0, 0, 0, 3, 1, 2, 3, 0, 0, 5, 40, 3, 41, 0, 0, 0, 0, 0, 0, 6, 9, 8, 7, 6, 5, 4, 2, 7, 0, 1}));
    row("RLE8 BMP, a jump", rle(8, 8, 4, {2, 10, 0, 2, 3, 1, 2, 30, 0, 0, 8, 50, 0, 0, 1, 60, 0, 1}),
        rle(8, 8, 4, {2, 10, 3, 0, 3, 0, 0, 0, 5, 0, 2, 30, 1, 0, 0, 0, 8, 50, 0, 0, 1, 60, 7, 0, 0, 1}));
    row("RLE8 BMP, ends before its top rows", rle(8, 8, 4, {8, 10, 0, 0, 8, 11, 0, 1}),
        rle(8, 8, 4, {8, 10, 0, 0, 8, 11, 0, 0, 8, 0, 0, 0, 8, 0, 0, 1}));
    row("RLE8 BMP, data ends with no end code", rle(8, 8, 4, {8, 10, 0, 0, 4, 11}),
        rle(8, 8, 4, {8, 10, 0, 0, 4, 11, 4, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 1}));
    row("RLE8 BMP, copy cut short", rle(8, 8, 4, {8, 10, 0, 0, 0, 6, 1, 2}));
    // A run past the end of its row goes on into the row below, as in Qt.
    row("RLE8 BMP, a run past the bottom row's end", rle(8, 6, 3, {4, 10, 5, 20, 0, 0, 6, 30, 0, 0, 6, 40, 0, 1}));
    row("RLE8 BMP, a run past a row's end, into the row below", rle(8, 6, 3, {6, 10, 0, 0, 4, 20, 8, 30, 0, 0, 6, 40, 0, 1}));
    row("RLE8 BMP, a copy past the row's end", rle(8, 4, 3, {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 4, 30, 0, 0, 4, 40, 0, 1}));
    row("RLE8 BMP, no end of row between rows", rle(8, 4, 3, {4, 10, 4, 20, 4, 30, 0, 1}),
        rle(8, 4, 3, {4, 10, 0, 0, 4, 0, 0, 0, 4, 0, 0, 1}));
    // A jump stops at the last column and the top row.
    row("RLE8 BMP, a jump past the top", rle(8, 4, 3, {4, 10, 0, 2, 1, 9, 4, 20, 0, 1}),
        rle(8, 4, 3, {4, 10, 0, 0, 3, 20, 1, 0, 0, 0, 3, 0, 1, 20, 0, 1}));
    row("RLE8 BMP, a jump past the row's end", rle(8, 4, 3, {2, 10, 0, 2, 9, 1, 4, 20, 0, 1}),
        rle(8, 4, 3, {3, 20, 1, 0, 0, 0, 3, 0, 1, 20, 0, 0, 4, 0, 0, 1}));
    row("RLE8 BMP, rows past the top", rle(8, 4, 2, {4, 10, 0, 0, 4, 11, 0, 0, 4, 12, 0, 0, 4, 13, 0, 1}));
    row("RLE8 BMP, top-down", pf::bmp({.width = 4, .height = 2, .topDown = true, .bits = 8, .compression = 1, .palette = pf::colours(256), .pixels = pf::bytes({4, 10, 0, 0, 4, 11, 0, 1})}));
    row("RLE4 BMP, runs and copies", rle(4, 9, 3, {5, 0x12, 4, 0x34, 0, 0, 0, 3, 0x56, 0x70, 0, 4, 0x89, 0xAB, 2, 0xCD, 0, 0, 0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 1}));
    row("RLE4 BMP, a jump", rle(4, 8, 4, {3, 0x12, 0, 2, 2, 1, 4, 0x56, 0, 0, 8, 0x9A, 0, 1}),
        rle(4, 8, 4, {1, 0x60, 2, 0x21, 5, 0x00, 0, 0, 5, 0x00, 3, 0x56, 0, 0, 8, 0x9A, 0, 0, 8, 0x00, 0, 1}));
    row("RLE4 BMP, a run past the row's end", rle(4, 5, 2, {7, 0x12, 0, 0, 5, 0x34, 0, 1}));
    row("RLE4 BMP, a copy past the row's end", rle(4, 5, 2, {0, 8, 0x12, 0x34, 0x56, 0x78, 0, 0, 5, 0x34, 0, 1}));
}

void TestPicture::decodersShowWhatQtShows() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, sameAs);
    // Qt's pixels as the game took them: premultiplied where the picture has alpha.
    QBuffer buffer(&sameAs);
    buffer.open(QIODevice::ReadOnly);
    QImage qt = QImageReader(&buffer).read();
    qt = qt.convertToFormat(qt.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    loader::MemorySource source(bytes.constData(), bytes.size());
    const loader::Decoded ours = loader::decode(source);
    if (qt.isNull()) {
        QVERIFY2(!ours.ok(), "Qt refuses the file, our decoder shows it");
        return;
    }
    QVERIFY2(ours.ok(), qPrintable("Qt shows the file, our decoder says " + QString::number(int(ours.error))));
    QCOMPARE(QSize(ours.held.size.width, ours.held.size.height), qt.size());
    for (int y = 0; y < qt.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(qt.constScanLine(y));
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb want = qt.format() == QImage::Format_RGB32 ? line[x] | 0xFF000000u : line[x];
            const QRgb got = ours.held.row(y)[x];
            if (want != got)
                QFAIL(qPrintable(QString("at %1,%2 Qt shows %3, ours %4").arg(x).arg(y).arg(want, 8, 16, QChar('0')).arg(got, 8, 16, QChar('0'))));
        }
    }
}

// Run-length BMPs at the sizes that froze the game, each against the same picture in plain
// rows: every pixel where it belongs, in well under a player's patience.
void TestPicture::runLengthBmpShowsWhatItsPlainRowsShow_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("runs");
    QTest::newRow("RLE8 8192 x 4915 of one-pixel runs, 80 MB") << 8 << 8192 << 4915 << int(pf::Runs::OnePixel);
    QTest::newRow("RLE8 1600 x 1200 as ImageMagick writes it") << 8 << 1600 << 1200 << int(pf::Runs::Mixed);
    QTest::newRow("RLE4 1600 x 1200 as ImageMagick writes it") << 4 << 1600 << 1200 << int(pf::Runs::Mixed);
}

void TestPicture::runLengthBmpShowsWhatItsPlainRowsShow() {
    QFETCH(int, bits);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, runs);
    const int colours = 1 << bits;
    // Stretches of a colour among single pixels, so that both runs and copies are written.
    const auto index = [colours](int x, int y) { return quint32((x / 7 * 3 + y / 5 * 11 + ((x * y) % 13 == 0 ? 50 : 0)) % colours); };
    Files files;
    const QString rle = files.write("runs.bmp", pf::bmpRle(bits, width, height, pf::Runs(runs), index));
    const QString plain = files.write("plain.bmp", pf::bmp({.width = width, .height = height, .bits = bits, .palette = pf::colours(colours), .pixels = pf::bmpRows(bits, width, height, false, index)}));
    QElapsedTimer clock;
    clock.start();
    const platform::LoadResult r = platform::LoadPicture(rle.toStdString());
    QVERIFY2(clock.elapsed() < 10'000, "the loader took longer than any player waits");
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    const platform::LoadResult p = platform::LoadPicture(plain.toStdString());
    QVERIFY2(p.ok(), platform::describe(p.error).c_str());
    QCOMPARE(sizeOf(r), QSize(width, height));
    QCOMPARE(platform::pictureImage(r.picture), platform::pictureImage(p.picture));
}

// An animated GIF whose later frames hold more coded data than any decoder is given still
// shows its first frame, as Qt shows that frame alone.
void TestPicture::animatedGifShowsItsFirstFrame() {
    Files files;
    const platform::LoadResult r = platform::LoadPicture(files.write("animated.gif", pf::gifAnimated(129ll << 20)).toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    QByteArray first = pf::gifAnimated(0, false);
    QBuffer buffer(&first);
    buffer.open(QIODevice::ReadOnly);
    const QImage qt = QImageReader(&buffer).read().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(platform::pictureImage(r.picture).convertToFormat(QImage::Format_RGB32), qt);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) {
        QGuiApplication app(argc, argv);
        return picture_probe::run(argv[2]);
    }
    QGuiApplication app(argc, argv);
    TestPicture test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_picture.moc"
