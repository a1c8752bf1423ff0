// A new game (slices and deal) and tile moves, on a whole main window in virtual time.
#include "board/new_game.h"
#include "game.h"

#include <QTest>

#include <map>
#include <set>

using fixtures::Game;

class TestBoard : public QObject {
    Q_OBJECT

private slots:
    void everyTileShowsItsOwnNinth_data();
    void everyTileShowsItsOwnNinth();
    void slicesStepByWholeThirds_data();
    void slicesStepByWholeThirds();
    void dealPutsNineTilesOnNineCells();
    void everyDealCanBeSolved();
    void eachTileLandsEvenlyOnEveryCell();
    void dealsFinishWithinOneClockReading();
    void newGameEndsAWinAndKeepsTheIdleCount();
    void moves_data();
    void moves();
    void clickingTheSameTileTwiceRestoresTheBoard();
    void theSolvingMoveLocksTheBoardUntilANewGame();
    void blankHomeWithTwoTilesExchangedIsNoWin_data();
    void blankHomeWithTwoTilesExchangedIsNoWin();
    void beforeTheFirstGameOnlyTheRightColumnMoves();
};

// Counts inversions among the eight picture tiles, read in reading order of their cells.
static bool solvableCells(const std::array<int, 9>& cells) {
    std::array<int, 9> tileAt{};
    for (int n = 0; n < 9; ++n) tileAt[cells[n]] = n;
    int inversions = 0;
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            if (tileAt[a] != 8 && tileAt[b] != 8 && tileAt[a] > tileAt[b]) ++inversions;
    return inversions % 2 == 0;
}

void TestBoard::everyTileShowsItsOwnNinth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("square") << 90 << 90;
    QTest::newRow("portrait") << 60 << 150;
    QTest::newRow("wide, odd sizes") << 301 << 97;
}

void TestBoard::everyTileShowsItsOwnNinth() {
    QFETCH(int, width);
    QFETCH(int, height);
    Game g;
    g.choose(fixtures::nineColours(width, height));
    g.main.Command1_Click();
    // Wherever a tile was dealt, it shows the ninth of its home cell; the blank is plain.
    for (int n = 0; n < 8; ++n) QCOMPARE(fixtures::ninthOf(g.centre(n)), n);
    const QImage blank = g.tile(8);
    const QColor back = fixtures::colourOf(g.main.Picture1[8]->BackColor());
    for (QPoint at : {QPoint(5, 5), QPoint(blank.width() / 2, blank.height() / 2), QPoint(58, 58)})
        QCOMPARE(blank.pixelColor(at), back);
}

void TestBoard::slicesStepByWholeThirds_data() {
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    // The built-in picture's box: 5310 x 7170 twips.
    QTest::newRow("built-in") << 5310.0f << 7170.0f << 1770 << 2390;
    QTest::newRow("thirds a third off") << 1001.0f << 1000.0f << 334 << 333;
    QTest::newRow("half thirds round to even") << 1000.5f << 997.5f << 334 << 332;
}

void TestBoard::slicesStepByWholeThirds() {
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(int, W);
    QFETCH(int, H);
    Game g;
    g.choose(fixtures::nineColours(60, 60));
    g.main.Picture3.setAutoSize(false);
    g.main.Picture3.setWidth(width);
    g.main.Picture3.setHeight(height);
    g.main.Command1_Click();
    QCOMPARE(g.main.state.W, W);
    QCOMPARE(g.main.state.H, H);
    // The offsets advanced by the whole steps: three per row, three rows.
    QCOMPARE(g.main.state.Wl, 3 * W);
    QCOMPARE(g.main.state.Hl, 3 * H);
}

void TestBoard::dealPutsNineTilesOnNineCells() {
    Game g;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        g.rnd.seed(seed);
        g.main.Command1_Click();
        const auto cells = g.cells();
        const std::set<int> distinct(cells.begin(), cells.end());
        QVERIFY2(distinct.size() == 9 && !distinct.contains(-1), qPrintable(QString("seed %1").arg(seed)));
        QCOMPARE(g.main.state.solved, platform::True);  // the deal's own flag, not a win
    }
}

void TestBoard::everyDealCanBeSolved() {
    Game g;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        g.rnd.seed(seed);
        g.main.Command1_Click();
        QVERIFY2(solvableCells(g.cells()), qPrintable(QString("seed %1").arg(seed)));
    }
}

void TestBoard::eachTileLandsEvenlyOnEveryCell() {
    Game g;
    const int deals = 4500;
    std::array<std::array<int, 9>, 9> count{};  // [tile][cell]
    for (int d = 0; d < deals; ++d) {
        g.rnd.seed(std::uint64_t(d) * 7919 + 11);
        g.main.Command1_Click();
        const auto cells = g.cells();
        for (int n = 0; n < 9; ++n) ++count[n][cells[n]];
    }
    // Chi-square with 8 degrees of freedom; 40 lies far beyond any fair deal's spread
    // (p < 1e-5), while a shuffle that favours cells exceeds it by far.
    const double expected = deals / 9.0;
    for (int n = 0; n < 9; ++n) {
        double chi = 0;
        for (int c = 0; c < 9; ++c) chi += (count[n][c] - expected) * (count[n][c] - expected) / expected;
        QVERIFY2(chi < 40, qPrintable(QString("tile %1: chi-square %2").arg(n).arg(chi)));
    }
}

void TestBoard::dealsFinishWithinOneClockReading() {
    // The virtual clock stands still: every Randomize of these deals sees the same reading.
    Game g;
    std::set<std::array<int, 9>> seen;
    for (int n = 0; n < 100; ++n) {
        g.main.Command1_Click();
        seen.insert(g.cells());
    }
    QVERIFY(seen.size() > 90);
}

void TestBoard::newGameEndsAWinAndKeepsTheIdleCount() {
    Game g;
    g.main.Command1_Click();
    g.main.Image1[5]->setVisible(true);
    g.main.Timer1.setEnabled(true);
    g.main.Timer2.setEnabled(true);
    g.main.Label1.setCaption("CONGRATULATION");
    g.main.state.idle = 21;
    g.main.Command1_Click();
    QVERIFY(!g.main.Image1[5]->Visible());
    QVERIFY(!g.main.Timer1.Enabled());
    QVERIFY(!g.main.Timer2.Enabled());
    QVERIFY(g.main.Timer4.Enabled());
    QCOMPARE(g.main.Label1.Caption(), std::string());
    QCOMPARE(g.main.state.idle, std::int16_t(21));
}

void TestBoard::moves_data() {
    QTest::addColumn<int>("blankCell");
    QTest::addColumn<int>("clickedCell");
    QTest::addColumn<bool>("moves");
    QTest::newRow("above the blank") << 4 << 1 << true;
    QTest::newRow("below the blank") << 4 << 7 << true;
    QTest::newRow("left of the blank") << 4 << 3 << true;
    QTest::newRow("right of the blank") << 4 << 5 << true;
    QTest::newRow("the blank itself") << 4 << 4 << false;
    QTest::newRow("diagonal") << 4 << 0 << false;
    QTest::newRow("two cells away across") << 3 << 5 << false;
    QTest::newRow("two cells away down") << 0 << 6 << false;
    QTest::newRow("corner blank, neighbour below") << 0 << 3 << true;
    QTest::newRow("wrapping across rows") << 2 << 3 << false;
}

void TestBoard::moves() {
    QFETCH(int, blankCell);
    QFETCH(int, clickedCell);
    QFETCH(bool, moves);
    Game g;
    g.main.Command1_Click();
    const auto layout = fixtures::solvedWithBlankAt(blankCell);
    g.lay(layout);
    int clicked = 0;
    for (int n = 0; n < 9; ++n)
        if (layout[n] == clickedCell) clicked = n;
    g.main.state.idle = 9;
    g.main.Picture1_Click(std::int16_t(clicked));
    QCOMPARE(g.main.state.idle, std::int16_t(0));  // every click, moving or not
    auto expected = layout;
    if (moves) std::swap(expected[clicked], expected[8]);
    QCOMPARE(g.cells(), expected);
}

void TestBoard::clickingTheSameTileTwiceRestoresTheBoard() {
    Game g;
    g.rnd.seed(42);
    g.main.Command1_Click();
    const auto dealt = g.cells();
    // The tile above or below the blank, whichever exists.
    const int blank = dealt[8];
    const int neighbour = blank >= 3 ? blank - 3 : blank + 3;
    int tile = 0;
    for (int n = 0; n < 9; ++n)
        if (dealt[n] == neighbour) tile = n;
    g.main.Picture1_Click(std::int16_t(tile));
    QVERIFY(g.cells() != dealt);
    g.main.Picture1_Click(std::int16_t(tile));
    QCOMPARE(g.cells(), dealt);
}

void TestBoard::theSolvingMoveLocksTheBoardUntilANewGame() {
    Game g;
    g.main.Command1_Click();
    QVERIFY(g.main.Timer4.Enabled());
    // Solved but for the blank and tile 7 having traded places: tile 7 slides right.
    g.lay(fixtures::solvedWithBlankAt(7));
    g.main.Picture1_Click(7);
    QCOMPARE(g.main.state.solved, platform::True);
    QVERIFY(g.main.Timer1.Enabled());
    QVERIFY(g.main.Timer2.Enabled());
    QVERIFY(!g.main.Timer4.Enabled());

    const auto won = g.cells();
    for (std::int16_t n = 0; n < 9; ++n) {
        g.main.state.idle = 5;
        g.main.Picture1_Click(n);
        QCOMPARE(g.main.state.idle, std::int16_t(0));
    }
    QCOMPARE(g.cells(), won);

    g.main.Command1_Click();
    g.lay(fixtures::solvedWithBlankAt(7));
    g.main.Picture1_Click(7);
    QCOMPARE(g.cells(), fixtures::solvedWithBlankAt(8));
}

void TestBoard::blankHomeWithTwoTilesExchangedIsNoWin_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("tiles 0 and 1") << 0 << 1;
    QTest::newRow("tiles 6 and 7, beside the blank") << 6 << 7;
    QTest::newRow("tiles 2 and 6, corner to corner") << 2 << 6;
    QTest::newRow("tiles 4 and 5") << 4 << 5;
}

void TestBoard::blankHomeWithTwoTilesExchangedIsNoWin() {
    QFETCH(int, a);
    QFETCH(int, b);
    Game g;
    g.choose(fixtures::nineColours(90, 90));
    g.main.Command1_Click();
    // Solved but for tiles a and b on each other's cells, and the blank one move from home:
    // the last move brings the blank home.
    std::array<int, 9> cells{};
    for (int n = 0; n < 9; ++n) cells[n] = n;
    std::swap(cells[a], cells[b]);
    const int last = (a == 7 || b == 7) ? 5 : 7;
    std::swap(cells[last], cells[8]);
    g.lay(cells);
    g.main.Picture1_Click(std::int16_t(last));
    std::array<int, 9> expected{};
    for (int n = 0; n < 9; ++n) expected[n] = n;
    std::swap(expected[a], expected[b]);
    QCOMPARE(g.cells(), expected);

    // No win: the reveal and the congratulation never start, the mascot plays on.
    QVERIFY(!g.main.Timer1.Enabled());
    QVERIFY(!g.main.Timer2.Enabled());
    QVERIFY(g.main.Timer4.Enabled());
    std::array<QImage, 9> before;
    for (int n = 0; n < 9; ++n) before[n] = g.tile(n);
    g.clock.advance(31000);  // past the moment a win would show the smiley
    QVERIFY(g.main.Label1.Caption() != "CONGRATULATION");
    QVERIFY(!g.main.Image1[5]->Visible());
    for (int n = 0; n < 9; ++n) QCOMPARE(g.tile(n), before[n]);
    QCOMPARE(fixtures::ninthOf(g.centre(a)), a);  // each tile still shows its own ninth
    QCOMPARE(fixtures::ninthOf(g.centre(b)), b);

    // Nor is the board locked: the tile beside the blank moves back out.
    g.main.Picture1_Click(std::int16_t(last));
    QCOMPARE(g.cells()[8], last);
}

void TestBoard::beforeTheFirstGameOnlyTheRightColumnMoves() {
    Game g;
    // The design lefts 240, 1245, 2235 are not 1000 twips apart: only the blank's own
    // column (left 2235) has neighbours, up and down.
    g.rnd.seed(3);
    int moved = 0;
    for (int click = 0; click < 300; ++click) {
        const auto tile = std::int16_t(platform::Int(double(g.rnd.Rnd()) * 9));
        const float top = g.main.Picture1[tile]->Top(), left = g.main.Picture1[tile]->Left();
        g.main.Picture1_Click(tile);
        if (g.main.Picture1[tile]->Top() != top || g.main.Picture1[tile]->Left() != left) {
            ++moved;
            QCOMPARE(left, 2235.0f);
            QCOMPARE(g.main.Picture1[tile]->Left(), 2235.0f);
        }
        QCOMPARE(g.main.Picture1[8]->Left(), 2235.0f);
        QVERIFY(!g.main.Timer1.Enabled());
    }
    QVERIFY(moved > 0);
}

QTEST_MAIN(TestBoard)
#include "test_board.moc"
