// Small pictures whose content shows at a glance what was painted where.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <array>
#include <map>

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

// A GIF of an image of at most 255 colours, written byte by byte (Qt writes no GIFs).
// Fully transparent pixels get the one colour the file marks transparent. Every code is a
// single pixel, with a clear code before the decoder's table would make codes wider than
// 9 bits.
inline QByteArray gifOf(const QImage& image) {
    const auto le16 = [](int v) {
        QByteArray two(2, 0);
        two[0] = char(v & 0xFF);
        two[1] = char(v >> 8 & 0xFF);
        return two;
    };
    const auto key = [&](int x, int y) {
        const QRgb p = image.pixel(x, y);
        return image.hasAlphaChannel() && qAlpha(p) == 0 ? QRgb(0) : p | 0xFF000000u;
    };
    std::map<QRgb, int> palette;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) palette.emplace(key(x, y), 0);
    int next = 0;
    for (auto& [colour, index] : palette) index = next++;
    const auto transparent = palette.find(QRgb(0));

    QByteArray out = "GIF89a" + le16(image.width()) + le16(image.height());
    out += char(0xF7);  // a colour table of 256 entries
    out += QByteArray(2, 0);
    QByteArray table(256 * 3, 0);
    for (const auto& [colour, index] : palette) {
        table[index * 3] = char(qRed(colour));
        table[index * 3 + 1] = char(qGreen(colour));
        table[index * 3 + 2] = char(qBlue(colour));
    }
    out += table;
    if (transparent != palette.end()) {
        // A graphic control block: flags (transparency on), no delay, the index, the end.
        out += QByteArray::fromHex("21F904") + char(1) + le16(0) + char(transparent->second) + char(0);
    }
    out += char(0x2C) + le16(0) + le16(0) + le16(image.width()) + le16(image.height()) + char(0);
    out += char(8);

    QByteArray codes;
    quint32 bits = 0;
    int filled = 0;
    const auto put = [&](quint32 code) {
        bits |= code << filled;
        filled += 9;
        while (filled >= 8) {
            codes += char(bits & 0xFF);
            bits >>= 8;
            filled -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (++sinceClear == 250) {
                put(256);
                sinceClear = 0;
            }
            put(quint32(palette[key(x, y)]));
        }
    put(257);
    if (filled > 0) codes += char(bits & 0xFF);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray chunk = codes.mid(at, 255);
        out += char(chunk.size()) + chunk;
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

}  // namespace fixtures
