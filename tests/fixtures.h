// Small pictures whose content shows at a glance what was painted where.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <array>

namespace fixtures {

// Nine clearly different flat colours, one per ninth of a picture in reading order.
inline const std::array<QColor, 9> kNinths = {
    QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),
    QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 255),
    QColor(255, 128, 0), QColor(128, 0, 255), QColor(255, 255, 255),
};

// A picture cut into a 3 x 3 grid of flat colours; the grid lines fall on whole pixels
// as near to the thirds as they can.
inline QImage nineColours(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    for (int n = 0; n < 9; ++n) {
        const int c = n % 3, r = n / 3;
        const int x0 = c * width / 3, x1 = (c + 1) * width / 3;
        const int y0 = r * height / 3, y1 = (r + 1) * height / 3;
        p.fillRect(x0, y0, x1 - x0, y1 - y0, kNinths[n]);
    }
    return image;
}

// The bytes of a picture file of `format` ("bmp", "jpeg"...) showing `image`.
inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return out;
}

// Which of the nine colours `c` is nearest to, or -1 when it is near none.
inline int ninthOf(QColor c) {
    for (int n = 0; n < 9; ++n) {
        const QColor k = kNinths[n];
        if (std::abs(k.red() - c.red()) < 40 && std::abs(k.green() - c.green()) < 40 &&
            std::abs(k.blue() - c.blue()) < 40)
            return n;
    }
    return -1;
}

}  // namespace fixtures
