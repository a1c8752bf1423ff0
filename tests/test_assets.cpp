// Checks the built-in pictures as the game loads them, from the ":/pictures"
// resource: file formats, pixel sizes, transparency, icon colour depth, the
// GIF encoding details, and that the puzzle picture's ninths can be told apart.
// The pixels prepared at build time must be exactly what decoding the files gives, and
// the main window's pictures must come from them.

#include "assets/prepared.h"
#include "pictures/decode.h"
#include "platform/qt_access.h"
#include "windows/pictures.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QSet>
#include <QSize>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

namespace {

QString resourcePath(const QString& name)
{
    return QStringLiteral(":/pictures/") + name;
}

QByteArray resourceBytes(const QString& name)
{
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads image number `index` of a picture, as 32-bit ARGB.
QImage readImage(const QString& name, int index = 0)
{
    QImageReader reader(resourcePath(name));
    if (index > 0 && !reader.jumpToImage(index))
        return {};
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

bool isFaceYellow(QRgb c)
{
    return qAlpha(c) == 255 && qRed(c) > 200 && qGreen(c) > 150 && qBlue(c) < 110;
}

unsigned byteAt(const QByteArray& d, qsizetype i)
{
    return i < d.size() ? static_cast<unsigned char>(d[i]) : 0u;
}

unsigned le16(const QByteArray& d, qsizetype i)
{
    return byteAt(d, i) | (byteAt(d, i + 1) << 8);
}

unsigned be16(const QByteArray& d, qsizetype i)
{
    return (byteAt(d, i) << 8) | byteAt(d, i + 1);
}

// What the GIF's own bytes say about its palette and first image.
struct GifLayout {
    bool valid = false;
    int globalColours = 0;      // entries in the global colour table, 0 if none
    bool interlaced = false;    // the first image descriptor's interlace bit
    bool hasTransparent = false; // a graphic control extension marks a transparent index
};

GifLayout readGifLayout(const QByteArray& d)
{
    GifLayout gif;
    if (!d.startsWith("GIF89a") && !d.startsWith("GIF87a"))
        return gif;
    const unsigned screen = byteAt(d, 10);
    qsizetype at = 13;
    if (screen & 0x80) {
        gif.globalColours = 1 << ((screen & 7) + 1);
        at += 3 * gif.globalColours;
    }
    auto skipSubBlocks = [&d](qsizetype i) {
        while (i < d.size() && byteAt(d, i) != 0)
            i += byteAt(d, i) + 1;
        return i + 1;
    };
    while (at < d.size()) {
        const unsigned block = byteAt(d, at);
        if (block == 0x21) { // extension
            const unsigned label = byteAt(d, at + 1);
            if (label == 0xf9 && (byteAt(d, at + 3) & 1))
                gif.hasTransparent = true;
            at = skipSubBlocks(at + 2);
        } else if (block == 0x2c) { // image descriptor
            gif.interlaced = byteAt(d, at + 9) & 0x40;
            gif.valid = true;
            return gif;
        } else {
            return gif;
        }
    }
    return gif;
}

// The number of colour components in a JPEG's frame header, 0 if none found.
int jpegComponents(const QByteArray& d)
{
    if (byteAt(d, 0) != 0xff || byteAt(d, 1) != 0xd8)
        return 0;
    qsizetype at = 2;
    while (at + 4 <= d.size()) {
        if (byteAt(d, at) != 0xff)
            return 0;
        const unsigned marker = byteAt(d, at + 1);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return int(byteAt(d, at + 9));
        at += 2 + be16(d, at + 2);
    }
    return 0;
}

// One ninth of the puzzle picture, as the game cuts it.
QImage ninth(const QImage& picture, int index)
{
    const int col = index % 3;
    const int row = index / 3;
    const int x0 = col * picture.width() / 3;
    const int y0 = row * picture.height() / 3;
    return picture.copy(x0, y0, picture.width() / 3, picture.height() / 3);
}

// Mean absolute difference per colour channel, 0..255.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

class TestAssets : public QObject {
    Q_OBJECT

private slots:
    void formatAndSize_data();
    void formatAndSize();
    void transparentSurround_data();
    void transparentSurround();
    void icons_data();
    void icons();
    void finishGifEncoding();
    void laughingFrameCoversOthers_data();
    void laughingFrameCoversOthers();
    void puzzleIsColour();
    void puzzleNinthsDiffer_data();
    void puzzleNinthsDiffer();
    void doubledIsTheSamePicture_data();
    void doubledIsTheSamePicture();
    void preparedPixels_data();
    void preparedPixels();
    void windowPicturesArePrepared();
    void preparedIcon();
};

void TestAssets::formatAndSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");

    QTest::newRow("puzzle") << "puzzle.jpg" << QByteArray("jpeg") << QSize(350, 474);
    QTest::newRow("finish") << "finish.gif" << QByteArray("gif") << QSize(198, 198);
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("mascot%1.gif").arg(i);
        QTest::newRow(qPrintable(name)) << name << QByteArray("gif") << QSize(50, 50);
    }
    QTest::newRow("game icon") << "tavelo.ico" << QByteArray("ico") << QSize(32, 32);
    QTest::newRow("mailbox") << "mailbox.ico" << QByteArray("ico") << QSize(32, 32);
    // Each drawn again at twice the size, for a 2x screen.
    QTest::newRow("puzzle@2x") << "puzzle@2x.jpg" << QByteArray("jpeg") << QSize(700, 948);
    QTest::newRow("finish@2x") << "finish@2x.gif" << QByteArray("gif") << QSize(396, 396);
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("mascot%1@2x.gif").arg(i);
        QTest::newRow(qPrintable(name)) << name << QByteArray("gif") << QSize(100, 100);
    }
    QTest::newRow("game icon@2x") << "tavelo@2x.ico" << QByteArray("ico") << QSize(64, 64);
    QTest::newRow("mailbox@2x") << "mailbox@2x.ico" << QByteArray("ico") << QSize(64, 64);
    // The chooser's drive and folder icons, at 16 and at 32 for a 2x screen.
    for (const char* icon : {"drive", "folder", "open", "link"})
        for (int size : {16, 32}) {
            const QString name = QStringLiteral("lists/%1%2.png").arg(icon).arg(size);
            QTest::newRow(qPrintable(name)) << name << QByteArray("png") << QSize(size, size);
        }
}

void TestAssets::formatAndSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);

    QVERIFY2(QFile::exists(resourcePath(name)), qPrintable(resourcePath(name) + " is not in the resource"));
    QImageReader reader(resourcePath(name));
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
}

void TestAssets::transparentSurround_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("smiley");

    QTest::newRow("finish") << "finish.gif" << 0 << true;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("mascot%1.gif").arg(i);
        QTest::newRow(qPrintable(name)) << name << 0 << true;
    }
    QTest::newRow("game icon 32") << "tavelo.ico" << 0 << true;
    QTest::newRow("game icon 16") << "tavelo.ico" << 1 << true;
    QTest::newRow("mailbox") << "mailbox.ico" << 0 << false;
    QTest::newRow("finish@2x") << "finish@2x.gif" << 0 << true;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("mascot%1@2x.gif").arg(i);
        QTest::newRow(qPrintable(name)) << name << 0 << true;
    }
    QTest::newRow("game icon 64") << "tavelo@2x.ico" << 0 << true;
    QTest::newRow("mailbox@2x") << "mailbox@2x.ico" << 0 << false;
}

// Corners clear, centre solid (a smiley's nose is yellow), and no pixel half
// transparent: these are shown over the game's own background.
void TestAssets::transparentSurround()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(bool, smiley);

    const QImage image = readImage(name, index);
    QVERIFY(!image.isNull());
    const int w = image.width();
    const int h = image.height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);

    const QRgb centre = image.pixel(w / 2, h / 2);
    QCOMPARE(qAlpha(centre), 255);
    if (smiley)
        QVERIFY2(isFaceYellow(centre), qPrintable(QStringLiteral("centre is #%1").arg(centre, 8, 16, QChar('0'))));

    int clear = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int a = qAlpha(image.pixel(x, y));
            QVERIFY2(a == 0 || a == 255, qPrintable(QStringLiteral("alpha %1 at %2,%3").arg(a).arg(x).arg(y)));
            clear += a == 0;
        }
    }
    // A round face leaves between a fifth and a third of its square clear.
    if (smiley)
        QVERIFY2(clear > w * h / 10 && clear < w * h / 2, qPrintable(QString::number(clear)));
}

void TestAssets::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("sizes");

    QTest::newRow("game icon") << "tavelo.ico" << QList<int>{32, 16};
    QTest::newRow("mailbox") << "mailbox.ico" << QList<int>{32};
    QTest::newRow("game icon@2x") << "tavelo@2x.ico" << QList<int>{64};
    QTest::newRow("mailbox@2x") << "mailbox@2x.ico" << QList<int>{64};
}

// Every image of the icon is there, is stored with 4 bits per pixel (16
// colours) and shows no more than 16 colours.
void TestAssets::icons()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, sizes);

    QImageReader reader(resourcePath(name));
    QCOMPARE(reader.imageCount(), sizes.size());
    QList<int> found;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), image.height());
        found << image.width();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() <= 16, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
        QVERIFY(colours.size() >= 2);
    }
    std::sort(found.begin(), found.end());
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(found, sizes);

    // The icon directory and each stored bitmap header.
    const QByteArray d = resourceBytes(name);
    QCOMPARE(le16(d, 2), 1u); // an icon, not a cursor
    QCOMPARE(int(le16(d, 4)), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        const qsizetype entry = 6 + 16 * i;
        QCOMPARE(byteAt(d, entry + 2), 16u); // colours in the palette
        const qsizetype offset = qsizetype(le16(d, entry + 12)) | (qsizetype(le16(d, entry + 14)) << 16);
        QCOMPARE(le16(d, offset + 14), 4u); // bits per pixel of the bitmap itself
    }
}

void TestAssets::finishGifEncoding()
{
    const GifLayout gif = readGifLayout(resourceBytes("finish.gif"));
    QVERIFY(gif.valid);
    QCOMPARE(gif.globalColours, 256);
    QVERIFY(gif.interlaced);
    QVERIFY(gif.hasTransparent);
}

void TestAssets::laughingFrameCoversOthers_data()
{
    QTest::addColumn<int>("frame");
    for (int i = 0; i < 5; ++i)
        QTest::newRow(qPrintable(QStringLiteral("mascot%1").arg(i))) << i;
}

// The laughing face is drawn over another frame, so every face pixel of the
// other frames must lie under one of its own face pixels.
void TestAssets::laughingFrameCoversOthers()
{
    QFETCH(int, frame);
    const QImage top = readImage("mascot5.gif");
    const QImage below = readImage(QStringLiteral("mascot%1.gif").arg(frame));
    QCOMPARE(top.size(), below.size());
    int faced = 0;
    for (int y = 0; y < below.height(); ++y) {
        for (int x = 0; x < below.width(); ++x) {
            if (qAlpha(below.pixel(x, y)) == 0)
                continue;
            ++faced;
            QVERIFY2(qAlpha(top.pixel(x, y)) == 255, qPrintable(QStringLiteral("peeks out at %1,%2").arg(x).arg(y)));
        }
    }
    QVERIFY(faced > below.width() * below.height() / 2);
}

void TestAssets::puzzleIsColour()
{
    QCOMPARE(jpegComponents(resourceBytes("puzzle.jpg")), 3);

    const QImage picture = readImage("puzzle.jpg");
    QVERIFY(!picture.isNull());
    qint64 vivid = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
            vivid += hi - lo > 60;
        }
    }
    // Most of a sunny valley is strongly coloured.
    QVERIFY2(vivid > qint64(picture.width()) * picture.height() / 2, qPrintable(QString::number(vivid)));
}

void TestAssets::puzzleNinthsDiffer_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(a).arg(b))) << a << b;
}

// A player must be able to tell any two tiles apart.
void TestAssets::puzzleNinthsDiffer()
{
    QFETCH(int, first);
    QFETCH(int, second);
    const QImage picture = readImage("puzzle.jpg");
    QVERIFY(!picture.isNull());
    const double difference = meanDifference(ninth(picture, first), ninth(picture, second));
    QVERIFY2(difference > 25.0, qPrintable(QStringLiteral("mean difference %1").arg(difference)));
}

void TestAssets::doubledIsTheSamePicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("doubled");
    for (const char* name : {"puzzle.jpg", "finish.gif", "mascot0.gif", "mascot1.gif", "mascot2.gif", "mascot3.gif",
                             "mascot4.gif", "mascot5.gif", "tavelo.ico", "mailbox.ico"}) {
        const QString doubled = QString(name).replace(".", "@2x.");
        QTest::newRow(name) << QString(name) << doubled;
    }
    for (const char* icon : {"drive", "folder", "open", "link"})
        QTest::newRow(icon) << "lists/" + QString(icon) + "16.png" << "lists/" + QString(icon) + "32.png";
}

// Each picture drawn at twice the size is the same picture: averaged down by two, few of
// its pixels are far from the picture's own, transparency included: at most 5% where the
// small icons' edges are cut to whole pixels, while another of the faces is far in 7% or
// more (its eyes and mouth lie elsewhere).
void TestAssets::doubledIsTheSamePicture()
{
    QFETCH(QString, name);
    QFETCH(QString, doubled);
    const QImage small = readImage(name).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage big = readImage(doubled).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!small.isNull());
    QCOMPARE(big.size(), small.size() * 2);
    int far = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb quad[4] = {big.pixel(2 * x, 2 * y), big.pixel(2 * x + 1, 2 * y), big.pixel(2 * x, 2 * y + 1),
                                  big.pixel(2 * x + 1, 2 * y + 1)};
            const QRgb own = small.pixel(x, y);
            int most = 0;
            for (int shift : {0, 8, 16, 24}) {
                int sum = 0;
                for (QRgb q : quad) sum += int(q >> shift & 0xFF);
                most = std::max(most, std::abs((sum + 2) / 4 - int(own >> shift & 0xFF)));
            }
            far += most > 96;
        }
    }
    const double share = double(far) / (small.width() * small.height());
    QVERIFY2(share < 0.06, qPrintable(QStringLiteral("%1% of the pixels are far from the picture's own").arg(100 * share)));
}

void TestAssets::preparedPixels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("puzzle") << "puzzle.jpg" << QSize(350, 474) << false;
    QTest::newRow("finish") << "finish.gif" << QSize(198, 198) << true;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("mascot%1.gif").arg(i);
        QTest::newRow(qPrintable(name)) << name << QSize(50, 50) << true;
    }
    QTest::newRow("puzzle@2x") << "puzzle@2x.jpg" << QSize(700, 948) << false;
    QTest::newRow("finish@2x") << "finish@2x.gif" << QSize(396, 396) << true;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("mascot%1@2x.gif").arg(i);
        QTest::newRow(qPrintable(name)) << name << QSize(100, 100) << true;
    }
}

// The prepared pixels against the game's loader decoding the shipped file now, pixel for pixel.
void TestAssets::preparedPixels()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);

    const assets::PreparedPicture* prepared = assets::preparedPicture(resourcePath(name).toStdString());
    QVERIFY2(prepared, qPrintable(name + " has no prepared pixels"));
    const QByteArray bytes = resourceBytes(name);
    QVERIFY(!bytes.isEmpty());
    loader::MemorySource source(bytes.constData(), bytes.size());
    const loader::Decoded decoded = loader::decode(source);
    QVERIFY(decoded.ok());

    QCOMPARE(QSize(prepared->fullWidth, prepared->fullHeight), size);
    QCOMPARE(QSize(prepared->width, prepared->height), size);
    QCOMPARE(QSize(decoded.full.width, decoded.full.height), size);
    QCOMPARE(QSize(decoded.held.size.width, decoded.held.size.height), size);
    QCOMPARE(prepared->hasAlpha, alpha);
    QCOMPARE(decoded.held.hasAlpha, alpha);
    const std::uint32_t* px = prepared->pixels;
    const auto differs = std::mismatch(px, px + decoded.held.pixels.size(), decoded.held.pixels.begin());
    if (differs.first != px + decoded.held.pixels.size()) {
        const qsizetype at = differs.first - px;
        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is #%3 prepared, #%4 decoded")
                             .arg(at % size.width()).arg(at / size.width())
                             .arg(*differs.first, 8, 16, QChar('0')).arg(*differs.second, 8, 16, QChar('0'))));
    }
}

// What the main window holds and shows is drawn straight from the prepared pixels: nothing
// is decoded or copied for it.
void TestAssets::windowPicturesArePrepared()
{
    struct Held {
        const char* name;
        const platform::Picture& picture;
    };
    const Held held[] = {{"puzzle.jpg", windows::pictures::puzzle()}, {"finish.gif", windows::pictures::finish()},
                         {"mascot0.gif", windows::pictures::mascot(0)}, {"mascot3.gif", windows::pictures::mascot(3)},
                         {"mascot5.gif", windows::pictures::mascot(5)}};
    for (const Held& h : held) {
        const assets::PreparedPicture* prepared = assets::preparedPicture(resourcePath(h.name).toStdString());
        QVERIFY(prepared);
        const QImage image = platform::pictureImage(h.picture);
        QCOMPARE(image.size(), QSize(prepared->width, prepared->height));
        QCOMPARE(h.picture.pixelWidth(), prepared->fullWidth);
        QCOMPARE(image.format(), prepared->hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        QVERIFY2(static_cast<const void*>(image.constBits()) == static_cast<const void*>(prepared->pixels), h.name);
    }
}

// The window icon's prepared images are the icon file's, as the toolkit reads them.
void TestAssets::preparedIcon()
{
    const assets::PreparedIcon* prepared = assets::preparedIcon(":/pictures/tavelo.ico");
    QVERIFY(prepared);
    QCOMPARE(prepared->count, 2);
    for (int k = 0; k < prepared->count; ++k) {
        const QImage read = readImage("tavelo.ico", k);
        const assets::PreparedIcon::Image& i = prepared->images[k];
        const QImage image(reinterpret_cast<const uchar*>(i.pixels), i.width, i.height, qsizetype(i.width) * 4,
                           QImage::Format_ARGB32);
        QCOMPARE(image.size(), k == 0 ? QSize(32, 32) : QSize(16, 16));
        QCOMPARE(image, read);
    }
}

QTEST_GUILESS_MAIN(TestAssets)
#include "test_assets.moc"
