// Photos in the formats phones, browsers, scanners and photo tools write: HEIC and AVIF,
// WebP, TIFF and JPEG XL, each made in the test by the encoders Debian ships from a picture
// of nine flat colours (a slice out of place, a turn or a mirroring shows at once), decoded
// by the game's decoding process and held against the picture or the encoder's own
// decoder; files cut short, sizes that lie, sizes far past the budget and files of too many
// parts; and every planted decoder fault in a file of each format.
#include "fixtures.h"

#include "pictures/decode.h"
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

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>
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

loader::Decoded decodeApart(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    loader::Decoded d = loader::decodeApart(fd, st.st_size, [](int) { return true; });
    ::close(fd);
    return d;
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

// Replaces the first property box of `type` (a HEIF's "pixi", which decoding does without)
// by one of `by` with `value` first, the rest of its body zeros: a turn or a mirroring put
// into a file its encoder wrote without one.
QByteArray replacedProperty(QByteArray file, const char* type, const char* by, char value) {
    const qsizetype at = file.indexOf(type);
    if (at < 4) return {};
    const int length = (uchar(file[at - 4]) << 24 | uchar(file[at - 3]) << 16 | uchar(file[at - 2]) << 8 | uchar(file[at - 1]));
    file.replace(at, 4, by);
    for (int k = 4; k < length - 4; ++k) file[at + k] = 0;
    file[at + 4] = value;
    return file;
}

QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    for (int k = 0; k < 4; ++k) b[k] = char(v >> (24 - 8 * k));
    return b;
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

// A plain TIFF of 8-bit grey, `width` x `height`, in strips of `rowsPerStrip` rows, each
// claimed to hold `stripBytes` (the rows' own bytes when 0); the pixels themselves are
// zeros after the directory.
QByteArray tiffOf(quint32 width, quint32 height, quint32 rowsPerStrip, quint32 stripBytes = 0) {
    const quint32 strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const quint32 rows = rowsPerStrip * width;
    const quint32 entries = 9, ifd = 8, arrays = ifd + 2 + 12 * entries + 4;
    const quint32 offsetsAt = arrays, countsAt = arrays + 4 * strips, pixelsAt = countsAt + 4 * strips;
    const auto entry = [](int tag, int type, quint32 count, quint32 value) {
        return le16(quint32(tag)) + le16(quint32(type)) + le32(count) + (type == 3 ? le16(value) + le16(0) : le32(value));
    };
    QByteArray t = QByteArray("II*\0", 4) + le32(ifd) + le16(entries);
    t += entry(256, 4, 1, width) + entry(257, 4, 1, height) + entry(258, 3, 1, 8) + entry(259, 3, 1, 1) +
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
    void plantedFaultsInEveryFormat_data();
    void plantedFaultsInEveryFormat();
    void largePhotosInOnePiece_data();
    void largePhotosInOnePiece();

private:
    void columns();
    void photo();
    QString madeOnce(const QStringList& make, QSize size, const QString& name);
    QTemporaryDir sources_;
};

void TestPhotos::initTestCase() {
    QVERIFY(!write(sources_, "nine.png", fixtures::encoded(fixtures::nineColours(kWidth, kHeight), "png")).isEmpty());
    QVERIFY(!write(sources_, "large.png", fixtures::encoded(fixtures::nineColours(1800, 1200), "png")).isEmpty());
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
        const QList<QByteArray> p = patch.split(' ');
        const QByteArray patched = replacedProperty(readAll(out), p[0].constData(), p[1].constData(), char(p[2].toInt()));
        QVERIFY(!patched.isEmpty());
        QVERIFY(!write(dir, "photo", patched).isEmpty());
    }
    if (!reference.isEmpty()) QVERIFY(run(reference, in, out, ref));
    const loader::Decoded d = decodeApart(out);
    QCOMPARE(d.error, Error::None);
    // Every source is the nine colours, stored upright; the photo stores them turned as its
    // orientation says, and the player sees them upright again.
    const QImage stored = fixtures::nineColours(source == "large.png" ? 1800 : kWidth, source == "large.png" ? 1200 : kHeight);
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
    // A turn written into the file: a quarter anticlockwise, three quarters, a half.
    QTest::newRow("turned a quarter anticlockwise") << "nine.png" << encode << QByteArray("pixi irot 1") << convert << 2 << 8;
    QTest::newRow("turned three quarters") << "nine.png" << encode << QByteArray("pixi irot 3") << convert << 2 << 6;
    QTest::newRow("turned a half") << "nine.png" << encode << QByteArray("pixi irot 2") << convert << 2 << 3;
    // libheif cannot mirror these planes itself: compared with the nine colours.
    QTest::newRow("mirrored left to right") << "nine.png" << encode << QByteArray("pixi imir 0") << QStringList() << -1 << 2;
    QTest::newRow("mirrored top to bottom") << "nine.png" << encode << QByteArray("pixi imir 1") << QStringList() << -1 << 4;
    QTest::newRow("larger than it is held") << "large.png" << encode << QByteArray() << QStringList() << -1 << 1;
}

void TestPhotos::avif_data() {
    columns();
    // Debian's libaom encodes these sizes in 4:2:2 (its 4:2:0 fails an assertion of its own).
    const QStringList encode{"heif-enc", "-A", "-q", "90", "-p", "chroma=422", "IN", "-o", "OUT"};
    const QStringList convert{"heif-convert", "OUT", "REF"};
    QTest::newRow("lossy") << "nine.png" << encode << QByteArray() << convert << 2 << 1;
    QTest::newRow("turned three quarters") << "nine.png" << encode << QByteArray("pixi irot 3") << convert << 2 << 6;
    QTest::newRow("mirrored left to right") << "nine.png" << encode << QByteArray("pixi imir 0") << QStringList() << -1 << 2;
    QTest::newRow("larger than it is held") << "large.png" << encode << QByteArray() << QStringList() << 0 << 1;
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
    QTest::addColumn<QByteArray>("bytes");  // the file itself, when no encoder makes it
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
    QTest::newRow("TIFF of 15000 x 4000 in one strip, past what memory allows") << none << tiffOf(15000, 4000, 4000, 1) << 0
                                                                   << Error::TooManyPixels;
    QTest::newRow("TIFF strip holding less than it says") << none << tiffOf(64, 64, 64, 100) << 0 << Error::Damaged;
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
        bytes = readAll(out);
        bytes.truncate(keep == -2 ? bytes.size() / 2 : keep > 0 ? keep : bytes.size());
    }
    loader::MemorySource source(bytes.constData(), bytes.size());
    const loader::Decoded d = loader::decode(source);
    QCOMPARE(d.error, error);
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

QTEST_MAIN(TestPhotos)
#include "test_photos.moc"
