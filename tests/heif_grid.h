// A HEIC or AVIF grid put together as phones put theirs: the picture cut into tiles, each
// tile encoded on its own by Debian's encoder (heif-enc), and the tiles' coded data gathered
// into one file whose primary item is a grid of them; where asked, with what phones store
// beside it (a thumbnail, Exif data, a gain map). For the tests and the benchmarks.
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
    bool configured = false;  // a picture coded in one piece, not one put together of others
    for (const int index : mine)
        if (index >= 1 && index <= properties.size()) {
            out.properties.append(properties[index - 1]);
            configured = configured || properties[index - 1].mid(4, 4) == "hvcC" || properties[index - 1].mid(4, 4) == "av1C";
        }
    return !out.data.isEmpty() && configured;
}

// What a phone stores beside its grid, each an item of its own that refers to the grid: a
// small picture of it to show first (a thumbnail), the camera's Exif data, and a gain map (the
// picture in grey at half its size, which brightens its highlights on a bright screen: an
// auxiliary picture of the type Apple's phones give theirs). Each is left out where empty.
struct Extras {
    Coded thumbnail, gainMap;
    QByteArray exif;  // the Exif item's data
};
inline constexpr char kGainMapType[] = "urn:com:apple:photo:2020:aux:hdrgainmap";

// An Exif item's data as cameras write it: where its TIFF header starts, the Exif mark, and one
// directory of one entry, the orientation (upright).
inline QByteArray exifItem() {
    const QByteArray tiff = QByteArray("MM\0*", 4) + be(8, 4) + be(1, 2) + be(0x0112, 2) + be(3, 2) + be(1, 4) +
                            be(1, 2) + be(0, 2) + be(0, 4);
    return be(6, 4) + QByteArray("Exif\0\0", 6) + tiff;
}

// The grid file of `columns` x `rows` tiles, given row after row, making a picture of
// `width` x `height` (no more than a tile short of the tiles' own extent on each side), with
// `extras` beside it.
inline QByteArray gridOf(const QList<Coded>& tiles, int columns, int rows, quint32 width, quint32 height, bool av1,
                         const Extras& extras = {}) {
    const int n = int(tiles.size());
    const char* type = av1 ? "av01" : "hvc1";
    // The items after the tiles: each with its type, whether it is hidden, its properties, its
    // data and the reference it makes to the grid.
    struct Other {
        const char* type;
        bool hidden;
        QList<QByteArray> properties;
        QByteArray data;
        const char* reference;
    };
    QList<Other> others;
    if (!extras.thumbnail.data.isEmpty())
        others.append({type, false, extras.thumbnail.properties, extras.thumbnail.data, "thmb"});
    if (!extras.exif.isEmpty()) others.append({"Exif", true, {}, extras.exif, "cdsc"});
    if (!extras.gainMap.data.isEmpty())
        others.append({type, true, extras.gainMap.properties + QList<QByteArray>{fullBox("auxC", 0, 0, QByteArray(kGainMapType) + '\0')},
                       extras.gainMap.data, "auxl"});
    const int m = int(others.size()), items = n + 1 + m;
    QList<QByteArray> properties;  // shared among the items where they are alike
    const auto indexOf = [&properties](const QByteArray& p) {
        qsizetype k = properties.indexOf(p);
        if (k < 0) {
            properties.append(p);
            k = properties.size() - 1;
        }
        return int(k + 1);
    };
    const auto associated = [&indexOf](quint32 id, const QList<QByteArray>& own) {
        QList<int> list;
        for (const QByteArray& p : own) list.append(indexOf(p));
        QByteArray entry = be(id, 2) + char(list.size());
        for (const int i : list) entry += be(quint64(i), 2);
        return entry;
    };
    const int gridSize = indexOf(fullBox("ispe", 0, 0, be(width, 4) + be(height, 4)));
    QByteArray ipma = be(quint64(items), 4) + be(1, 2) + char(1) + be(quint64(gridSize), 2);
    for (int k = 0; k < n; ++k) ipma += associated(quint32(k + 2), tiles[k].properties);
    for (int k = 0; k < m; ++k) ipma += associated(quint32(n + 2 + k), others[k].properties);
    QByteArray ipco;
    for (const QByteArray& p : properties) ipco += p;
    QByteArray iinf = be(quint64(items), 2) + fullBox("infe", 2, 0, be(1, 2) + be(0, 2) + "grid" + QByteArray(1, '\0'));
    for (int k = 0; k < n; ++k) iinf += fullBox("infe", 2, 1, be(quint64(k + 2), 2) + be(0, 2) + type + QByteArray(1, '\0'));
    for (int k = 0; k < m; ++k)
        iinf += fullBox("infe", 2, others[k].hidden ? 1 : 0,
                        be(quint64(n + 2 + k), 2) + be(0, 2) + others[k].type + QByteArray(1, '\0'));
    QByteArray dimg = be(1, 2) + be(quint64(n), 2);
    for (int k = 0; k < n; ++k) dimg += be(quint64(k + 2), 2);
    QByteArray iref = box("dimg", dimg);
    for (int k = 0; k < m; ++k) iref += box(others[k].reference, be(quint64(n + 2 + k), 2) + be(1, 2) + be(1, 2));
    const bool wide = width > 0xFFFF || height > 0xFFFF;
    const QByteArray description = QByteArray(1, '\0') + char(wide ? 1 : 0) + char(rows - 1) + char(columns - 1) +
                                   be(width, wide ? 4 : 2) + be(height, wide ? 4 : 2);
    const QByteArray brand = av1 ? "avif" : "heic";
    const QByteArray ftyp = box("ftyp", brand + be(0, 4) + "mif1" + brand + "miaf");
    // Where every item's data lies, once the metadata before it has its length: its offsets
    // take the same room whatever they are.
    const auto metaWith = [&](quint64 dataAt) {
        QByteArray iloc = QByteArray("\x44\x00", 2) + be(quint64(items), 2);
        iloc += be(1, 2) + be(1, 2) + be(0, 2) + be(1, 2) + be(0, 4) + be(quint64(description.size()), 4);
        quint64 at = dataAt;
        const auto stored = [&](int id, const QByteArray& data) {
            iloc += be(quint64(id), 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(at, 4) + be(quint64(data.size()), 4);
            at += quint64(data.size());
        };
        for (int k = 0; k < n; ++k) stored(k + 2, tiles[k].data);
        for (int k = 0; k < m; ++k) stored(n + 2 + k, others[k].data);
        return fullBox("meta", 0, 0,
                       fullBox("hdlr", 0, 0, be(0, 4) + "pict" + QByteArray(13, '\0')) + fullBox("pitm", 0, 0, be(1, 2)) +
                           fullBox("iinf", 0, 0, iinf) + fullBox("iref", 0, 0, iref) + fullBox("iloc", 1, 0, iloc) +
                           box("iprp", box("ipco", ipco) + fullBox("ipma", 0, 1, ipma)) + box("idat", description));
    };
    const QByteArray meta = metaWith(0);
    QByteArray mdat;
    for (const Coded& t : tiles) mdat += t.data;
    for (const Other& o : others) mdat += o.data;
    return ftyp + metaWith(quint64(ftyp.size() + meta.size() + 8)) + box("mdat", mdat);
}

// `count` pictures, `picture(k)` the k-th, each encoded by heif-enc with `options` into
// `coded` a few at a time, in `work`; false when heif-enc is missing or fails.
template <typename Picture>
bool encodeEach(int count, const Picture& picture, const QStringList& options, const QString& work, QList<Coded>& coded) {
    const QString encoder = QStandardPaths::findExecutable("heif-enc");
    if (encoder.isEmpty()) return false;
    coded = QList<Coded>(count);
    constexpr int kAtOnce = 8;
    for (int first = 0; first < count; first += kAtOnce) {
        QList<QProcess*> running;
        const int last = std::min(count, first + kAtOnce);
        bool ok = true;
        for (int k = first; k < last && ok; ++k) {
            const QString png = QString("%1/part%2.png").arg(work).arg(k);
            ok = picture(k).save(png, "PNG");
            if (!ok) break;
            auto* p = new QProcess;
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(encoder, options + QStringList{png, "-o", QString("%1/part%2.heif").arg(work).arg(k)});
            running.append(p);
        }
        for (QProcess* p : running) {
            ok = p->waitForFinished(120000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && ok;
            delete p;
        }
        for (int k = first; k < last; ++k) {
            QFile f(QString("%1/part%2.heif").arg(work).arg(k));
            ok = ok && f.open(QIODevice::ReadOnly) && codedOf(f.readAll(), coded[k]);
            f.remove();
            QFile::remove(QString("%1/part%2.png").arg(work).arg(k));
        }
        if (!ok) return false;
    }
    return true;
}

// `picture` as a grid of `tile` x `tile` tiles, each encoded by heif-enc with `options`
// (["-A"] for AV1); empty when heif-enc is missing or fails. The tiles are encoded a few at a
// time, in `work`. As a phone stores it where `phone`: with a thumbnail, Exif data and a gain
// map beside it, encoded with the same options; the same grid without them then goes to
// `plain` where given.
inline QByteArray encodeGrid(const QImage& picture, int tile, const QStringList& options, const QString& work,
                             bool phone = false, QByteArray* plain = nullptr) {
    const int columns = (picture.width() + tile - 1) / tile, rows = (picture.height() + tile - 1) / tile;
    const auto tileOf = [&](int k) {
        // The picture's edge repeated into the tiles past it, as encoders pad.
        QImage part = picture.copy((k % columns) * tile, (k / columns) * tile, tile, tile);
        const int w = std::min(tile, picture.width() - (k % columns) * tile);
        const int h = std::min(tile, picture.height() - (k / columns) * tile);
        for (int y = 0; y < tile; ++y)
            for (int x = 0; x < tile; ++x)
                if (x >= w || y >= h) part.setPixel(x, y, part.pixel(std::min(x, w - 1), std::min(y, h - 1)));
        return part.convertToFormat(QImage::Format_RGB32);
    };
    QList<Coded> tiles;
    if (!encodeEach(columns * rows, tileOf, options, work, tiles)) return {};
    const bool av1 = options.contains("-A");
    const auto grid = [&](const Extras& extras) {
        return gridOf(tiles, columns, rows, quint32(picture.width()), quint32(picture.height()), av1, extras);
    };
    if (!phone) return grid({});
    // The thumbnail at most 320 x 240, the gain map at half the picture's size, one byte a
    // pixel; each a whole number of 16 x 16 blocks and at least 64 on a side, which heif-enc
    // stores as one coded picture.
    const auto extra = [&](int k) {
        const QSize size = k == 0 ? picture.size().scaled(320, 240, Qt::KeepAspectRatio) : picture.size() / 2;
        const QImage scaled = picture.scaled(std::max(64, size.width() & ~15), std::max(64, size.height() & ~15),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return scaled.convertToFormat(k == 0 ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    };
    QList<Coded> coded;
    if (!encodeEach(2, extra, options, work, coded)) return {};
    if (plain) *plain = grid({});
    return grid({coded[0], coded[1], exifItem()});
}

}  // namespace heifgrid
