// The timed effects in virtual time: the win sequence, the idle mascot and the blinker.
#include "effects/mascot.h"
#include "game.h"
#include "windows/pictures.h"

#include <QTest>

using fixtures::Game;

namespace {

// Starts a game on the nine-colour picture and makes the winning move at once.
void win(Game& g) {
    g.main.Command1_Click();
    g.lay(fixtures::solvedWithBlankAt(7));
    g.main.Picture1_Click(7);
    QVERIFY(g.main.Timer1.Enabled());
}

struct Painted {
    int opaqueShown = 0, opaqueChecked = 0, clearKept = 0, clearChecked = 0;
};

// Whether `c` could come from stretching the picture around `p`: each channel lies within
// the range of the picture's pixels next to it (smooth stretching blends neighbours).
bool near(const QImage& picture, QPoint p, QColor c) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor k = picture.pixelColor(std::clamp(p.x() + dx, 0, picture.width() - 1),
                                                std::clamp(p.y() + dy, 0, picture.height() - 1));
            const int ch[3] = {k.red(), k.green(), k.blue()};
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], ch[i]);
                hi[i] = std::max(hi[i], ch[i]);
            }
        }
    const int got[3] = {c.red(), c.green(), c.blue()};
    for (int i = 0; i < 3; ++i)
        if (got[i] < lo[i] - 12 || got[i] > hi[i] + 12) return false;
    return true;
}

// Compares what tile n shows now with what it showed before and with the finish picture:
// where the smiley is opaque the tile shows the smiley, where it is transparent the tile
// keeps its old pixels. Points near the smiley's outline are skipped.
Painted compareWithFinish(const Game& g, int n, const QImage& before) {
    const QImage finish = platform::pictureImage(windows::pictures::finish());
    const QImage now = g.tile(n);
    const double slice = 3030.0 / 3 / 15;      // a third of the box, in pixels
    const double scale = slice / (1000.0 / 15);  // source pixels per tile pixel
    const double ox = (n % 3) * 1010.0 / 15, oy = (n / 3) * 1010.0 / 15;
    Painted r;
    for (int y = 2; y < now.height() - 2; y += 3) {
        for (int x = 2; x < now.width() - 2; x += 3) {
            const int sx = int(ox + (x + 0.5) * scale), sy = int(oy + (y + 0.5) * scale);
            bool allOpaque = true, allClear = true;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const QPoint p(std::clamp(sx + dx, 0, 197), std::clamp(sy + dy, 0, 197));
                    const int a = finish.pixelColor(p).alpha();
                    allOpaque = allOpaque && a == 255;
                    allClear = allClear && a == 0;
                }
            if (allOpaque) {
                ++r.opaqueChecked;
                if (near(finish, QPoint(sx, sy), now.pixelColor(x, y))) ++r.opaqueShown;
            } else if (allClear) {
                ++r.clearChecked;
                if (now.pixelColor(x, y) == before.pixelColor(x, y)) ++r.clearKept;
            }
        }
    }
    return r;
}

bool showsFinish(const Game& g, int n, const QImage& before) {
    const Painted r = compareWithFinish(g, n, before);
    return r.opaqueChecked > 0 && r.opaqueShown == r.opaqueChecked && r.clearKept == r.clearChecked;
}

bool untouched(const Game& g, int n, const QImage& before) { return g.tile(n) == before; }

}  // namespace

class TestEffects : public QObject {
    Q_OBJECT

private slots:
    void congratulationComesWholeAtTheFirstTick();
    void finishPictureAppearsHalfATickAt30Seconds();
    void newGameDuringTheWaitCancelsTheFinishPicture();
    void clicksDuringTheSequenceMoveNothing();
    void pics_data();
    void pics();
    void promptTick_data();
    void promptTick();
    void firstGameCycle();
    void exactlyOneRestingFrameAfterEveryTick();
    void winFreezesTheLastFrameUnderTheLaughingFace();
    void newGameMidGameKeepsTheIdleCountAndItsFace();
    void idleCountHoldsAtItsLargestValue();
    void blinkerBeats();
    void blinkerColoursAreEvenAndNeverWhite();
    void blinkerColoursFollowTheClock_data();
    void blinkerColoursFollowTheClock();
    void lastStoreToVisibleHolds();
    void labelTicksDueTogetherRunInTheOrderArmed_data();
    void labelTicksDueTogetherRunInTheOrderArmed();
};

void TestEffects::congratulationComesWholeAtTheFirstTick() {
    Game g;
    g.choose(fixtures::nineColours(90, 90));
    win(g);
    g.clock.advance(1);
    QCOMPARE(g.main.Label1.Caption(), std::string("CONGRATULATION"));
    QCOMPARE(g.main.Label1.FontName(), std::string("Comic Sans MS"));
    QCOMPARE(g.main.Label1.FontSize(), 16.0f);
    QVERIFY(g.main.Label1.FontBold());
    QCOMPARE(g.main.Timer1.Interval(), 30000);
    QVERIFY(!g.main.Timer2.Enabled());
    QVERIFY(g.main.Image1[5]->Visible());
    QVERIFY(!g.main.Timer4.Enabled());
}

void TestEffects::finishPictureAppearsHalfATickAt30Seconds() {
    Game g;
    g.choose(fixtures::nineColours(90, 90));
    win(g);
    std::array<QImage, 9> before;
    for (int n = 0; n < 9; ++n) before[n] = g.tile(n);

    g.clock.advance(1);       // the congratulation; Timer1 now waits 30000 ms from here
    g.clock.advance(29999);
    for (int n = 0; n < 9; ++n) QVERIFY(untouched(g, n, before[n]));
    g.clock.advance(1);       // the first reveal tick: the odd tiles
    for (int n = 0; n < 9; ++n)
        QVERIFY2(n % 2 ? showsFinish(g, n, before[n]) : untouched(g, n, before[n]), qPrintable(QString::number(n)));
    QCOMPARE(g.main.Timer1.Interval(), 150);

    std::array<QImage, 9> half;
    for (int n = 0; n < 9; ++n) half[n] = g.tile(n);
    g.clock.advance(149);
    for (int n = 0; n < 9; ++n) QVERIFY(untouched(g, n, half[n]));
    g.clock.advance(1);       // the second tick: the even tiles, the blank among them
    for (int n = 0; n < 9; n += 2) QVERIFY2(showsFinish(g, n, before[n]), qPrintable(QString::number(n)));
    QCOMPARE(g.main.Timer1.Interval(), 300);

    // The blank keeps its plain background around the face.
    const Painted blank = compareWithFinish(g, 8, before[8]);
    QVERIFY(blank.clearChecked > 0);
    QVERIFY(g.main.Timer1.Enabled());
}

void TestEffects::newGameDuringTheWaitCancelsTheFinishPicture() {
    Game g;
    g.choose(fixtures::nineColours(90, 90));
    win(g);
    g.clock.advance(10000);
    g.main.Command1_Click();
    QVERIFY(!g.main.Timer1.Enabled());
    QCOMPARE(g.main.Timer1.Interval(), 30000);
    g.clock.advance(60000);
    for (int n = 0; n < 8; ++n) QCOMPARE(fixtures::ninthOf(g.centre(n)), n);

    // The next win follows the same timeline as the first.
    g.lay(fixtures::solvedWithBlankAt(7));
    g.main.Picture1_Click(7);
    std::array<QImage, 9> before;
    for (int n = 0; n < 9; ++n) before[n] = g.tile(n);
    g.clock.advance(1);
    QCOMPARE(g.main.Label1.Caption(), std::string("CONGRATULATION"));
    QCOMPARE(g.main.Timer1.Interval(), 30000);
    g.clock.advance(29999);
    QVERIFY(untouched(g, 1, before[1]));
    g.clock.advance(1);
    QVERIFY(showsFinish(g, 1, before[1]));
    QVERIFY(untouched(g, 0, before[0]));

    // The win's font stays on the label after a new game, with an empty caption.
    g.main.Command1_Click();
    QCOMPARE(g.main.Label1.Caption(), std::string());
    QCOMPARE(g.main.Label1.FontName(), std::string("Comic Sans MS"));
    QVERIFY(g.main.Label1.FontBold());
    QCOMPARE(g.main.Label1.FontSize(), 16.0f);
}

void TestEffects::clicksDuringTheSequenceMoveNothing() {
    Game g;
    win(g);
    const auto won = g.cells();
    for (double wait : {0.5, 1.0, 15000.0, 15000.0, 150.0, 300.0}) {
        g.clock.advance(wait);
        for (std::int16_t n = 0; n < 9; ++n) g.main.Picture1_Click(n);
        QCOMPARE(g.cells(), won);
    }
}

void TestEffects::pics_data() {
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("frame");
    QTest::newRow("14: big smile") << 14 << 2;
    QTest::newRow("15: yawn") << 15 << 4;
    QTest::newRow("16: blink") << 16 << 1;
    QTest::newRow("29: blink") << 29 << 1;
    QTest::newRow("30: yawn") << 30 << 4;
    QTest::newRow("32767: yawn") << 32767 << 4;
    QTest::newRow("0: big smile") << 0 << 2;
}

void TestEffects::pics() {
    QFETCH(int, idle);
    QFETCH(int, frame);
    Game g;
    g.main.Image1[5]->setVisible(true);
    effects::Pics(g.main.controls(), std::int16_t(idle));
    QCOMPARE(g.shownFrame(), frame);
    QCOMPARE(g.visibleFrames(), 1);
    QVERIFY(g.main.Image1[5]->Visible());  // the laughing face is not the mascot's
}

void TestEffects::promptTick_data() {
    QTest::addColumn<int>("idleBefore");
    QTest::addColumn<int>("frame");
    QTest::newRow("reaching 29: resting smile") << 28 << 0;
    QTest::newRow("reaching 30: annoyed") << 29 << 3;
}

void TestEffects::promptTick() {
    QFETCH(int, idleBefore);
    QFETCH(int, frame);
    Game g;
    g.main.Command1_Click();  // the mascot starts; its first tick is a prompt 150 ms on
    g.main.state.idle = std::int16_t(idleBefore);
    g.clock.advance(150);
    QCOMPARE(int(g.main.state.idle), idleBefore + 1);
    QCOMPARE(g.shownFrame(), frame);
    QCOMPARE(g.visibleFrames(), 1);
    QCOMPARE(g.main.Label1.Caption(), std::string("Click  Click"));
    QVERIFY(g.main.Label1.Visible());
    QCOMPARE(g.main.Timer4.Interval(), 2500);
}

void TestEffects::firstGameCycle() {
    Game g;
    g.clock.advance(50);
    g.main.Command1_Click();
    g.clock.advance(150);
    QCOMPARE(g.main.state.idle, std::int16_t(1));
    QCOMPARE(g.main.Label1.Caption(), std::string("Click  Click"));
    QCOMPARE(g.main.Label1.FontSize(), 16.0f);
    QVERIFY(g.main.Label1.Visible());
    QCOMPARE(g.shownFrame(), 0);
    g.clock.advance(2499);
    QCOMPARE(g.shownFrame(), 0);
    g.clock.advance(1);
    QCOMPARE(g.main.state.idle, std::int16_t(2));
    QCOMPARE(g.shownFrame(), 2);
    QVERIFY(!g.main.Label1.Visible());
    g.clock.advance(150);
    QCOMPARE(g.main.state.idle, std::int16_t(3));
    QCOMPARE(g.shownFrame(), 0);
    QVERIFY(g.main.Label1.Visible());
}

void TestEffects::exactlyOneRestingFrameAfterEveryTick() {
    Game g;
    g.main.Command1_Click();
    g.rnd.seed(8);
    for (int tick = 0; tick < 2000; ++tick) {
        QVERIFY(g.clock.advanceToNextTick());
        QCOMPARE(g.visibleFrames(), 1);
        if (tick % 97 == 0) g.main.Picture1_Click(std::int16_t(tick % 9));  // now and then a click
    }
}

void TestEffects::winFreezesTheLastFrameUnderTheLaughingFace() {
    Game g;
    g.main.Command1_Click();
    g.clock.advance(150 + 2500);  // a flash frame is showing
    QCOMPARE(g.shownFrame(), 2);
    g.lay(fixtures::solvedWithBlankAt(7));
    g.main.Picture1_Click(7);
    g.clock.advance(60000);
    QCOMPARE(g.shownFrame(), 2);
    QCOMPARE(g.visibleFrames(), 1);
    QVERIFY(g.main.Image1[5]->Visible());
    // The laughing face lies on top of the frozen frame.
    const QWidget* parent = g.main.Image1[5]->widget()->parentWidget();
    const auto order = parent->children();
    QVERIFY(order.indexOf(g.main.Image1[5]->widget()) > order.indexOf(g.main.Image1[2]->widget()));

    g.main.Command1_Click();
    QVERIFY(!g.main.Image1[5]->Visible());
    QVERIFY(g.clock.advanceToNextTick() && g.clock.advanceToNextTick());  // the mascot takes over again
    QCOMPARE(g.visibleFrames(), 1);
}

void TestEffects::newGameMidGameKeepsTheIdleCountAndItsFace() {
    Game g;
    g.main.Command1_Click();
    g.clock.advance(45000);  // long enough to be annoyed
    const std::int16_t idle = g.main.state.idle;
    QVERIFY(idle >= 30);
    g.main.Command1_Click();
    QCOMPARE(g.main.state.idle, idle);
    g.clock.advance(2650);
    QVERIFY(g.shownFrame() == 3 || g.shownFrame() == 4);
}

void TestEffects::idleCountHoldsAtItsLargestValue() {
    Game g;
    g.main.Command1_Click();
    g.clock.advance(13.0 * 3600 * 1000);  // thirteen idle hours
    QCOMPARE(g.main.state.idle, std::int16_t(32767));
    g.clock.advance(2650);
    QCOMPARE(g.main.state.idle, std::int16_t(32767));
    QVERIFY(g.shownFrame() == 3 || g.shownFrame() == 4);
    g.main.Picture1_Click(0);
    QCOMPARE(g.main.state.idle, std::int16_t(0));
}

void TestEffects::blinkerBeats() {
    Game g;
    g.main.Label1.setVisible(false);
    g.clock.advance(100);  // the first tick shows the label and waits 1000 ms
    QVERIFY(g.main.Label1.Visible());
    QCOMPARE(g.main.Timer3.Interval(), 1000);
    g.clock.advance(999);
    QVERIFY(g.main.Label1.Visible());
    g.clock.advance(1);
    QVERIFY(!g.main.Label1.Visible());
    QCOMPARE(g.main.Timer3.Interval(), 100);
    g.clock.advance(99);
    QVERIFY(!g.main.Label1.Visible());
    g.clock.advance(1);
    QVERIFY(g.main.Label1.Visible());
}

void TestEffects::blinkerColoursAreEvenAndNeverWhite() {
    Game g;
    std::array<int, 16> seen{};
    const int beats = 15000;
    for (int n = 0; n < beats; ++n) {
        g.clock.advance(1100);
        const platform::Colour c = g.main.Label1.ForeColor();
        int index = -1;
        for (int k = 0; k < 16; ++k)
            if (platform::QBColor(k) == c) index = k;
        QVERIFY(index >= 0);
        ++seen[index];
    }
    QCOMPARE(seen[15], 0);
    double chi = 0;
    const double expected = beats / 15.0;
    for (int k = 0; k < 15; ++k) chi += (seen[k] - expected) * (seen[k] - expected) / expected;
    QVERIFY2(chi < 45, qPrintable(QString::number(chi)));  // 14 degrees of freedom
}

namespace {

// The blinker's first colours in a game started when the clock read `reading` ms, its
// generator seeded as the game seeds it, with a fixed number.
std::vector<platform::Colour> firstColours(double reading) {
    platform::VirtualClock clock;
    clock.advance(reading);
    platform::Random rnd{clock, 0x5EED};
    windows::Form1 main{clock, rnd};
    main.start();
    std::vector<platform::Colour> colours;
    clock.advance(100);  // the first show beat
    colours.push_back(main.Label1.ForeColor());
    for (int n = 0; n < 5; ++n) {
        clock.advance(1100);
        colours.push_back(main.Label1.ForeColor());
    }
    return colours;
}

}  // namespace

void TestEffects::blinkerColoursFollowTheClock_data() {
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::newRow("a millisecond apart") << 0.0 << 1.0;
    QTest::newRow("a second apart") << 5000.0 << 6000.0;
    QTest::newRow("a day apart") << 1000.0 << 86'401'000.0;
}

// The game seeds its generator with the same number at every start; the blinker reseeds it
// from the clock before it draws, so two starts at different times blink in different
// colours from the first show on, and two starts at the same time in the same ones.
void TestEffects::blinkerColoursFollowTheClock() {
    QFETCH(double, first);
    QFETCH(double, second);
    platform::registerFontStandIns();
    const std::vector<platform::Colour> one = firstColours(first), other = firstColours(second);
    QVERIFY2(one.front() != other.front(), qPrintable(QString("both start in colour %1").arg(one.front(), 6, 16)));
    QVERIFY(one != other);
    QCOMPARE(firstColours(first), one);
}

void TestEffects::lastStoreToVisibleHolds() {
    // After a new game at 0: the blinker shows at 2300 and hides at 3300; the mascot
    // hides the label with its flash at 2650 and shows it again with the prompt at 2800.
    Game g;
    g.main.Command1_Click();
    g.clock.advance(2649);
    QVERIFY(g.main.Label1.Visible());
    const platform::Colour colour = g.main.Label1.ForeColor();
    g.clock.advance(1);
    QVERIFY(!g.main.Label1.Visible());
    g.clock.advance(150);
    QVERIFY(g.main.Label1.Visible());
    QCOMPARE(g.main.Label1.ForeColor(), colour);  // the prompt keeps the blinker's colour
    g.clock.advance(500);
    QVERIFY(!g.main.Label1.Visible());
}

void TestEffects::labelTicksDueTogetherRunInTheOrderArmed_data() {
    QTest::addColumn<int>("newGameAt");
    QTest::addColumn<int>("together");
    QTest::addColumn<int>("mascotInterval");  // what the mascot's tick there stores
    QTest::addColumn<int>("blinkerInterval");
    // The blinker shows at 100 + 1100 k and hides at 1100 k. A new game at 750 puts the
    // mascot's prompt at 900 and its frame tick, which hides the label, at 3400, the
    // blinker's show beat: the frame tick's count was started at 900, the show beat's at
    // 3300, so the frame tick runs first and the blinker's show holds.
    QTest::newRow("mascot hides, then the blinker shows") << 750 << 3400 << 150 << 1000;
    // A new game at 500 puts the prompt at 650, the frame tick at 3150 and the next prompt,
    // armed at 3150, at 3300, together with the blinker's hide beat armed at 2300: the hide
    // beat runs first and the prompt's show holds.
    QTest::newRow("blinker hides, then the mascot shows") << 500 << 3300 << 2500 << 100;
}

// The mascot and the blinker both store the label's Visible; when their ticks fall on the
// same moment they run in the order their counts were started, and the later store holds.
void TestEffects::labelTicksDueTogetherRunInTheOrderArmed() {
    QFETCH(int, newGameAt);
    QFETCH(int, together);
    QFETCH(int, mascotInterval);
    QFETCH(int, blinkerInterval);
    Game g;
    g.clock.advance(newGameAt);
    g.main.Command1_Click();
    g.clock.advance(together - newGameAt - 1);
    QVERIFY(g.main.Timer4.Interval() != mascotInterval);  // neither has ticked yet
    QVERIFY(g.main.Timer3.Interval() != blinkerInterval);
    g.clock.advance(1);
    QCOMPARE(g.main.Timer4.Interval(), mascotInterval);  // both have
    QCOMPARE(g.main.Timer3.Interval(), blinkerInterval);
    QVERIFY(g.main.Label1.Visible());
}

QTEST_MAIN(TestEffects)
#include "test_effects.moc"
