// The game's own title bars, on a Wayland desktop: no maximise button on windows that
// cannot be resized, the toolkit's frame gone, the bar above what the window holds, and the
// close and minimise buttons doing what they say. Runs only under a Wayland compositor:
// e2e/wayland_window.py starts one, runs this, and reads from the protocol log that the
// minimise button reached the compositor.
#include "game.h"
#include "platform/qt_access.h"
#include "windows/about_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace {

struct Opened {
    fixtures::Game game;
    std::unique_ptr<QMessageBox> box;
    QWidget* window = nullptr;
};

// Opens the window a row names: the game's main window, its About window, or a message
// box raised from the main window.
void open(Opened& o, const QString& which) {
    if (which == "main window") {
        o.window = o.game.main.form.window();
    } else if (which == "About window") {
        o.game.main.menuabout_Click();
        o.window = o.game.main.about()->form.window();
    } else {
        o.box = platform::makeMessageBox("The file is not a picture the game can open.", "Message",
                                         o.game.main.form.window());
        o.box->show();
        o.window = o.box.get();
    }
}

QWidget* titleBar(QWidget* window) { return window->findChild<QWidget*>("titleBar", Qt::FindDirectChildrenOnly); }

// The bar's buttons from left to right, by name.
QStringList buttons(QWidget* bar) {
    QList<QAbstractButton*> found = bar->findChildren<QAbstractButton*>();
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QStringList names;
    for (const QAbstractButton* b : found)
        if (b->isVisible()) names << b->objectName();
    return names;
}

}  // namespace

class TestTitleBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
        platform::registerFontStandIns();
    }

    void windows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("main window") << "main window" << QStringList{"minimise", "close"};
        QTest::newRow("About window") << "About window" << QStringList{"close"};
        QTest::newRow("message box") << "message box" << QStringList{"close"};
    }

    // The bar carries the buttons the window allows, never a maximise button, and the
    // toolkit puts no frame of its own around the window.
    void windows() {
        QFETCH(QString, window);
        QFETCH(QStringList, buttons);
        Opened o;
        open(o, window);
        QVERIFY(QTest::qWaitForWindowExposed(o.window));
        QCOMPARE(o.window->windowHandle()->frameMargins(), QMargins());
        QWidget* bar = titleBar(o.window);
        QVERIFY(bar);
        QCOMPARE(::buttons(bar), buttons);
        QCOMPARE(bar->geometry(), QRect(0, 0, o.window->width(), bar->height()));
        QVERIFY(bar->height() > 0);
        // Everything else the window holds stands below the bar.
        for (QWidget* child : o.window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child != bar && child->isVisible())
                QVERIFY2(child->y() >= bar->height(), qPrintable(child->metaObject()->className()));
    }

    // The main window's client area keeps its size in twips, below the menu bar, which
    // stands below the title bar.
    void clientAreaKeepsItsSize() {
        Opened o;
        open(o, "main window");
        QVERIFY(QTest::qWaitForWindowExposed(o.window));
        const QWidget* client = o.game.main.form.client();
        QCOMPARE(client->size(), QSize(404, 275));
        const QMenuBar* menus = o.window->findChild<QMenuBar*>();
        QVERIFY(menus);
        QCOMPARE(menus->geometry().topLeft(), QPoint(0, titleBar(o.window)->height()));
        QCOMPARE(client->mapTo(o.window, QPoint(0, 0)), QPoint(0, menus->geometry().bottom() + 1));
    }

    void closeButton_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << "main window";
        QTest::newRow("About window") << "About window";
        QTest::newRow("message box") << "message box";
    }

    // The close button closes the window the way its close box does: the main window ends
    // the game, the others go and leave the game running.
    void closeButton() {
        QFETCH(QString, window);
        Opened o;
        open(o, window);
        QVERIFY(QTest::qWaitForWindowExposed(o.window));
        auto* close = titleBar(o.window)->findChild<QAbstractButton*>("close");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        if (window == "main window") {
            QCOMPARE(o.game.ended, 1);
        } else {
            QTRY_VERIFY(!o.window->isVisible());
            QCOMPARE(o.game.ended, 0);
            QVERIFY(o.game.main.form.isShown());
        }
    }

    // The minimise button asks the compositor to minimise the main window; the protocol log
    // shows the request, which the script that runs this test reads.
    void minimiseButton() {
        Opened o;
        open(o, "main window");
        QVERIFY(QTest::qWaitForWindowExposed(o.window));
        auto* minimise = titleBar(o.window)->findChild<QAbstractButton*>("minimise");
        QVERIFY(minimise);
        QTest::mouseClick(minimise, Qt::LeftButton);
        QCOMPARE(o.game.ended, 0);
        // A window shown after it is shown once the compositor has answered: by then the
        // compositor has had the request, which went before on the same connection.
        o.game.main.menuabout_Click();
        QVERIFY(QTest::qWaitForWindowExposed(o.game.main.about()->form.window()));
    }
};

QTEST_MAIN(TestTitleBar)
#include "test_title_bar.moc"
