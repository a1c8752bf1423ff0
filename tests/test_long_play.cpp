// A long, seeded stream of what a player does, checking after every event what a player relies on.
#include "board/check.h"
#include "game.h"
#include "solver.h"
#include "windows/about_window.h"
#include "windows/picture_chooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <set>
#include <sys/stat.h>

using fixtures::Game;

class TestLongPlay : public QObject {
    Q_OBJECT

private slots:
    void longPlay_data();
    void longPlay();
};

namespace {

// A folder of pictures a player might point at: good ones and bad ones.
void makeFolder(const QString& dir) {
    fixtures::nineColours(90, 60).save(dir + "/ninths.bmp");
    fixtures::nineColours(120, 120).save(dir + "/square.jpg");
    fixtures::nineColours(30, 90).save(dir + "/TALL.GIF");
    QFile empty(dir + "/empty.bmp");
    empty.open(QIODevice::WriteOnly);
    QFile junk(dir + "/junk.jpg");
    junk.open(QIODevice::WriteOnly);
    junk.write("this is not a picture at all");
    QFile cut(dir + "/cut.gif");
    cut.open(QIODevice::WriteOnly);
    cut.write("GIF89a\x40\x00\x40\x00\xF0", 11);
    ::mkfifo(QFile::encodeName(dir + "/pipe.bmp").constData(), 0600);
}

struct Player {
    Game g;
    std::mt19937 chance;
    bool dealt = false;
    bool won = false;
    int messages = 0;
    int wins = 0;

    explicit Player(std::uint32_t seed) : chance(seed) {
        g.rnd.seed(seed);
        platform::setMessageBoxHandler([this](const std::string&, const std::string&) { ++messages; });
    }
    ~Player() { platform::setMessageBoxHandler(nullptr); }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(chance); }

    // Every tile on its home cell, the blank in the bottom-right corner.
    static constexpr std::array<int, 9> kHome = {0, 1, 2, 3, 4, 5, 6, 7, 8};

    // A win is the move, in a dealt game, that puts every tile home: judged from where the
    // tiles stand, not from anything the game itself decides.
    void click(int tile) {
        const auto before = g.cells();
        g.main.Picture1_Click(std::int16_t(tile));
        const auto after = g.cells();
        if (dealt && !won && after != before && after == kHome) {
            won = true;
            ++wins;
        }
    }

    void newGame() {
        g.main.Command1_Click();
        dealt = true;
        won = false;
    }

    void solve() {
        if (!dealt || won) return;
        const auto clicks = fixtures::solve(g.cells());
        QVERIFY(clicks);
        for (int tile : *clicks) click(tile);
        QVERIFY(won);
    }

    void useChooser() {
        g.main.Command2_Click();
        windows::Form3* chooser = g.main.chooser();
        QVERIFY(chooser);
        if (pick(3) == 0) chooser->Combo1.setListIndex(pick(3));
        const int files = chooser->File1.ListCount();
        if (files > 0 && pick(4) != 0) chooser->File1.setListIndex(pick(files));
        if (pick(3) == 0) g.main.form.becameActive();  // a trip to the main window and back
        if (pick(2) == 0) {
            chooser->form.becameActive();
            chooser->Command2_Click();
        } else {
            chooser->Command3_Click();
        }
    }

    void useAbout() {
        g.main.menuabout_Click();
        if (pick(2) == 0) g.main.menuabout_Click();
        QVERIFY(g.main.about());
        g.main.about()->Command1_Click();
    }

    void checkInvariants(int event) {
        const QByteArray where = QString("event %1").arg(event).toLatin1();
        if (dealt) {
            const auto cells = g.cells();
            const std::set<int> distinct(cells.begin(), cells.end());
            QVERIFY2(distinct.size() == 9 && !distinct.contains(-1), where);
        }
        QVERIFY2(g.visibleFrames() == 1, where);
        // Locked exactly from a win to a new game, and the won board stays as it was won.
        QVERIFY2(g.main.Timer1.Enabled() == won, where);
        if (won) QVERIFY2(g.cells() == kHome, where);
        if (g.main.state.default_ == platform::False)
            QVERIFY2(!g.main.Picture3.picture().isNull(), where);
    }
};

}  // namespace

void TestLongPlay::longPlay_data() {
    QTest::addColumn<std::uint32_t>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2024") << 2024u;
    QTest::newRow("seed 77777") << 77777u;
}

void TestLongPlay::longPlay() {
    QFETCH(std::uint32_t, seed);
    QTemporaryDir dir;
    makeFolder(dir.path());
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());

    Player player(seed);
    double idleHours = 0;
    for (int event = 0; event < 4000; ++event) {
        const int roll = player.pick(1000);
        if (roll < 450) {
            player.click(player.pick(9));
        } else if (roll < 520) {
            player.newGame();
        } else if (roll < 780) {
            player.g.clock.advance(player.pick(5000));
        } else if (roll < 782 && idleHours < 14) {
            const double hours = 1 + player.pick(4);
            idleHours += hours;
            player.g.clock.advance(hours * 3600 * 1000);
        } else if (roll < 880) {
            player.useChooser();
        } else if (roll < 920) {
            player.useAbout();
        } else if (roll < 935) {
            player.solve();
        } else if (roll < 990) {
            player.g.clock.advance(30000 + player.pick(2000));  // long enough for the smiley
        } else {
            QCoreApplication::processEvents();  // closed windows are discarded
        }
        if (QTest::currentTestFailed()) QFAIL(qPrintable(QString("seed %1, event %2").arg(seed).arg(event)));
        player.checkInvariants(event);
        if (QTest::currentTestFailed()) return;
    }
    QDir::setCurrent(before);
    // The stream really went through the game's paths.
    QVERIFY(player.wins > 0);
    QVERIFY(player.messages > 0);
    QVERIFY(idleHours > 0);
}

QTEST_MAIN(TestLongPlay)
#include "test_long_play.moc"
