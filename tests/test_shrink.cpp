// Shrinking pictures row by row as they are decoded: every held pixel exactly the rounded
// block average the plain formula gives, for every ratio the loader meets (under two, two,
// between, far past), held larger than the picture, rows from the bottom, rows written in
// place or passed in, rows that never come; and the reciprocal that stands for a division,
// exact for every block size it is used for.
#include "plain_shrink.h"

#include "pictures/shrink.h"

#include <QTest>

#include <cstdint>
#include <random>

using loader::Image;
using loader::RoundedMean;
using loader::RowShrinker;
using loader::Size;

Q_DECLARE_METATYPE(loader::Size)

namespace {

// A picture of premultiplied noise: alpha anywhere from clear to opaque, each colour at
// most its alpha; `opaque` for pictures without alpha, as most photographs are.
Image noise(Size size, std::uint32_t seed, bool opaque = false) {
    std::mt19937 random(seed);
    Image image;
    image.allocate(size);
    for (std::uint32_t& p : image.pixels) {
        const std::uint32_t a = opaque ? 255 : random() % 256;
        const auto c = [&] { return a == 0 ? 0 : std::uint32_t(random() % (a + 1)); };
        const std::uint32_t r = c(), g = c(), b = c();
        p = a << 24 | r << 16 | g << 8 | b;
    }
    return image;
}

enum class Feed { Written, Passed, FromBottomWritten, FromBottomPassed };

Image shrunkByRows(const Image& image, Size to, Feed feed) {
    const bool bottom = feed == Feed::FromBottomWritten || feed == Feed::FromBottomPassed;
    const bool written = feed == Feed::Written || feed == Feed::FromBottomWritten;
    RowShrinker s(image.size, to, bottom);
    for (int k = 0; k < image.size.height; ++k) {
        const std::uint32_t* row = image.row(bottom ? image.size.height - 1 - k : k);
        if (written) {
            std::copy(row, row + image.size.width, s.nextRow());
            s.rowWritten();
        } else {
            s.add(row);
        }
    }
    if (!s.done()) return {};
    return s.finish();
}

// Where two pictures differ first, or nothing when they are the same.
QByteArray firstDifference(const Image& got, const Image& want) {
    if (!(got.size == want.size))
        return QString("held at %1 x %2, want %3 x %4")
            .arg(got.size.width).arg(got.size.height).arg(want.size.width).arg(want.size.height).toUtf8();
    for (int y = 0; y < want.size.height; ++y)
        for (int x = 0; x < want.size.width; ++x)
            if (got.row(y)[x] != want.row(y)[x])
                return QString("at %1,%2: %3, want %4")
                    .arg(x).arg(y).arg(got.row(y)[x], 8, 16, QChar('0')).arg(want.row(y)[x], 8, 16, QChar('0')).toUtf8();
    return {};
}

}  // namespace

class TestShrink : public QObject {
    Q_OBJECT

private slots:
    void roundedMeanDividesExactly();
    void rowsShrinkAsThePlainAverage_data();
    void rowsShrinkAsThePlainAverage();
    void sizesAtRandomShrinkAsThePlainAverage();
    void rowsThatNeverComeAreBlack();
    void wholePictureShrinksAsItsRows();
};

// Every sum of every block of up to 1024 pixels, and for every block size up to the
// largest the shrinker multiplies for, the sums where a quotient is closest to rounding
// wrong (just short of each of the top multiples) and a spread of others.
void TestShrink::roundedMeanDividesExactly() {
    for (std::uint32_t n = 1; n <= 1024; ++n) {
        const RoundedMean mean(n);
        for (std::uint32_t sum = 0; sum <= 255 * n; ++sum)
            if (mean(sum) != (sum + n / 2) / n) QFAIL(qPrintable(QString("%1 / %2").arg(sum).arg(n)));
    }
    std::mt19937 random(19);
    QCOMPARE(RoundedMean::kMost, 1u << 22);
    for (std::uint32_t n = 1025; n <= (1u << 22); ++n) {
        const RoundedMean mean(n);
        const std::uint32_t most = 255 * n, half = n / 2;
        // The sums whose rounded quotient is just about to step up: sum + half = q n - 1.
        for (std::uint32_t q : {1u, 2u, 128u, 254u, 255u}) {
            const std::uint32_t sum = q * n - 1 - half;
            if (sum <= most && mean(sum) != (sum + half) / n) QFAIL(qPrintable(QString("%1 / %2").arg(sum).arg(n)));
        }
        const std::uint32_t any = std::uint32_t(random() % (most + 1));
        if (mean(most) != (most + half) / n || mean(any) != (any + half) / n || mean(0) != 0)
            QFAIL(qPrintable(QString("%1 or %2 / %3").arg(most).arg(any).arg(n)));
    }
}

void TestShrink::rowsShrinkAsThePlainAverage_data() {
    QTest::addColumn<Size>("from");
    QTest::addColumn<Size>("to");
    const auto row = [](const char* name, Size from, Size to) { QTest::newRow(name) << from << to; };
    // The ratios the decoders meet: a JPEG decoded at a reduced scale is less than twice its
    // held size; a picture decoded whole is shrunk by anything up to a hundred and more.
    row("2000 x 1500 to 1200 x 900, under two", {2000, 1500}, {1200, 900});
    row("1300 x 1250 to 1200 x 1154, just over one", {1300, 1250}, {1200, 1154});
    row("2400 x 1800 to 1200 x 900, exactly two", {2400, 1800}, {1200, 900});
    row("2448 x 1632 to 1200 x 800, just over two", {2448, 1632}, {1200, 800});
    row("1224 x 816 to 300 x 200, about four", {1224, 816}, {300, 200});
    row("1000 x 750 to 150 x 112, about six and a half", {1000, 750}, {150, 112});
    row("1632 x 1224 to 120 x 90, about thirteen", {1632, 1224}, {120, 90});
    row("3000 x 2 to 12 x 1, a long strip", {3000, 2}, {12, 1});
    row("1 x 3000 to 1 x 7, a tall strip", {1, 3000}, {1, 7});
    row("8 x 5 to 3 x 5, across only", {8, 5}, {3, 5});
    row("8 x 5 to 8 x 2, down only", {8, 5}, {8, 2});
    row("300 x 200 at its own size", {300, 200}, {300, 200});
    // Held larger than the picture, along one side or both: a pixel repeated.
    row("7 x 5 to 13 x 11, larger", {7, 5}, {13, 11});
    row("20 x 5 to 6 x 12, narrower and taller", {20, 5}, {6, 12});
    // Blocks too large for the narrower sums: 64-bit sums.
    row("5000 x 3 to 4 x 2, 1250 pixels a block's row", {5000, 3}, {4, 2});
    row("1000 x 3 to 2 x 2, 500 pixels a block's row", {1000, 3}, {2, 2});
    row("2300 x 2000 to 1 x 1, 4.6 million pixels a block", {2300, 2000}, {1, 1});
    row("2049 x 2049 to 1 x 1, just past the largest multiplied block", {2049, 2049}, {1, 1});
    row("2048 x 2048 to 1 x 1, the largest multiplied block", {2048, 2048}, {1, 1});
}

void TestShrink::rowsShrinkAsThePlainAverage() {
    QFETCH(Size, from);
    QFETCH(Size, to);
    for (bool opaque : {false, true}) {
        const Image picture = noise(from, std::uint32_t(from.width * 31 + to.height), opaque);
        const Image want = plain_shrink::shrunk(picture, to);
        for (Feed feed : {Feed::Written, Feed::Passed, Feed::FromBottomWritten, Feed::FromBottomPassed}) {
            const QByteArray wrong = firstDifference(shrunkByRows(picture, to, feed), want);
            QVERIFY2(wrong.isEmpty(), wrong + " fed as " + QByteArray::number(int(feed)) + (opaque ? ", opaque" : ""));
        }
    }
}

// Sizes drawn at random, shrinking and growing along either side.
void TestShrink::sizesAtRandomShrinkAsThePlainAverage() {
    std::mt19937 random(2026);
    for (int k = 0; k < 300; ++k) {
        const Size from{int(random() % 400) + 1, int(random() % 300) + 1};
        const Size to{int(random() % std::uint32_t(k % 5 == 0 ? 600 : from.width)) + 1,
                      int(random() % std::uint32_t(k % 7 == 0 ? 500 : from.height)) + 1};
        const Image picture = noise(from, std::uint32_t(k));
        const Feed feed = Feed(k % 4);
        const QByteArray wrong = firstDifference(shrunkByRows(picture, to, feed), plain_shrink::shrunk(picture, to));
        QVERIFY2(wrong.isEmpty(), QString("%1 x %2 to %3 x %4, fed as %5: ")
                                      .arg(from.width).arg(from.height).arg(to.width).arg(to.height).arg(int(feed)).toUtf8() + wrong);
    }
}

// A decoder that stops short shows what it has: the rows it never gave are opaque black,
// as in a picture allocated and filled that far.
void TestShrink::rowsThatNeverComeAreBlack() {
    for (bool bottom : {false, true}) {
        for (Size to : {Size{40, 30}, Size{100, 75}}) {
            const Image picture = noise({100, 75}, 5);
            Image partial;
            partial.allocate(picture.size);
            RowShrinker s(picture.size, to, bottom);
            for (int k = 0; k < 41; ++k) {
                const int y = bottom ? 74 - k : k;
                std::copy(picture.row(y), picture.row(y) + 100, partial.row(y));
                s.add(picture.row(y));
            }
            QCOMPARE(s.rowsTaken(), 41);
            QVERIFY(!s.done());
            const QByteArray wrong = firstDifference(s.finish(), plain_shrink::shrunk(partial, to));
            QVERIFY2(wrong.isEmpty(), wrong + (bottom ? " from the bottom" : " from the top"));
        }
    }
}

// The whole-picture entry point, for decoders that must hold the picture, gives what its
// rows give, keeps a picture at its own size as it is and says whether it has alpha.
void TestShrink::wholePictureShrinksAsItsRows() {
    Image picture = noise({640, 480}, 9);
    picture.hasAlpha = true;
    const Image want = plain_shrink::shrunk(picture, {123, 92});
    const Image got = loader::shrunk(picture, {123, 92});
    const QByteArray wrong = firstDifference(got, want);
    QVERIFY2(wrong.isEmpty(), wrong);
    QVERIFY(got.hasAlpha);
    const Image kept = loader::shrunk(picture, picture.size);
    QVERIFY(kept.pixels == picture.pixels);
}

QTEST_GUILESS_MAIN(TestShrink)
#include "test_shrink.moc"
