// A HEIC or AVIF grid put together as phones put theirs: the picture cut into tiles, each
// tile encoded on its own by Debian's encoder (heif-enc), and the tiles' coded data gathered
// into one file whose primary item is a grid of them. For the tests and the benchmarks.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

namespace heifgrid {

inline QByteArray be(quint64 v, int bytes) {
    QByteArray b(bytes, '\0');
    for (int k = 0; k < bytes; ++k) b[k] = char(v >> (8 * (bytes - 1 - k)));
    return b;
}
inline quint64 read(const QByteArray& b, qsizetype at, int bytes) {
    quint64 v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | uchar(b[at + k]);
    return v;
}
inline QByteArray box(const char* type, const QByteArray& body) { return be(quint64(8 + body.size()), 4) + type + body; }
inline QByteArray fullBox(const char* type, int version, int flags, const QByteArray& body) {
    return box(type, char(version) + be(quint64(flags), 3) + body);
}

// What a one-picture file written by heif-enc holds of its picture: its property boxes
// (decoder configuration, size, colours) and its coded data.
struct Coded {
    QList<QByteArray> properties;
    QByteArray data;
};

// The boxes directly within [from, to) of `file`: (type, start of body, end).
struct Box {
    QByteArray type;
    qsizetype body, end;
};
inline QList<Box> boxes(const QByteArray& file, qsizetype from, qsizetype to) {
    QList<Box> list;
    while (from + 8 <= to) {
        const qsizetype length = qsizetype(read(file, from, 4));
        if (length < 8 || from + length > to) break;
        list.append({file.mid(from + 4, 4), from + 8, from + length});
        from += length;
    }
    return list;
}

inline bool codedOf(const QByteArray& file, Coded& out) {
    quint32 primary = 0;
    QList<QByteArray> properties;
    QList<int> mine;
    for (const Box& top : boxes(file, 0, file.size())) {
        if (top.type != "meta") continue;
        for (const Box& b : boxes(file, top.body + 4, top.end)) {
            if (b.type == "pitm") primary = quint32(read(file, b.body + 4, 2));
            if (b.type == "iloc") {
                const int version = uchar(file[b.body]);
                const int offsetSize = uchar(file[b.body + 4]) >> 4, lengthSize = uchar(file[b.body + 4]) & 15;
                const int baseSize = uchar(file[b.body + 5]) >> 4, indexSize = version >= 1 ? uchar(file[b.body + 5]) & 15 : 0;
                const int idSize = version < 2 ? 2 : 4;
                const qsizetype count = qsizetype(read(file, b.body + 6, idSize));
                qsizetype at = b.body + 6 + idSize;
                for (qsizetype k = 0; k < count; ++k) {
                    const quint32 id = quint32(read(file, at, idSize));
                    at += idSize + (version >= 1 ? 2 : 0) + 2;
                    const quint64 base = read(file, at, baseSize);
                    at += baseSize;
                    const int extents = int(read(file, at, 2));
                    at += 2;
                    for (int e = 0; e < extents; ++e) {
                        at += indexSize;
                        const quint64 offset = read(file, at, offsetSize), length = read(file, at + offsetSize, lengthSize);
                        at += offsetSize + lengthSize;
                        if (id == primary) out.data += file.mid(qsizetype(base + offset), qsizetype(length));
                    }
                }
            }
            if (b.type == "iprp") {
                for (const Box& c : boxes(file, b.body, b.end)) {
                    if (c.type == "ipco")
                        for (const Box& p : boxes(file, c.body, c.end)) properties.append(file.mid(p.body - 8, p.end - p.body + 8));
                    if (c.type == "ipma") {
                        const int flags = int(read(file, c.body + 1, 3));
                        const qsizetype count = qsizetype(read(file, c.body + 4, 4));
                        qsizetype at = c.body + 8;
                        for (qsizetype k = 0; k < count; ++k) {
                            const quint32 id = quint32(read(file, at, 2));
                            const int n = uchar(file[at + 2]);
                            at += 3;
                            for (int j = 0; j < n; ++j, at += (flags & 1) ? 2 : 1) {
                                const int index = int(read(file, at, (flags & 1) ? 2 : 1) & ((flags & 1) ? 0x7FFF : 0x7F));
                                if (id == primary) mine.append(index);
                            }
                        }
                    }
                }
            }
        }
    }
    for (const int index : mine)
        if (index >= 1 && index <= properties.size()) out.properties.append(properties[index - 1]);
    return !out.data.isEmpty() && !out.properties.isEmpty();
}

// The grid file of `columns` x `rows` tiles, given row after row, making a picture of
// `width` x `height` (no more than a tile short of the tiles' own extent on each side).
inline QByteArray gridOf(const QList<Coded>& tiles, int columns, int rows, quint32 width, quint32 height, bool av1) {
    const int n = int(tiles.size());
    QList<QByteArray> properties;  // shared among the tiles where they are alike
    const auto indexOf = [&properties](const QByteArray& p) {
        qsizetype k = properties.indexOf(p);
        if (k < 0) {
            properties.append(p);
            k = properties.size() - 1;
        }
        return int(k + 1);
    };
    const int gridSize = indexOf(fullBox("ispe", 0, 0, be(width, 4) + be(height, 4)));
    QByteArray ipma = be(quint64(n + 1), 4) + be(1, 2) + char(1) + be(quint64(gridSize), 2);
    for (int k = 0; k < n; ++k) {
        QList<int> list;
        for (const QByteArray& p : tiles[k].properties) list.append(indexOf(p));
        ipma += be(quint64(k + 2), 2) + char(list.size());
        for (const int i : list) ipma += be(quint64(i), 2);
    }
    QByteArray ipco;
    for (const QByteArray& p : properties) ipco += p;
    const char* type = av1 ? "av01" : "hvc1";
    QByteArray iinf = be(quint64(n + 1), 2) + fullBox("infe", 2, 0, be(1, 2) + be(0, 2) + "grid" + QByteArray(1, '\0'));
    for (int k = 0; k < n; ++k) iinf += fullBox("infe", 2, 1, be(quint64(k + 2), 2) + be(0, 2) + type + QByteArray(1, '\0'));
    QByteArray dimg = be(1, 2) + be(quint64(n), 2);
    for (int k = 0; k < n; ++k) dimg += be(quint64(k + 2), 2);
    const bool wide = width > 0xFFFF || height > 0xFFFF;
    const QByteArray description = QByteArray(1, '\0') + char(wide ? 1 : 0) + char(rows - 1) + char(columns - 1) +
                                   be(width, wide ? 4 : 2) + be(height, wide ? 4 : 2);
    const QByteArray brand = av1 ? "avif" : "heic";
    const QByteArray ftyp = box("ftyp", brand + be(0, 4) + "mif1" + brand + "miaf");
    // Where every tile's data lies, once the metadata before it has its length: its offsets
    // take the same room whatever they are.
    const auto metaWith = [&](quint64 dataAt) {
        QByteArray iloc = QByteArray("\x44\x00", 2) + be(quint64(n + 1), 2);
        iloc += be(1, 2) + be(1, 2) + be(0, 2) + be(1, 2) + be(0, 4) + be(quint64(description.size()), 4);
        quint64 at = dataAt;
        for (int k = 0; k < n; ++k) {
            iloc += be(quint64(k + 2), 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(at, 4) + be(quint64(tiles[k].data.size()), 4);
            at += quint64(tiles[k].data.size());
        }
        return fullBox("meta", 0, 0,
                       fullBox("hdlr", 0, 0, be(0, 4) + "pict" + QByteArray(13, '\0')) + fullBox("pitm", 0, 0, be(1, 2)) +
                           fullBox("iinf", 0, 0, iinf) + fullBox("iref", 0, 0, box("dimg", dimg)) +
                           fullBox("iloc", 1, 0, iloc) + box("iprp", box("ipco", ipco) + fullBox("ipma", 0, 1, ipma)) +
                           box("idat", description));
    };
    const QByteArray meta = metaWith(0);
    QByteArray mdat;
    for (const Coded& t : tiles) mdat += t.data;
    return ftyp + metaWith(quint64(ftyp.size() + meta.size() + 8)) + box("mdat", mdat);
}

// `picture` as a grid of `tile` x `tile` tiles, each encoded by heif-enc with `options`
// (["-A"] for AV1); empty when heif-enc is missing or fails. The tiles are encoded a few at a
// time, in `work`.
inline QByteArray encodeGrid(const QImage& picture, int tile, const QStringList& options, const QString& work) {
    const QString encoder = QStandardPaths::findExecutable("heif-enc");
    if (encoder.isEmpty()) return {};
    const int columns = (picture.width() + tile - 1) / tile, rows = (picture.height() + tile - 1) / tile;
    QList<Coded> tiles(columns * rows);
    constexpr int kAtOnce = 8;
    for (int first = 0; first < columns * rows; first += kAtOnce) {
        QList<QProcess*> running;
        const int last = std::min(columns * rows, first + kAtOnce);
        for (int k = first; k < last; ++k) {
            // The picture's edge repeated into the tiles past it, as encoders pad.
            QImage part = picture.copy((k % columns) * tile, (k / columns) * tile, tile, tile);
            const int w = std::min(tile, picture.width() - (k % columns) * tile);
            const int h = std::min(tile, picture.height() - (k / columns) * tile);
            for (int y = 0; y < tile; ++y)
                for (int x = 0; x < tile; ++x)
                    if (x >= w || y >= h) part.setPixel(x, y, part.pixel(std::min(x, w - 1), std::min(y, h - 1)));
            const QString png = QString("%1/tile%2.png").arg(work).arg(k);
            if (!part.convertToFormat(QImage::Format_RGB32).save(png, "PNG")) return {};
            auto* p = new QProcess;
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(encoder, options + QStringList{png, "-o", QString("%1/tile%2.heif").arg(work).arg(k)});
            running.append(p);
        }
        bool ok = true;
        for (QProcess* p : running) {
            ok = p->waitForFinished(120000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && ok;
            delete p;
        }
        for (int k = first; k < last && ok; ++k) {
            QFile f(QString("%1/tile%2.heif").arg(work).arg(k));
            ok = f.open(QIODevice::ReadOnly) && codedOf(f.readAll(), tiles[k]);
            f.remove();
            QFile::remove(QString("%1/tile%2.png").arg(work).arg(k));
        }
        if (!ok) return {};
    }
    return gridOf(tiles, columns, rows, quint32(picture.width()), quint32(picture.height()), options.contains("-A"));
}

}  // namespace heifgrid
