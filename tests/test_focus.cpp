// Where the keyboard is, as the player sees it: the focus mark on every control that takes
// the focus, from the moment its window opens, and the menu bar's title while the menu bar
// holds the keyboard. Each is read from a grab of the control, focused and not.
#include "fixtures.h"
#include "game.h"
#include "windows/about_window.h"
#include "windows/picture_chooser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The contrast of two colours as the accessibility guidelines measure it, from 1 (the same
// brightness) to 21 (black on white); a focus mark needs 3 against what it stands out from.
double luminance(QColor c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double contrast(QColor a, QColor b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
constexpr double kPlain = 3.0;

QImage grabbed(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// What the focus adds to a control: the pixels that change, counted where they stand out
// from the window's colour and where they stand out from what the control shows beneath.
struct Mark {
    int againstWindow = 0;
    int againstBeneath = 0;
    QRect spread;  // where the pixels that stand out from the window's colour lie
};

Mark markBetween(const QImage& focused, const QImage& unfocused, QColor window) {
    Mark m;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            const QColor on = focused.pixelColor(x, y), off = unfocused.pixelColor(x, y);
            if (on == off) continue;
            if (contrast(on, window) >= kPlain) {
                ++m.againstWindow;
                m.spread |= QRect(x, y, 1, 1);
            }
            if (contrast(on, off) >= kPlain) ++m.againstBeneath;
        }
    return m;
}

// The game with its three windows to hand, the chooser opened on a folder of its own.
struct Windows : fixtures::Game {
    QTemporaryDir folder;

    explicit Windows(bool withPicture) {
        if (withPicture) {
            QFile f(folder.filePath("nine.bmp"));
            f.open(QIODevice::WriteOnly);
            f.write(fixtures::encoded(fixtures::nineColours(30, 30), "bmp"));
        }
        QDir::setCurrent(folder.path());
    }
    ~Windows() { QDir::setCurrent(QDir::tempPath()); }

    platform::Form& open(const QString& window) {
        if (window == "chooser") {
            main.Command2_Click();
            return main.chooser()->form;
        }
        if (window == "About") {
            main.menuabout_Click();
            return main.about()->form;
        }
        return main.form;
    }

    platform::Control* control(const QString& window, const QString& name) {
        if (window == "chooser") {
            windows::Form3& c = *main.chooser();
            const std::pair<const char*, platform::Control*> all[] = {
                {"Drive1", &c.Drive1},     {"Dir1", &c.Dir1},         {"File1", &c.File1},
                {"Combo1", &c.Combo1},     {"Command2", &c.Command2}, {"Command3", &c.Command3},
                {"Picture1", &c.Picture1},
            };
            for (const auto& [n, ctl] : all)
                if (name == n) return ctl;
            return nullptr;
        }
        if (window == "About") return name == "Command1" ? &main.about()->Command1 : nullptr;
        for (int n = 0; n < 9; ++n)
            if (name == QString("Picture1(%1)").arg(n)) return main.Picture1[n].get();
        if (name == "Picture2") return &main.Picture2;
        if (name == "Command1") return &main.Command1;
        if (name == "Command2") return &main.Command2;
        if (name == "Command3") return &main.Command3;
        return nullptr;
    }
};

}  // namespace

class TestFocus : public QObject {
    Q_OBJECT

private slots:
    void focusShowsPlainly_data();
    void focusShowsPlainly();
    void menuBarShowsTheTitleThatHasTheKeyboard_data();
    void menuBarShowsTheTitleThatHasTheKeyboard();
    void leavingTheMenuBarGivesTheFocusBack_data();
    void leavingTheMenuBarGivesTheFocusBack();
};

void TestFocus::focusShowsPlainly_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("atOpening");     // the focus as the window opens, or given by the game
    QTest::addColumn<bool>("withPicture");   // a file the chooser's file list shows
    QTest::newRow("main: tile 0, at start-up") << "main" << "Picture1(0)" << true << true;
    QTest::newRow("main: the blank tile") << "main" << "Picture1(8)" << false << true;
    QTest::newRow("main: the preview") << "main" << "Picture2" << false << true;
    QTest::newRow("main: &Start/New") << "main" << "Command1" << false << true;
    QTest::newRow("main: &ChangePicture") << "main" << "Command2" << false << true;
    QTest::newRow("main: &End") << "main" << "Command3" << false << true;
    QTest::newRow("chooser: the drive list, as it opens") << "chooser" << "Drive1" << true << true;
    QTest::newRow("chooser: the folder list") << "chooser" << "Dir1" << false << true;
    QTest::newRow("chooser: the file list, nothing selected") << "chooser" << "File1" << false << true;
    QTest::newRow("chooser: the file list, empty") << "chooser" << "File1" << false << false;
    QTest::newRow("chooser: the type box") << "chooser" << "Combo1" << false << true;
    QTest::newRow("chooser: Ok") << "chooser" << "Command2" << false << true;
    QTest::newRow("chooser: Close") << "chooser" << "Command3" << false << true;
    QTest::newRow("chooser: the preview") << "chooser" << "Picture1" << false << true;
    QTest::newRow("About: &Ok, as it opens") << "About" << "Command1" << true << true;
}

// The focused control shows a mark that stands out both from the window's colour and from
// what lies beneath it, across at least half of the control; unfocused, the mark is gone.
void TestFocus::focusShowsPlainly() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(bool, atOpening);
    QFETCH(bool, withPicture);
    Windows g(withPicture);
    platform::Form& form = g.open(window);
    QApplication::setActiveWindow(form.window());
    platform::Control* c = g.control(window, name);
    QVERIFY(c);
    QWidget* w = c->widget();
    const auto holdsFocus = [w] { return w == QApplication::focusWidget() || w->isAncestorOf(QApplication::focusWidget()); };

    if (!atOpening) c->SetFocus();
    QVERIFY2(holdsFocus(), "the control does not hold the focus");
    const QImage focused = grabbed(w);
    form.window()->setFocus();  // the window's own surface takes it
    QVERIFY(!holdsFocus());
    const QImage unfocused = grabbed(w);

    const QColor back = fixtures::colourOf(form.BackColor());
    const Mark m = markBetween(focused, unfocused, back);
    const QString seen = QString("%1 pixels stand out from the window, %2 from beneath, across %3 of %4")
                             .arg(m.againstWindow).arg(m.againstBeneath).arg(m.spread.width()).arg(w->width());
    QVERIFY2(m.againstWindow >= 30, qPrintable(seen));
    QVERIFY2(m.againstBeneath >= 30, qPrintable(seen));
    QVERIFY2(m.spread.width() >= w->width() / 2, qPrintable(seen));
}

void TestFocus::menuBarShowsTheTitleThatHasTheKeyboard_data() {
    QTest::addColumn<QString>("lead");
    QTest::addColumn<int>("title");
    QTest::newRow("a lone Alt") << "Alt" << 0;
    QTest::newRow("Escape out of the Game menu") << "Alt+G" << 0;
    QTest::newRow("Escape out of the Option menu") << "Alt+O" << 1;
}

// While the menu bar holds the keyboard its chosen title is highlighted, plainly, and the
// other title is not; once the bar lets the keyboard go, the bar looks as it did.
void TestFocus::menuBarShowsTheTitleThatHasTheKeyboard() {
    QFETCH(QString, lead);
    QFETCH(int, title);
    Windows g(true);
    QWidget* window = g.main.form.window();
    QApplication::setActiveWindow(window);
    g.main.Picture1[0]->SetFocus();
    auto* bar = window->findChild<QMenuBar*>();
    QVERIFY(bar);
    const QImage before = grabbed(bar);

    if (lead == "Alt") {
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    } else {
        QTest::keyClick(QApplication::focusWidget(), lead == "Alt+G" ? Qt::Key_G : Qt::Key_O, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(!QApplication::activePopupWidget());
    }
    QCOMPARE(bar->activeAction(), bar->actions().at(title));
    const QImage held = grabbed(bar);

    const QColor back = before.pixelColor(before.width() - 2, before.height() / 2);
    for (int n = 0; n < bar->actions().size(); ++n) {
        const QRect r = bar->actionGeometry(bar->actions().at(n)) & before.rect();
        int standOut = 0, changed = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor now = held.pixelColor(x, y);
                if (now == before.pixelColor(x, y)) continue;
                ++changed;
                if (contrast(now, back) >= kPlain) ++standOut;
            }
        const QString seen = QString("title %1: %2 of %3 pixels stand out, %4 changed")
                                 .arg(n).arg(standOut).arg(r.width() * r.height()).arg(changed);
        if (n == title)
            QVERIFY2(standOut * 3 >= r.width() * r.height(), qPrintable(seen));  // a third of the title at least
        else
            QVERIFY2(changed == 0, qPrintable(seen));
    }

    // Escape gives the keyboard back to the window, and the highlight goes with it.
    QTest::keyClick(bar, Qt::Key_Escape);
    QVERIFY(!bar->activeAction());
    QCOMPARE(grabbed(bar), before);
}

void TestFocus::leavingTheMenuBarGivesTheFocusBack_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("Alt, Alt+O, Escape, Escape") << QStringList{"Alt", "Alt+O", "Escape", "Escape"};
    QTest::newRow("Alt+G, Escape, Alt+O, Escape, Escape")
        << QStringList{"Alt+G", "Escape", "Alt+O", "Escape", "Escape"};
    QTest::newRow("Alt, Escape") << QStringList{"Alt", "Escape"};
    QTest::newRow("Alt+O, Escape, Escape") << QStringList{"Alt+O", "Escape", "Escape"};
    QTest::newRow("Alt, Alt") << QStringList{"Alt", "Alt"};
    QTest::newRow("Alt+G, Escape, Alt") << QStringList{"Alt+G", "Escape", "Alt"};
    QTest::newRow("Alt, Alt+O, Escape, Alt") << QStringList{"Alt", "Alt+O", "Escape", "Alt"};
}

// Into the menu bar and out again by the keyboard alone: the control that had the focus has
// it again, and the space bar presses it.
void TestFocus::leavingTheMenuBarGivesTheFocusBack() {
    QFETCH(QStringList, keys);
    Windows g(true);
    QWidget* window = g.main.form.window();
    QApplication::setActiveWindow(window);
    g.main.Command1.SetFocus();
    QCOMPARE(QApplication::focusWidget(), g.main.Command1.widget());
    auto* bar = window->findChild<QMenuBar*>();
    QVERIFY(bar);

    // Each key goes where the keyboard is: an open menu, else the widget with the focus.
    const auto to = [] {
        if (QWidget* menu = QApplication::activePopupWidget()) return menu;
        return QApplication::focusWidget();
    };
    for (const QString& key : keys) {
        QWidget* at = to();
        QVERIFY2(at, qPrintable("nothing takes " + key));
        if (key == "Alt") {
            QTest::keyPress(at, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(to(), Qt::Key_Alt);
        } else if (key == "Escape") {
            QTest::keyClick(at, Qt::Key_Escape);
        } else {
            // Alt held down, the letter, then Alt let go.
            QTest::keyPress(at, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyClick(to(), key == "Alt+G" ? Qt::Key_G : Qt::Key_O, Qt::AltModifier);
            QTest::keyRelease(to(), Qt::Key_Alt);
            QVERIFY2(QApplication::activePopupWidget(), qPrintable(key + " opened no menu"));
        }
    }
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(!bar->activeAction());
    QCOMPARE(QApplication::focusWidget(), g.main.Command1.widget());

    // The space bar deals: every tile stands on the grid (the second column stood off it
    // until the first game), and the tiles show the picture.
    const auto before = g.shown();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY2(!(g.shown() == before), "the space bar dealt no game");
    for (int n = 0; n < 9; ++n) QVERIFY2(g.cellOf(n) >= 0, qPrintable(QString("tile %1 is off the grid").arg(n)));
}

QTEST_MAIN(TestFocus)
#include "test_focus.moc"
