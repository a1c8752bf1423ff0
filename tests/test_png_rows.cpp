// The PNG decoder's own rows against libpng's: every colour type, bit depth and filter, the
// transparency of each kind and damaged image data, each decoded both ways from a picture
// built here, to the same pixels and the same answer; and the fast filters against the
// format's own definition of them, a byte at a time.
#include "picture_files.h"

#include "pictures/decode.h"
#include "pictures/formats/png_rows.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"

#include <QTest>

#include <cstdint>
#include <vector>

namespace pf = picture_files;
using loader::Error;

Q_DECLARE_METATYPE(loader::Error)

namespace {

// The same bytes every run.
struct Noise {
    std::uint32_t seed;
    int next() { return int((seed = seed * 1664525u + 1013904223u) >> 16); }
};

// Samples of a picture with flat stretches, ramps and noise side by side, so that every
// filter meets each of its cases and the data still deflates.
int sampleAt(int x, int y, int channel, int depth, std::uint32_t salt = 0) {
    const int most = (1 << depth) - 1;
    const int region = (x / 5 + y / 3 + int(salt)) % 4;
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(channel) * 83492791u ^ salt;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    switch (region) {
    case 0: return most / 3;                                   // flat
    case 1: return (x * 37 + y * 11 + channel * 90) & most;    // ramp
    case 2: return int(h >> 8) & most;                         // noise
    default: return channel == 3 ? (x % 2 ? most : 0) : int(h >> 12) & most;  // clear and opaque side by side
    }
}

QByteArray signatureAndHeader(int width, int height, int colour, int depth) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           pf::pngChunk("IHDR", pf::be(quint32(width), 4) + pf::be(quint32(height), 4) + char(depth) + char(colour) + QByteArray(3, 0));
}

QByteArray deflated(const QByteArray& rows) { return qCompress(rows, 6).mid(4); }  // past Qt's own length field

// Image data chunks of `piece` bytes each.
QByteArray dataChunks(const QByteArray& stream, qsizetype piece) {
    QByteArray out;
    for (qsizetype at = 0; at < stream.size(); at += piece) out += pf::pngChunk("IDAT", stream.mid(at, piece));
    return out;
}

struct Picture {
    int width = 37, height = 11, colour = 2, depth = 8;
    std::function<int(int)> filter = [](int y) { return y % 5; };
    QByteArray palette = {}, transparency = {};  // chunk bodies, when given
    std::uint32_t salt = 0;
    std::function<int(int, int, int)> sample = {};  // else sampleAt
};

QByteArray rowsOf(const Picture& p) {
    const auto sample = p.sample ? p.sample : [&](int x, int y, int c) { return sampleAt(x, y, c, p.depth, p.salt); };
    return pf::pngFiltered(pf::pngRows(p.width, p.height, p.colour, p.depth, false, sample), p.width, p.colour, p.depth, p.filter);
}

QByteArray pngOf(const Picture& p, const QByteArray& data) {
    QByteArray f = signatureAndHeader(p.width, p.height, p.colour, p.depth);
    if (!p.palette.isEmpty()) f += pf::pngChunk("PLTE", p.palette);
    if (!p.transparency.isEmpty()) f += pf::pngChunk("tRNS", p.transparency);
    return f + data + pf::pngChunk("IEND", {});
}

QByteArray pngOf(const Picture& p) { return pngOf(p, pf::pngChunk("IDAT", deflated(rowsOf(p)))); }

QByteArray paletteOf(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += char(i * 7) + QByteArray(1, char(255 - i)) + char(i * 93 % 256);
    return out;
}

QByteArray alphasOf(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out += char(i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : i * 41 % 256);
    return out;
}

}  // namespace

class TestPngRows : public QObject {
    Q_OBJECT

private slots:
    void filtersUndoneAsTheFormatDefinesThem();
    void rowsShowWhatLibpngShows_data();
    void rowsShowWhatLibpngShows();
    void rowsShrinkAsTheyCome();
    void progressIsReportedRowByRow();
};

// Every filter at every distance a filter looks back, over rows of several lengths, with
// the spare bytes past each row's end holding junk: the fast filters, each undone where the
// row lies, give exactly what the byte-at-a-time ones give, and a filter type past the
// last is refused.
void TestPngRows::filtersUndoneAsTheFormatDefinesThem() {
    Noise noise{7};
    for (int step : {1, 2, 3, 4, 6, 8}) {
        for (int pixels : {1, 2, 5, 6, 17, 100, 1001}) {
            const std::size_t n = std::size_t(step * pixels);
            std::vector<std::uint8_t> in(n + 32), above(n + 32);
            for (auto& b : in) b = std::uint8_t(noise.next());
            for (auto& b : above) b = std::uint8_t(noise.next());
            for (int type = 0; type <= 4; ++type) {
                std::vector<std::uint8_t> fast = in, plain = in;
                QVERIFY(loader::png::unfilter(type, fast.data(), above.data(), n, step));
                QVERIFY(loader::png::unfilterPlain(type, plain.data(), above.data(), n, step));
                if (!std::equal(fast.begin(), fast.begin() + std::ptrdiff_t(n), plain.begin()))
                    QFAIL(qPrintable(QString("filter %1, %2 bytes a pixel, %3 pixels").arg(type).arg(step).arg(pixels)));
            }
            QVERIFY(!loader::png::unfilter(5, in.data(), above.data(), n, step));
            QVERIFY(!loader::png::unfilter(255, in.data(), above.data(), n, step));
        }
    }
}

void TestPngRows::rowsShowWhatLibpngShows_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Error>("error");
    const Error ok = Error::None, damaged = Error::Damaged;
    const auto row = [](const QString& name, const QByteArray& bytes, Error e) { QTest::newRow(qPrintable(name)) << bytes << e; };

    // Every kind the decoder takes, with each filter on every row and with all five in turn.
    struct KindOf {
        const char* name;
        int colour;
        std::vector<int> depths;
    };
    const KindOf kinds[] = {{"grey", 0, {1, 2, 4, 8, 16}}, {"colour", 2, {8, 16}}, {"palette", 3, {1, 2, 4, 8}},
                            {"grey and alpha", 4, {8, 16}}, {"colour and alpha", 6, {8, 16}}};
    const char* filters[] = {"none", "sub", "up", "average", "Paeth"};
    for (const KindOf& k : kinds) {
        for (int depth : k.depths) {
            const QString kind = QString("%1 %2-bit").arg(k.name).arg(depth);
            Picture p{.colour = k.colour, .depth = depth};
            if (k.colour == 3) p.palette = paletteOf(1 << depth);
            for (int f = 0; f < 5; ++f) {
                p.filter = [f](int) { return f; };
                row(kind + ", " + filters[f], pngOf(p), ok);
            }
            p.filter = [](int y) { return y % 5; };
            row(kind + ", each filter in turn", pngOf(p), ok);
            Picture wide = p;
            wide.width = 1300;
            wide.height = 6;
            row(kind + ", 1300 wide", pngOf(wide), ok);
            Picture narrow = p;
            narrow.width = 1;
            row(kind + ", 1 wide", pngOf(narrow), ok);
        }
    }

    // Every value of 16 bits scaled to eight, and every colour premultiplied by every alpha.
    row("grey 16-bit, every value", pngOf({.width = 256, .height = 256, .colour = 0, .depth = 16, .sample = [](int x, int y, int) { return y * 256 + x; }}), ok);
    row("colour and alpha, every colour at every alpha",
        pngOf({.width = 256, .height = 256, .colour = 6, .depth = 8, .sample = [](int x, int y, int c) { return c == 3 ? y : c == 1 ? 255 - x : x; }}), ok);
    row("grey and alpha, every grey at every alpha",
        pngOf({.width = 256, .height = 256, .colour = 4, .depth = 8, .sample = [](int x, int y, int c) { return c == 1 ? y : x; }}), ok);

    // Transparency: a palette's alphas, shorter than the palette or too long for it; a grey
    // or a colour shown clear, its key also beyond the samples' bits.
    const auto few = [](int depth) { return [depth](int x, int y, int) { return ((x + 2 * y) % 4) * ((1 << depth) - 1) / 3; }; };
    for (int depth : {1, 2, 4, 8}) {
        const QString d = QString::number(depth);
        row("palette " + d + "-bit, alphas for part of it",
            pngOf({.colour = 3, .depth = depth, .palette = paletteOf(1 << depth), .transparency = alphasOf(std::max(1, (1 << depth) / 2 + 1))}), ok);
        row("palette " + d + "-bit, palette shorter than its indices",
            pngOf({.colour = 3, .depth = depth, .palette = paletteOf(std::max(1, (1 << depth) / 2)), .transparency = alphasOf(1)}), ok);
        row("palette " + d + "-bit, alphas for more than its palette",
            pngOf({.colour = 3, .depth = depth, .palette = paletteOf(2), .transparency = alphasOf(3)}), ok);
    }
    for (int depth : {1, 2, 4, 8, 16}) {
        const QString d = QString::number(depth);
        const int key = ((1 << depth) - 1) / 3;
        row("grey " + d + "-bit, a grey shown clear", pngOf({.colour = 0, .depth = depth, .transparency = pf::be(quint32(key), 2), .sample = few(depth)}), ok);
        row("grey " + d + "-bit, a key beyond its bits", pngOf({.colour = 0, .depth = depth, .transparency = pf::be(quint32(key + (1 << depth)), 2), .sample = few(depth)}), ok);
    }
    for (int depth : {8, 16}) {
        const QString d = QString::number(depth);
        const int key = ((1 << depth) - 1) / 3;
        const QByteArray rgb = pf::be(quint32(key), 2) + pf::be(quint32(key), 2) + pf::be(quint32(key), 2);
        row("colour " + d + "-bit, a colour shown clear", pngOf({.colour = 2, .depth = depth, .transparency = rgb, .sample = few(depth)}), ok);
        row("colour " + d + "-bit, a key beyond its bits",
            pngOf({.colour = 2, .depth = depth, .transparency = pf::be(quint32(key + 256), 2) + pf::be(quint32(key), 2) + pf::be(quint32(key + 512), 2), .sample = few(depth)}), ok);
    }
    {
        QByteArray bad = pngOf({.colour = 0, .depth = 8, .transparency = pf::be(85, 2), .sample = few(8)});
        const qsizetype trns = bad.indexOf("tRNS");
        bad[trns + 4 + 2] = char(bad[trns + 4 + 2] ^ 1);  // its check sum
        row("grey, the transparency's check sum wrong", bad, ok);
    }

    // The image data however it is cut into chunks, and faults in it.
    const Picture plain{.width = 64, .height = 40};
    const QByteArray rows = rowsOf(plain), stream = deflated(rows);
    row("data in chunks of one byte", pngOf(plain, dataChunks(stream, 1)), ok);
    row("data in chunks of 7 bytes", pngOf(plain, dataChunks(stream, 7)), ok);
    row("empty data chunks before and among the data",
        pngOf(plain, pf::pngChunk("IDAT", {}) + dataChunks(stream.left(100), 100) + pf::pngChunk("IDAT", {}) + dataChunks(stream.mid(100), 100)), ok);
    {
        QByteArray split = dataChunks(stream, 100);
        split[8 + 100] = char(split[8 + 100] ^ 1);  // the first chunk's check sum
        row("a data chunk's check sum wrong", pngOf(plain, split), damaged);
        split = dataChunks(stream, 100);
        split[split.size() - 1] = char(split[split.size() - 1] ^ 1);
        row("the last data chunk's check sum wrong, read no further than the last row", pngOf(plain, split), ok);
    }
    {
        QByteArray badFilter = rows;
        badFilter[6 * (64 * 3 + 1)] = char(5);
        row("a filter type past the last, in row 6", pngOf(plain, pf::pngChunk("IDAT", deflated(badFilter))), damaged);
        badFilter[6 * (64 * 3 + 1)] = char(255);
        row("filter type 255", pngOf(plain, pf::pngChunk("IDAT", deflated(badFilter))), damaged);
    }
    row("the stream ends a row short", pngOf(plain, pf::pngChunk("IDAT", deflated(rows.left(rows.size() - (64 * 3 + 1))))), damaged);
    row("the stream ends a byte short", pngOf(plain, pf::pngChunk("IDAT", deflated(rows.left(rows.size() - 1)))), damaged);
    row("the data cut short", pngOf(plain, pf::pngChunk("IDAT", stream.left(stream.size() / 2))), damaged);
    row("rows beyond the last", pngOf(plain, pf::pngChunk("IDAT", deflated(rows + rows))), ok);
    row("junk after the stream", pngOf(plain, pf::pngChunk("IDAT", stream + QByteArray(5000, 'x'))), ok);
    row("junk in place of the stream's check sum", pngOf(plain, pf::pngChunk("IDAT", stream.left(stream.size() - 4) + "junk")), ok);
    row("another chunk between two data chunks",
        pngOf(plain, pf::pngChunk("IDAT", stream.left(50)) + pf::pngChunk("ABCD", "x") + pf::pngChunk("IDAT", stream.mid(50))), damaged);
    row("the data's end before the last row, the end chunk next", pngOf(plain, pf::pngChunk("IDAT", stream.left(50))), damaged);
    {
        QByteArray window = stream;
        window[0] = char(0x88);  // a window of 64 KiB, more than the format has
        window[1] = char((31 - (0x88 * 256) % 31) % 31);
        row("a window larger than the format allows", pngOf(plain, pf::pngChunk("IDAT", window)), damaged);
        QByteArray dictionary = stream;
        dictionary[1] = char(0x20 + (31 - (0x78 * 256 + 0x20) % 31) % 31);
        row("a stream that wants a dictionary", pngOf(plain, pf::pngChunk("IDAT", dictionary)), damaged);
        row("no stream header", pngOf(plain, pf::pngChunk("IDAT", stream.mid(2))), damaged);
    }
    // A data chunk may be longer than any other chunk the decoder is given.
    const QByteArray junk(8'000'001, 'x');
    row("a data chunk of 8 MB after the first", pngOf(plain, pf::pngChunk("IDAT", stream.left(2)) + pf::pngChunk("IDAT", stream.mid(2) + junk)), ok);
    row("a first data chunk of 8 MB", pngOf(plain, pf::pngChunk("IDAT", stream + junk)), ok);
}

void TestPngRows::rowsShowWhatLibpngShows() {
    QFETCH(QByteArray, bytes);
    QFETCH(Error, error);
    loader::MemorySource source(bytes.constData(), bytes.size());
    loader::Plan plan;
    QCOMPARE(loader::check(source, plan), Error::None);
    loader::PiecesSource data(source, plan.pieces);
    loader::Pixels theirs, ours;
    const Error libpng = loader::png::decodeWith(data, plan, plan.raw, theirs, loader::png::Rows::Libpng);
    const Error own = loader::png::decodeWith(data, plan, plan.raw, ours, loader::png::Rows::Own);
    QCOMPARE(libpng, error);
    QCOMPARE(own, error);
    if (error != Error::None) return;
    QCOMPARE(ours.image.size.width, plan.raw.width);
    QCOMPARE(ours.image.size.height, plan.raw.height);
    for (int y = 0; y < plan.raw.height; ++y)
        for (int x = 0; x < plan.raw.width; ++x)
            if (ours.image.row(y)[x] != theirs.image.row(y)[x])
                QFAIL(qPrintable(QString("at %1,%2 libpng gives %3, ours %4")
                                     .arg(x).arg(y).arg(theirs.image.row(y)[x], 8, 16, QChar('0')).arg(ours.image.row(y)[x], 8, 16, QChar('0'))));
}

// A picture wider than it is held, shrunk as its rows come: the same pixels as libpng's
// rows shrunk whole.
void TestPngRows::rowsShrinkAsTheyCome() {
    const QByteArray bytes = pngOf({.width = 2500, .height = 130, .colour = 6});
    loader::MemorySource source(bytes.constData(), bytes.size());
    loader::Plan plan;
    QCOMPARE(loader::check(source, plan), Error::None);
    loader::PiecesSource data(source, plan.pieces);
    const loader::Size held = loader::heldSize(plan.raw);
    QCOMPARE(held, (loader::Size{1200, 62}));
    loader::Pixels theirs, ours;
    QCOMPARE(loader::png::decodeWith(data, plan, held, theirs, loader::png::Rows::Libpng), Error::None);
    QCOMPARE(loader::png::decodeWith(data, plan, held, ours, loader::png::Rows::Own), Error::None);
    QCOMPARE(ours.image.size, held);
    QVERIFY(ours.image.pixels == loader::shrunk(std::move(theirs.image), held).pixels);
}

namespace {
std::vector<std::int64_t> reports;
}

// Each row is reported as it is done, in pixels, up to the whole picture.
void TestPngRows::progressIsReportedRowByRow() {
    const QByteArray bytes = pngOf({.width = 37, .height = 11});
    reports.clear();
    loader::setProgressSink([](std::int64_t done) { reports.push_back(done); });
    loader::MemorySource source(bytes.constData(), bytes.size());
    const loader::Decoded d = loader::decode(source);
    loader::setProgressSink(nullptr);
    QVERIFY(d.ok());
    std::vector<std::int64_t> want;
    for (int y = 1; y <= 11; ++y) want.push_back(37 * y);
    QCOMPARE(reports, want);
}

QTEST_APPLESS_MAIN(TestPngRows)
#include "test_png_rows.moc"
