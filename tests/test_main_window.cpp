// The main window as it starts: layout, timers, menus, preview, key printing, ending.
#include "game.h"
#include "platform/application.h"
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "windows/main_window.h"
#include "windows/pictures.h"

#include <QAction>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace windows;

namespace {

struct Game : fixtures::Game {
    platform::Control* control(std::string_view name) {
        for (int n = 0; n < 9; ++n)
            if (name == "Picture1(" + std::to_string(n) + ")") return main.Picture1[n].get();
        for (int n = 0; n < 6; ++n)
            if (name == "Image1(" + std::to_string(n) + ")") return main.Image1[n].get();
        if (name == "Picture2") return &main.Picture2;
        if (name == "Picture3") return &main.Picture3;
        if (name == "Picture4") return &main.Picture4;
        if (name == "Picture5") return &main.Picture5;
        if (name == "Command1") return &main.Command1;
        if (name == "Command2") return &main.Command2;
        if (name == "Command3") return &main.Command3;
        if (name == "Label1") return &main.Label1;
        return nullptr;
    }
    QAction* action(const QString& text) {
        for (QAction* a : main.form.window()->findChildren<QAction*>())
            if (a->text() == text) return a;
        return nullptr;
    }
};

}  // namespace

class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform::registerFontStandIns(); }
    void controlsStandWhereTheyWereDesigned_data();
    void controlsStandWhereTheyWereDesigned();
    void tilesOnTheGridMeetOnScreen();
    void windowAndTimersAtStartUp();
    void windowIconIsTheIconFile();
    void menusAndShortcuts_data();
    void menusAndShortcuts();
    void previewShowsTheBuiltInPicture();
    void activationWipesThePreviewBeforePainting();
    void tilesStartEmpty();
    void endingThePaths_data();
    void endingThePaths();
    void waysToANewGame_data();
    void waysToANewGame();
    void buttonsHaveTheirAccessKeys();
    void pointers_data();
    void pointers();
    void tabStopsAreTheControlsAlone();
    void keysGoWhereTheFocusIs_data();
    void keysGoWhereTheFocusIs();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void heldKeyPressesTheButtonOnce_data();
    void heldKeyPressesTheButtonOnce();
    void menusAndMessagesUseTheControlsFont_data();
    void menusAndMessagesUseTheControlsFont();
};

void TestForm1::controlsStandWhereTheyWereDesigned_data() {
    // Pixel rectangles within the client area, from the designed twips divided by 15 and
    // rounded to the nearest pixel: the second and third tile columns stand at 1245 and
    // 2235 twips, so they overlap by one pixel until the first new game.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<bool>("visible");
    QTest::newRow("tile 0") << "Picture1(0)" << QRect(16, 16, 67, 67) << true;
    QTest::newRow("tile 1, left 1245") << "Picture1(1)" << QRect(83, 16, 67, 67) << true;
    QTest::newRow("tile 2, left 2235") << "Picture1(2)" << QRect(149, 16, 67, 67) << true;
    QTest::newRow("tile 4, top 1240") << "Picture1(4)" << QRect(83, 83, 67, 66) << true;
    QTest::newRow("tile 6, top 2240") << "Picture1(6)" << QRect(16, 149, 67, 67) << true;
    QTest::newRow("the blank") << "Picture1(8)" << QRect(149, 149, 67, 67) << true;
    QTest::newRow("preview") << "Picture2" << QRect(264, 8, 121, 129) << true;
    QTest::newRow("Start/New") << "Command1" << QRect(280, 152, 81, 25) << true;
    QTest::newRow("ChangePicture") << "Command2" << QRect(280, 184, 81, 25) << true;
    QTest::newRow("End") << "Command3" << QRect(280, 216, 81, 25) << true;
    QTest::newRow("resting mascot") << "Image1(0)" << QRect(8, 224, 50, 50) << true;
    QTest::newRow("laughing mascot") << "Image1(5)" << QRect(8, 224, 50, 50) << false;
    // The stores take their pictures' sizes plus a 2-pixel border on each side.
    QTest::newRow("chosen picture, none yet") << "Picture3" << QRect(368, 192, 41, 57) << false;
    QTest::newRow("built-in picture, 350 x 474") << "Picture4" << QRect(24, 272, 354, 478) << false;
    QTest::newRow("finish picture, 198 x 198") << "Picture5" << QRect(16, 16, 202, 202) << false;
}

void TestForm1::controlsStandWhereTheyWereDesigned() {
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    QFETCH(bool, visible);
    Game g;
    platform::Control* c = g.control(name.toStdString());
    QVERIFY(c);
    QCOMPARE(c->widget()->geometry(), pixels);
    QCOMPARE(c->Visible(), visible);
}

void TestForm1::tilesOnTheGridMeetOnScreen() {
    // Once dealt, the columns stand at 240, 1240 and 2240 twips: 82.67 and 149.33 pixels
    // round to 83 and 149, and the tiles meet without overlap or gap.
    Game g;
    g.main.Command1_Click();
    g.lay(fixtures::solvedWithBlankAt(8));
    const std::array<QRect, 3> row = {QRect(16, 16, 67, 67), QRect(83, 16, 66, 67), QRect(149, 16, 67, 67)};
    for (int n = 0; n < 3; ++n) QCOMPARE(g.main.Picture1[n]->widget()->geometry(), row[n]);
    QCOMPARE(g.main.Picture1[4]->widget()->geometry(), QRect(83, 83, 66, 66));
}

// The window's icon, made from images prepared at build time, holds what reading the icon
// files gives: both sizes of the icon, and the 64 x 64 a 2x screen shows for its 32, pixel
// for pixel.
void TestForm1::windowIconIsTheIconFile() {
    Game g;
    const QIcon shown = g.main.form.window()->windowIcon();
    QCOMPARE(shown.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16), QSize(64, 64)}));
    int images = 0;
    for (const char* file : {":/pictures/tavelo.ico", ":/pictures/tavelo@2x.ico"}) {
        QImageReader reader(file);
        for (int n = 0; n < reader.imageCount(); ++n, ++images) {
            QVERIFY(n == 0 || reader.jumpToImage(n));
            QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
            read.setDevicePixelRatio(1);  // the reader takes a name@2x for pixels at twice the size
            const QImage a = shown.pixmap(read.size()).toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(a, read);
        }
    }
    QCOMPARE(images, 3);
}

void TestForm1::windowAndTimersAtStartUp() {
    Game g;
    QCOMPARE(g.main.form.Caption(), std::string("Tavelo"));
    QCOMPARE(g.main.form.client()->size(), QSize(404, 275));
    const QWidget* w = g.main.form.window();
    QCOMPARE(w->minimumSize(), w->maximumSize());  // not resizable
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!w->windowIcon().isNull());
    QCOMPARE(g.main.form.BackColor(), platform::rgb(0, 0, 192));

    QCOMPARE(g.main.state.default_, platform::True);
    QCOMPARE(g.main.state.pos, (std::array<std::int32_t, 3>{240, 1240, 2240}));
    QCOMPARE(g.main.state.idle, std::int16_t(0));
    for (const auto& [timer, interval, enabled] :
         {std::tuple{&g.main.Timer1, 150, false}, std::tuple{&g.main.Timer2, 1, false},
          std::tuple{&g.main.Timer3, 100, true}, std::tuple{&g.main.Timer4, 150, false}}) {
        QCOMPARE(timer->Interval(), interval);
        QCOMPARE(timer->Enabled(), enabled);
    }
    QCOMPARE(g.main.Label1.Caption(), std::string());
    QCOMPARE(g.main.Label1.ForeColor(), platform::rgb(255, 0, 0));
    // The message line sizes itself to its text from its designed corner, 2070, 3360 twips.
    QCOMPARE(g.main.Label1.widget()->geometry().topLeft(), QPoint(138, 224));
    QCOMPARE(g.main.Command1.Caption(), std::string("&Start/New"));
    QCOMPARE(g.main.Command2.Caption(), std::string("&ChangePicture"));
    QCOMPARE(g.main.Command3.Caption(), std::string("&End"));
    QCOMPARE(g.main.form.window()->focusWidget(), g.main.Picture1[0]->widget());
}

void TestForm1::menusAndShortcuts_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("new") << "&New" << "&Game" << QKeySequence(Qt::Key_F1);
    QTest::newRow("change picture") << "&ChangePicture" << "&Game" << QKeySequence(Qt::Key_F2);
    QTest::newRow("quit") << "&Quit" << "&Game" << QKeySequence(Qt::CTRL | Qt::Key_Q);
    QTest::newRow("about") << "&About Tavelo" << "&Option" << QKeySequence();
}

void TestForm1::menusAndShortcuts() {
    QFETCH(QString, entry);
    QFETCH(QString, menu);
    QFETCH(QKeySequence, shortcut);
    Game g;
    QAction* a = g.action(entry);
    QVERIFY(a);
    QCOMPARE(a->shortcut(), shortcut);
    const auto* bar = g.main.form.window()->findChild<QMenuBar*>();
    QVERIFY(bar);
    QStringList menus;
    for (QAction* m : bar->actions()) menus << m->text();
    QCOMPARE(menus, (QStringList{"&Game", "&Option"}));
    bool found = false;
    for (QAction* m : bar->actions())
        if (m->text() == menu) found = m->menu()->actions().contains(a);
    QVERIFY(found);
}

void TestForm1::previewShowsTheBuiltInPicture() {
    Game g;
    // The preview's canvas is the built-in picture stretched: compare a few points with
    // the picture itself at the matching place.
    const QImage preview = platform::canvasImage(g.main.Picture2);
    const QImage picture = platform::pictureImage(pictures::puzzle());
    // The whole box, border included, is stretched over 1815 x 1935 twips (121 x 129 px).
    const double sx = 354.0 / 121.0, sy = 478.0 / 129.0;
    int close = 0;
    const int probes = 25;
    for (int n = 0; n < probes; ++n) {
        const QPoint at(8 + (n % 5) * 24, 8 + (n / 5) * 25);
        const QColor a = preview.pixelColor(at);
        const QColor b = picture.pixelColor(int((at.x() + 0.5) * sx), int((at.y() + 0.5) * sy));
        if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90)
            ++close;
    }
    QVERIFY2(close >= probes * 4 / 5, qPrintable(QString::number(close)));
}

void TestForm1::activationWipesThePreviewBeforePainting() {
    Game g;
    const QColor back = fixtures::colourOf(g.main.Picture2.BackColor());
    const std::array<QPoint, 4> clear = {QPoint(4, 4), QPoint(100, 10), QPoint(10, 100), QPoint(105, 110)};
    // The built-in picture covers the preview, the points above included.
    QImage preview = platform::canvasImage(g.main.Picture2);
    for (QPoint at : clear) QVERIFY(preview.pixelColor(at) != back);

    // A GIF that is transparent but for a green square in its middle.
    QImage ring(60, 60, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    QPainter(&ring).fillRect(20, 20, 20, 20, QColor(0, 255, 0));
    const platform::LoadResult chosen = platform::decodePicture(fixtures::gifOf(ring).toStdString());
    QVERIFY(chosen.ok());
    g.main.Picture3.setPicture(chosen.picture);
    g.main.state.default_ = platform::False;
    // The chooser's Ok shows the main window again, which makes it the active one.
    platform::Form chooser(platform::FormStyle{3000, 3000});
    chooser.Show();
    g.main.form.Show();

    // Behind the transparent parts the preview shows its own back colour, not the
    // picture it showed before.
    preview = platform::canvasImage(g.main.Picture2);
    QCOMPARE(preview.pixelColor(56, 60), QColor(0, 255, 0));
    for (QPoint at : clear) QCOMPARE(preview.pixelColor(at), back);
}

void TestForm1::tilesStartEmpty() {
    Game g;
    for (auto& tile : g.main.Picture1) {
        const QImage canvas = platform::canvasImage(*tile);
        const QColor back = canvas.pixelColor(0, 0);
        for (QPoint at : {QPoint(10, 10), QPoint(31, 31), QPoint(50, 55)}) QCOMPARE(canvas.pixelColor(at), back);
    }
}

void TestForm1::endingThePaths_data() {
    QTest::addColumn<int>("path");
    QTest::newRow("End button") << 0;
    QTest::newRow("Quit menu entry") << 1;
    QTest::newRow("close box") << 2;
}

void TestForm1::endingThePaths() {
    QFETCH(int, path);
    Game g;
    if (path == 0) QTest::mouseClick(g.main.Command3.widget(), Qt::LeftButton);
    if (path == 1) g.action("&Quit")->trigger();
    if (path == 2) g.main.form.window()->close();
    QCOMPARE(g.ended, 1);
}

void TestForm1::waysToANewGame_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("endsTheGame");
    QTest::newRow("Start/New button") << 0 << false;
    QTest::newRow("F1 with the focus on a tile") << 1 << false;
    QTest::newRow("F1 with the focus on a button") << 2 << false;
    QTest::newRow("click on the preview") << 4 << false;
    QTest::newRow("Ctrl+Q") << 5 << true;
}

void TestForm1::waysToANewGame() {
    QFETCH(int, way);
    QFETCH(bool, endsTheGame);
    Game g;
    QWidget* window = g.main.form.window();
    QApplication::setActiveWindow(window);
    switch (way) {
    case 0: QTest::mouseClick(g.main.Command1.widget(), Qt::LeftButton); break;
    case 1: QTest::keyClick(g.main.Picture1[4]->widget(), Qt::Key_F1); break;
    case 2: QTest::keyClick(g.main.Command2.widget(), Qt::Key_F1); break;
    case 4: QTest::mouseClick(g.main.Picture2.widget(), Qt::LeftButton); break;
    case 5: QTest::keyClick(g.main.Picture1[0]->widget(), Qt::Key_Q, Qt::ControlModifier); break;
    }
    // A new game puts every tile on the grid and starts the mascot.
    QCOMPARE(g.main.Timer4.Enabled(), !endsTheGame);
    QCOMPARE(g.cellOf(1) >= 0, !endsTheGame);
    QCOMPARE(g.ended, endsTheGame ? 1 : 0);
}

void TestForm1::buttonsHaveTheirAccessKeys() {
    // A button's access key presses it after a short visible push, so the keys are
    // checked here and pressed for real in the end-to-end run.
    Game g;
    QCOMPARE(static_cast<QPushButton*>(g.main.Command1.widget())->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    QCOMPARE(static_cast<QPushButton*>(g.main.Command2.widget())->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    QCOMPARE(static_cast<QPushButton*>(g.main.Command3.widget())->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
}

void TestForm1::pointers_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("iconPointer");
    QTest::newRow("the window's own surface") << "window" << true;
    for (int n = 0; n < 8; ++n) QTest::newRow(qPrintable(QString("tile %1").arg(n))) << QString("Picture1(%1)").arg(n) << false;
    // Its custom pointer has no pointer picture: the arrow.
    QTest::newRow("the blank tile") << "Picture1(8)" << false;
    QTest::newRow("the preview") << "Picture2" << false;
    QTest::newRow("&Start/New") << "Command1" << false;
    QTest::newRow("&ChangePicture") << "Command2" << false;
    QTest::newRow("&End") << "Command3" << false;
    QTest::newRow("the mascot") << "Image1(0)" << false;
    QTest::newRow("the laughing mascot") << "Image1(5)" << false;
    QTest::newRow("the message label") << "Label1" << false;
}

void TestForm1::pointers() {
    QFETCH(QString, where);
    QFETCH(bool, iconPointer);
    Game g;
    const QWidget* w = where == "window" ? g.main.form.client() : g.control(where.toStdString())->widget();
    // A widget without a pointer of its own shows its parent's: cursor() reports that one.
    QCOMPARE(w->cursor().shape(), iconPointer ? Qt::BitmapCursor : Qt::ArrowCursor);
}

void TestForm1::tabStopsAreTheControlsAlone() {
    Game g;
    QWidget* window = g.main.form.window();
    QApplication::setActiveWindow(window);
    std::vector<QWidget*> stops;
    for (auto& tile : g.main.Picture1) stops.push_back(tile->widget());
    stops.insert(stops.end(), {g.main.Picture2.widget(), g.main.Command1.widget(), g.main.Command2.widget(),
                               g.main.Command3.widget()});
    // Tab walks the thirteen stops and from "&End" goes round to the first tile; Shift+Tab
    // walks back the same way.
    std::vector<QWidget*> walked{QApplication::focusWidget()};
    for (size_t n = 0; n < stops.size(); ++n) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget());
    }
    std::vector<QWidget*> expected = stops;
    expected.push_back(stops.front());
    QCOMPARE(walked, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), stops.back());
}

namespace {
// How the player reaches the key: straight away, after tapping Alt alone, or after
// opening a menu and leaving it with Escape.
enum Lead { Straight, AltTap, MenuEscape };
}  // namespace

void TestForm1::keysGoWhereTheFocusIs_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("lead");
    QTest::addColumn<bool>("prints");
    QTest::newRow("on a tile") << "Picture1(4)" << int(Straight) << false;
    QTest::newRow("on the blank tile") << "Picture1(8)" << int(Straight) << false;
    QTest::newRow("on the preview") << "Picture2" << int(Straight) << false;
    QTest::newRow("on a button") << "Command3" << int(Straight) << false;
    QTest::newRow("on the window itself") << "window" << int(Straight) << true;
    QTest::newRow("after a lone Alt, from a tile") << "Picture1(0)" << int(AltTap) << false;
    QTest::newRow("after a lone Alt, from the window") << "window" << int(AltTap) << false;
    QTest::newRow("after Escape out of a menu, from a tile") << "Picture1(0)" << int(MenuEscape) << false;
    QTest::newRow("after Escape out of a menu, from the window") << "window" << int(MenuEscape) << false;
}

void TestForm1::keysGoWhereTheFocusIs() {
    QFETCH(QString, focus);
    QFETCH(int, lead);
    QFETCH(bool, prints);
    Game g;
    QWidget* window = g.main.form.window();
    QApplication::setActiveWindow(window);
    // The window itself takes the focus from a click on its surface.
    if (focus == "window")
        QTest::mouseClick(g.main.form.client(), Qt::LeftButton, {}, QPoint(300, 260));
    else
        g.control(focus.toStdString())->SetFocus();
    QCOMPARE(QApplication::focusWidget(), focus == "window" ? window : g.control(focus.toStdString())->widget());

    auto* bar = window->findChild<QMenuBar*>();
    QVERIFY(bar);
    if (lead == AltTap) {
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt);
    } else if (lead == MenuEscape) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(!QApplication::activePopupWidget());
    }
    if (lead != Straight) QVERIFY(bar->activeAction());  // the menu bar is active

    QWidget* client = g.main.form.client();
    const QImage before = client->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);  // no access key, no menu's
    QCOMPARE(client->grab().toImage() != before, prints);
    if (lead != Straight) QVERIFY(bar->activeAction());  // the key was the menu bar's
}

void TestForm1::enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

void TestForm1::enterPressesTheFocusedButton() {
    QFETCH(int, key);
    Game g;
    QApplication::setActiveWindow(g.main.form.window());
    g.main.Command1.SetFocus();
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    // "&Start/New" dealt a game: every tile on the grid and the mascot running.
    QVERIFY(g.main.Timer4.Enabled());
    QVERIFY(g.cellOf(1) >= 0);
}

void TestForm1::heldKeyPressesTheButtonOnce_data() { enterPressesTheFocusedButton_data(); }

// A key held down on "&End" arrives as the window system sends it: a press, then a release
// and a press marked as repeats at each beat of the keyboard's auto-repeat, then the last
// release. The button is pressed once.
void TestForm1::heldKeyPressesTheButtonOnce() {
    QFETCH(int, key);
    Game g;
    QApplication::setActiveWindow(g.main.form.window());
    g.main.Command3.SetFocus();
    QWidget* button = QApplication::focusWidget();
    QCOMPARE(button, g.main.Command3.widget());
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    const QString text = key == Qt::Key_Space ? " " : "\r";
    const auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, key, mods, text, repeat);
        QApplication::sendEvent(button, &e);
    };
    send(QEvent::KeyPress, false);
    for (int beat = 0; beat < 5; ++beat) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    QCOMPARE(g.ended, 1);
}

void TestForm1::menusAndMessagesUseTheControlsFont_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("the menu bar") << "bar";
    QTest::newRow("the Game menu") << "&Game";
    QTest::newRow("the Option menu") << "&Option";
    QTest::newRow("a message box's text") << "message";
    QTest::newRow("a message box's button") << "OK";
}

void TestForm1::menusAndMessagesUseTheControlsFont() {
    QFETCH(QString, what);
    Game g;
    auto* bar = g.main.form.window()->findChild<QMenuBar*>();
    const auto box = platform::makeMessageBox("Please Select File Name", "Choose FileName");
    const QWidget* w = nullptr;
    if (what == "bar") w = bar;
    for (QAction* m : bar->actions())
        if (m->text() == what) w = m->menu();
    for (const QLabel* l : box->findChildren<QLabel*>())
        if (what == "message" && l->text() == "Please Select File Name") w = l;
    if (what == "OK") w = box->button(QMessageBox::Ok);
    QVERIFY(w);
    // The font Qt resolves for it is the one the buttons are drawn in.
    const QFontInfo shown(w->font()), button(g.main.Command1.widget()->font());
    QCOMPARE(shown.family(), button.family());
    QCOMPARE(shown.pixelSize(), button.pixelSize());
    QCOMPARE(shown.bold(), false);
}

QTEST_MAIN(TestForm1)
#include "test_main_window.moc"
