// The runtime layer: twips, conversions, the palette, chance, virtual time, painting, activation.
#include "fixtures.h"
#include "platform/application.h"
#include "platform/basics.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/qt_access.h"
#include "platform/scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace platform;

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void neighbouringTilesMeetOnScreen();
    void tileColumnsHaveTheirPixelEdges_data();
    void tileColumnsHaveTheirPixelEdges();
    void wholeNumbersRoundHalfToEven_data();
    void wholeNumbersRoundHalfToEven();
    void intIsFloor_data();
    void intIsFloor();
    void paletteHasTheSixteenTextColours();
    void aSeedReplaysItsDraws();
    void drawsStayInUnitRange();
    void randomizeWithinOneClockReadingStillGivesFreshDraws();
    void ticksFireInTimeOrder();
    void ticksDueTogetherFireInTheOrderArmed();
    void storingAnIntervalRestartsTheCount();
    void disabledTimerNeverTicks();
    void realTimerFiresRepeatedlyNearItsInterval();
    void realTimerRestartsFromAStoreInsideATick();
    void realTimerStopsWhenDisabled();
    void realTimerAfterASlowTickDoesNotBurst();
    void paintPictureStretchesTheSourceRectangle_data();
    void paintPictureStretchesTheSourceRectangle();
    void transparentPixelsAreNotPainted();
    void nothingIsPaintedBeyondThePicturesEdge();
    void clsWipesToTheBackColour();
    void autoSizeAddsTheBorder();
    void heldDownscaledPictureKeepsItsFullSize();
    void activateOnlyWhenAnotherGameWindowWasActive();
    void labelFontPartsAreStoredOneAtATime();
    void fixedLabelStepsDownOnlyToFit_data();
    void fixedLabelStepsDownOnlyToFit();
    void messageBoxIsPlainAndFitsItsTitle();
};

void TestPlatform::neighbouringTilesMeetOnScreen() {
    // 1000 twips is 66 2/3 pixels: the pixel edges are derived from twip edges, so
    // tiles 1000 twips apart share an edge, with neither overlap nor gap.
    Form form(FormStyle{6060, 4125});
    std::vector<std::unique_ptr<PictureBox>> row;
    for (float left : {240.0f, 1240.0f, 2240.0f}) {
        row.push_back(std::make_unique<PictureBox>(form));
        row.back()->Move(left, 240, 1000, 1000);
    }
    for (size_t n = 1; n < row.size(); ++n) {
        const QRect before = row[n - 1]->widget()->geometry();
        const QRect after = row[n]->widget()->geometry();
        QCOMPARE(before.right() + 1, after.left());
    }
    QCOMPARE(row.front()->widget()->geometry().left(), 16);
}

void TestPlatform::tileColumnsHaveTheirPixelEdges_data() {
    // A tile's pixel edges are its twip edges divided by 15, to the nearest pixel. A whole
    // number of twips is never half a pixel off (that would take 15n + 7.5 twips), so
    // rounding halves to even or away from zero cannot differ here.
    QTest::addColumn<float>("left");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::newRow("240: 16 to 82.67") << 240.0f << 16 << 67;
    QTest::newRow("1245: 83 to 149.67") << 1245.0f << 83 << 67;
    QTest::newRow("2235: 149 to 215.67") << 2235.0f << 149 << 67;
    QTest::newRow("1240: 82.67 to 149.33") << 1240.0f << 83 << 66;
    QTest::newRow("2240: 149.33 to 216") << 2240.0f << 149 << 67;
}

void TestPlatform::tileColumnsHaveTheirPixelEdges() {
    QFETCH(float, left);
    QFETCH(int, x);
    QFETCH(int, width);
    Form form(FormStyle{6060, 4125});
    PictureBox tile(form);
    tile.Move(left, 1240, 1000, 1000);
    QCOMPARE(tile.widget()->geometry(), QRect(x, 83, width, 66));  // 82.67 to 149.33 down
}

void TestPlatform::wholeNumbersRoundHalfToEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("whole");
    QTest::newRow("0.5 to 0") << 0.5 << 0;
    QTest::newRow("1.5 to 2") << 1.5 << 2;
    QTest::newRow("2.5 to 2") << 2.5 << 2;
    QTest::newRow("-2.5 to -2") << -2.5 << -2;
    QTest::newRow("a third above") << 7170.0 / 3 + 1.0 / 3 << 2390;
    QTest::newRow("two thirds") << 2390.67 << 2391;
    QTest::newRow("exact") << 1010.0 << 1010;
}

void TestPlatform::wholeNumbersRoundHalfToEven() {
    QFETCH(double, value);
    QFETCH(int, whole);
    QCOMPARE(CLng(value), whole);
}

void TestPlatform::intIsFloor_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("floor");
    QTest::newRow("2.999") << 2.999 << 2.0;
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("-0.5") << -0.5 << -1.0;
    QTest::newRow("largest draw times 15") << double(16777215.0f / 16777216.0f) * 15 << 14.0;
}

void TestPlatform::intIsFloor() {
    QFETCH(double, value);
    QFETCH(double, floor);
    QCOMPARE(Int(value), floor);
}

void TestPlatform::paletteHasTheSixteenTextColours() {
    const std::array<Colour, 16> expected = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    for (int n = 0; n < 16; ++n) QCOMPARE(QBColor(n), expected[n]);
    QCOMPARE(QBColor(12), rgb(255, 0, 0));  // bright red: the low byte is red
}

void TestPlatform::aSeedReplaysItsDraws() {
    // A failing test prints its seed; run again with it, the game deals the same boards.
    VirtualClock clock;
    Random rnd(clock, 1234), again(clock, 1234), other(clock, 1235);
    std::vector<float> first, second, third;
    for (int n = 0; n < 16; ++n) {
        first.push_back(rnd.Rnd());
        second.push_back(again.Rnd());
        third.push_back(other.Rnd());
    }
    QCOMPARE(second, first);
    QVERIFY(third != first);
    rnd.seed(1234);  // seeding anew starts the same draws over
    for (float f : first) QCOMPARE(rnd.Rnd(), f);
}

void TestPlatform::drawsStayInUnitRange() {
    VirtualClock clock;
    Random rnd(clock, 99);
    float low = 1, high = 0;
    for (int n = 0; n < 200000; ++n) {
        const float r = rnd.Rnd();
        QVERIFY2(r >= 0.0f && r < 1.0f, qPrintable(QString::number(double(r))));
        low = std::min(low, r);
        high = std::max(high, r);
    }
    QVERIFY(low < 0.001f);
    QVERIFY(high > 0.999f);
}

void TestPlatform::randomizeWithinOneClockReadingStillGivesFreshDraws() {
    VirtualClock clock;  // the clock never moves in this test
    Random rnd(clock, 7);
    std::set<float> seen;
    for (int n = 0; n < 1000; ++n) {
        rnd.Randomize();
        seen.insert(rnd.Rnd());
    }
    QVERIFY(seen.size() > 990);
    // And the clock does count: the same state reseeded at two readings draws differently.
    Random a(clock, 5), b(clock, 5);
    a.Randomize();
    clock.advance(1);
    b.Randomize();
    QVERIFY(a.Rnd() != b.Rnd());
}

void TestPlatform::ticksFireInTimeOrder() {
    VirtualClock clock;
    std::vector<std::pair<char, Micros>> fired;
    Timer fast(clock, 30, true), slow(clock, 50, true);
    fast.onTimer = [&] { fired.push_back({'f', clock.now()}); };
    slow.onTimer = [&] { fired.push_back({'s', clock.now()}); };
    clock.advance(100);
    const std::vector<std::pair<char, Micros>> expected = {
        {'f', 30000}, {'s', 50000}, {'f', 60000}, {'f', 90000}, {'s', 100000}};
    QCOMPARE(fired, expected);
    QCOMPARE(clock.now(), Micros(100000));
}

// Timers due at the same moment fire in the order their counts were started: by
// construction, then by each store that restarts a count, whatever order they were made in.
void TestPlatform::ticksDueTogetherFireInTheOrderArmed() {
    VirtualClock clock;
    std::string fired;
    Timer a(clock, 100, true), b(clock, 100, true), c(clock, 100, true);
    a.onTimer = [&] { fired += 'a'; };
    b.onTimer = [&] { fired += 'b'; };
    c.onTimer = [&] { fired += 'c'; };
    clock.advance(100);
    QCOMPARE(fired, std::string("abc"));  // made, and so armed, in this order
    clock.advance(50);
    c.setInterval(50);  // each store at 150 restarts a count due at 200
    a.setInterval(50);
    b.setEnabled(false);
    b.setEnabled(true);
    b.setInterval(50);
    clock.advance(50);
    QCOMPARE(fired, std::string("abccab"));
    clock.advance(50);  // each handler re-arms its timer in the order they fired
    QCOMPARE(fired, std::string("abccabcab"));
}

void TestPlatform::storingAnIntervalRestartsTheCount() {
    VirtualClock clock;
    std::vector<Micros> ticks;
    Timer t(clock, 100, true);
    t.onTimer = [&] { ticks.push_back(clock.now()); };
    clock.advance(150);
    t.setInterval(100);  // at 150: the count starts again, so the next tick is at 250
    clock.advance(150);
    QCOMPARE(ticks, (std::vector<Micros>{100000, 250000}));

    // A handler that stores an interval sets the next tick from its own moment.
    VirtualClock clock2;
    std::vector<Micros> beats;
    Timer beat(clock2, 100, true);
    beat.onTimer = [&] {
        beats.push_back(clock2.now());
        beat.setInterval(beat.Interval() == 100 ? 1000 : 100);
    };
    clock2.advance(2300);
    QCOMPARE(beats, (std::vector<Micros>{100000, 1100000, 1200000, 2200000, 2300000}));
}

void TestPlatform::disabledTimerNeverTicks() {
    VirtualClock clock;
    int ticks = 0;
    Timer t(clock, 10, false);
    t.onTimer = [&] { ++ticks; };
    clock.advance(1000);
    QCOMPARE(ticks, 0);
    t.setInterval(20);  // a store into a stopped timer starts nothing
    clock.advance(100);
    QCOMPARE(ticks, 0);
    t.setEnabled(true);  // enabling starts a count of the current interval
    clock.advance(19);
    QCOMPARE(ticks, 0);
    clock.advance(1);
    QCOMPARE(ticks, 1);
    t.setEnabled(false);
    QVERIFY(!clock.advanceToNextTick());
}

// ---- the game's own scheduler, on the real event loop ----------------------------------
// These wait for real time to pass, so their bounds are generous: they catch a timer that
// never fires, fires in the wrong unit or early, not a few milliseconds of lateness.

namespace {

// Runs the event loop until `done` holds or `limitMs` of real time have passed.
bool runUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Real milliseconds since `start`, at the moments a timer ticked.
struct Ticks {
    QElapsedTimer start;
    std::vector<qint64> at;
    Ticks() { start.start(); }
    void tick() { at.push_back(start.elapsed()); }
    QByteArray describe() const {
        QStringList l;
        for (qint64 t : at) l << QString::number(t);
        return ("ticks at " + l.join(", ") + " ms").toLatin1();
    }
};

}  // namespace

void TestPlatform::realTimerFiresRepeatedlyNearItsInterval() {
    EventLoopScheduler clock;
    Ticks ticks;
    Timer t(clock, 40, true);
    t.onTimer = [&] { ticks.tick(); };
    // Six beats of 40 ms are 240 ms; eight times that only a stopped timer misses.
    QVERIFY2(runUntil([&] { return ticks.at.size() >= 6; }, 2000), ticks.describe());
    // The n-th tick never comes before n intervals have passed.
    for (size_t n = 0; n < ticks.at.size(); ++n)
        QVERIFY2(ticks.at[n] >= qint64(40 * (n + 1)) - 1, ticks.describe());
}

void TestPlatform::realTimerRestartsFromAStoreInsideATick() {
    // 40 ms to the first tick, which stores 300: the second comes 300 ms after the first,
    // not 40. The second stores 40 again, and the third follows 40 ms later.
    EventLoopScheduler clock;
    Ticks ticks;
    Timer t(clock, 40, true);
    t.onTimer = [&] {
        ticks.tick();
        t.setInterval(ticks.at.size() == 1 ? 300 : 40);
    };
    QVERIFY2(runUntil([&] { return ticks.at.size() >= 3; }, 3000), ticks.describe());
    QVERIFY2(ticks.at[0] >= 39, ticks.describe());
    QVERIFY2(ticks.at[1] >= 339, ticks.describe());
    QVERIFY2(ticks.at[2] >= 379, ticks.describe());
    QVERIFY2(ticks.at[2] - ticks.at[1] < 300, ticks.describe());  // the shorter beat took over

    // A shorter interval stored into a waiting timer brings its tick forward.
    Ticks early;
    Timer slow(clock, 5000, true);
    slow.onTimer = [&] { early.tick(); };
    slow.setInterval(30);
    QVERIFY2(runUntil([&] { return !early.at.empty(); }, 2000), early.describe());
    QVERIFY2(early.at[0] >= 29, early.describe());
}

void TestPlatform::realTimerStopsWhenDisabled() {
    EventLoopScheduler clock;
    Ticks ticks, never;
    Timer t(clock, 30, true);
    t.onTimer = [&] {
        ticks.tick();
        if (ticks.at.size() == 2) t.setEnabled(false);  // from inside its own tick
    };
    Timer stopped(clock, 60, true);
    stopped.onTimer = [&] { never.tick(); };
    stopped.setEnabled(false);  // from outside, before it was due
    QVERIFY2(runUntil([&] { return ticks.at.size() >= 2; }, 2000), ticks.describe());
    // Long enough for several more beats of either timer: none comes.
    runUntil([] { return false; }, 300);
    QCOMPARE(ticks.at.size(), size_t(2));
    QVERIFY2(never.at.empty(), never.describe());
}

void TestPlatform::realTimerAfterASlowTickDoesNotBurst() {
    // A tick that holds the event loop for 400 ms lets ten beats of a 40 ms timer pass;
    // the timer takes up its beat again from then instead of firing the lost ones at once.
    EventLoopScheduler clock;
    Ticks ticks;
    Timer t(clock, 40, true);
    t.onTimer = [&] {
        ticks.tick();
        if (ticks.at.size() == 1) {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 400) {
            }
        }
    };
    QVERIFY2(runUntil([&] { return ticks.at.size() >= 3; }, 3000), ticks.describe());
    QVERIFY2(ticks.at[2] - ticks.at[1] >= 30, ticks.describe());
}

void TestPlatform::paintPictureStretchesTheSourceRectangle_data() {
    QTest::addColumn<int>("ninth");
    for (int n = 0; n < 9; ++n) QTest::newRow(qPrintable(QString("ninth %1").arg(n))) << n;
}

void TestPlatform::paintPictureStretchesTheSourceRectangle() {
    QFETCH(int, ninth);
    // A 30 x 30 pixel picture of nine 10-pixel squares; 10 pixels are 150 twips.
    const Picture pic = pictureFromImage(fixtures::nineColours(30, 30));
    Form form(FormStyle{6060, 4125});
    PictureBox tile(form);
    tile.Move(240, 240, 1000, 1000);
    tile.PaintPicture(pic, 0, 0, 1000, 1000, float(ninth % 3) * 150, float(ninth / 3) * 150, 150, 150);
    const QImage canvas = canvasImage(tile);
    // The whole visible canvas shows the one colour: the square was stretched over it.
    for (QPoint at : {QPoint(3, 3), QPoint(30, 30), QPoint(canvas.width() - 4, canvas.height() - 4)})
        QCOMPARE(fixtures::ninthOf(canvas.pixelColor(at)), ninth);
}

void TestPlatform::transparentPixelsAreNotPainted() {
    Form form(FormStyle{6060, 4125});
    PictureBox tile(form);
    tile.Move(0, 0, 1000, 1000);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    tile.PaintPicture(pictureFromImage(red), 0, 0, 1000, 1000, 0, 0, 150, 150);

    // Left half transparent, right half opaque blue.
    QImage half(10, 10, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x) half.setPixelColor(x, y, Qt::blue);
    tile.PaintPicture(pictureFromImage(half), 0, 0, 1000, 1000, 0, 0, 150, 150);
    const QImage canvas = canvasImage(tile);
    QCOMPARE(canvas.pixelColor(5, 30), QColor(Qt::red));
    QCOMPARE(canvas.pixelColor(55, 30), QColor(Qt::blue));
}

void TestPlatform::nothingIsPaintedBeyondThePicturesEdge() {
    Form form(FormStyle{6060, 4125});
    PictureBox tile(form);
    tile.Move(0, 0, 1500, 1500);
    tile.setBackColor(rgb(0, 0, 0));
    tile.Cls();
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    // The source is twice as wide and high as the picture: only the top-left quarter
    // of the destination receives pixels.
    tile.PaintPicture(pictureFromImage(green), 0, 0, 1500, 1500, 0, 0, 300, 300);
    const QImage canvas = canvasImage(tile);
    QCOMPARE(canvas.pixelColor(20, 20), QColor(Qt::green));
    QCOMPARE(canvas.pixelColor(80, 80), QColor(Qt::black));
    QCOMPARE(canvas.pixelColor(80, 20), QColor(Qt::black));
}

void TestPlatform::clsWipesToTheBackColour() {
    Form form(FormStyle{6060, 4125});
    PictureBox tile(form);
    tile.Move(0, 0, 1000, 1000);
    tile.setBackColor(rgb(10, 20, 30));
    QImage white(4, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    tile.PaintPicture(pictureFromImage(white), 0, 0, 1000, 1000, 0, 0, 60, 60);
    QCOMPARE(tile.Point(300, 300), rgb(255, 255, 255));
    tile.Cls();
    QCOMPARE(tile.Point(300, 300), rgb(10, 20, 30));
}

void TestPlatform::autoSizeAddsTheBorder() {
    Form form(FormStyle{6060, 4125});
    PictureBox store(form);
    store.setAutoSize(true);
    store.setPicture(pictureFromImage(QImage(350, 474, QImage::Format_RGB32)));
    QCOMPARE(store.Width(), 5310.0f);  // (350 + 4) * 15
    QCOMPARE(store.Height(), 7170.0f);
}

void TestPlatform::heldDownscaledPictureKeepsItsFullSize() {
    // A picture whose pixels are held at a quarter of its size still measures its full
    // size and paints the same regions.
    const Picture full = pictureFromImage(fixtures::nineColours(30, 30), QSize(120, 120));
    Form form(FormStyle{6060, 4125});
    PictureBox store(form), tile(form);
    store.setAutoSize(true);
    store.setPicture(full);
    QCOMPARE(store.Width(), float((120 + 4) * 15));
    tile.Move(0, 0, 1000, 1000);
    tile.PaintPicture(full, 0, 0, 1000, 1000, 40 * 15, 80 * 15, 40 * 15, 40 * 15);
    QCOMPARE(fixtures::ninthOf(canvasImage(tile).pixelColor(30, 30)), 7);
}

void TestPlatform::activateOnlyWhenAnotherGameWindowWasActive() {
    Form a(FormStyle{3000, 3000}), b(FormStyle{3000, 3000});
    int aActivated = 0, bActivated = 0;
    a.onActivate = [&] { ++aActivated; };
    b.onActivate = [&] { ++bActivated; };
    a.Show();
    QCOMPARE(aActivated, 1);
    b.Show();
    QCOMPARE(bActivated, 1);
    // Back to the first game window by the window system: a new activation.
    QApplication::setActiveWindow(a.window());
    QCOMPARE(aActivated, 2);
    // Away to another program and back again: the same window, no new activation.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(a.window());
    QCOMPARE(aActivated, 2);
    QCOMPARE(bActivated, 1);
}

void TestPlatform::labelFontPartsAreStoredOneAtATime() {
    registerFontStandIns();
    Form form(FormStyle{3000, 3000});
    Label label(form);
    label.setAutoSize(true);
    label.setCaption("CONGRATULATION");
    const float plainWidth = label.Width();
    label.setFontBold(true);
    label.setFontSize(16);
    label.setFontName("Comic Sans MS");
    QCOMPARE(label.FontName(), std::string("Comic Sans MS"));
    QCOMPARE(label.FontSize(), 16.0f);
    QVERIFY(label.FontBold());
    label.setFontSize(10);  // the size alone changes; the name and weight stay
    QCOMPARE(label.FontName(), std::string("Comic Sans MS"));
    QVERIFY(label.FontBold());
    QCOMPARE(label.widget()->font().pointSizeF(), 10.0);
    QVERIFY(label.widget()->font().bold());
    label.setFontSize(16);
    QVERIFY(label.Width() > plainWidth);  // the label grew with its text
}

void TestPlatform::fixedLabelStepsDownOnlyToFit_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<float>("widenTo");  // twips; 0 keeps the box
    QTest::addColumn<int>("stepsDown");  // pixel sizes below the stored font
    // The box of the About window's "Create By " label: 855 twips, 57 pixels, in bold 9.75
    // points, which the stand-in draws 61 pixels wide and one pixel size smaller 56.
    QTest::newRow("fits as it is") << "Create" << false << 0.0f << 0;
    QTest::newRow("a little too wide") << "Create By " << false << 0.0f << 1;
    QTest::newRow("too wide for either size") << "Create By Everyone" << false << 0.0f << 0;
    QTest::newRow("sizes itself") << "Create By " << true << 0.0f << 0;
    QTest::newRow("its box widened afterwards") << "Create By " << false << 1500.0f << 0;
}

void TestPlatform::fixedLabelStepsDownOnlyToFit() {
    QFETCH(QString, caption);
    QFETCH(bool, autoSize);
    QFETCH(float, widenTo);
    QFETCH(int, stepsDown);
    registerFontStandIns();
    Form form(FormStyle{3600, 2775});
    Label label(form);
    label.Move(480, 1320, 855, 255);
    label.setFontName("MS Sans Serif");
    label.setFontSize(9.75f);
    label.setFontBold(true);
    label.setAutoSize(autoSize);
    label.setCaption(caption.toStdString());
    if (widenTo > 0) label.setWidth(widenTo);

    QFont stored("MS Sans Serif");
    stored.setPointSizeF(9.75);
    stored.setBold(true);
    const QFont shown = label.widget()->font();
    QCOMPARE(QFontInfo(shown).pixelSize(), QFontInfo(stored).pixelSize() - stepsDown);
    QVERIFY(shown.bold());
    // The stored font reads back as it was given, whatever size shows.
    QCOMPARE(label.FontSize(), 9.75f);
    QCOMPARE(label.FontName(), std::string("MS Sans Serif"));
    if (!autoSize) QCOMPARE(label.Width(), widenTo > 0 ? widenTo : 855.0f);  // the box stays as laid out
}

namespace {
// A style that puts icons on dialog buttons, as some desktops' styles do.
class ButtonIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
}  // namespace

void TestPlatform::messageBoxIsPlainAndFitsItsTitle() {
    registerFontStandIns();
    const QString before = QApplication::style()->name();
    QApplication::setStyle(new ButtonIconStyle(QStyleFactory::create(before)));
    {
        const auto box = makeMessageBox("Please Select File Name", "Choose FileName");
        box->show();
        QCOMPARE(box->windowTitle(), QString("Choose FileName"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 1);
        QVERIFY(box->button(QMessageBox::Ok)->icon().isNull());
        // Wide enough for the title in the title bar's bold font, beside room for the
        // window's icon and three buttons.
        QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        title.setBold(true);
        QVERIFY2(box->width() >= QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 100,
                 qPrintable(QString::number(box->width())));
    }
    QApplication::setStyle(QStyleFactory::create(before));
}

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
