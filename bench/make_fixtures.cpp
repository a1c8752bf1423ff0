// The pictures the time-to-picture benchmark opens, written into a folder:
//
//   make_fixtures FOLDER            the JPEGs and PNGs below
//   make_fixtures FOLDER --photos   the photo formats' instead: a 12 MP photo in each (HEIC,
//                                   AVIF, lossy and lossless WebP, TIFF, JPEG XL) and 24 MP and
//                                   48 MP HEIC grids of 512 x 512 tiles as phones write them,
//                                   each made by Debian's encoders from a stand-in photograph
//   make_fixtures FOLDER --large    a 48 MP photo in every format, grids included
//   make_fixtures FOLDER --avif     AVIF as phones and cameras write it, 4:2:0: 12 MP and 48 MP
//                                   grids of 512 x 512 tiles (grid12.avif, grid48.avif), and a
//                                   12 MP and a 50 MP photo in one piece (one12.avif, one50.avif)
//
// photo4.jpg, photo12.jpg, photo24.jpg (4, 12 and 24 megapixels), photo48p.jpg (48
// megapixels, progressive), photo200.jpg (200 megapixels), screenshot.png (3840 x 2160, a
// desktop of windows and text) and rgba.png (4096 x 3124 with a transparent surround).
// JPEGs are written a row at a time as a camera writes them (quality 90, 4:2:0 colour),
// so that the largest needs no picture in memory.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "tests/heif_grid.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// One row of a stand-in photograph: smooth colour with fine grain.
void photoRow(std::vector<unsigned char>& rgb, int width, int height, int y, std::uint32_t& seed) {
    for (int x = 0; x < width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = int(seed >> 28) - 8;
        unsigned char* p = &rgb[std::size_t(x) * 3];
        p[0] = static_cast<unsigned char>(std::clamp(int(std::int64_t(x) * 255 / width) + grain, 0, 255));
        p[1] = static_cast<unsigned char>(std::clamp(int(std::int64_t(y) * 255 / height) + grain, 0, 255));
        p[2] = static_cast<unsigned char>(
            std::clamp(128 + int((std::int64_t(x) - y) * 127 / width) + grain, 0, 255));
    }
}

bool writeJpeg(const QString& path, int width, int height, bool progressive) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        photoRow(row, width, height, y, seed);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// A desktop as a screenshot shows it: flat panels, title bars and many lines of text.
QImage screenshot() {
    QImage shot(3840, 2160, QImage::Format_RGB32);
    shot.fill(QColor(46, 52, 64));
    QPainter p(&shot);
    QFont font("DejaVu Sans");
    font.setPixelSize(18);
    p.setFont(font);
    const QColor panels[] = {QColor(236, 239, 244), QColor(255, 255, 255), QColor(229, 233, 240)};
    for (int w = 0; w < 6; ++w) {
        const QRect frame(80 + (w % 3) * 1240, 80 + (w / 3) * 1040, 1160, 960);
        p.fillRect(frame, panels[w % 3]);
        p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), 40)), QColor(59, 66, 82));
        p.setPen(Qt::white);
        p.drawText(frame.adjusted(12, 8, 0, 0), QString("Window %1").arg(w + 1));
        p.setPen(QColor(40, 40, 40));
        for (int line = 0; line < 38; ++line)
            p.drawText(frame.left() + 20, frame.top() + 80 + line * 23,
                       QString("%1  The quick brown fox jumps over the lazy dog, line %2 of window %3")
                           .arg(line * 37 % 1000, 3).arg(line + 1).arg(w + 1));
    }
    return shot;
}

// A photograph in a round frame, transparent around it and fading at its edge.
QImage rgbaPicture() {
    const int width = 4096, height = 3124;
    QImage image(width, height, QImage::Format_ARGB32);
    std::vector<unsigned char> rgb(std::size_t(width) * 3);
    std::uint32_t seed = 777;
    for (int y = 0; y < height; ++y) {
        photoRow(rgb, width, height, y, seed);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
            const int alpha = std::clamp(int((1.0 - (dx * dx + dy * dy)) * 600), 0, 255);
            line[x] = qRgba(rgb[x * 3], rgb[x * 3 + 1], rgb[x * 3 + 2], alpha);
        }
    }
    return image;
}

// A stand-in photograph of `width` x `height` as a picture in memory.
QImage photograph(int width, int height) {
    QImage photo(width, height, QImage::Format_RGB32);
    std::vector<unsigned char> rgb(std::size_t(width) * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        photoRow(rgb, width, height, y, seed);
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = qRgb(rgb[x * 3], rgb[x * 3 + 1], rgb[x * 3 + 2]);
    }
    return photo;
}

bool encode(QStringList command) {
    const QString program = QStandardPaths::findExecutable(command.takeFirst());
    if (program.isEmpty()) return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, command);
    return p.waitForFinished(1800000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The photo formats at `width` x `height` as `name`.heic, .avif, .webp, -lossless.webp,
// .tif and .jxl, as their encoders write them by default, at a photo's quality.
bool writePhotos(const QString& dir, const QString& name, int width, int height) {
    const QString png = dir + name + "-source.png";
    if (!photograph(width, height).save(png, "PNG", 10)) return false;
    const QString out = dir + name;
    const bool ok = encode({"heif-enc", "-q", "85", png, "-o", out + ".heic"}) &&
                    encode({"heif-enc", "-A", "-q", "70", "-p", "chroma=422", png, "-o", out + ".avif"}) &&
                    encode({"cwebp", "-quiet", "-q", "85", png, "-o", out + ".webp"}) &&
                    encode({"cwebp", "-quiet", "-lossless", "-z", "1", png, "-o", out + "-lossless.webp"}) &&
                    encode({"convert", png, "-compress", "LZW", out + ".tif"}) &&
                    encode({"cjxl", "--quiet", "-d", "1", png, out + ".jxl"});
    QFile::remove(png);
    return ok;
}

bool writeGrid(const QString& dir, const QString& name, int width, int height,
               const QStringList& options = {"-q", "85"}) {
    const QByteArray grid = heifgrid::encodeGrid(photograph(width, height), 512, options, dir);
    QFile f(dir + name);
    return !grid.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(grid) == grid.size();
}

// An AVIF in one piece at `width` x `height`, 4:2:0, as `name`.
bool writeAvif(const QString& dir, const QString& name, int width, int height) {
    const QString png = dir + name + "-source.png";
    if (!photograph(width, height).save(png, "PNG", 10)) return false;
    const bool ok = encode({"heif-enc", "-A", "-q", "70", png, "-o", dir + name});
    QFile::remove(png);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString kind = argc == 3 ? QString(argv[2]) : QString();
    if (argc < 2 || argc > 3 || !(kind.isEmpty() || kind == "--photos" || kind == "--large" || kind == "--avif")) {
        std::fprintf(stderr, "usage: make_fixtures FOLDER [--photos | --large | --avif]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    if (kind == "--avif") {
        const QStringList avif{"-A", "-q", "70"};
        return writeGrid(dir, "grid12.avif", 4032, 3024, avif) && writeGrid(dir, "grid48.avif", 8064, 6048, avif) &&
                       writeAvif(dir, "one12.avif", 4032, 3024) && writeAvif(dir, "one50.avif", 8160, 6120)
                   ? 0
                   : 1;
    }
    if (kind == "--photos")
        return writePhotos(dir, "photo12", 4032, 3024) && writeGrid(dir, "grid24.heic", 5712, 4284) &&
                       writeGrid(dir, "grid48.heic", 8064, 6048)
                   ? 0
                   : 1;
    if (kind == "--large")
        return writePhotos(dir, "photo48", 8064, 6048) && writeGrid(dir, "grid48.heic", 8064, 6048) ? 0 : 1;
    struct Jpeg {
        const char* name;
        int width, height;
        bool progressive;
    };
    const Jpeg jpegs[] = {{"photo4.jpg", 2448, 1632, false},     {"photo12.jpg", 4000, 3000, false},
                          {"photo24.jpg", 6000, 4000, false},    {"photo48p.jpg", 8000, 6000, true},
                          {"photo200.jpg", 16320, 12240, false}};
    for (const Jpeg& j : jpegs)
        if (!writeJpeg(dir + j.name, j.width, j.height, j.progressive)) return 1;
    if (!QImageWriter(dir + "screenshot.png", "png").write(screenshot())) return 1;
    if (!QImageWriter(dir + "rgba.png", "png").write(rgbaPicture())) return 1;
    return 0;
}
