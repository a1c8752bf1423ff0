// Photos in the formats phones, browsers, scanners and photo tools write: HEIC and AVIF,
// WebP, TIFF and JPEG XL, each made in the test by the encoders Debian ships from a picture
// of nine flat colours (a slice out of place, a turn or a mirroring shows at once), decoded
// by the game's decoding process and held against the picture or the encoder's own
// decoder; files cut short, sizes that lie, sizes far past the budget and files of too many
// parts; and every planted decoder fault in a file of each format.
#include "decode_apart.h"
#include "fixtures.h"
#include "heif_grid.h"
#include "held_memory.h"
#include "picture_files.h"

#include "pictures/decode.h"
#include "pictures/formats/heif.h"
#include "pictures/client/decoder.h"
#include "platform/picture.h"
#include "platform/qt_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <QHash>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using loader::Error;
Q_DECLARE_METATYPE(loader::Error)

namespace {

constexpr int kWidth = 150, kHeight = 90;

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return f.fileName();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A JPEG of `image` whose Exif data gives `orientation`.
QByteArray jpegWithOrientation(const QImage& image, int orientation) {
    const QByteArray jpeg = fixtures::encoded(image, "jpeg");
    QByteArray tiff("II*\0\x08\0\0\0\x01\0", 10);
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8) + char(orientation) + QByteArray(3, '\0') + QByteArray(4, '\0');
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

// The nine-colour picture as a player sees it once a stored picture of `orientation` (an
// Exif number) is turned upright.
QImage upright(const QImage& stored, int orientation) {
    QTransform t;
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return stored.transformed(t.rotate(90)).mirrored(true, false);
    case 6: return stored.transformed(t.rotate(90));
    case 7: return stored.transformed(t.rotate(-90)).mirrored(true, false);
    case 8: return stored.transformed(t.rotate(-90));
    default: return stored;
    }
}

// Runs a command line whose words "IN", "OUT" and "REF" stand for those files (and "MID" for
// one made on the way); commands are separated by "&&". Fails the test when a program fails; empty when one is not installed.
QString missingTool(const QStringList& line) {
    for (qsizetype k = 0; k < line.size(); ++k)
        if ((k == 0 || line[k - 1] == "&&") && QStandardPaths::findExecutable(line[k]).isEmpty()) return line[k];
    return {};
}

bool run(const QStringList& line, const QString& in, const QString& out, const QString& ref) {
    QStringList command;
    const auto flush = [&]() -> bool {
        if (command.isEmpty()) return true;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable(command[0]), command.mid(1));
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok) qWarning() << "failed:" << command << p.readAll();
        command.clear();
        return ok;
    };
    for (const QString& word : line) {
        if (word == "&&") {
            if (!flush()) return false;
            continue;
        }
        const QString mid = QFileInfo(out).dir().filePath("between.tif");
        command << (word == "IN" ? in : word == "OUT" ? out : word == "REF" ? ref : word == "MID" ? mid : word);
    }
    return flush();
}


// What the HEIF check costs `bytes` at, as it holds them against the cap: -1 where it refuses them.
long long heifCheckCost(const QByteArray& bytes) {
    loader::MemorySource source(bytes.constData(), bytes.size());
    loader::Reader in(source);
    loader::Plan plan;
    loader::HeifShape shape;
    if (loader::walkHeif(in, plan, shape) != Error::None) return -1;
    return loader::heifCost(shape, bytes.size()) + 2 * plan.profileBytes;
}

QImage imageOf(const loader::Image& held) {
    QImage image(held.size.width, held.size.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < held.size.height; ++y)
        std::copy_n(held.row(y), held.size.width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image;
}

// The largest difference of any channel of any pixel of two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const std::uint32_t*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            for (int s = 0; s < 32; s += 8) most = std::max(most, std::abs(int(p[c] >> s & 0xFF) - int(q[c] >> s & 0xFF)));
    }
    return most;
}

QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    for (int k = 0; k < 4; ++k) b[k] = char(v >> (24 - 8 * k));
    return b;
}
quint32 be(const QByteArray& b, qsizetype at, int n) {
    quint32 v = 0;
    for (int k = 0; k < n; ++k) v = v << 8 | uchar(b[at + k]);
    return v;
}
void putBe(QByteArray& b, qsizetype at, int n, quint32 v) {
    for (int k = 0; k < n; ++k) b[at + k] = char(v >> (8 * (n - 1 - k)));
}

QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int k = 0; k < 4; ++k) b[k] = char(v >> (8 * k));
    return b;
}
QByteArray le16(quint32 v) { return le32(v).left(2); }
QByteArray box(const char* type, const QByteArray& body) { return be32(quint32(8 + body.size())) + type + body; }
QByteArray fullBox(const char* type, int version, const QByteArray& body) {
    return box(type, char(version) + QByteArray(3, '\0') + body);
}
QByteArray be16(quint32 v) { return be32(v).right(2); }
QByteArray reference(const char* type, quint16 from, quint16 to) { return box(type, be16(from) + be16(1) + be16(to)); }
QByteArray auxC(const QByteArray& urn) { return fullBox("auxC", 0, urn + '\0'); }

// A HEIF made by an encoder, changed as a hand would: bytes put in or taken out anywhere in
// its metadata, every box around them resized, and the items' data, which lies after the
// metadata, found where it moved to.
struct HeifEdit {
    QByteArray file;

    // The box of `type` within [from, to), the first one: where it starts, or -1.
    qsizetype find(const char* type, qsizetype from, qsizetype to) const {
        while (from + 8 <= to) {
            if (file.mid(from + 4, 4) == type) return from;
            const quint32 length = be(file, from, 4);
            if (length < 8) return -1;
            from += length;
        }
        return -1;
    }
    qsizetype end(qsizetype box) const { return box + be(file, box, 4); }
    qsizetype meta() const { return find("meta", 0, file.size()); }
    qsizetype in(const char* container, const char* type) const {
        const qsizetype c = find(container, meta() + 12, end(meta()));
        const qsizetype body = c + 8;
        return c < 0 ? -1 : find(type, body, end(c));
    }

    // Replaces `removed` bytes at `at` by `inserted`, at the end of the box at `into` where
    // they go at its very end.
    void splice(qsizetype at, qsizetype removed, const QByteArray& inserted, qsizetype into = -1) {
        const qsizetype delta = inserted.size() - removed;
        // The boxes that hold `at`: the metadata and the containers on the way, each grows
        // where the bytes go at its very end; a leaf only where they go inside it.
        const qsizetype m = meta(), iprp = find("iprp", m + 12, end(m));
        const qsizetype ipco = find("ipco", iprp + 8, end(iprp));
        std::vector<qsizetype> grown;
        for (qsizetype box : {m, iprp, ipco})
            if (box >= 0 && box < at && at <= end(box)) grown.push_back(box);
        const auto leaves = [&](qsizetype from, qsizetype to) {
            for (qsizetype c = from; c + 8 <= to && be(file, c, 4) >= 8; c = end(c))
                if (c != iprp && c != ipco && c < at && (at < end(c) || c == into)) grown.push_back(c);
        };
        leaves(m + 12, end(m));
        leaves(iprp + 8, end(iprp));
        leaves(ipco + 8, end(ipco));
        for (qsizetype box : grown) putBe(file, box, 4, quint32(be(file, box, 4) + delta));
        file.replace(at, removed, inserted);
        // The items' data past `at` moved with it.
        const qsizetype iloc = find("iloc", m + 12, end(m));
        if (iloc < 0 || iloc > at) return;
        const int version = uchar(file[iloc + 8]);
        const int offsetSize = uchar(file[iloc + 12]) >> 4, lengthSize = uchar(file[iloc + 12]) & 15;
        const int baseSize = uchar(file[iloc + 13]) >> 4, indexSize = version >= 1 ? uchar(file[iloc + 13]) & 15 : 0;
        qsizetype p = iloc + 14;
        const quint32 items = be(file, p, version < 2 ? 2 : 4);
        p += version < 2 ? 2 : 4;
        for (quint32 k = 0; k < items; ++k) {
            p += version < 2 ? 2 : 4;
            const int method = version >= 1 ? be(file, p, 2) & 15 : 0;
            p += version >= 1 ? 2 : 0;
            p += 2;  // the data reference
            const quint32 base = baseSize ? be(file, p, baseSize) : 0;
            const bool baseMoves = method == 0 && baseSize && base >= at;
            if (baseMoves) putBe(file, p, baseSize, quint32(base + delta));
            p += baseSize;
            const quint32 extents = be(file, p, 2);
            p += 2;
            for (quint32 e = 0; e < extents; ++e) {
                p += indexSize;
                const quint32 offset = be(file, p, offsetSize);
                if (method == 0 && !baseMoves && base + offset >= at) putBe(file, p, offsetSize, quint32(offset + delta));
                p += offsetSize + lengthSize;
            }
        }
    }

    // The primary picture made a grid of one tile, the picture as it was, whose own
    // description says it makes a picture of `width` x `height`; its size as a property is
    // the tile's.
    void wrapInGrid(quint32 width, quint32 height) {
        const qsizetype pitm = find("pitm", meta() + 12, end(meta()));
        const quint32 tile = be(file, pitm + 12, 2);
        putBe(file, pitm + 12, 2, 2);
        // The tile is no picture of its own: hidden.
        const qsizetype first = find("infe", find("iinf", meta() + 12, end(meta())) + 14, end(meta()));
        file[first + 11] = char(uchar(file[first + 11]) | 1);
        qsizetype iinf = find("iinf", meta() + 12, end(meta()));
        splice(end(iinf), 0, fullBox("infe", 2, be16(2) + be16(0) + "grid" + QByteArray(1, '\0')), iinf);
        iinf = find("iinf", meta() + 12, end(meta()));
        putBe(file, iinf + 12, 2, be(file, iinf + 12, 2) + 1);
        splice(end(iinf), 0, fullBox("iref", 0, reference("dimg", 2, quint16(tile))));
        // Its size: the tile's.
        const qsizetype size = find("ispe", in("iprp", "ipco") + 8, end(in("iprp", "ipco")));
        const QByteArray own = file.mid(size, be(file, size, 4));
        int count = 0;
        for (qsizetype c = in("iprp", "ipco") + 8; c < end(in("iprp", "ipco")); c = end(c)) ++count;
        splice(end(in("iprp", "ipco")), 0, own);
        qsizetype ipma = in("iprp", "ipma");
        splice(end(ipma), 0, be16(2) + char(1) + char(count + 1), ipma);
        ipma = in("iprp", "ipma");
        putBe(file, ipma + 12, 4, be(file, ipma + 12, 4) + 1);
        // Its description, in a data box of its own at the end of the file.
        qsizetype iloc = find("iloc", meta() + 12, end(meta()));
        QVERIFY(uchar(file[iloc + 8]) == 0);
        const int offsetSize = uchar(file[iloc + 12]) >> 4, lengthSize = uchar(file[iloc + 12]) & 15;
        const int baseSize = uchar(file[iloc + 13]) >> 4;
        QByteArray entry = be16(2) + be16(0) + QByteArray(baseSize, '\0') + be16(1);
        const qsizetype offsetAt = end(iloc) + entry.size();
        entry += QByteArray(offsetSize + lengthSize, '\0');
        splice(end(iloc), 0, entry, iloc);
        iloc = find("iloc", meta() + 12, end(meta()));
        putBe(file, iloc + 14, 2, be(file, iloc + 14, 2) + 1);
        const QByteArray description = QByteArray(4, '\0') + be16(width) + be16(height);
        putBe(file, offsetAt, offsetSize, quint32(file.size() + 8));
        putBe(file, offsetAt + offsetSize, lengthSize, quint32(description.size()));
        file += box("mdat", description);
    }

    // Adds a property box to the end of the list and makes it the primary picture's last,
    // marked essential, as turns and mirrorings are.
    void addProperty(const QByteArray& box) {
        const qsizetype ipco = in("iprp", "ipco");
        int count = 0;
        for (qsizetype c = ipco + 8; c < end(ipco); c = end(c)) ++count;
        splice(end(ipco), 0, box);
        const quint32 primary = be(file, find("pitm", meta() + 12, end(meta())) + 12, 2);
        const qsizetype ipma = in("iprp", "ipma");
        const int version = uchar(file[ipma + 8]), flags = uchar(file[ipma + 11]);
        qsizetype p = ipma + 16;
        for (quint32 k = 0, n = be(file, ipma + 12, 4); k < n; ++k) {
            const quint32 id = be(file, p, version < 1 ? 2 : 4);
            p += version < 1 ? 2 : 4;
            const int associations = uchar(file[p]);
            const qsizetype after = p + 1 + associations * (flags & 1 ? 2 : 1);
            if (id == primary) {
                file[p] = char(associations + 1);
                QByteArray index(flags & 1 ? 2 : 1, '\0');
                putBe(index, 0, int(index.size()), quint32(count + 1) | (flags & 1 ? 0x8000u : 0x80u));
                splice(after, 0, index, ipma);
                return;
            }
            p = after;
        }
    }
};

// A HEIF of one grid item, the primary, of `width` x `height` made of `tiles` pictures
// (which are listed but never stored): what the check walks before any decoder runs. The
// grid's own description says it makes a picture of `gridWidth` x `gridHeight`, the same
// size unless given.
QByteArray heifGrid(quint32 width, quint32 height, int tiles, quint32 gridWidth = 0, quint32 gridHeight = 0) {
    QByteArray ftyp = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic");
    QByteArray pitm = fullBox("pitm", 0, QByteArray("\0\x01", 2));
    QByteArray infe = fullBox("infe", 2, QByteArray("\0\x01\0\0grid", 8) + QByteArray(1, '\0'));
    QByteArray iinf = fullBox("iinf", 0, QByteArray("\0\x01", 2) + infe);
    QByteArray refs = QByteArray("\0\x01", 2) + char(tiles >> 8) + char(tiles & 0xFF);
    for (int k = 0; k < tiles; ++k) refs += char((k + 2) >> 8) + QByteArray(1, char((k + 2) & 0xFF));
    QByteArray iref = fullBox("iref", 0, box("dimg", refs));
    QByteArray ispe = fullBox("ispe", 0, be32(width) + be32(height));
    QByteArray ipco = box("ipco", ispe);
    QByteArray ipma = fullBox("ipma", 0, be32(1) + QByteArray("\0\x01\x01\x81", 4));
    QByteArray iprp = box("iprp", ipco + ipma);
    const QByteArray grid = QByteArray("\0\x01\0\0", 4) + be32(gridWidth ? gridWidth : width) +
                            be32(gridHeight ? gridHeight : height);
    QByteArray idat = box("idat", grid);
    // Its data in the metadata's own data box: the first 12 bytes there.
    QByteArray iloc = fullBox("iloc", 1, QByteArray("\x44\0\0\x01\0\x01\0\x01\0\0\0\x01", 12) + be32(0) + be32(12));
    return ftyp + fullBox("meta", 0, fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0')) + pitm +
                                         iloc + iinf + iref + iprp + idat);
}

// A TIFF's first directory entry of `tag` (little-endian, as the encoders here write it):
// where it starts, or -1.
qsizetype tiffEntry(const QByteArray& file, quint32 tag) {
    const auto le = [&](qsizetype at, int n) {
        quint32 v = 0;
        for (int k = n - 1; k >= 0; --k) v = v << 8 | uchar(file[at + k]);
        return v;
    };
    if (!file.startsWith("II")) return -1;
    const qsizetype ifd = le(4, 4);
    for (quint32 k = 0, n = le(ifd, 2); k < n; ++k)
        if (le(ifd + 2 + 12 * k, 2) == tag) return ifd + 2 + 12 * k;
    return -1;
}

// A made photo changed by `ops`, each a word and its numbers: "irot N" or "imir N" a turn
// or a mirroring put after the primary picture's properties; "ispe W H" its size said
// otherwise; "auxC URN" the first auxiliary picture's type said otherwise; "grid W H" the
// picture made the one tile of a grid whose own description says W x H; "count TAG N" and
// "value TAG N" a TIFF directory entry's count or (first) value said otherwise.
QByteArray patched(const QByteArray& file, const QByteArray& ops) {
    HeifEdit edit{file};
    const QList<QByteArray> w = ops.split(' ');
    for (qsizetype k = 0; k < w.size();) {
        const QByteArray& op = w[k];
        if (op == "irot" || op == "imir") {
            edit.addProperty(box(op.constData(), QByteArray(1, char(w[k + 1].toInt()))));
            k += 2;
        } else if (op == "ispe") {
            const qsizetype at = edit.file.indexOf("ispe");
            putBe(edit.file, at + 8, 4, w[k + 1].toUInt());
            putBe(edit.file, at + 12, 4, w[k + 2].toUInt());
            k += 3;
        } else if (op == "auxC") {
            const qsizetype at = edit.file.indexOf("auxC") - 4;
            edit.splice(at, be(edit.file, at, 4), auxC(w[k + 1]));
            k += 2;
        } else if (op == "grid") {
            edit.wrapInGrid(w[k + 1].toUInt(), w[k + 2].toUInt());
            k += 3;
        } else if (op == "count" || op == "value") {
            const qsizetype at = tiffEntry(edit.file, w[k + 1].toUInt());
            if (at < 0) return {};
            const quint32 v = w[k + 2].toUInt();
            for (int b = 0; b < 4; ++b) edit.file[at + (op == "count" ? 4 : 8) + b] = char(v >> (8 * b));
            k += 3;
        } else {
            return {};
        }
    }
    return edit.file;
}

// The metadata of a HEIF by hand, with no coded data: its items, each with its type, its
// properties and (for its headers) data in the metadata's own data box; the references
// between them; and properties that belong to no item, listed first.
struct HeifItem {
    quint16 id;
    const char* type;
    QList<QByteArray> properties;
    QByteArray data;
};
QByteArray heifOf(const QList<HeifItem>& items, const QByteArray& references = {}, const QList<QByteArray>& loose = {}) {
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic");
    const QByteArray pitm = fullBox("pitm", 0, be16(items[0].id));
    QByteArray infes, ipco, ipma = be32(quint32(items.size())), ilocs, idat;
    for (const QByteArray& p : loose) ipco += p;
    int index = int(loose.size());
    for (const HeifItem& item : items) {
        infes += fullBox("infe", 2, be16(item.id) + be16(0) + item.type + QByteArray(1, '\0'));
        ipma += be16(item.id) + char(item.properties.size());
        for (const QByteArray& p : item.properties) {
            ipco += p;
            ipma += char(0x80 | ++index);
        }
        ilocs += be16(item.id) + be16(1) + be16(0) + be16(1) + be32(quint32(idat.size())) + be32(quint32(item.data.size()));
        idat += item.data;
    }
    const QByteArray iinf = fullBox("iinf", 0, be16(quint32(items.size())) + infes);
    // Version 1, four-byte offsets and lengths, each item's one extent in the data box.
    const QByteArray iloc = fullBox("iloc", 1, QByteArray("\x44\0", 2) + be16(quint32(items.size())) + ilocs);
    const QByteArray iprp = box("iprp", box("ipco", ipco) + fullBox("ipma", 0, ipma));
    return ftyp + fullBox("meta", 0, fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0')) + pitm +
                                         iloc + iinf + (references.isEmpty() ? QByteArray() : fullBox("iref", 0, references)) +
                                         iprp + (idat.isEmpty() ? QByteArray() : box("idat", idat)));
}
QByteArray ispe(quint32 width, quint32 height) { return fullBox("ispe", 0, be32(width) + be32(height)); }

// Bits written most significant first, and HEVC's Exp-Golomb numbers.
struct BitWriter {
    QByteArray bytes;
    int bits = 0;
    void put(quint64 v, int n) {
        for (int k = n - 1; k >= 0; --k, ++bits) {
            if (bits % 8 == 0) bytes += '\0';
            if (v >> k & 1) bytes[bits / 8] = char(uchar(bytes[bits / 8]) | 0x80 >> (bits % 8));
        }
    }
    void golomb(quint64 v) {
        int n = 0;
        while ((v + 1) >> (n + 1)) ++n;
        put(0, n);
        put(v + 1, n + 1);
    }
};

// An HEVC sequence parameter set, its NAL unit, for a picture of `width` x `height` at 4:2:0.
QByteArray hevcSps(quint32 width, quint32 height) {
    BitWriter b;
    b.put(0x4201, 16);  // a sequence parameter set, layer 0
    b.put(0, 4), b.put(0, 3), b.put(1, 1);
    b.put(0x01600000, 32), b.put(0x90000000, 32), b.put(0, 24), b.put(90, 8);  // Main profile, level 3
    b.golomb(0), b.golomb(1), b.golomb(width), b.golomb(height);
    b.put(0, 1), b.golomb(0), b.golomb(0);  // no crop window; 8 bits
    b.put(1, 1);
    return b.bytes;
}
// An HEVC decoder configuration of `chroma` (1 4:2:0, 3 4:4:4) at `bits`, with `sps` in it.
QByteArray hvcC(int chroma, int bits, const QByteArray& sps = {}) {
    QByteArray c(22, '\0');
    c[0] = 1, c[1] = 1, c[12] = char(90), c[13] = char(0xF0), c[15] = char(0xFC);
    c[16] = char(0xFC | chroma), c[17] = char(0xF8 | (bits - 8)), c[18] = char(0xF8 | (bits - 8)), c[21] = 0x0F;
    if (sps.isEmpty()) return box("hvcC", c + '\0');
    return box("hvcC", c + '\1' + char(0x80 | 33) + be16(1) + be16(quint32(sps.size())) + sps);
}
// An AV1 decoder configuration at `bits`, 4:4:4 or 4:2:0.
QByteArray av1C(int bits, bool full) {
    const char flags = char((bits > 8 ? 0x40 : 0) | (bits == 12 ? 0x20 : 0) | (full ? 0 : 0x0C));
    return box("av1C", QByteArray(1, char(0x81)) + char(bits == 12 ? 0x40 : full ? 0x20 : 0) + flags + '\0');
}
// An HEVC picture's data as its stream starts: `sps` as a NAL unit, then a slice's first bytes.
QByteArray hevcData(const QByteArray& sps) { return be32(quint32(sps.size())) + sps + be32(2) + QByteArray("\x26\x01", 2); }
// `count` access unit delimiters, NAL units each after its length, as a stream may start.
QByteArray hevcDelimiters(int count) { return (be32(3) + QByteArray("\x46\x01\x50", 3)).repeated(count); }
// An AV1 OBU of `type` with its size (under 128 bytes), and the sequence header of a still
// picture of `width` x `height`, in its short form.
QByteArray av1Obu(int type, const QByteArray& payload) {
    return QByteArray(1, char(type << 3 | 2)) + char(payload.size()) + payload;
}
QByteArray av1SequenceHeader(quint32 width, quint32 height) {
    BitWriter b;
    b.put(0, 3), b.put(1, 1), b.put(1, 1), b.put(8, 5);  // profile 0, a still picture in the short form, its level
    b.put(15, 4), b.put(15, 4), b.put(width - 1, 16), b.put(height - 1, 16);
    return av1Obu(1, b.bytes);
}

// A TIFF of 8-bit grey, `width` x `height`, in strips of `rowsPerStrip` rows, each
// claimed to hold `stripBytes` (the rows' own bytes when 0); the pixels themselves are
// zeros after the directory; stored plain unless `compression` says otherwise.
QByteArray tiffOf(quint32 width, quint32 height, quint32 rowsPerStrip, quint32 stripBytes = 0, int compression = 1) {
    const quint32 strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const quint32 rows = rowsPerStrip * width;
    const quint32 entries = 9, ifd = 8, arrays = ifd + 2 + 12 * entries + 4;
    const quint32 offsetsAt = arrays, countsAt = arrays + 4 * strips, pixelsAt = countsAt + 4 * strips;
    const auto entry = [](int tag, int type, quint32 count, quint32 value) {
        return le16(quint32(tag)) + le16(quint32(type)) + le32(count) + (type == 3 ? le16(value) + le16(0) : le32(value));
    };
    QByteArray t = QByteArray("II*\0", 4) + le32(ifd) + le16(entries);
    t += entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 1, 8) + entry(259, 3, 1, quint32(compression)) +
         entry(262, 3, 1, 1) + entry(273, 4, strips, strips == 1 ? pixelsAt : offsetsAt) + entry(277, 3, 1, 1) +
         entry(278, 4, 1, rowsPerStrip) + entry(279, 4, strips, strips == 1 ? (stripBytes ? stripBytes : rows) : countsAt);
    t += le32(0);
    if (strips > 1) {
        for (quint32 k = 0; k < strips; ++k) t += le32(pixelsAt + k * rows);
        for (quint32 k = 0; k < strips; ++k) t += le32(stripBytes ? stripBytes : rows);
    }
    if (quint64(width) * height < 1 << 20) t += QByteArray(int(width * height), '\x80');
    return t;
}

// A lossless WebP's header of `width` x `height` (at most 16384 each), and nothing after it.
QByteArray webpLossless(quint32 width, quint32 height) {
    const QByteArray chunk = QByteArray("VP8L") + le32(5) + '\x2F' + le32((width - 1) | (height - 1) << 14) + '\0';
    return QByteArray("RIFF") + le32(quint32(4 + chunk.size())) + "WEBP" + chunk;
}

// A JPEG XL codestream's signature and size header, `width` x `height` given outright, and
// nothing after it.
QByteArray jxlHeader(quint32 width, quint32 height) {
    QByteArray out(16, '\0');
    int at = 0;
    const auto put = [&](quint64 v, int bits) {
        for (int k = 0; k < bits; ++k, ++at)
            if (v >> k & 1) out[at / 8] = char(uchar(out[at / 8]) | 1 << (at % 8));
    };
    put(0, 1);  // not in eighths
    put(3, 2), put(height - 1, 30);
    put(0, 3);  // no proportion: the width follows
    put(3, 2), put(width - 1, 30);
    return QByteArray("\xFF\x0A", 2) + out.left((at + 7) / 8 + 4);
}

}  // namespace

class TestPhotos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void heic_data();
    void heic() { photo(); }
    void avif_data();
    void avif() { photo(); }
    void webp_data();
    void webp() { photo(); }
    void tiff_data();
    void tiff() { photo(); }
    void jxl_data();
    void jxl() { photo(); }
    void photosComeInAsAnyPictureDoes_data();
    void photosComeInAsAnyPictureDoes();
    void hostileFiles_data();
    void hostileFiles();
    void checksCostWhatTheDecoderHolds_data();
    void checksCostWhatTheDecoderHolds();
    void plantedFaultsInEveryFormat_data();
    void plantedFaultsInEveryFormat();
    void largePhotosInOnePiece_data();
    void largePhotosInOnePiece();
    void gridsTileByTile_data();
    void gridsTileByTile();
    void gridPeakStaysFlat_data();
    void gridPeakStaysFlat();
    void peakIsThePhotoDecodersOwn_data();
    void peakIsThePhotoDecodersOwn();
    void photosKeepToTheirThreads_data();
    void photosKeepToTheirThreads();

private:
    void columns();
    void photo();
    QString madeOnce(const QStringList& make, QSize size, const QString& name);
    QTemporaryDir sources_;
    QHash<QString, QSize> sizes_;  // each source's
};

void TestPhotos::initTestCase() {
    QVERIFY(!write(sources_, "nine.png", fixtures::encoded(fixtures::nineColours(kWidth, kHeight), "png")).isEmpty());
    // Sources of other sizes: larger than the picture is held, of proportions a JPEG XL size
    // header gives by their name, and of an odd width and height, whose chroma is rounded up.
    sizes_ = {{"large.png", {1800, 1200}}, {"4x3.png", {160, 120}}, {"3x2.png", {150, 100}}, {"16x9.png", {160, 90}},
              {"odd.png", {151, 91}}};
    for (auto s = sizes_.cbegin(); s != sizes_.cend(); ++s)
        QVERIFY(!write(sources_, s.key(), fixtures::encoded(fixtures::nineColours(s->width(), s->height()), "png")).isEmpty());
    // With an alpha channel, all of it opaque: a HEIF of it has an alpha plane.
    QVERIFY(!write(sources_, "alpha.png",
                   fixtures::encoded(fixtures::nineColours(kWidth, kHeight).convertToFormat(QImage::Format_ARGB32), "png"))
                 .isEmpty());
    QVERIFY(!write(sources_, "turned6.jpg", jpegWithOrientation(fixtures::nineColours(kWidth, kHeight), 6)).isEmpty());
    // A second frame, for animations: the nine colours in reverse.
    QImage reversed = fixtures::nineColours(kWidth, kHeight).mirrored(true, true);
    QVERIFY(!write(sources_, "reversed.png", fixtures::encoded(reversed, "png")).isEmpty());
}

// Each row: the source picture, the command that makes the photo (IN the source, OUT the
// photo), a patch of the photo's bytes, the command of the reference decode (REF its PNG;
// none to compare with the nine colours themselves), the largest difference of a channel
// allowed against the reference (-1: only the middle of each ninth is compared, for a lossy
// photo without a reference that turns it as the game does, or one shrunk to be held), and
// the orientation (as Exif numbers it) the photo's pixels are stored in.
void TestPhotos::columns() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QStringList>("reference");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("orientation");
}

void TestPhotos::photo() {
    QFETCH(QString, source);
    QFETCH(QStringList, make);
    QFETCH(QByteArray, patch);
    QFETCH(QStringList, reference);
    QFETCH(int, tolerance);
    QFETCH(int, orientation);
    if (const QString tool = missingTool(make + QStringList("&&") + reference); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QTemporaryDir dir;
    const QString in = sources_.filePath(source), out = dir.filePath("photo"), ref = dir.filePath("reference.png");
    QVERIFY(run(make, in, out, ref));
    if (!patch.isEmpty()) {
        const QByteArray changed = patched(readAll(out), patch);
        QVERIFY(!changed.isEmpty());
        QVERIFY(!write(dir, "photo", changed).isEmpty());
    }
    if (!reference.isEmpty()) QVERIFY(run(reference, in, out, ref));
    const loader::Decoded d = decodeApart(out);
    QCOMPARE(d.error, Error::None);
    // Every source is the nine colours, stored upright; the photo stores them turned as its
    // orientation says, and the player sees them upright again.
    const QSize size = sizes_.value(source, QSize(kWidth, kHeight));
    const QImage stored = fixtures::nineColours(size.width(), size.height());
    const QImage seen = upright(stored, orientation);
    const QImage shown = imageOf(d.held);
    QCOMPARE(QSize(d.full.width, d.full.height), seen.size());
    // The middle of each ninth holds its colour: no slice out of place, no turn missed or
    // made twice.
    for (int n = 0; n < 9; ++n) {
        const int x = (2 * (n % 3) + 1) * shown.width() / 6, y = (2 * (n / 3) + 1) * shown.height() / 6;
        const int sx = (2 * (n % 3) + 1) * seen.width() / 6, sy = (2 * (n / 3) + 1) * seen.height() / 6;
        QCOMPARE(fixtures::ninthOf(shown.pixelColor(x, y)), fixtures::ninthOf(seen.pixelColor(sx, sy)));
    }
    // Every pixel, against the reference decode or the source itself.
    if (tolerance >= 0 && shown.size() == seen.size()) {
        const QImage against = reference.isEmpty() ? seen : QImage(ref);
        QVERIFY(!against.isNull());
        QCOMPARE(against.size(), shown.size());
        const int difference = largestDifference(shown, against);
        QVERIFY2(difference <= tolerance, qPrintable(QString("differs by %1").arg(difference)));
    }
}

void TestPhotos::heic_data() {
    columns();
    const QStringList encode{"heif-enc", "-q", "90", "IN", "-o", "OUT"};
    const QStringList convert{"heif-convert", "OUT", "REF"};
    // libheif's own decoder, which turns the picture itself, as the reference.
    QTest::newRow("lossy") << "nine.png" << encode << QByteArray() << convert << 2 << 1;
    QTest::newRow("4:4:4") << "nine.png" << QStringList{"heif-enc", "-q", "90", "-p", "chroma=444", "IN", "-o", "OUT"}
                           << QByteArray() << convert << 2 << 1;
    // Every turn and mirroring, as libheif writes them for each Exif orientation (irot in
    // quarters anticlockwise, then imir: 0 top to bottom, 1 left to right), and the two
    // composed the other way round; libheif's own decode, which applies them in the order
    // the file gives, is the reference.
    QTest::newRow("mirrored left to right") << "nine.png" << encode << QByteArray("imir 1") << convert << 2 << 2;
    QTest::newRow("turned a half") << "nine.png" << encode << QByteArray("irot 2") << convert << 2 << 3;
    QTest::newRow("mirrored top to bottom") << "nine.png" << encode << QByteArray("imir 0") << convert << 2 << 4;
    QTest::newRow("turned three quarters, mirrored left to right") << "nine.png" << encode << QByteArray("irot 3 imir 1")
                                                                   << convert << 2 << 5;
    QTest::newRow("turned three quarters") << "nine.png" << encode << QByteArray("irot 3") << convert << 2 << 6;
    QTest::newRow("turned three quarters, mirrored top to bottom") << "nine.png" << encode << QByteArray("irot 3 imir 0")
                                                                   << convert << 2 << 7;
    QTest::newRow("turned a quarter anticlockwise") << "nine.png" << encode << QByteArray("irot 1") << convert << 2 << 8;
    QTest::newRow("mirrored left to right, then turned a quarter") << "nine.png" << encode << QByteArray("imir 1 irot 1")
                                                                   << convert << 2 << 5;
    QTest::newRow("mirrored top to bottom, then turned a quarter") << "nine.png" << encode << QByteArray("imir 0 irot 1")
                                                                   << convert << 2 << 7;
    // Auxiliary pictures: the alpha plane is applied, a gain map or a depth map is not.
    QTest::newRow("an alpha plane") << "alpha.png" << encode << QByteArray() << convert << 2 << 1;
    QTest::newRow("a gain map") << "alpha.png" << encode << QByteArray("auxC urn:com:apple:photo:2020:aux:hdrgainmap")
                                << convert << 2 << 1;
    QTest::newRow("a depth map") << "alpha.png" << encode << QByteArray("auxC urn:mpeg:hevc:2015:auxid:2") << convert << 2 << 1;
    // A grid of one tile, as phones store the tiles of theirs.
    QTest::newRow("a grid") << "nine.png" << encode << QByteArray("grid 150 90") << convert << 2 << 1;
    QTest::newRow("a grid, turned three quarters") << "nine.png" << encode << QByteArray("grid 150 90 irot 3") << convert << 2 << 6;
    QTest::newRow("larger than it is held") << "large.png" << encode << QByteArray() << QStringList() << -1 << 1;
}

void TestPhotos::avif_data() {
    columns();
    // Debian's libaom encodes these sizes in 4:2:2 (its 4:2:0 fails an assertion of its own).
    const QStringList encode{"heif-enc", "-A", "-q", "90", "-p", "chroma=422", "IN", "-o", "OUT"};
    const QStringList convert{"heif-convert", "OUT", "REF"};
    QTest::newRow("lossy") << "nine.png" << encode << QByteArray() << convert << 2 << 1;
    QTest::newRow("turned three quarters") << "nine.png" << encode << QByteArray("irot 3") << convert << 2 << 6;
    QTest::newRow("mirrored left to right") << "nine.png" << encode << QByteArray("imir 1") << convert << 2 << 2;
    QTest::newRow("mirrored top to bottom, then turned a quarter") << "nine.png" << encode << QByteArray("imir 0 irot 1")
                                                                   << convert << 2 << 7;
    QTest::newRow("larger than it is held") << "large.png" << encode << QByteArray() << QStringList() << 0 << 1;
    // Its chroma half as wide as the picture, rounded up: the last column has its own.
    QTest::newRow("of an odd width and height") << "odd.png" << encode << QByteArray() << convert << 2 << 1;
}

void TestPhotos::webp_data() {
    columns();
    const QStringList dwebp{"dwebp", "OUT", "-o", "REF"};
    QTest::newRow("lossy") << "nine.png" << QStringList{"cwebp", "-quiet", "-q", "90", "IN", "-o", "OUT"} << QByteArray()
                           << dwebp << 2 << 1;
    QTest::newRow("lossless") << "nine.png" << QStringList{"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"}
                              << QByteArray() << QStringList() << 0 << 1;
    // The Exif data of the JPEG it was made from, which says to turn it a quarter clockwise.
    QTest::newRow("Exif orientation") << "turned6.jpg"
                                      << QStringList{"cwebp", "-quiet", "-metadata", "exif", "IN", "-o", "OUT"}
                                      << QByteArray() << QStringList() << -1 << 6;
    QTest::newRow("animated, first frame")
        << "nine.png" << QStringList{"img2webp", "-lossless", "IN", "-d", "100", sources_.filePath("reversed.png"), "-o", "OUT"}
        << QByteArray() << QStringList() << 0 << 1;
    // Decoded straight to the held size by libwebp's own scaling.
    QTest::newRow("larger than it is held") << "large.png" << QStringList{"cwebp", "-quiet", "IN", "-o", "OUT"}
                                            << QByteArray() << QStringList() << 0 << 1;
    // Decoded at its full size and shrunk by the game's shrinker.
    QTest::newRow("lossless, larger than it is held") << "large.png"
                                                      << QStringList{"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"}
                                                      << QByteArray() << QStringList() << 0 << 1;
}

void TestPhotos::tiff_data() {
    columns();
    // ImageMagick writes the plain TIFF; libtiff's own tiffcp stores it every other way.
    const auto stored = [](QStringList how) {
        return QStringList{"convert", "IN", "-compress", "None", "MID", "&&", "tiffcp"} + how + QStringList{"MID", "OUT"};
    };
    QTest::newRow("plain") << "nine.png" << stored({"-c", "none"}) << QByteArray() << QStringList() << 0 << 1;
    QTest::newRow("LZW") << "nine.png" << stored({"-c", "lzw"}) << QByteArray() << QStringList() << 0 << 1;
    QTest::newRow("Deflate") << "nine.png" << stored({"-c", "zip"}) << QByteArray() << QStringList() << 0 << 1;
    QTest::newRow("PackBits") << "nine.png" << stored({"-c", "packbits"}) << QByteArray() << QStringList() << 0 << 1;
    QTest::newRow("JPEG") << "nine.png" << stored({"-c", "jpeg:95", "-r", "16"}) << QByteArray()
                          << QStringList{"convert", "OUT", "REF"} << 2 << 1;
    QTest::newRow("a row a strip") << "nine.png" << stored({"-c", "lzw", "-r", "1"}) << QByteArray() << QStringList() << 0 << 1;
    QTest::newRow("tiles") << "nine.png" << stored({"-c", "zip", "-t", "-w", "32", "-l", "32"}) << QByteArray()
                           << QStringList() << 0 << 1;
    QTest::newRow("a sample at a time") << "nine.png" << stored({"-c", "lzw", "-p", "separate"}) << QByteArray()
                                        << QStringList() << 0 << 1;
    QTest::newRow("16 bits") << "nine.png"
                             << QStringList{"convert", "IN", "-depth", "16", "-compress", "Zip", "OUT"}
                             << QByteArray() << QStringList() << 0 << 1;
    QTest::newRow("turned a quarter clockwise") << "nine.png"
                                                << stored({"-c", "lzw"}) + QStringList{"&&", "tiffset", "-s", "274", "6", "OUT"}
                                                << QByteArray() << QStringList() << 0 << 6;
    QTest::newRow("mirrored along the diagonal") << "nine.png"
                                                 << stored({"-c", "lzw"}) + QStringList{"&&", "tiffset", "-s", "274", "5", "OUT"}
                                                 << QByteArray() << QStringList() << 0 << 5;
    QTest::newRow("larger than it is held") << "large.png" << stored({"-c", "lzw"}) << QByteArray() << QStringList() << 0 << 1;
}

void TestPhotos::jxl_data() {
    columns();
    QTest::newRow("lossless") << "nine.png" << QStringList{"cjxl", "-d", "0", "IN", "OUT"} << QByteArray() << QStringList()
                              << 0 << 1;
    QTest::newRow("lossy") << "nine.png" << QStringList{"cjxl", "-d", "1", "IN", "OUT"} << QByteArray()
                           << QStringList{"djxl", "OUT", "REF"} << 2 << 1;
    // A JPEG carried over as it is, with the orientation its Exif data gave.
    QTest::newRow("JPEG carried over, turned") << "turned6.jpg" << QStringList{"cjxl", "IN", "OUT"} << QByteArray()
                                               << QStringList() << -1 << 6;
    // Groups 1024 rows high, wider than the band of rows the decoder shrinks at a time.
    QTest::newRow("groups of 1024 rows") << "large.png" << QStringList{"cjxl", "-d", "0", "-g", "3", "IN", "OUT"}
                                         << QByteArray() << QStringList() << -1 << 1;
    QTest::newRow("larger than it is held") << "large.png" << QStringList{"cjxl", "-d", "1", "IN", "OUT"} << QByteArray()
                                            << QStringList() << 0 << 1;
    // Widths the size header gives as a proportion of the height.
    for (const char* source : {"4x3.png", "3x2.png", "16x9.png"})
        QTest::addRow("%s", source) << source << QStringList{"cjxl", "-d", "0", "IN", "OUT"} << QByteArray() << QStringList()
                                    << 0 << 1;
}

void TestPhotos::photosComeInAsAnyPictureDoes_data() {
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QString>("name");
    QTest::newRow("HEIC") << QStringList{"heif-enc", "-q", "90", "IN", "-o", "OUT"} << "photo.heic";
    QTest::newRow("AVIF") << QStringList{"heif-enc", "-A", "-p", "chroma=422", "IN", "-o", "OUT"} << "photo.avif";
    QTest::newRow("WebP") << QStringList{"cwebp", "-quiet", "IN", "-o", "OUT"} << "photo.webp";
    QTest::newRow("TIFF") << QStringList{"convert", "IN", "-compress", "LZW", "OUT"} << "photo.tif";
    QTest::newRow("JPEG XL") << QStringList{"cjxl", "IN", "OUT"} << "photo.jxl";
    // The content decides, not the name: a photo named as another kind loads all the same.
    QTest::newRow("WebP named .jpg") << QStringList{"cwebp", "-quiet", "IN", "-o", "OUT"} << "photo.jpg";
}

// The command line, a drop and Open With all load a file as the chooser's Ok does.
void TestPhotos::photosComeInAsAnyPictureDoes() {
    QFETCH(QStringList, make);
    QFETCH(QString, name);
    if (const QString tool = missingTool(make); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QTemporaryDir dir;
    const QString out = dir.filePath(name == "photo.tif" ? "photo.tif" : "made");
    QVERIFY(run(make, sources_.filePath("nine.png"), out, {}));
    const QString path = dir.filePath(name);
    if (path != out) QVERIFY(QFile::rename(out, path));
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    const QImage image = platform::pictureImage(r.picture);
    QCOMPARE(image.size(), QSize(kWidth, kHeight));
    for (int n = 0; n < 9; ++n)
        QCOMPARE(fixtures::ninthOf(image.pixelColor((2 * (n % 3) + 1) * kWidth / 6, (2 * (n / 3) + 1) * kHeight / 6)), n);
}

void TestPhotos::hostileFiles_data() {
    // Each file is decoded here as the decoding process decodes it; the check refuses most
    // before any library sees them, the libraries the rest.
    QTest::addColumn<QStringList>("make");
    // The file itself, when no encoder makes it; else the changes made to the made file (as
    // patched() takes them), if any.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("keep");          // the bytes of the made file kept, all when 0
    QTest::addColumn<Error>("error");
    const QStringList none;
    const QStringList heic{"heif-enc", "-q", "90", "IN", "-o", "OUT"};
    const QStringList avif{"heif-enc", "-A", "-p", "chroma=422", "IN", "-o", "OUT"};
    const QStringList webp{"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"};
    const QStringList tiff{"convert", "IN", "-compress", "LZW", "OUT"};
    const QStringList jxl{"cjxl", "-d", "0", "IN", "OUT"};
    // Cut short: every photo cut to half its bytes.
    QTest::newRow("HEIC cut short") << heic << QByteArray() << -2 << Error::Damaged;
    QTest::newRow("AVIF cut short") << avif << QByteArray() << -2 << Error::Damaged;
    QTest::newRow("WebP cut short") << webp << QByteArray() << -2 << Error::Damaged;
    QTest::newRow("TIFF cut short") << tiff << QByteArray() << -2 << Error::Damaged;
    QTest::newRow("JPEG XL cut short") << jxl << QByteArray() << -2 << Error::Damaged;
    QTest::newRow("HEIC, only its file type") << heic << QByteArray() << 24 << Error::Damaged;

    // Sizes that lie, and sizes far past the budget.
    const QByteArray vp8x = QByteArray("VP8X") + le32(10) + QByteArray(4, '\0');
    const auto canvas = [&](quint32 w, quint32 h, const QByteArray& rest) {
        const QByteArray body = QByteArray("WEBP") + vp8x + le32(w - 1).left(3) + le32(h - 1).left(3) + rest;
        return QByteArray("RIFF") + le32(quint32(body.size())) + body;
    };
    const QByteArray lossless = QByteArray("VP8L") + le32(6) + QByteArray("\x2F\x95\x40\x16\x00\x00", 6);  // 150 x 90
    QTest::newRow("WebP canvas larger than its picture") << none << canvas(300, 90, lossless) << 0 << Error::Damaged;
    QTest::newRow("WebP canvas far past the budget") << none << canvas(20000, 16000, lossless) << 0 << Error::TooManyPixels;
    QTest::newRow("WebP canvas without a picture") << none << canvas(150, 90, {}) << 0 << Error::Damaged;
    QTest::newRow("WebP RIFF longer than the file") << none
                                                    << QByteArray("RIFF") + le32(1000) + "WEBP" + lossless << 0
                                                    << Error::Damaged;
    QTest::newRow("TIFF far past the budget") << none << tiffOf(100000, 100000, 100000) << 0 << Error::TooManyPixels;
    // Compressed in one strip, a page is decoded whole; stored plain, libtiff reads it a few
    // rows at a time.
    QTest::newRow("TIFF of 15000 x 4000 in one LZW strip, past what memory allows")
        << none << tiffOf(15000, 4000, 4000, 1, 5) << 0 << Error::TooManyPixels;
    QTest::newRow("TIFF of 15000 x 4000 in one plain strip, cut short") << none << tiffOf(15000, 4000, 4000, 1) << 0
                                                                        << Error::Damaged;
    QTest::newRow("TIFF strip holding less than it says") << none << tiffOf(64, 64, 64, 100) << 0 << Error::Damaged;
    // Made by the encoders and changed where a check of the structure must refuse them.
    const QStringList heic444{"heif-enc", "-q", "90", "-p", "chroma=444", "IN", "-o", "OUT"};
    QTest::newRow("HEIC grid making a larger picture than its size") << heic << QByteArray("grid 150 100") << 0 << Error::Damaged;
    QTest::newRow("HEIC grid making a smaller picture than its size") << heic << QByteArray("grid 150 80") << 0 << Error::Damaged;
    QTest::newRow("HEIC stream smaller than its size") << heic << QByteArray("ispe 150 180") << 0 << Error::Damaged;
    QTest::newRow("HEIC 4:4:4 stream smaller than its size") << heic444 << QByteArray("ispe 150 180") << 0 << Error::Damaged;
    QTest::newRow("HEIC 4:4:4 stream narrower than its size") << heic444 << QByteArray("ispe 300 90") << 0 << Error::Damaged;
    QTest::newRow("HEIC turned twice") << heic << QByteArray("irot 1 irot 1") << 0 << Error::Damaged;
    QTest::newRow("HEIC mirrored twice") << heic << QByteArray("imir 0 imir 1") << 0 << Error::Damaged;
    const auto tiffcp = [](QStringList how) {
        return QStringList{"convert", "IN", "-compress", "None", "MID", "&&", "tiffcp"} + how + QStringList{"MID", "OUT"};
    };
    QTest::newRow("TIFF of fewer byte counts than strips") << tiffcp({"-c", "lzw", "-r", "16"}) << QByteArray("count 279 5")
                                                           << 0 << Error::Damaged;
    // One byte count of none for six plain strips: libtiff would make up the rest.
    QTest::newRow("TIFF of one byte count of nothing for its strips")
        << tiffcp({"-c", "none", "-r", "16"}) << QByteArray("count 279 1 value 279 0") << 0 << Error::Damaged;
    QTest::newRow("TIFF of fewer byte counts than tiles") << tiffcp({"-c", "zip", "-t", "-w", "32", "-l", "32"})
                                                          << QByteArray("count 325 14") << 0 << Error::Damaged;
    QTest::newRow("TIFF of tiles 30 pixels wide") << tiffcp({"-c", "zip", "-t", "-w", "32", "-l", "32"})
                                                  << QByteArray("value 322 30") << 0 << Error::Damaged;
    QTest::newRow("TIFF of tiles 40 rows high") << tiffcp({"-c", "zip", "-t", "-w", "32", "-l", "32"})
                                                << QByteArray("value 323 40") << 0 << Error::Damaged;
    QTest::newRow("TIFF with no directory") << none << QByteArray("II*\0\xF0\0\0\0", 8) << 0 << Error::Damaged;
    QTest::newRow("BigTIFF") << none << QByteArray("II+\0\x08\0\0\0", 8) << 0 << Error::NotAPicture;
    QTest::newRow("HEIF grid far past the budget") << none << heifGrid(60000, 60000, 4) << 0 << Error::TooManyPixels;
    QTest::newRow("HEIF of a size its grid never holds") << none << heifGrid(4000, 3000, 4) << 0 << Error::Damaged;
    // libheif makes the picture the grid describes, whatever the properties say.
    QTest::newRow("HEIF grid making a larger picture than it says") << none << heifGrid(100, 100, 4, 16384, 16384)
                                                                    << 0 << Error::Damaged;
    QTest::newRow("HEIF without a primary picture") << none << heifGrid(100, 100, 4).replace("pitm", "xxxx") << 0
                                                    << Error::Damaged;
    QTest::newRow("JPEG XL far past the budget") << none << jxlHeader(40000, 40000) << 0 << Error::TooManyPixels;
    QTest::newRow("JPEG XL header only") << none << jxlHeader(100, 100) << 0 << Error::Damaged;
    {
        QByteArray box = be32(12) + "JXL " + be32(0x0D0A870A) + be32(20) + "ftypjxl " + be32(0) + "jxl ";
        QTest::newRow("JPEG XL container without a codestream") << none << box << 0 << Error::Damaged;
        for (int k = 0; k < 5000; ++k) box += be32(8) + "free";
        QTest::newRow("JPEG XL of 5000 boxes") << none << box << 0 << Error::TooManyParts;
    }

    // Too many frames, tiles or strips.
    {
        QByteArray frames;
        const QByteArray frame = QByteArray("ANMF") + le32(16 + 14) + QByteArray(6, '\0') + le32(149).left(3) +
                                 le32(89).left(3) + QByteArray(4, '\0') + lossless;
        for (int k = 0; k < 5000; ++k) frames += frame;
        QByteArray animated = canvas(150, 90, QByteArray("ANIM") + le32(6) + QByteArray(6, '\0') + frames);
        animated[20] = 0x02;  // the animation flag
        QTest::newRow("WebP of 5000 frames") << none << animated << 0 << Error::TooManyParts;
    }
    QTest::newRow("HEIF grid of 5000 tiles") << none << heifGrid(6000, 4000, 5000) << 0 << Error::TooManyParts;
    QTest::newRow("TIFF of 70000 strips") << none << tiffOf(1, 70000, 1) << 0 << Error::TooManyParts;
}

void TestPhotos::hostileFiles() {
    QFETCH(QStringList, make);
    QFETCH(QByteArray, bytes);
    QFETCH(int, keep);
    QFETCH(Error, error);
    if (!make.isEmpty()) {
        if (const QString tool = missingTool(make); !tool.isEmpty())
            QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
        const QTemporaryDir dir;
        const QString out = dir.filePath("photo");
        QVERIFY(run(make, sources_.filePath("nine.png"), out, {}));
        const QByteArray ops = bytes;
        bytes = ops.isEmpty() ? readAll(out) : patched(readAll(out), ops);
        QVERIFY(!bytes.isEmpty());
        bytes.truncate(keep == -2 ? bytes.size() / 2 : keep > 0 ? keep : bytes.size());
    }
    loader::MemorySource source(bytes.constData(), bytes.size());
    const loader::Decoded d = loader::decode(source);
    QCOMPARE(d.error, error);
}

void TestPhotos::checksCostWhatTheDecoderHolds_data() {
    // The check alone, at the cap of a machine that has `available` bytes to spare: what it
    // costs is what the decoder will decode, not what a property or a list claims.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("available");
    QTest::addColumn<Error>("error");
    QTest::addColumn<QByteArray>("costsAs");  // a file the check must cost exactly as much as this one, if any
    const qint64 least = 0;  // the least cap, 192 MiB
    // An AV1 picture of 3000 x 3000 at 12 bits 4:4:4 holds about 250 MB; at 8 bits 4:2:0,
    // about 60 MB.
    const auto av1 = [](QList<QByteArray> own, QList<QByteArray> loose = {}) {
        return heifOf({{1, "av01", own, {}}}, {}, loose);
    };
    QTest::newRow("AV1 12-bit 4:4:4") << av1({av1C(12, true), ispe(3000, 3000)}) << least << Error::TooManyPixels << QByteArray();
    QTest::newRow("AV1 8-bit 4:2:0") << av1({av1C(8, false), ispe(3000, 3000)}) << least << Error::None << QByteArray();
    QTest::newRow("AV1 12-bit 4:4:4 behind a decoy 8-bit 4:2:0 configuration")
        << av1({av1C(12, true), ispe(3000, 3000)}, {av1C(8, false)}) << least << Error::TooManyPixels << QByteArray();
    QTest::newRow("AV1 8-bit 4:2:0 of 4000 x 4000") << av1({av1C(8, false), ispe(4000, 4000)}) << least << Error::None << QByteArray();
    QTest::newRow("AV1 8-bit 4:2:0 of 4000 x 4000 put together at 12 bits")
        << av1({av1C(8, false), ispe(4000, 4000), fullBox("pixi", 0, QByteArray("\3\x0C\x0C\x0C"))}) << least
        << Error::TooManyPixels << QByteArray();
    // HEVC at 8192 x 6144 holds about 300 MB, whatever size its property says.
    const auto hevc = [](const QByteArray& config, const QByteArray& data = {}) {
        return heifOf({{1, "hvc1", {config, ispe(64, 64)}, data}});
    };
    QTest::newRow("HEVC of 64 x 64") << hevc(hvcC(1, 8, hevcSps(64, 64))) << least << Error::None << QByteArray();
    QTest::newRow("HEVC of 8192 x 6144 claiming 64 x 64") << hevc(hvcC(1, 8, hevcSps(8192, 6144))) << least
                                                          << Error::TooManyPixels << QByteArray();
    QTest::newRow("HEVC of 64 x 64 whose data starts 8192 x 6144")
        << hevc(hvcC(1, 8, hevcSps(64, 64)), hevcData(hevcSps(8192, 6144))) << least << Error::TooManyPixels << QByteArray();
    // However many units come before the larger parameter set, or after the first slice.
    QTest::newRow("HEVC of 64 x 64 whose data has 17 units before an SPS of 8192 x 6144")
        << hevc(hvcC(1, 8, hevcSps(64, 64)), hevcDelimiters(17) + hevcData(hevcSps(8192, 6144))) << least
        << Error::TooManyPixels << QByteArray();
    QTest::newRow("HEVC of 64 x 64 whose data has 17 units before an SPS of 64 x 64")
        << hevc(hvcC(1, 8, hevcSps(64, 64)), hevcDelimiters(17) + hevcData(hevcSps(64, 64))) << least << Error::None
        << QByteArray();
    QTest::newRow("HEVC of 64 x 64 whose data ends in zeros")
        << hevc(hvcC(1, 8, hevcSps(64, 64)), hevcData(hevcSps(64, 64)) + QByteArray(8, '\0')) << least << Error::None
        << QByteArray();
    QTest::newRow("HEVC of 64 x 64 whose data has an SPS of 8192 x 6144 after its first slice")
        << hevc(hvcC(1, 8, hevcSps(64, 64)), hevcData(hevcSps(64, 64)) + hevcData(hevcSps(8192, 6144))) << least
        << Error::TooManyPixels << QByteArray();
    const auto av1Data = [](const QByteArray& data) {
        return heifOf({{1, "av01", {av1C(8, false), ispe(64, 64)}, data}});
    };
    const QByteArray padding = av1Obu(15, QByteArray(1, '\0')).repeated(17), frame = av1Obu(6, QByteArray(4, '\0'));
    QTest::newRow("AV1 of 64 x 64 whose data has 17 OBUs before a sequence header of 8192 x 8192")
        << av1Data(padding + av1SequenceHeader(8192, 8192) + frame) << least << Error::TooManyPixels << QByteArray();
    QTest::newRow("AV1 of 64 x 64 whose data has 17 OBUs before a sequence header of 64 x 64")
        << av1Data(padding + av1SequenceHeader(64, 64) + frame) << least << Error::None << QByteArray();
    QTest::newRow("AV1 of 64 x 64 whose data has a sequence header of 8192 x 8192 after its first frame")
        << av1Data(av1SequenceHeader(64, 64) + frame + av1SequenceHeader(8192, 8192) + frame) << least
        << Error::TooManyPixels << QByteArray();
    // An auxiliary picture costs an alpha plane only when its type says it is one: 20 MP at
    // 8 bits 4:2:0 hold about 120 MB, with an alpha plane about 240 MB.
    const auto withAux = [](const QByteArray& type, quint16 of = 1) {
        QList<QByteArray> aux{hvcC(1, 8), ispe(5000, 4000)};
        if (!type.isEmpty()) aux << auxC(type);
        return heifOf({{1, "hvc1", {hvcC(1, 8), ispe(5000, 4000)}, {}},
                       {2, "hvc1", aux, {}},
                       {3, "hvc1", {hvcC(1, 8), ispe(320, 240)}, {}}},  // a thumbnail
                      reference("auxl", 2, of));
    };
    QTest::newRow("20 MP with an alpha plane") << withAux("urn:mpeg:hevc:2015:auxid:1") << least << Error::TooManyPixels << QByteArray();
    QTest::newRow("20 MP with an alpha plane, as AV1 names it")
        << withAux("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha") << least << Error::TooManyPixels << QByteArray();
    QTest::newRow("20 MP with a gain map") << withAux("urn:com:apple:photo:2020:aux:hdrgainmap") << least << Error::None << QByteArray();
    QTest::newRow("20 MP with a depth map") << withAux("urn:mpeg:hevc:2015:auxid:2") << least << Error::None << QByteArray();
    QTest::newRow("20 MP with an auxiliary picture of no type") << withAux({}) << least << Error::None << QByteArray();
    QTest::newRow("20 MP whose thumbnail has an alpha plane") << withAux("urn:mpeg:hevc:2015:auxid:1", 3) << least
                                                              << Error::None << QByteArray();
    // Grids as phones store them, of 512 x 512 HEVC tiles with a thumbnail, Exif data and a
    // gain map of half the picture's size beside them: the gain map is neither decoded nor
    // costed, so each costs what the same grid costs alone. 24 MP is refused where the gain
    // map costs as much as an alpha plane.
    const auto phone = [](int width, int height, bool extras) {
        const auto coded = [](int w, int h) {
            return heifgrid::Coded{{hvcC(1, 8, hevcSps(w, h)), ispe(w, h)}, hevcData(hevcSps(w, h))};
        };
        const int columns = (width + 511) / 512, rows = (height + 511) / 512;
        const heifgrid::Extras beside{coded(320, 240), coded(width / 2, height / 2), heifgrid::exifItem()};
        return heifgrid::gridOf(QList<heifgrid::Coded>(columns * rows, coded(512, 512)), columns, rows, width, height, false,
                                extras ? beside : heifgrid::Extras{});
    };
    for (const QSize size : {QSize(1536, 1024), QSize(5712, 4284), QSize(8064, 6048)})
        QTest::addRow("grid of %d x %d as a phone stores it", size.width(), size.height())
            << phone(size.width(), size.height(), true) << least << Error::None << phone(size.width(), size.height(), false);
    // Grids of 512 x 512 tiles, two rows of them, at the least cap: decoded tile by tile, one
    // costs its tiles in hand and two bands of a row of tiles, which grow with its width alone.
    const auto tiled = [](bool avif, bool full) {
        return [=](int width, int height) {
            const heifgrid::Coded tile =
                avif ? heifgrid::Coded{{av1C(8, full), ispe(512, 512)}, QByteArray("\x12\x00\x32\x00", 4)}  // a delimiter, an empty frame
                    : heifgrid::Coded{{hvcC(full ? 3 : 1, 8, hevcSps(512, 512)), ispe(512, 512)}, hevcData(hevcSps(512, 512))};
            const int columns = (width + 511) / 512, rows = (height + 511) / 512;
            return heifgrid::gridOf(QList<heifgrid::Coded>(columns * rows, tile), columns, rows, quint32(width),
                                    quint32(height), avif);
        };
    };
    const auto gridEdge = [&](const char* kind, int width, const auto& make) {
        QTest::addRow("%s, %d x 1024", kind, width) << make(width, 1024) << least << Error::None << QByteArray();
        QTest::addRow("%s, %d x 1024", kind, width + 1) << make(width + 1, 1024) << least << Error::TooManyPixels
                                                         << QByteArray();
    };
    gridEdge("HEIC 8-bit 4:2:0 grid", 45792, tiled(false, false));
    gridEdge("HEIC 8-bit 4:4:4 grid", 45408, tiled(false, true));
    gridEdge("AVIF 8-bit 4:2:0 grid", 43615, tiled(true, false));
    gridEdge("AVIF 8-bit 4:4:4 grid", 43231, tiled(true, true));
    // A list of byte counts shorter than the strips it counts, which the check would read on
    // past its end (libtiff leaves such a list aside, and then finds strips of no bytes).
    QTest::newRow("TIFF of fewer byte counts than strips") << patched(tiffOf(150, 90, 16), "count 279 5") << least
                                                           << Error::Damaged << QByteArray();
    QTest::newRow("TIFF of one byte count for its strips") << patched(tiffOf(150, 90, 16), "count 279 1") << least
                                                           << Error::Damaged << QByteArray();

    // The edge of each kind a library holds whole, at the largest cap (a machine with 2 GiB
    // or more to spare): a header claiming the size just inside, then just beyond. The
    // sizes are written out: a cost changed in a check must fail a row here.
    const qint64 plenty = 4ll << 30;
    const auto edge = [&](const char* kind, int width, int height, const auto& make, Error inside = Error::None) {
        QTest::addRow("%s, %d x %d", kind, width, height) << make(width, height) << plenty << inside << QByteArray();
        QTest::addRow("%s, %d x %d", kind, width, height + 1) << make(width, height + 1) << plenty << Error::TooManyPixels << QByteArray();
    };
    edge("HEIC 8-bit 4:2:0 in one piece", 16000, 11143,
         [](int w, int h) { return heifOf({{1, "hvc1", {hvcC(1, 8), ispe(w, h)}, {}}}); });
    edge("HEIC 10-bit 4:2:0 in one piece", 8192, 8148,
         [](int w, int h) { return heifOf({{1, "hvc1", {hvcC(1, 10), ispe(w, h)}, {}}}); });
    edge("AVIF 12-bit 4:4:4 in one piece", 8192, 4666,
         [](int w, int h) { return heifOf({{1, "av01", {av1C(12, true), ispe(w, h)}, {}}}); });
    edge("JPEG XL", 8192, 7829, [](int w, int h) { return jxlHeader(w, h); });
    edge("WebP lossless", 16384, 9297, [](int w, int h) { return webpLossless(w, h); });
    // Its scans without their coded data: past the check's cost, it is damaged.
    edge("JPEG progressive 4:4:4", 16384, 10840,
         [](int w, int h) {
             return picture_files::jpeg({.width = w, .height = h, .components = 3, .progressive = true, .data = false});
         },
         Error::Damaged);
}

void TestPhotos::checksCostWhatTheDecoderHolds() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, available);
    QFETCH(Error, error);
    QFETCH(QByteArray, costsAs);
    QVERIFY(!bytes.isEmpty());
    loader::setDecoderCap(loader::decoderCapFor(available));
    loader::MemorySource source(bytes.constData(), bytes.size());
    loader::Plan plan;
    const Error answer = loader::check(source, plan);
    const long long cost = costsAs.isEmpty() ? 0 : heifCheckCost(bytes), alike = costsAs.isEmpty() ? 0 : heifCheckCost(costsAs);
    loader::setDecoderCap(loader::kMaxDecoderBytes);
    QCOMPARE(answer, error);
    QCOMPARE(cost, alike);
}

void TestPhotos::plantedFaultsInEveryFormat_data() {
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<Error>("error");
    const QList<std::pair<const char*, QStringList>> formats = {
        {"HEIC", {"heif-enc", "-q", "90", "IN", "-o", "OUT"}},
        {"AVIF", {"heif-enc", "-A", "-p", "chroma=422", "IN", "-o", "OUT"}},
        {"WebP", {"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"}},
        {"TIFF", {"convert", "IN", "-compress", "LZW", "OUT"}},
        {"JPEG XL", {"cjxl", "-d", "0", "IN", "OUT"}},
    };
    for (const auto& [name, make] : formats) {
        const auto row = [&](const char* fault, Error error) {
            QTest::addRow("%s, %s", name, fault) << make << QByteArray(fault) << error;
        };
        row("crash", Error::Damaged);
        row("hang", Error::TooSlow);
        row("stall", Error::TooSlow);
        row("crawl", Error::TooSlow);
        row("linger", Error::TooSlow);
        // Nothing left open to read, and a flood of standard error passed on bounded.
        row("inherited", Error::None);
        row("chatter", Error::None);
#if !defined(TAVELO_SANITIZED)
        row("allocate", Error::TooManyPixels);  // under AddressSanitizer the decoder runs uncapped
#endif
        // The photo decoder can open neither files nor sockets either: trying makes it give
        // up, so the picture loading proves the refusal.
        row("escape", Error::None);
    }
    // The photo decoder taken over: each call it would make is refused (the fault crashes
    // where one gets past the filter, and decodes on where it is refused), but a thread
    // started exactly as glibc starts one. Every flag glibc does not give a thread is one
    // too many, and so is one it gives left out.
    const QStringList webp = formats[2].second;
    const QList<std::pair<const char*, Error>> attempts = {
        {"clone thread", Error::Damaged},    {"clone newnet", Error::None},   {"clone newuts", Error::None},
        {"clone newipc", Error::None},       {"clone newcgroup", Error::None}, {"clone pidfd", Error::None},
        {"clone vfork", Error::None},        {"clone parent", Error::None},   {"clone ptrace", Error::None},
        {"clone untraced", Error::None},     {"clone io", Error::None},       {"clone without sysvsem", Error::None},
        {"clone3", Error::None},             {"open", Error::None},           {"mmap exec", Error::None},
        {"mprotect exec", Error::None},
    };
    for (const auto& [attempt, error] : attempts)
        QTest::addRow("WebP, try %s", attempt) << webp << QByteArray("try ") + attempt << error;
#if !defined(TAVELO_SANITIZED)
    // The photo decoder, its libraries loaded, may map up to its limit and no further (under
    // AddressSanitizer it runs without the limit).
    const qint64 limit = loader::decoderAddressSpace(
        loader::decoderCapFor(qEnvironmentVariable("TAVELO_DECODER_MEM_AVAILABLE", "-1").toLongLong()));
    QTest::newRow("WebP, mapping until a MiB short of its address-space limit")
        << webp << "reach " + QByteArray::number((limit - (1 << 20)) / 1024) << Error::None;
    QTest::newRow("WebP, mapping until a MiB past it")
        << webp << "reach " + QByteArray::number((limit + (1 << 20)) / 1024) << Error::TooManyPixels;
#endif
    // Threads started without end: refused past the bound, and the decoder ended.
    QTest::newRow("WebP, threads without end") << webp << QByteArray("threads") << Error::Damaged;
}

void TestPhotos::plantedFaultsInEveryFormat() {
    QFETCH(QStringList, make);
    QFETCH(QByteArray, fault);
    QFETCH(Error, error);
    if (const QString tool = missingTool(make); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QTemporaryDir dir;
    const QString out = dir.filePath("photo");
    QVERIFY(run(make, sources_.filePath("nine.png"), out, {}));
    // The mark after the photo's own bytes (in a box of its own for HEIF), where every
    // decoder passes over it.
    QByteArray bytes = readAll(out);
    bytes += bytes.startsWith("\0\0\0") && bytes.mid(4, 4) == "ftyp" ? box("free", "TAVELO-PLANTED-FAULT")
                                                                      : QByteArray("TAVELO-PLANTED-FAULT");
    const QString marked = write(dir, "marked", bytes);
    qputenv("TAVELO_DECODER_FAULT", fault);
    const loader::Decoded d = decodeApart(marked);
    qunsetenv("TAVELO_DECODER_FAULT");
    QCOMPARE(d.error, error);
    // The next photo decodes as if nothing had happened.
    const loader::Decoded next = decodeApart(out);
    QCOMPARE(next.error, Error::None);
    QCOMPARE(next.full, (loader::Size{kWidth, kHeight}));
}

// A photo of the nine colours at `size`, made by `make` the first time it is asked for and
// kept for the rest of the run: a large one takes its encoder a while.
QString TestPhotos::madeOnce(const QStringList& make, QSize size, const QString& name) {
    const QString out = sources_.filePath(name);
    if (QFileInfo::exists(out)) return out;
    const QString in = sources_.filePath(QString("nine-%1x%2.png").arg(size.width()).arg(size.height()));
    if (!QFileInfo::exists(in) &&
        write(sources_, QFileInfo(in).fileName(), fixtures::encoded(fixtures::nineColours(size.width(), size.height()), "png"))
            .isEmpty())
        return {};
    return run(make, in, out, {}) ? out : QString();
}

void TestPhotos::largePhotosInOnePiece_data() {
    // Phones' photos as one coded picture, not a grid of tiles: the codec decodes each in a
    // single call that reports nothing until it is over, however long that takes on a slow
    // machine, and each fits the decoder's memory.
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asTheGameDoes");  // through the game's load rather than the decoder alone
    const QStringList heic{"heif-enc", "-q", "90", "IN", "-o", "OUT"};
    const QStringList avif{"heif-enc", "-A", "-q", "90", "-p", "chroma=422", "IN", "-o", "OUT"};
    QTest::newRow("HEIC of 24 MP") << heic << QSize(6000, 4000) << "24mp.heic" << false;
    QTest::newRow("HEIC of 24 MP, as the game loads it") << heic << QSize(6000, 4000) << "24mp.heic" << true;
    QTest::newRow("HEIC of 12 MP") << heic << QSize(4032, 3024) << "12mp.heic" << false;
    QTest::newRow("AVIF of 12 MP") << avif << QSize(4032, 3024) << "12mp.avif" << false;
}

void TestPhotos::largePhotosInOnePiece() {
    QFETCH(QStringList, make);
    QFETCH(QSize, size);
    QFETCH(QString, name);
    QFETCH(bool, asTheGameDoes);
    if (const QString tool = missingTool(make); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QString photo = madeOnce(make, size, name);
    QVERIFY(!photo.isEmpty());
    // One picture: no item of the file is a grid.
    QVERIFY(!readAll(photo).contains("grid"));
    QImage shown;
    if (asTheGameDoes) {
        const platform::LoadResult r = platform::LoadPicture(photo.toStdString());
        QVERIFY2(r.ok(), platform::describe(r.error).c_str());
        shown = platform::pictureImage(r.picture);
    } else {
        const loader::Decoded d = decodeApart(photo);
        QCOMPARE(d.error, Error::None);
        QCOMPARE(QSize(d.full.width, d.full.height), size);
        shown = imageOf(d.held);
    }
    // Held smaller, and every ninth where it belongs.
    QVERIFY(shown.width() < size.width() && shown.height() < size.height());
    for (int n = 0; n < 9; ++n) {
        const int x = (2 * (n % 3) + 1) * shown.width() / 6, y = (2 * (n / 3) + 1) * shown.height() / 6;
        QCOMPARE(fixtures::ninthOf(shown.pixelColor(x, y)), n);
    }
}

void TestPhotos::gridsTileByTile_data() {
    // Grids as phones write them, of tiles that do not divide the picture (the last column and
    // row reach past it), decoded a tile at a time by the game and whole by libheif's own
    // decoder (heif-convert): the same pixels, whichever colour path the tiles take.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("tile");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("tolerance");
    // With a thumbnail, Exif data and a gain map beside the grid, as phones store it: against
    // libheif's decode of the grid without them.
    QTest::addColumn<bool>("phone");
    QTest::newRow("HEIC, 8-bit 4:2:0") << QSize(kWidth, kHeight) << 64 << QStringList{"-q", "90"} << 2 << false;
    QTest::newRow("HEIC, 4:4:4") << QSize(kWidth, kHeight) << 64 << QStringList{"-q", "90", "-p", "chroma=444"} << 2 << false;
    QTest::newRow("HEIC, one tile") << QSize(kWidth, kHeight) << 256 << QStringList{"-q", "90"} << 2 << false;
    QTest::newRow("AVIF, 4:2:2") << QSize(kWidth, kHeight) << 64 << QStringList{"-A", "-q", "90", "-p", "chroma=422"} << 2
                                 << false;
    // Held smaller than it is: shrunk band by band, against libheif's whole picture shrunk.
    QTest::newRow("HEIC, larger than it is held") << QSize(1800, 1200) << 512 << QStringList{"-q", "90"} << 2 << false;
    QTest::newRow("HEIC as a phone stores it, with a thumbnail, Exif data and a gain map")
        << QSize(1800, 1200) << 512 << QStringList{"-q", "90"} << 2 << true;
    // The edge between the top and the middle ninths on an odd row (333, 341), so that one
    // chroma sample spans two saturated colours: whatever turns a tile into colour other than
    // as libheif turns the whole grid shows there. The last tiles reach past the picture at
    // 1500 x 1000; at 1536 x 1024 they fill it exactly.
    for (const QSize size : {QSize(1500, 1000), QSize(1536, 1024)}) {
        QTest::addRow("HEIC of %d x %d, an edge within a chroma sample", size.width(), size.height())
            << size << 512 << QStringList{"-q", "90"} << 2 << false;
        QTest::addRow("HEIC of %d x %d as a phone stores it, an edge within a chroma sample", size.width(), size.height())
            << size << 512 << QStringList{"-q", "90"} << 2 << true;
    }
}

void TestPhotos::gridsTileByTile() {
    QFETCH(QSize, size);
    QFETCH(int, tile);
    QFETCH(QStringList, options);
    QFETCH(int, tolerance);
    QFETCH(bool, phone);
    if (const QString tool = missingTool({"heif-enc", "&&", "heif-convert"}); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QTemporaryDir dir;
    QByteArray plain;
    const QByteArray grid =
        heifgrid::encodeGrid(fixtures::nineColours(size.width(), size.height()), tile, options, dir.path(), phone, &plain);
    QVERIFY(!grid.isEmpty());
    const QString path = write(dir, "grid.heic", grid), ref = dir.filePath("whole.png");
    QVERIFY(run({"heif-convert", "OUT", "REF"}, {}, phone ? write(dir, "plain.heic", plain) : path, ref));
    const loader::Decoded d = decodeApart(path);
    QCOMPARE(d.error, Error::None);
    QCOMPARE(QSize(d.full.width, d.full.height), size);
    const QImage whole(ref);
    QCOMPARE(whole.size(), size);
    const QImage shown = imageOf(d.held);
    // libheif's whole picture, shrunk as the game shrinks: the game's own shrinker given its rows.
    loader::Image rows;
    rows.allocate({whole.width(), whole.height()});
    const QImage argb = whole.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y)
        std::copy_n(reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y)), argb.width(), rows.row(y));
    const QImage expected = imageOf(loader::shrunk(rows, d.held.size));
    const int difference = largestDifference(shown, expected);
    QVERIFY2(difference <= tolerance, qPrintable(QString("differs by %1").arg(difference)));
}

void TestPhotos::gridPeakStaysFlat_data() {
    QTest::addColumn<int>("tile");
    QTest::addColumn<bool>("phone");  // with a thumbnail, Exif data and a gain map of half its size beside it
    QTest::newRow("tiles of 256") << 256 << false;
    // The gain map is neither decoded nor costed: the grid still goes tile by tile.
    QTest::newRow("tiles of 512 as a phone stores them, with a gain map") << 512 << true;
}

// A grid four times as tall holds no more while it decodes: its peak grows by less than the
// picture at one byte a pixel, where decoded whole it would grow by four.
void TestPhotos::gridPeakStaysFlat() {
#if defined(TAVELO_SANITIZED)
    QSKIP("the sanitizers' own memory hides the decoder's");
#endif
    QFETCH(int, tile);
    QFETCH(bool, phone);
    if (const QString tool = missingTool({"heif-enc"}); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QTemporaryDir dir;
    long peaks[2] = {};
    const int heights[2] = {2048, 8192};
    for (int k = 0; k < 2; ++k) {
        const QImage picture = fixtures::nineColours(1024, heights[k]);
        const QByteArray grid = heifgrid::encodeGrid(picture, tile, {"-q", "50"}, dir.path(), phone);
        QVERIFY(!grid.isEmpty());
        const loader::Decoded d = decodeApart(write(dir, "grid.heic", grid));
        QCOMPARE(d.error, Error::None);
        peaks[k] = loader::lastProcessCost().peakKiB;
        QVERIFY(peaks[k] > 0);
    }
    const long grownKiB = peaks[1] - peaks[0], pictureKiB = 1024L * (heights[1] - heights[0]) / 1024;
    const QByteArray figures =
        QString("peak %1 KiB, then %2 KiB for one four times as tall").arg(peaks[0]).arg(peaks[1]).toUtf8();
    qInfo("%s", figures.constData());
    QVERIFY2(grownKiB < pictureKiB, figures.constData());
}

// The photo decoder's peak, as the game hears of it, is its own, every thread of it counted
// and nothing of the game's: a photo of 3 MP, decoded on the libraries' threads after the
// picture decoder has handed it over, costs as much while the game holds 200 MiB of its own
// as with nothing held, at least the photo's held pixels and far below what the game holds.
void TestPhotos::peakIsThePhotoDecodersOwn_data() {
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QString>("name");
    QTest::newRow("HEIC in one piece") << QStringList{"heif-enc", "-q", "90", "IN", "-o", "OUT"} << "3mp.heic";
    QTest::newRow("lossy WebP") << QStringList{"cwebp", "-quiet", "-q", "90", "IN", "-o", "OUT"} << "3mp.webp";
}

void TestPhotos::peakIsThePhotoDecodersOwn() {
    QFETCH(QStringList, make);
    QFETCH(QString, name);
    if (const QString tool = missingTool(make); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QString path = madeOnce(make, QSize(2048, 1536), name);
    QVERIFY(!path.isEmpty());
    const PeakBeside p = peakAloneAndBeside([&] { return decodeApart(path).error == Error::None; });
    QVERIFY(p.decoded);
    qInfo("%s", p.figures.constData());
    QVERIFY(p.ownPeak >= 200 * 1024);
    const long heldPixelsKiB = 1200L * 900 * 4 / 1024;
    QVERIFY2(p.beside >= heldPixelsKiB, p.figures.constData());
    QVERIFY2(p.beside <= p.ownPeak / 4, p.figures.constData());
    QVERIFY2(std::abs(p.beside - p.alone) <= 4 * 1024, p.figures.constData());
}

// Each photo decodes within the threads a decoder may hold, on as many processors as it
// takes, with the kernel refusing the decoder the thread past the bound that the game would
// otherwise have to catch: a decoder whose libraries start one thread too many fails its
// picture. A photo in one piece holds the decoder's first thread and its codec's four; a
// grid the first and four tile threads, each tile decoded on its own, four at once.
void TestPhotos::photosKeepToTheirThreads_data() {
    QTest::addColumn<QStringList>("make");  // the command, or for a grid heif-enc's options for each tile
    QTest::addColumn<int>("tile");          // a grid's tiles' side; 0 for a photo in one piece
    QTest::addColumn<int>("most");          // the threads the decoder is held to
    QTest::addColumn<Error>("error");
    const int bound = loader::kMostDecoderThreads, ownAndFour = 1 + loader::kMostPictureThreads;
    const QStringList avif{"heif-enc", "-A", "IN", "-o", "OUT"}, avifTiles{"-A", "-q", "50"};
    QTest::newRow("HEIC grid") << QStringList{"-q", "50"} << 256 << bound << Error::None;
    QTest::newRow("AVIF grid") << avifTiles << 256 << bound << Error::None;
    QTest::newRow("AVIF grid, held to its own and four") << avifTiles << 256 << ownAndFour << Error::None;
    QTest::newRow("HEIC in one piece") << QStringList{"heif-enc", "-q", "90", "IN", "-o", "OUT"} << 0 << bound
                                       << Error::None;
    QTest::newRow("AVIF in one piece") << avif << 0 << bound << Error::None;
    QTest::newRow("AVIF in one piece, held to its own and four") << avif << 0 << ownAndFour << Error::None;
    // The same photo held to one thread fewer than it needs: the bound is the kernel's, and
    // the codec asks for its threads at once.
    QTest::newRow("AVIF in one piece, held to one fewer") << avif << 0 << ownAndFour - 1 << Error::TooManyPixels;
    QTest::newRow("WebP") << QStringList{"cwebp", "-quiet", "IN", "-o", "OUT"} << 0 << bound << Error::None;
    QTest::newRow("TIFF") << QStringList{"convert", "IN", "-compress", "LZW", "OUT"} << 0 << bound << Error::None;
    QTest::newRow("JPEG XL") << QStringList{"cjxl", "-d", "0", "IN", "OUT"} << 0 << bound << Error::None;
}

void TestPhotos::photosKeepToTheirThreads() {
    QFETCH(QStringList, make);
    QFETCH(int, tile);
    QFETCH(int, most);
    QFETCH(Error, error);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < loader::kMostPictureThreads)
        QSKIP("the decoder holds the most threads on four processors, and this test runs on fewer");
    if (const QString tool = missingTool(tile > 0 ? QStringList("heif-enc") : make); !tool.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (make test installs it)"));
    const QTemporaryDir dir;
    const QString out = dir.filePath("photo");
    // A grid of four rows of four tiles, so that four tiles are decoded at once again and again.
    const QSize size = tile > 0 ? QSize(4 * tile, 4 * tile) : QSize(kWidth, kHeight);
    QByteArray bytes;
    if (tile > 0) {
        bytes = heifgrid::encodeGrid(fixtures::nineColours(size.width(), size.height()), tile, make, dir.path());
    } else {
        QVERIFY(run(make, sources_.filePath("nine.png"), out, {}));
        bytes = readAll(out);
    }
    QVERIFY(!bytes.isEmpty());
    // The mark where the decoder looks for it, in its first 64 KiB.
    QVERIFY2(bytes.size() < 60 * 1024, qPrintable(QString("the photo is %1 bytes").arg(bytes.size())));
    bytes += bytes.startsWith("\0\0\0") && bytes.mid(4, 4) == "ftyp" ? box("free", "TAVELO-PLANTED-FAULT")
                                                                      : QByteArray("TAVELO-PLANTED-FAULT");
    const QString marked = write(dir, "marked", bytes);
    qputenv("TAVELO_DECODER_FAULT", "threads at most " + QByteArray::number(most));
    const loader::Decoded d = decodeApart(marked);
    qunsetenv("TAVELO_DECODER_FAULT");
    QCOMPARE(d.error, error);
    if (error == Error::None) QCOMPARE(QSize(d.full.width, d.full.height), size);
}

QTEST_MAIN(TestPhotos)
#include "test_photos.moc"
