// The About window: what it says, one window however often it is asked for, and both
// ways of closing it leave the game as it was.
#include "game.h"
#include "platform/qt_access.h"
#include "windows/about_window.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using windows::Form2;

namespace {

struct Game : fixtures::Game {
    Form2& open() {
        main.menuabout_Click();
        return *main.about();
    }
    // What the game shows and holds, to tell that nothing changed.
    struct Shown {
        platform::Flag flag;
        std::array<std::int32_t, 3> pos;
        QImage chosen, preview;
        std::vector<QImage> tiles;
        std::vector<std::pair<float, float>> places;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        Shown s{main.state.default_, main.state.pos, platform::pictureImage(main.Picture3.picture()),
                platform::canvasImage(main.Picture2), {}, {}};
        for (const auto& t : main.Picture1) {
            s.tiles.push_back(platform::canvasImage(*t));
            s.places.emplace_back(t->Left(), t->Top());
        }
        return s;
    }
    static int aboutWindowsShown() {
        int n = 0;
        for (const QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && w->windowTitle() == "About Tavelo" ? 1 : 0;
        return n;
    }
};

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform::registerFontStandIns(); }
    void saysWhatTheGameIs();
    void askingTwiceKeepsOneWindow();
    void closing_data();
    void closing();
};

void TestAbout::saysWhatTheGameIs() {
    Game g;
    // Through the menu entry, as the player opens it.
    QAction* entry = nullptr;
    for (QAction* a : g.main.form.window()->findChildren<QAction*>())
        if (a->text() == "&About Tavelo") entry = a;
    QVERIFY(entry);
    entry->trigger();
    Form2* about = g.main.about();
    QVERIFY(about);
    QVERIFY(about->form.isShown());
    QCOMPARE(about->form.Caption(), std::string("About Tavelo"));
    QCOMPARE(about->Label1.Caption(), std::string("Tavelo    V 0.1"));
    QCOMPARE(about->Label1.ForeColor(), platform::rgb(255, 0, 255));
    QCOMPARE(about->Label2.Caption(), std::string("Create By "));
    QCOMPARE(about->Label3.Caption(), std::string(windows::kAuthor));
    QCOMPARE(about->Label4.Caption(), std::string("E-Mail"));
    QCOMPARE(about->Label5.Caption(), std::string(windows::kAuthorMail));
    QCOMPARE(about->Command1.Caption(), std::string("&Ok"));
}

void TestAbout::askingTwiceKeepsOneWindow() {
    // The player moves the open window aside and asks for About again: the window they
    // moved comes back where they left it, and no second one opens (a new window would
    // open centred on the screen).
    Game g;
    QWidget* window = g.open().form.window();
    const QPoint centred = window->pos();
    const QPoint aside = centred + QPoint(-120, 75);
    window->move(aside);
    QCOMPARE(window->pos(), aside);
    QWidget* again = g.open().form.window();
    QCOMPARE(Game::aboutWindowsShown(), 1);
    QCOMPARE(again->pos(), aside);
    QVERIFY(again->isVisible());
}

void TestAbout::closing_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("&Ok") << false;
    QTest::newRow("close box") << true;
}

void TestAbout::closing() {
    QFETCH(bool, closeBox);
    Game g;
    g.main.Command1_Click();  // a game in play, for there to be something to disturb
    const auto before = g.shown();
    Form2& about = g.open();
    if (closeBox)
        about.form.window()->close();
    else
        QTest::mouseClick(about.Command1.widget(), Qt::LeftButton);
    QVERIFY(!about.form.isShown());
    QCOMPARE(Game::aboutWindowsShown(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(g.main.about(), nullptr);
    QVERIFY(g.shown() == before);
    QVERIFY(g.main.form.isShown());
    QCOMPARE(g.ended, 0);
    // Asked for again, a fresh window opens.
    QVERIFY(g.open().form.isShown());
    QCOMPARE(Game::aboutWindowsShown(), 1);
}

QTEST_MAIN(TestAbout)
#include "test_about.moc"
