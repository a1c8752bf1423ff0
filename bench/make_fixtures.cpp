// The pictures the time-to-picture benchmark opens, written into a folder:
//
//   make_fixtures FOLDER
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
#include <QString>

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

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fixtures FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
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
