// A picture file dropped on the main window, or named on the command line, comes in the one
// way the chooser's "Ok" takes a file; anything that cannot be a picture changes nothing.
#include "fixtures.h"
#include "game.h"
#include "picture_files.h"
#include "pictures/client/decoder.h"
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "windows/main_window.h"
#include "windows/picture_chooser.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <memory>

using platform::PictureError;
Q_DECLARE_METATYPE(PictureError)

namespace {

using fixtures::encoded;

QImage flat(QColor c) {
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

struct Message {
    std::string text, title;
};

// The game on a folder of pictures, good and bad, with the message boxes it shows.
struct Desk : fixtures::Game {
    QTemporaryDir dir;
    std::vector<Message> messages;

    Desk() {
        write("nine.bmp", encoded(fixtures::nineColours(150, 150), "bmp"));
        write("red.jpg", encoded(flat(Qt::red), "jpeg"));
        write("notes.txt", "not a picture\n");
        write("two\nlines.txt", "not a picture either\n");
        write("damaged.jpg", encoded(fixtures::nineColours(90, 90), "jpeg").left(60) + QByteArray(200, 'Z'));
        write("empty.bmp", "");
        // Its scans' headers alone: a progressive JPEG the check costs just past the least
        // cap, which the tests' decoder is held to.
        write("huge.jpg", picture_files::jpeg({.width = 8192, .height = 3969, .components = 3, .progressive = true,
                                               .data = false}));
        QFile big(dir.filePath("big.jpg"));
        big.open(QIODevice::WriteOnly);
        big.resize(platform::kMaxPictureFileBytes + 1);  // sparse: takes no room on the disk
        ::mkfifo(path("pipe.bmp").c_str(), 0600);
        QDir(dir.path()).mkdir("folder.gif");
        platform::setMessageBoxHandler([this](const std::string& text, const std::string& title) {
            messages.push_back({text, title});
        });
    }
    ~Desk() { platform::setMessageBoxHandler(nullptr); }

    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }


    // Drags `data` over the main window and lets go, as the window system delivers a drop
    // (the handler runs once the drop is over). The result is whether the window took it;
    // `action` is what it told the source it did with the files.
    Qt::DropAction action = Qt::IgnoreAction;
    bool drop(const QMimeData* data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
        const bool taken = letGo(data, offered);
        QCoreApplication::sendPostedEvents();
        return taken;
    }
    // The same up to the moment the drop is over, before its handler has run.
    bool letGo(const QMimeData* data, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
        QWidget* window = main.form.window();
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, offered, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        const bool entered = enter.isAccepted();
        if (entered) {
            QDragMoveEvent move(at, offered, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &move);
            if (!move.isAccepted()) return false;
            action = move.dropAction();
        }
        QDropEvent dropped(QPointF(at), offered, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        if (dropped.isAccepted()) action = dropped.dropAction();
        return entered && dropped.isAccepted();
    }
    // A picture whose decoder hangs while TAVELO_DECODER_FAULT is set, and the main window
    // with the keyboard, settled.
    bool slowPictureAndKeyboard() {
        write("slow.bmp", encoded(fixtures::nineColours(30, 30), "bmp") + "TAVELO-PLANTED-FAULT");
        QWidget* window = main.form.window();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) return false;
        QCoreApplication::processEvents();
        return true;
    }
    static std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(list);
        return data;
    }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // The preview shows the nine-colour picture, each ninth where it belongs, and the tiles
    // are blank.
    void showsNineColoursToCut() const {
        QCOMPARE(main.state.default_, platform::False);
        QCOMPARE(main.Picture3.picture().pixelWidth(), 150);
        for (const auto& tile : main.Picture1) {
            const QImage t = platform::canvasImage(*tile);
            QCOMPARE(t.pixelColor(t.width() / 2, t.height() / 2), fixtures::colourOf(tile->BackColor()));
        }
        const QImage preview = platform::canvasImage(main.Picture2);
        const double across = 121.0 * 150 / 154, down = 129.0 * 150 / 154;
        for (int n = 0; n < 9; ++n) {
            const QPoint at(int((n % 3 + 0.5) * across / 3), int((n / 3 + 0.5) * down / 3));
            QCOMPARE(fixtures::ninthOf(preview.pixelColor(at)), n);
        }
    }
};

}  // namespace

class TestWaysIn : public QObject {
    Q_OBJECT
private slots:
    void droppedPictureIsTakenAsOkTakesIt();
    void dropOfSeveralTakesTheFirst();
    void refusedDropsChangeNothing_data();
    void refusedDropsChangeNothing();
    void badFileTellsWhatTheChooserTells_data();
    void badFileTellsWhatTheChooserTells();
    void chooserOkAndADropLeaveTheSameGame();
    void decodingStartsAsSoonAsTheFileIsNamed();
    void escapeOrQuitWhileADropLoads_data();
    void escapeOrQuitWhileADropLoads();
    void aDropTakenAsksForTheKeyboard_data();
    void aDropTakenAsksForTheKeyboard();
    void escapeBeforeTheDropsHandlerRuns();
};

void TestWaysIn::droppedPictureIsTakenAsOkTakesIt() {
    Desk g;
    g.main.Command1_Click();  // a game on the built-in picture, so that the tiles show something
    QVERIFY(g.main.form.isActive());
    QVERIFY(g.drop(Desk::urls({g.file("nine.bmp")}).get()));
    QCOMPARE(g.action, Qt::CopyAction);  // offered a move too: the file stays where it is
    QVERIFY(g.messages.empty());
    g.showsNineColoursToCut();
    g.main.Command1_Click();
    for (int n = 0; n < 8; ++n) QCOMPARE(fixtures::ninthOf(g.centre(n)), n);
}

void TestWaysIn::dropOfSeveralTakesTheFirst() {
    {
        Desk g;
        QVERIFY(g.drop(Desk::urls({g.file("nine.bmp"), g.file("red.jpg")}).get()));
        g.showsNineColoursToCut();
    }
    // The first is bad: it is the one tried, and nothing is taken.
    Desk g;
    const auto before = g.shown();
    QVERIFY(g.drop(Desk::urls({g.file("notes.txt"), g.file("nine.bmp")}).get()));
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(g.messages[0].text.substr(0, 11), std::string("\"notes.txt\""));
    QVERIFY(g.shown() == before);
}

void TestWaysIn::refusedDropsChangeNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a web address") << "web";
    QTest::newRow("a local file and a web address") << "mixed";
    QTest::newRow("text, no files") << "text";
    QTest::newRow("a file the source only lets go of by moving") << "move only";
    QTest::newRow("on the chooser") << "chooser";
}

void TestWaysIn::refusedDropsChangeNothing() {
    QFETCH(QString, kind);
    Desk g;
    const auto before = g.shown();
    std::unique_ptr<QMimeData> data;
    if (kind == "web") data = Desk::urls({QUrl("https://example.org/nine.bmp")});
    if (kind == "mixed") data = Desk::urls({g.file("nine.bmp"), QUrl("https://example.org/red.jpg")});
    if (kind == "text") {
        data = std::make_unique<QMimeData>();
        data->setText(g.dir.filePath("nine.bmp"));
    }
    if (kind == "move only" || kind == "chooser") data = Desk::urls({g.file("nine.bmp")});
    if (kind == "chooser") {
        g.main.Command2_Click();
        QWidget* window = g.main.chooser()->form.window();
        QDragEnterEvent enter(window->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent dropped(QPointF(window->rect().center()), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        QVERIFY(!dropped.isAccepted());
        QCoreApplication::sendPostedEvents();
    } else {
        QVERIFY(!g.drop(data.get(), kind == "move only" ? Qt::MoveAction : Qt::CopyAction | Qt::MoveAction));
    }
    QVERIFY(g.messages.empty());
    QVERIFY(g.shown() == before);
    QVERIFY(QFile::exists(g.dir.filePath("nine.bmp")));
}

void TestWaysIn::badFileTellsWhatTheChooserTells_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<PictureError>("error");
    QTest::addColumn<QString>("shown");  // the name as the message writes it
    // Why, as the message says it for a name from outside and in the chooser; where both
    // are empty, the sentence the loader has for the error.
    QTest::addColumn<QString>("outsideWhy");
    QTest::addColumn<QString>("chooserWhy");
    QTest::newRow("missing") << "nowhere.bmp" << PictureError::Missing << "nowhere.bmp"
                             << "There is no file of that name." << "The file is not there any more.";
    QTest::newRow("a folder") << "folder.gif" << PictureError::NotAFile << "folder.gif" << "" << "";
    QTest::newRow("a pipe") << "pipe.bmp" << PictureError::NotAFile << "pipe.bmp" << "" << "";
    QTest::newRow("damaged") << "damaged.jpg" << PictureError::Damaged << "damaged.jpg" << "" << "";
    QTest::newRow("empty") << "empty.bmp" << PictureError::Empty << "empty.bmp" << "" << "";
    QTest::newRow("too large") << "big.jpg" << PictureError::TooBig << "big.jpg" << "" << "";
    QTest::newRow("past the memory the machine can spare") << "huge.jpg" << PictureError::TooManyPixels << "huge.jpg" << ""
                                                           << "";
    QTest::newRow("not a picture") << "notes.txt" << PictureError::NotAPicture << "notes.txt" << "" << "";
    QTest::newRow("a newline in its name")
        << "two\nlines.txt" << PictureError::NotAPicture << "two\\nlines.txt" << "" << "";
}

// Dropped, or named on the command line (which the game takes in just as it starts), a bad
// file gets the chooser's own words for it, under the main window's caption; only a name
// that leads to no file is told so, where the chooser tells of a file that went.
void TestWaysIn::badFileTellsWhatTheChooserTells() {
    QFETCH(QString, name);
    QFETCH(PictureError, error);
    QFETCH(QString, shown);
    QFETCH(QString, outsideWhy);
    QFETCH(QString, chooserWhy);
    const std::string about = "\"" + shown.toStdString() + "\" cannot be used as a picture.\n";
    const std::string expected = about + (outsideWhy.isEmpty() ? platform::describe(error) : outsideWhy.toStdString());
    const std::string inChooser = about + (chooserWhy.isEmpty() ? platform::describe(error) : chooserWhy.toStdString());
    {
        Desk g;
        const auto before = g.shown();
        QVERIFY(g.drop(Desk::urls({g.file(name)}).get()));
        QCOMPARE(g.messages.size(), size_t(1));
        QCOMPARE(g.messages[0].text, expected);
        QCOMPARE(g.messages[0].title, std::string("Tavelo"));
        QVERIFY(g.shown() == before);
        QCOMPARE(g.main.state.default_, platform::True);
    }
    {
        Desk g;
        const auto before = g.shown();
        QVERIFY(!g.main.takePicture(g.path(name), windows::NameFrom::Outside, g.main.form));
        QCOMPARE(g.messages.size(), size_t(1));
        QCOMPARE(g.messages[0].text, expected);
        QVERIFY(g.shown() == before);
    }
    {
        // The chooser says the same, under its own caption, for the same file.
        Desk g;
        QDir::setCurrent(g.dir.path());
        g.main.Command2_Click();
        windows::Form3& c = *g.main.chooser();
        c.Label3.setCaption(g.path(name));
        c.Command2_Click();
        QCOMPARE(g.messages.size(), size_t(1));
        QCOMPARE(g.messages[0].text, inChooser);
        QCOMPARE(g.messages[0].title, std::string("Select File"));
        QDir::setCurrent(QDir::tempPath());
    }
}

// Whichever way the file came in, the game that follows is the same.
void TestWaysIn::chooserOkAndADropLeaveTheSameGame() {
    Desk byChooser, byDrop;
    QDir::setCurrent(byChooser.dir.path());
    byChooser.main.Command2_Click();
    windows::Form3& c = *byChooser.main.chooser();
    c.Label3.setCaption(byChooser.path("nine.bmp"));
    c.Command2_Click();
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(byDrop.drop(Desk::urls({byDrop.file("nine.bmp")}).get()));
    // The chooser was the active window: "Ok" showed the main window, which activated.
    byChooser.showsNineColoursToCut();
    QVERIFY(byChooser.shown() == byDrop.shown());
    byChooser.main.Command1_Click();
    byDrop.main.Command1_Click();
    QCOMPARE(byChooser.cells(), byDrop.cells());
    QVERIFY(byChooser.shown() == byDrop.shown());
}

void TestWaysIn::decodingStartsAsSoonAsTheFileIsNamed() {
    Desk g;
    // Dropped: its decoder starts with the drop, before the drop's handler runs, and the
    // handler takes that decoder's answer.
    {
        const int before = loader::processesStarted();
        QVERIFY(g.letGo(Desk::urls({g.file("nine.bmp")}).get(), Qt::CopyAction));
        QCOMPARE(loader::processesStarted(), before + 1);
        QCOMPARE(g.main.state.default_, platform::True);
        QCoreApplication::sendPostedEvents();
        g.showsNineColoursToCut();
        QCOMPARE(loader::processesStarted(), before + 1);
    }
    // Named on the command line: started before there is any window to wait in, taken when
    // the game takes the file.
    const int before = loader::processesStarted();
    platform::startLoadingPicture(g.path("red.jpg"));
    QCOMPARE(loader::processesStarted(), before + 1);
    QVERIFY(g.main.takePicture(g.path("red.jpg"), windows::NameFrom::Outside, g.main.form));
    QCOMPARE(loader::processesStarted(), before + 1);
    QCOMPARE(g.main.Picture3.picture().pixelWidth(), 60);
    QVERIFY(g.messages.empty());
}

void TestWaysIn::escapeOrQuitWhileADropLoads_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("ended");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 0;
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << 1;
}

void TestWaysIn::escapeOrQuitWhileADropLoads() {
    // A dropped picture whose decoder hangs, and a key pressed once the game waits for it:
    // the load ends at once with no message; Escape leaves the game as it was, Ctrl+Q quits.
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, ended);
    Desk g;
    QVERIFY(g.slowPictureAndKeyboard());
    QWidget* window = g.main.form.window();
    const auto before = g.shown();
    // Pressed once the game waits for the picture.
    QTimer press;
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, window, [&] {
        if (!platform::waitingForPicture()) return;
        press.stop();
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
    });
    press.start();
    qputenv("TAVELO_DECODER_FAULT", "hang");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(g.drop(Desk::urls({g.file("slow.bmp")}).get()));
    const qint64 took = clock.elapsed();
    qunsetenv("TAVELO_DECODER_FAULT");
    // Well before the 2 s a decoder may go without coming forward.
    QVERIFY2(took < 1500, qPrintable(QString::number(took)));
    QVERIFY(g.messages.empty());
    QCOMPARE(g.ended, ended);
    QVERIFY(g.shown() == before);
    QCOMPARE(g.main.state.default_, platform::True);
}

void TestWaysIn::aDropTakenAsksForTheKeyboard_data() {
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a picture, while it loads") << "slow.bmp" << true;
    QTest::newRow("a file that is no picture") << "notes.txt" << true;
    QTest::newRow("a web address, refused") << "https://example.org/nine.bmp" << false;
}

void TestWaysIn::aDropTakenAsksForTheKeyboard() {
    // Another window has the keyboard, as the program the files are dragged from has it.
    QFETCH(QString, dropped);
    QFETCH(bool, taken);
    Desk g;
    g.write("slow.bmp", encoded(fixtures::nineColours(30, 30), "bmp") + "TAVELO-PLANTED-FAULT");
    QWidget source;
    source.setWindowTitle("Files");
    source.show();
    source.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&source));
    QWidget* window = g.main.form.window();
    QVERIFY(!window->isActiveWindow());

    // While the picture loads, the game's window comes to have the keyboard (the window
    // system says so in its own time), and Escape pressed there takes the picture back. A
    // window that never gets it lets the load run into the decoder's limit.
    bool activeWhileLoading = false;
    QTimer press;
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, window, [&] {
        if (!platform::waitingForPicture() || !window->isActiveWindow()) return;
        press.stop();
        activeWhileLoading = true;
        QTest::keyClick(window, Qt::Key_Escape);
    });
    press.start();
    qputenv("TAVELO_DECODER_FAULT", "hang");
    const QUrl url = dropped.contains(':') ? QUrl(dropped) : g.file(dropped);
    QCOMPARE(g.drop(Desk::urls({url}).get()), taken);
    qunsetenv("TAVELO_DECODER_FAULT");
    QCoreApplication::processEvents();
    QCOMPARE(window->isActiveWindow(), taken);
    QCOMPARE(source.isActiveWindow(), !taken);
    if (dropped == "slow.bmp") {
        QVERIFY(activeWhileLoading);
        QVERIFY(g.messages.empty());
        QCOMPARE(g.main.state.default_, platform::True);
    }
}

void TestWaysIn::escapeBeforeTheDropsHandlerRuns() {
    // The drop starts the decoder and the window takes the keyboard at once, but the drop's
    // handler, which waits for the picture, runs only after it: an Escape that comes in
    // between takes the picture back as well. Its decoder hangs, so a key that went astray
    // would leave the load to run into the decoder's limit and its message.
    Desk g;
    QVERIFY(g.slowPictureAndKeyboard());
    QWidget* window = g.main.form.window();
    const auto before = g.shown();
    qputenv("TAVELO_DECODER_FAULT", "hang");
    QVERIFY(g.letGo(Desk::urls({g.file("slow.bmp")}).get(), Qt::CopyAction));
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    qunsetenv("TAVELO_DECODER_FAULT");
    // Well before the 2 s a decoder may go without coming forward.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(g.messages.empty());
    QCOMPARE(g.main.state.default_, platform::True);
    QCOMPARE(g.shown(), before);
    // And the next drop loads as ever.
    QVERIFY(g.drop(Desk::urls({g.file("nine.bmp")}).get()));
    g.showsNineColoursToCut();
}

QTEST_MAIN(TestWaysIn)
#include "test_ways_in.moc"
