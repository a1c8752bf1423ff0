// The solved test over tile positions.
#include "board/check.h"
#include "platform/form.h"

#include <QTest>

#include <array>
#include <memory>

using namespace board;

namespace {

// Nine (top, left) pairs in twips, tile 0 first.
using Layout = std::array<std::pair<float, float>, 9>;

Layout solvedLayout() {
    Layout l;
    const float grid[3] = {240, 1240, 2240};
    for (int n = 0; n < 9; ++n) l[n] = {grid[n / 3], grid[n % 3]};
    return l;
}

Layout with(Layout l, int tile, float top, float left) {
    l[tile] = {top, left};
    return l;
}

// The tiles as the main window lays them out before the first new game.
Layout startUpLayout() {
    Layout l;
    const float tops[3] = {240, 1240, 2240}, lefts[3] = {240, 1245, 2235};
    for (int n = 0; n < 9; ++n) l[n] = {tops[n / 3], lefts[n % 3]};
    return l;
}

struct Board {
    platform::Form form{platform::FormStyle{6060, 4125}};
    std::array<std::unique_ptr<platform::PictureBox>, 9> boxes;
    Tiles tiles{};
    BoardState s;
    Board() {
        for (int n = 0; n < 9; ++n) {
            boxes[n] = std::make_unique<platform::PictureBox>(form);
            tiles[n] = boxes[n].get();
        }
        s.pos = {240, 1240, 2240};
    }
    void lay(const Layout& l) {
        for (int n = 0; n < 9; ++n) {
            tiles[n]->setTop(l[n].first);
            tiles[n]->setLeft(l[n].second);
        }
    }
    QList<int> order() const { return QList<int>(s.order.begin(), s.order.end()); }
};

}  // namespace

Q_DECLARE_METATYPE(Layout)

class TestCheck : public QObject {
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void twoCallsInARowAgree();
};

void TestCheck::check_data() {
    QTest::addColumn<bool>("solvedBefore");  // a solved board was checked just before
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<bool>("solved");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("i");

    QTest::newRow("solved") << false << solvedLayout() << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << 9 << 9;
    QTest::newRow("blank home, tiles 0 and 1 exchanged")
        << false << with(with(solvedLayout(), 0, 240, 1240), 1, 240, 240) << false
        << QList<int>{1, 0, 2, 3, 4, 5, 6, 7, 8} << 9 << 0;
    QTest::newRow("blank and tile 7 exchanged")
        << false << with(with(solvedLayout(), 7, 2240, 2240), 8, 2240, 1240) << false
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 7} << 9 << 7;
    // The tile one twip off is not found; the tiles behind it move up one place, and the
    // last place keeps what an earlier run left there (zero before any run).
    QTest::newRow("tile 4 at 1241") << false << with(solvedLayout(), 4, 1240, 1241) << false
                                    << QList<int>{0, 1, 2, 3, 5, 6, 7, 8, 0} << 8 << 4;
    QTest::newRow("blank one twip off, fresh") << false << with(solvedLayout(), 8, 2240, 2241) << false
                                               << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 0} << 8 << 8;
    // `order` is not cleared: the blank's place still holds the 8 of the solved run before.
    QTest::newRow("blank one twip off, after a solved check")
        << true << with(solvedLayout(), 8, 2240, 2241) << true << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8} << 8 << 9;
    QTest::newRow("start-up layout") << false << startUpLayout() << false
                                     << QList<int>{0, 3, 6, 0, 0, 0, 0, 0, 0} << 3 << 1;
}

void TestCheck::check() {
    QFETCH(bool, solvedBefore);
    QFETCH(Layout, layout);
    QFETCH(bool, solved);
    QFETCH(QList<int>, order);
    QFETCH(int, p);
    QFETCH(int, i);

    Board b;
    if (solvedBefore) {
        b.lay(solvedLayout());
        Check(b.s, b.tiles);
        QCOMPARE(b.s.solved, platform::True);
    }
    b.lay(layout);
    Check(b.s, b.tiles);
    QCOMPARE(b.s.solved, solved ? platform::True : platform::False);
    QCOMPARE(b.order(), order);
    QCOMPARE(int(b.s.p), p);
    QCOMPARE(int(b.s.i), i);
    QCOMPARE(int(b.s.j), 3);
    QCOMPARE(int(b.s.k), 9);
}

void TestCheck::twoCallsInARowAgree() {
    Board b;
    b.lay(with(with(solvedLayout(), 7, 2240, 2240), 8, 2240, 1240));
    Check(b.s, b.tiles);
    const auto first = b.order();
    const auto solved = b.s.solved;
    Check(b.s, b.tiles);
    QCOMPARE(b.order(), first);
    QCOMPARE(b.s.solved, solved);
}

QTEST_MAIN(TestCheck)
#include "test_check.moc"
