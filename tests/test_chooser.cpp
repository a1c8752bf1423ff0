// The picture chooser on a folder made for it, and the loader behind it: every type
// lists its files, a choice previews and is taken, and no bad file, folder or drive
// changes anything but a message.
#include "fixtures.h"
#include "game.h"
#include "platform/lists.h"
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "windows/main_window.h"
#include "windows/picture_chooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

using platform::FolderError;
using platform::PictureError;
using windows::Form3;

Q_DECLARE_METATYPE(PictureError)

namespace {

// ---- pictures written by hand ----------------------------------------------------------

QByteArray le(quint64 v, int bytes) {
    QByteArray out;
    for (int n = 0; n < bytes; ++n) out += char(v >> (8 * n) & 0xFF);
    return out;
}

using fixtures::encoded;

using fixtures::gifOf;

// A BMP header claiming a size, with no pixels behind it.
QByteArray bmpClaiming(qint32 width, qint32 height) {
    return "BM" + le(70, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(quint32(width), 4) + le(quint32(height), 4) +
           le(1, 2) + le(24, 2) + le(0, 4) + le(16, 4) + le(2835, 4) + le(2835, 4) + le(0, 8) + QByteArray(16, 0);
}

// A GIF header claiming a screen and a first frame, with almost no data behind them.
QByteArray gifClaiming(int screenW, int screenH, int frameW, int frameH) {
    return "GIF89a" + le(quint32(screenW), 2) + le(quint32(screenH), 2) + char(0x80) + QByteArray(2, 0) +
           QByteArray::fromHex("000000FFFFFF") + char(0x2C) + le(0, 4) + le(quint32(frameW), 2) +
           le(quint32(frameH), 2) + char(0) + QByteArray::fromHex("02024C01003B");
}

QImage flat(QColor c, int w = 60, int h = 40) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// A JPEG whose frame header claims another size.
QByteArray jpegClaiming(int width, int height) {
    QByteArray jpeg = encoded(flat(Qt::gray, 16, 16), "jpeg");
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("FFC0"));
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// A JPEG with an orientation tag: an APP1 segment holding a TIFF header and one entry.
QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    const QByteArray tiff = "II*" + QByteArray(1, 0) + le(8, 4) + le(1, 2) + le(0x0112, 2) + le(3, 2) + le(1, 4) +
                            le(quint32(orientation), 4) + le(0, 4);
    const QByteArray app1 = "Exif" + QByteArray(2, 0) + tiff;
    return jpeg.left(2) + QByteArray::fromHex("FFE1") + char((app1.size() + 2) >> 8) + char((app1.size() + 2) & 0xFF) +
           app1 + jpeg.mid(2);
}

// ---- the folder the chooser is opened on -----------------------------------------------

// One good picture of each type (and flat ones in three colours), an upper-case extension,
// files that are bad in every way the chooser must survive, a link to a picture, and a
// pipe, a hidden file and a dangling link that are never listed; two subfolders.
struct Folder {
    QTemporaryDir dir;

    Folder() {
        write("nine.bmp", encoded(fixtures::nineColours(150, 150), "bmp"));
        write("img2.bmp", encoded(flat(Qt::red), "bmp"));
        write("Img3.BMP", encoded(flat(Qt::green), "bmp"));
        write("img10.bmp", encoded(flat(Qt::blue), "bmp"));
        write("wide.bmp", encoded(fixtures::nineColours(1200, 300), "bmp"));
        write("photo.jpg", encoded(fixtures::nineColours(90, 90), "jpeg"));
        write("SNAP.JPG", encoded(flat(Qt::yellow), "jpeg"));
        write("holiday.jpeg", encoded(flat(Qt::darkCyan), "jpeg"));  // the long spelling of the type
        write("SCAN.JPEG", encoded(flat(Qt::darkYellow), "jpeg"));
        write("half.jpe", encoded(flat(Qt::darkRed), "jpeg"));       // shorter than the type: not listed
        write("nine.gif", gifOf(fixtures::nineColours(90, 90)));
        write("notes.txt", "not a picture\n");
        write(".hidden.bmp", encoded(flat(Qt::black), "bmp"));
        write("damaged.jpg", encoded(fixtures::nineColours(90, 90), "jpeg").left(60) + QByteArray(200, 'Z'));
        write("empty.gif", "");
        write("inside-ppm.jpg", encoded(flat(Qt::cyan), "ppm"));
        write("words.bmp", "only words, no picture\n");
        write("huge.gif", gifClaiming(60000, 60000, 60000, 60000));
        write("huge.bmp", bmpClaiming(16000, 16000));
        QFile big(dir.filePath("big.jpg"));
        big.open(QIODevice::WriteOnly);
        big.resize(platform::kMaxPictureFileBytes + 1);  // sparse: takes no room on the disk
        ::mkfifo(path("pipe.bmp").c_str(), 0600);
        QFile::link("nine.gif", dir.filePath("link.gif"));        // listed as the file it leads to
        QFile::link("nowhere.jpg", dir.filePath("dangling.jpg"));  // leads nowhere: not listed
        QDir(dir.path()).mkdir("sub");
        QDir(dir.path()).mkdir("gone");
        write("sub/inner.gif", gifOf(flat(Qt::magenta)));
    }

    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    std::string path(const QString& name = QString()) const {
        return (name.isEmpty() ? dir.path() : dir.filePath(name)).toStdString();
    }
};

struct Message {
    std::string text, title;
};

// The game with its chooser opened on the folder.
struct Chooser : fixtures::Game {
    Folder folder;
    std::vector<Message> messages;

    Chooser() {
        QDir::setCurrent(folder.dir.path());
        platform::setMessageBoxHandler([this](const std::string& text, const std::string& title) {
            messages.push_back({text, title});
        });
    }
    ~Chooser() {
        platform::setMessageBoxHandler(nullptr);
        platform::setDriveSource(nullptr);
        QDir::setCurrent(QDir::tempPath());
    }

    Form3& open() {
        main.Command2_Click();
        return *main.chooser();
    }

    // Picks a type in the type box with the keyboard, as the player would.
    static void chooseType(Form3& c, int type) {
        auto* box = qobject_cast<QComboBox*>(c.Combo1.widget());
        while (box->currentIndex() < type) QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > type) QTest::keyClick(box, Qt::Key_Up);
    }

    // Clicks a file's entry in the file list.
    static void pick(Form3& c, const std::string& name) {
        auto* view = qobject_cast<QAbstractItemView*>(c.File1.widget());
        int row = -1;
        for (int n = 0; n < c.File1.ListCount(); ++n)
            if (c.File1.List(n) == name) row = n;
        QVERIFY2(row >= 0, name.c_str());
        const QModelIndex at = view->model()->index(row, 0);
        view->scrollTo(at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
    }

    // Opens the folder list's entry `row` with Enter, as the player would.
    static void openFolderAt(Form3& c, int row) {
        auto* list = qobject_cast<QAbstractItemView*>(c.Dir1.widget());
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
    }

    static std::vector<std::string> files(const Form3& c) {
        std::vector<std::string> out;
        for (int n = 0; n < c.File1.ListCount(); ++n) out.push_back(c.File1.List(n));
        return out;
    }

    static QImage preview(const Form3& c) { return platform::canvasImage(c.Picture1); }
    static bool blank(const QImage& canvas, platform::Colour back) {
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (canvas.pixelColor(x, y) != fixtures::colourOf(back)) return false;
        return true;
    }
};

const std::vector<std::string> kBmpFiles = {"huge.bmp", "img2.bmp", "Img3.BMP", "img10.bmp",
                                            "nine.bmp", "wide.bmp", "words.bmp"};
const std::vector<std::string> kJpgFiles = {"big.jpg",   "damaged.jpg", "holiday.jpeg", "inside-ppm.jpg",
                                            "photo.jpg", "SCAN.JPEG",   "SNAP.JPG"};
const std::vector<std::string> kGifFiles = {"empty.gif", "huge.gif", "link.gif", "nine.gif"};

}  // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

class TestChooser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform::registerFontStandIns(); }
    void windowIsAFixedDialogLaidOutAsDesigned();
    void opensOnBmpInTheWorkingFolder();
    void eachTypeListsItsFiles_data();
    void eachTypeListsItsFiles();
    void aTypeTakesItsLongerSpellings_data();
    void aTypeTakesItsLongerSpellings();
    void typeSurvivesATripToTheMainWindow();
    void typedTextIsNoChoice_data();
    void typedTextIsNoChoice();
    void closingStartsAfresh_data();
    void closingStartsAfresh();
    void okWithoutAChoiceOnlyAsks();
    void okTakesThePictureForTheNextGame();
    void widePictureFillsThePreview();
    void keyboardPreviewsEachFileInTurn();
    void badFileLeavesTheChoiceAlone_data();
    void badFileLeavesTheChoiceAlone();
    void okWithAFileGoneBadChangesNothing_data();
    void okWithAFileGoneBadChangesNothing();
    void foldersOpenAndVanishedOnesStay();
    void manySubfoldersReachTheListAtOnce();
    void linksThatLoopLeadBack();
    void mountPointsAreNoLoops();
    void eachLevelIndentsOneStepFurther();
    void controlCharactersShowAsEscapes_data();
    void controlCharactersShowAsEscapes();
    void deepFoldersStayInView();
    void drivesOpenTheirFoldersAndUnreadyOnesStay();
    void drivesFromTheMountTable_data();
    void drivesFromTheMountTable();
    void orientationIsHonoured_data();
    void orientationIsHonoured();
    void oversizedHeadersFailBeforeDecoding_data();
    void oversizedHeadersFailBeforeDecoding();
    void tabFromThePreviewGoesRoundToTheDrives();
    void closedWhileAPictureLoads();
    void escapeTakesBackThePick_data();
    void escapeTakesBackThePick();
};

void TestChooser::windowIsAFixedDialogLaidOutAsDesigned() {
    Chooser g;
    Form3& c = g.open();
    QCOMPARE(c.form.Caption(), std::string("Select File"));
    QCOMPARE(c.form.client()->size(), QSize(476, 377));
    const QWidget* w = c.form.window();
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
    QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
    // A normal top-level window with no owner, not a utility window tied to the game's.
    QCOMPARE(w->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(!w->parentWidget() && !w->windowHandle()->transientParent());
    QVERIFY(!w->windowIcon().isNull());
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY((w->frameGeometry().center() - middle).manhattanLength() <= 8);  // centred, to within the frame

    // Pixel rectangles within the client area: the designed twips divided by 15, to the
    // nearest pixel. Written out here, apart from the window's own table, so that a wrong
    // row there shows.
    const std::pair<const char*, QRect> placed[] = {
        {"Drive1", QRect(48, 8, 297, 22)},      {"Dir1", QRect(16, 40, 209, 70)},
        {"File1", QRect(240, 40, 201, 76)},     {"Combo1", QRect(72, 176, 145, 22)},
        {"Command2", QRect(360, 152, 89, 25)},  {"Command3", QRect(360, 184, 89, 25)},
        {"Picture1", QRect(120, 232, 200, 133)}, {"Label2", QRect(8, 144, 57, 17)},
    };
    for (const auto& [name, pixels] : placed) QCOMPARE(c.control(name).widget()->geometry(), pixels);
    QVERIFY(c.Picture1.Visible());
    QVERIFY(!c.Picture2.Visible());  // the loader is never seen
    QCOMPARE(c.Label1.Caption(), std::string("File Type"));
    QCOMPARE(c.Label2.Caption(), std::string("Select File"));
    QCOMPARE(c.Label3.BackColor(), platform::rgb(255, 255, 255));
    QVERIFY(c.Label3.widget()->autoFillBackground());
    QCOMPARE(c.Command2.Caption(), std::string("Ok"));
    QCOMPARE(c.Command3.Caption(), std::string("Close"));
    for (const platform::CommandButton* b : {&c.Command2, &c.Command3}) {
        const auto* button = qobject_cast<const QPushButton*>(b->widget());
        QVERIFY(!button->isDefault() && !button->autoDefault());
    }
    QVERIFY(c.Picture1.AutoRedraw());
    QVERIFY(c.Picture2.AutoRedraw() && c.Picture2.AutoSize());

    // Focus starts on the drive list and Tab walks the controls in the table's order.
    QCOMPARE(w->focusWidget(), c.Drive1.widget());
    std::vector<const QWidget*> order;
    for (const char* name : {"Drive1", "Dir1", "File1", "Combo1", "Command2", "Command3", "Picture1", "Picture2"})
        order.push_back(c.control(name).widget());
    std::vector<const QWidget*> walked{c.Drive1.widget()};
    for (QWidget* at = c.Drive1.widget()->nextInFocusChain(); at != c.Drive1.widget(); at = at->nextInFocusChain())
        if (std::find(order.begin(), order.end(), at) != order.end()) walked.push_back(at);
    QCOMPARE(walked, order);
}

void TestChooser::opensOnBmpInTheWorkingFolder() {
    Chooser g;
    // Before its first activation the file list shows every regular file of the folder.
    {
        Form3 unshown(g.main);
        QCOMPARE(unshown.File1.Path(), g.folder.path());
        QCOMPARE(unshown.File1.ListCount(), int(kBmpFiles.size() + kJpgFiles.size() + kGifFiles.size()) + 2);
        QCOMPARE(unshown.Combo1.ListCount(), 0);
    }
    Form3& c = g.open();
    QCOMPARE(c.Combo1.ListCount(), 3);
    QCOMPARE(c.Combo1.List(0) + c.Combo1.List(1) + c.Combo1.List(2), std::string("*.bmp*.jpg*.gif"));
    QCOMPARE(c.Combo1.ListIndex(), 0);
    QCOMPARE(c.Combo1.Text(), std::string("*.bmp"));
    QCOMPARE(c.sel, std::uint8_t(0));
    // Natural order, case aside; no pipe, no folder, no hidden file.
    QCOMPARE(Chooser::files(c), kBmpFiles);
    QCOMPARE(c.Dir1.Path(), g.folder.path());
    QCOMPARE(c.File1.Path(), g.folder.path());
    QCOMPARE(c.Label3.Caption(), std::string());
    QVERIFY(Chooser::blank(Chooser::preview(c), c.Picture1.BackColor()));
    // The drive shown is the one with the longest root above the working folder.
    std::string holder;
    for (const auto& d : platform::mountedDrives())
        if ((g.folder.path() + "/").starts_with(d.root == "/" ? "/" : d.root + "/") && d.root.size() >= holder.size())
            holder = d.root;
    std::string shownRoot;
    for (const auto& d : platform::mountedDrives())
        if (d.name == c.Drive1.Drive()) shownRoot = d.root;
    QCOMPARE(shownRoot, holder);
}

void TestChooser::eachTypeListsItsFiles_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<std::vector<std::string>>("expected");
    QTest::newRow("*.bmp") << 0 << kBmpFiles;
    QTest::newRow("*.jpg, upper case and .jpeg too") << 1 << kJpgFiles;
    QTest::newRow("*.gif") << 2 << kGifFiles;
}

void TestChooser::eachTypeListsItsFiles() {
    QFETCH(int, type);
    QFETCH(std::vector<std::string>, expected);
    Chooser g;
    Form3& c = g.open();
    Chooser::chooseType(c, 2 - type);  // from another type first
    Chooser::chooseType(c, type);
    QCOMPARE(c.Combo1.ListIndex(), type);
    QCOMPARE(c.File1.Pattern(), std::string(windows::kPictureTypes[type]));
    QCOMPARE(Chooser::files(c), expected);
    QCOMPARE(c.Label3.Caption(), std::string());  // changing the type chooses nothing
}

void TestChooser::aTypeTakesItsLongerSpellings_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("*.jpg: .jpg") << "*.jpg" << "a.jpg" << true;
    QTest::newRow("*.jpg: .JPG") << "*.jpg" << "A.JPG" << true;
    QTest::newRow("*.jpg: .jpeg") << "*.jpg" << "a.jpeg" << true;
    QTest::newRow("*.jpg: .JPEG") << "*.jpg" << "A.JPEG" << true;
    QTest::newRow("*.jpg: .Jpeg") << "*.jpg" << "a.Jpeg" << true;
    QTest::newRow("*.jpg: a dotted name in .jpeg") << "*.jpg" << "2024.06.01.jpeg" << true;
    QTest::newRow("*.jpg: not .jpe") << "*.jpg" << "a.jpe" << false;
    QTest::newRow("*.jpg: not .jp") << "*.jpg" << "a.jp" << false;
    QTest::newRow("*.jpg: not .jpeg.txt") << "*.jpg" << "a.jpeg.txt" << false;
    QTest::newRow("*.jpg: not .pjpeg") << "*.jpg" << "a.pjpeg" << false;
    QTest::newRow("*.jpg: not .jfif") << "*.jpg" << "a.jfif" << false;
    QTest::newRow("*.jpg: not .jpxl") << "*.jpg" << "a.jpxl" << false;
    QTest::newRow("*.jpg: not .jpxg, only the first two letters and the last") << "*.jpg" << "a.jpxg" << false;
    QTest::newRow("*.jpg: not .jpeeg") << "*.jpg" << "a.jpeeg" << false;
    QTest::newRow("*.jpg: not .jpeg2000") << "*.jpg" << "scan.jpeg2000" << false;
    QTest::newRow("*.jpg: not a name ending in jpeg") << "*.jpg" << "ajpeg" << false;
    QTest::newRow("*.bmp: .bmp") << "*.bmp" << "a.BMP" << true;
    QTest::newRow("*.bmp: a longer one that starts with it") << "*.bmp" << "a.bmpx" << true;
    QTest::newRow("*.bmp: not .bm") << "*.bmp" << "a.bm" << false;
    QTest::newRow("*.bmp: not .dib") << "*.bmp" << "a.dib" << false;
    QTest::newRow("*.gif: .gif") << "*.gif" << "a.gif" << true;
    QTest::newRow("*.gif: .GIFF") << "*.gif" << "a.GIFF" << true;
    QTest::newRow("*.gif: not .gi") << "*.gif" << "a.gi" << false;
    QTest::newRow("*.gif: not .png") << "*.gif" << "a.png" << false;
    QTest::newRow("*.tif: .tiff") << "*.tif" << "a.TIFF" << true;
    QTest::newRow("a four-letter type takes only itself") << "*.jpeg" << "a.jpg" << false;
    QTest::newRow("a four-letter type, itself") << "*.jpeg" << "a.JPEG" << true;
    QTest::newRow("the start of the pattern still counts") << "IMG*.jpg" << "DSC_1.jpeg" << false;
    QTest::newRow("the start of the pattern, matched") << "IMG*.jpg" << "img_1.jpeg" << true;
}

// The file list of a folder holding the one file: the type box's pattern lists it or not.
void TestChooser::aTypeTakesItsLongerSpellings() {
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QTemporaryDir dir;
    QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    platform::Form form(platform::FormStyle{3015, 1140});
    platform::FileList list(form);
    QCOMPARE(list.setPath(dir.path().toStdString()), FolderError::None);
    QCOMPARE(list.ListCount(), 1);
    list.setPattern(pattern.toStdString());
    QCOMPARE(list.ListCount(), listed ? 1 : 0);
}

void TestChooser::typeSurvivesATripToTheMainWindow() {
    Chooser g;
    Form3& c = g.open();
    Chooser::chooseType(c, 2);
    Chooser::pick(c, "nine.gif");
    const std::string chosen = c.Label3.Caption();
    const QImage painted = Chooser::preview(c);

    QApplication::setActiveWindow(g.main.form.window());
    QApplication::setActiveWindow(c.form.window());
    QCOMPARE(c.sel, std::uint8_t(2));
    QCOMPARE(c.Combo1.ListIndex(), 2);
    QCOMPARE(c.Combo1.ListCount(), 3);
    QCOMPARE(Chooser::files(c), kGifFiles);
    QCOMPARE(c.Label3.Caption(), chosen);
    QCOMPARE(Chooser::preview(c), painted);
}

void TestChooser::typedTextIsNoChoice_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finish");
    QTest::newRow("no such type, Enter") << "*.png" << int(Qt::Key_Return);
    QTest::newRow("another entry's text, Enter") << "*.gif" << int(Qt::Key_Return);
    QTest::newRow("another entry's text in capitals, Enter") << "*.GIF" << int(Qt::Key_Enter);
    QTest::newRow("another entry's text, then Tab") << "*.bmp" << int(Qt::Key_Tab);
}

void TestChooser::typedTextIsNoChoice() {
    QFETCH(QString, typed);
    QFETCH(int, finish);
    Chooser g;
    Form3& c = g.open();
    Chooser::chooseType(c, 1);
    auto* box = qobject_cast<QComboBox*>(c.Combo1.widget());
    QApplication::setActiveWindow(c.form.window());
    box->setFocus();
    QVERIFY(box->hasFocus());
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key(finish));
    QCOMPARE(box->hasFocus(), finish != Qt::Key_Tab);
    QCOMPARE(c.Combo1.ListIndex(), -1);
    QCOMPARE(c.File1.Pattern(), std::string("*.jpg"));
    QCOMPARE(Chooser::files(c), kJpgFiles);

    // The next activation finds no selected entry and takes the type last chosen.
    QApplication::setActiveWindow(g.main.form.window());
    QApplication::setActiveWindow(c.form.window());
    QCOMPARE(c.sel, std::uint8_t(1));
    QCOMPARE(c.Combo1.ListIndex(), 1);
    QCOMPARE(c.Combo1.Text(), std::string("*.jpg"));
    QCOMPARE(Chooser::files(c), kJpgFiles);
}

void TestChooser::closingStartsAfresh_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Close") << false;
    QTest::newRow("close box") << true;
}

void TestChooser::closingStartsAfresh() {
    QFETCH(bool, closeBox);
    Chooser g;
    const auto before = g.shown();
    Form3* first = &g.open();
    Chooser::chooseType(*first, 2);
    Chooser::pick(*first, "nine.gif");
    QCOMPARE(first->Dir1.setPath("sub"), FolderError::None);
    if (closeBox)
        first->form.window()->close();
    else
        QTest::mouseClick(first->Command3.widget(), Qt::LeftButton);
    QVERIFY(!first->form.isShown());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(g.main.chooser(), nullptr);
    QVERIFY(g.shown() == before);
    QVERIFY(g.messages.empty());

    Form3& again = g.open();
    QCOMPARE(again.Label3.Caption(), std::string());
    QCOMPARE(again.Combo1.ListIndex(), 0);
    QCOMPARE(again.Dir1.Path(), g.folder.path());
    QCOMPARE(Chooser::files(again), kBmpFiles);
    QVERIFY(Chooser::blank(Chooser::preview(again), again.Picture1.BackColor()));
}

void TestChooser::okWithoutAChoiceOnlyAsks() {
    Chooser g;
    Form3& c = g.open();
    const auto before = g.shown();
    QTest::mouseClick(c.Command2.widget(), Qt::LeftButton);
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(g.messages[0].text, std::string("Please Select File Name"));
    QCOMPARE(g.messages[0].title, std::string("Choose FileName"));
    QVERIFY(c.form.isShown());
    QCOMPARE(g.main.chooser(), &c);
    QVERIFY(g.shown() == before);
}

void TestChooser::okTakesThePictureForTheNextGame() {
    Chooser g;
    g.main.Command1_Click();  // a game on the built-in picture, so that the tiles show something
    Form3& c = g.open();
    Chooser::pick(c, "nine.bmp");
    QCOMPARE(c.Label3.Caption(), g.folder.path() + "/nine.bmp");
    QTest::mouseClick(c.Command2.widget(), Qt::LeftButton);

    QVERIFY(g.messages.empty());
    QCOMPARE(g.main.state.default_, platform::False);
    QCOMPARE(g.main.Picture3.picture().pixelWidth(), 150);
    QCOMPARE(g.main.Picture3.Width(), float((150 + 4) * 15));
    for (const auto& tile : g.main.Picture1)
        QVERIFY(Chooser::blank(platform::canvasImage(*tile), tile->BackColor()));
    // The main preview shows the chosen picture: each ninth where it belongs.
    const QImage preview = platform::canvasImage(g.main.Picture2);
    const double across = 121.0 * 150 / 154, down = 129.0 * 150 / 154;
    for (int n = 0; n < 9; ++n) {
        const QPoint at(int((n % 3 + 0.5) * across / 3), int((n / 3 + 0.5) * down / 3));
        QCOMPARE(fixtures::ninthOf(preview.pixelColor(at)), n);
    }
    QVERIFY(!c.form.isShown());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(g.main.chooser(), nullptr);

    g.main.Command1_Click();
    for (int n = 0; n < 8; ++n) QCOMPARE(fixtures::ninthOf(g.centre(n)), n);
}

void TestChooser::widePictureFillsThePreview() {
    Chooser g;
    Form3& c = g.open();
    Chooser::pick(c, "wide.bmp");
    const QImage p = Chooser::preview(c);
    const int r = p.width() - 5, b = p.height() - 5;
    // Stretched over the whole box, not kept in proportion: the corners hold the corner ninths.
    for (const auto& [at, ninth] : {std::pair{QPoint(3, 3), 0}, std::pair{QPoint(p.width() / 2, 3), 1},
                                    std::pair{QPoint(r, 3), 2}, std::pair{QPoint(3, b), 6},
                                    std::pair{QPoint(r, b), 8}, std::pair{QPoint(p.width() / 2, p.height() / 2), 4}})
        QCOMPARE(fixtures::ninthOf(p.pixelColor(at)), ninth);
}

void TestChooser::keyboardPreviewsEachFileInTurn() {
    Chooser g;
    Form3& c = g.open();
    QWidget* view = c.File1.widget();
    QApplication::setActiveWindow(c.form.window());
    view->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();  // as the game's loop does before the player's first key
    QVERIFY(view->hasFocus());
    QCOMPARE(c.File1.ListIndex(), -1);  // the focus alone chooses nothing
    QCOMPARE(c.Label3.Caption(), std::string());

    // The first arrow key selects the first file: a bad one, which only tells why.
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(c.File1.FileName(), std::string("huge.bmp"));
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(c.Label3.Caption(), std::string());
    for (const auto& [name, colour] : {std::pair{"img2.bmp", QColor(Qt::red)}, std::pair{"Img3.BMP", QColor(Qt::green)},
                                       std::pair{"img10.bmp", QColor(Qt::blue)}}) {
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(c.File1.FileName(), std::string(name));
        QCOMPARE(c.Label3.Caption(), g.folder.path() + "/" + name);
        const QImage p = Chooser::preview(c);
        QCOMPARE(p.pixelColor(p.width() / 2, p.height() / 2), colour);
    }
    QCOMPARE(g.messages.size(), size_t(1));
}

void TestChooser::badFileLeavesTheChoiceAlone_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("since");  // what became of the file after it was listed
    QTest::addColumn<PictureError>("error");
    QTest::newRow("damaged") << 1 << "damaged.jpg" << "" << PictureError::Damaged;
    QTest::newRow("empty") << 2 << "empty.gif" << "" << PictureError::Empty;
    QTest::newRow("another type inside") << 1 << "inside-ppm.jpg" << "" << PictureError::NotAPicture;
    QTest::newRow("no picture at all") << 0 << "words.bmp" << "" << PictureError::NotAPicture;
    QTest::newRow("larger than any picture") << 1 << "big.jpg" << "" << PictureError::TooBig;
    QTest::newRow("GIF claiming too many pixels") << 2 << "huge.gif" << "" << PictureError::TooManyPixels;
    QTest::newRow("BMP claiming too many pixels") << 0 << "huge.bmp" << "" << PictureError::TooManyPixels;
    QTest::newRow("removed since listed") << 0 << "img10.bmp" << "removed" << PictureError::Missing;
    QTest::newRow("a pipe since listed") << 0 << "img10.bmp" << "pipe" << PictureError::NotAFile;
    QTest::newRow("a folder since listed") << 0 << "img10.bmp" << "folder" << PictureError::NotAFile;
    QTest::newRow("unreadable") << 0 << "img10.bmp" << "unreadable" << PictureError::Unreadable;
}

void TestChooser::badFileLeavesTheChoiceAlone() {
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, since);
    QFETCH(PictureError, error);
    if (since == "unreadable" && ::geteuid() == 0) QSKIP("permissions do not keep the superuser out");
    const char* good[] = {"nine.bmp", "photo.jpg", "nine.gif"};
    Chooser g;
    const auto before = g.shown();
    Form3& c = g.open();
    Chooser::chooseType(c, type);
    const std::string bad = g.folder.path(name);
    if (since == "removed") QFile::remove(QString::fromStdString(bad));
    if (since == "pipe") QVERIFY(QFile::remove(QString::fromStdString(bad)) && ::mkfifo(bad.c_str(), 0600) == 0);
    if (since == "folder") QVERIFY(QFile::remove(QString::fromStdString(bad)) && QDir().mkdir(QString::fromStdString(bad)));
    if (since == "unreadable") QVERIFY(::chmod(bad.c_str(), 0) == 0);
    const std::string expected = "\"" + name.toStdString() + "\" cannot be used as a picture.\n" + platform::describe(error);

    // With nothing chosen yet, nothing is chosen after.
    Chooser::pick(c, name.toStdString());
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(g.messages[0].text, expected);
    QCOMPARE(g.messages[0].title, std::string("Select File"));
    QCOMPARE(c.Label3.Caption(), std::string());
    QVERIFY(Chooser::blank(Chooser::preview(c), c.Picture1.BackColor()));

    // After a good choice, that choice stands.
    Chooser::pick(c, good[type]);
    const std::string chosen = c.Label3.Caption();
    const QImage painted = Chooser::preview(c);
    Chooser::pick(c, name.toStdString());
    QCOMPARE(g.messages.size(), size_t(2));
    QCOMPARE(g.messages[1].text, expected);
    QCOMPARE(c.Label3.Caption(), chosen);
    QCOMPARE(Chooser::preview(c), painted);
    QVERIFY(c.form.isShown());
    QVERIFY(g.shown() == before);
}

void TestChooser::okWithAFileGoneBadChangesNothing_data() {
    QTest::addColumn<QString>("since");
    QTest::addColumn<PictureError>("error");
    QTest::newRow("removed") << "removed" << PictureError::Missing;
    QTest::newRow("overwritten with junk") << "junk" << PictureError::NotAPicture;
    QTest::newRow("a pipe now") << "pipe" << PictureError::NotAFile;
}

void TestChooser::okWithAFileGoneBadChangesNothing() {
    QFETCH(QString, since);
    QFETCH(PictureError, error);
    Chooser g;
    g.main.Command1_Click();
    const auto before = g.shown();
    Form3& c = g.open();
    Chooser::pick(c, "nine.bmp");
    const QString file = QString::fromStdString(g.folder.path("nine.bmp"));
    QFile::remove(file);
    if (since == "junk") g.folder.write("nine.bmp", "junk");
    if (since == "pipe") QCOMPARE(::mkfifo(file.toLocal8Bit().constData(), 0600), 0);

    QTest::mouseClick(c.Command2.widget(), Qt::LeftButton);
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(g.messages[0].text, "\"nine.bmp\" cannot be used as a picture.\n" + platform::describe(error));
    QVERIFY(g.shown() == before);
    QCOMPARE(g.main.state.default_, platform::True);
    QVERIFY(c.form.isShown());
    QCOMPARE(g.main.chooser(), &c);
}

void TestChooser::foldersOpenAndVanishedOnesStay() {
    Chooser g;
    Form3& c = g.open();
    Chooser::chooseType(c, 2);
    Chooser::pick(c, "nine.gif");
    const std::string chosen = c.Label3.Caption();
    const QImage painted = Chooser::preview(c);

    // The path from the root down, then the subfolders in order.
    const std::string here = g.folder.path();
    QCOMPARE(c.Dir1.List(-1), here);
    QCOMPARE(c.Dir1.List(-2), here.substr(0, here.rfind('/')));
    QCOMPARE(c.Dir1.ListCount(), 2);
    QCOMPARE(c.Dir1.List(0), here + "/gone");
    QCOMPARE(c.Dir1.List(1), here + "/sub");
    auto* list = qobject_cast<QAbstractItemView*>(c.Dir1.widget());
    const int ancestors = int(std::count(here.begin(), here.end(), '/')) + 1;
    QCOMPARE(list->model()->rowCount(), ancestors + 2);
    QCOMPARE(list->currentIndex().row(), ancestors - 1);

    // A double-click opens a subfolder; the files follow, the choice stays.
    const QModelIndex sub = list->model()->index(ancestors + 1, 0);
    list->scrollTo(sub);
    // As the window system delivers one: a click, then a second press as the double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sub).center());
    QCOMPARE(c.Dir1.Path(), here);  // a single click only marks the entry
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(sub).center());
    QCOMPARE(c.Dir1.Path(), here + "/sub");
    QCOMPARE(c.File1.Path(), here + "/sub");
    QCOMPARE(Chooser::files(c), std::vector<std::string>{"inner.gif"});
    QCOMPARE(c.Label3.Caption(), chosen);
    QCOMPARE(Chooser::preview(c), painted);

    // Enter on the parent's entry goes back up.
    Chooser::openFolderAt(c, ancestors - 1);
    QCOMPARE(c.Dir1.Path(), here);
    QCOMPARE(Chooser::files(c), kGifFiles);

    // A folder that vanished since it was listed: a message, and both lists stay.
    QVERIFY(QDir(QString::fromStdString(here)).rmdir("gone"));
    Chooser::openFolderAt(c, ancestors);
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(g.messages[0].text,
             "The folder \"" + here + "/gone\" cannot be opened.\n" + platform::describe(FolderError::Missing));
    QCOMPARE(c.Dir1.Path(), here);
    QCOMPARE(c.File1.Path(), here);
    QCOMPARE(Chooser::files(c), kGifFiles);
    QCOMPARE(c.Dir1.setPath(here + "/gone"), FolderError::Missing);
    QCOMPARE(c.Dir1.setPath(here + "/nine.gif"), FolderError::NotAFolder);
    QCOMPARE(c.Dir1.Path(), here);
}

// Thousands of subfolders reach the folder list in one step. Added an entry at a time, each
// entry searched all those before it, and the chooser froze for seconds in such a folder.
void TestChooser::manySubfoldersReachTheListAtOnce() {
    Chooser g;
    Form3& c = g.open();
    QTemporaryDir many;
    constexpr int kCount = 3000;
    for (int n = 0; n < kCount; ++n) QVERIFY(QDir(many.path()).mkdir(QString("f%1").arg(n)));
    const std::string path = many.path().toStdString();
    const int ancestors = int(std::count(path.begin(), path.end(), '/')) + 1;

    auto* list = qobject_cast<QAbstractItemView*>(c.Dir1.widget());
    QAbstractItemModel* model = list->model();
    int changes = 0;
    QObject watcher;
    const auto count = [&changes] { ++changes; };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &watcher, count);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &watcher, count);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, &watcher, count);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &watcher, count);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &watcher, count);
    QObject::connect(model, &QAbstractItemModel::modelReset, &watcher, count);

    QCOMPARE(c.Dir1.setPath(path), FolderError::None);
    QVERIFY2(changes <= 2, QByteArray::number(changes) + " changes told to the view");
    QCOMPARE(c.Dir1.ListCount(), kCount);
    QCOMPARE(c.Dir1.List(0), path + "/f0");
    QCOMPARE(c.Dir1.List(2), path + "/f2");
    QCOMPARE(c.Dir1.List(kCount - 1), path + "/f2999");
    QCOMPARE(model->rowCount(), ancestors + kCount);
    QCOMPARE(model->index(ancestors + 2, 0).data().toString(), QString("f2"));
    QCOMPARE(list->currentIndex().row(), ancestors - 1);
    QCOMPARE(c.File1.Path(), path);

    // And back to a small folder, in one step again.
    changes = 0;
    QCOMPARE(c.Dir1.setPath(g.folder.path()), FolderError::None);
    QVERIFY2(changes <= 2, QByteArray::number(changes) + " changes told to the view");
    QCOMPARE(c.Dir1.ListCount(), 2);
}

// A folder linked to itself, or to a folder above it, is listed marked as a link, and opening
// it goes to the folder it leads to instead of nesting the path until the system gives up.
// A folder that has become a loop of links since it was listed says so when opened.
void TestChooser::linksThatLoopLeadBack() {
    Chooser g;
    Form3& c = g.open();
    QTemporaryDir top;
    const std::string here = top.path().toStdString();
    QVERIFY(QDir(top.path()).mkdir("inner"));
    QVERIFY(QFile::link(".", top.filePath("self")));
    QVERIFY(QFile::link("..", top.filePath("inner/up")));
    QVERIFY(QFile::link("circle", top.filePath("circle")));  // leads to itself: no folder, not listed
    QCOMPARE(c.Dir1.setPath(here), FolderError::None);
    QCOMPARE(c.Dir1.ListCount(), 2);
    QCOMPARE(c.Dir1.List(0), here + "/inner");
    QCOMPARE(c.Dir1.List(1), here + "/self");
    const int ancestors = int(std::count(here.begin(), here.end(), '/')) + 1;
    // The link is marked as one.
    const auto iconOf = [&](int row) {
        auto* list = qobject_cast<QAbstractItemView*>(c.Dir1.widget());
        return list->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    const auto listIcon = [](const char* name) { return QIcon(QString(":/pictures/lists/%1.png").arg(name)).pixmap(16).toImage(); };
    QCOMPARE(iconOf(ancestors + 1), listIcon("link16"));
    QCOMPARE(iconOf(ancestors), listIcon("folder16"));
    QVERIFY(iconOf(ancestors) != iconOf(ancestors + 1));

    for (int n = 0; n < 3; ++n) {
        Chooser::openFolderAt(c, ancestors + 1);  // "self"
        QCOMPARE(c.Dir1.Path(), here);
        QCOMPARE(c.Dir1.ListCount(), 2);
    }
    Chooser::openFolderAt(c, ancestors);  // "inner"
    QCOMPARE(c.Dir1.Path(), here + "/inner");
    QCOMPARE(c.Dir1.List(0), here + "/inner/up");
    Chooser::openFolderAt(c, ancestors + 1);  // "up"
    QCOMPARE(c.Dir1.Path(), here);
    QCOMPARE(c.File1.Path(), here);

    // A path that goes round the loop forty-one times is the folder itself.
    std::string round = here;
    for (int n = 0; n < 41; ++n) round += "/self";
    QCOMPARE(c.Dir1.setPath(round), FolderError::None);
    QCOMPARE(c.Dir1.Path(), here);
    QVERIFY(g.messages.empty());

    // Links that never reach a folder cannot be opened, and the message says why.
    QCOMPARE(c.Dir1.setPath(here + "/circle"), FolderError::LinkLoop);
    QVERIFY(QFile::remove(top.filePath("inner/up")) && QDir(top.path()).rmdir("inner"));
    QVERIFY(QFile::link("inner", top.filePath("inner")));
    Chooser::openFolderAt(c, ancestors);  // "inner", listed when it was a folder
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(g.messages[0].text,
             "The folder \"" + here + "/inner\" cannot be opened.\n" + platform::describe(FolderError::LinkLoop));
    QCOMPARE(c.Dir1.Path(), here);
    QVERIFY(platform::describe(FolderError::LinkLoop).find("link") != std::string::npos);
}

// The mount points of this machine whose root has the inode number of a folder above it, on
// another file system: the root of /dev/pts is inode 1, as the root of /dev is, on most
// systems; a partition mounted on /home has its root at inode 2, like that of /.
std::vector<std::string> mountPointsSharingAnInode() {
    std::vector<std::string> found;
    QFile table("/proc/self/mounts");
    if (!table.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2 || fields[1].contains('\\')) continue;  // names with escapes: skip
        const std::string place = fields[1].toStdString();
        struct stat own {};
        if (place == "/" || ::stat(place.c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) continue;
        if (std::find(found.begin(), found.end(), place) != found.end() || ::access(place.c_str(), R_OK | X_OK) != 0)
            continue;
        for (std::string above = place; above != "/";) {
            above = above.substr(0, std::max<size_t>(1, above.rfind('/')));
            struct stat st {};
            if (::stat(above.c_str(), &st) == 0 && st.st_ino == own.st_ino && st.st_dev != own.st_dev) {
                found.push_back(place);
                break;
            }
        }
    }
    return found;
}

// A mount point is a folder of its own, even where its root has the inode number of a
// folder above it on another file system: it opens, and is taken for no link back up.
void TestChooser::mountPointsAreNoLoops() {
    const std::vector<std::string> places = mountPointsSharingAnInode();
    if (places.empty()) QSKIP("no mount point here shares an inode number with a folder above it");
    Chooser g;
    Form3& c = g.open();
    for (const std::string& place : places) {
        QCOMPARE(c.Dir1.setPath(place), FolderError::None);
        QCOMPARE(c.Dir1.Path(), place);
        QCOMPARE(c.File1.Path(), place);
        QCOMPARE(c.Dir1.List(-1), place);
    }
}

void TestChooser::controlCharactersShowAsEscapes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a newline") << "two\nlines.bmp" << "two\\nlines.bmp";
    QTest::newRow("a tab and a return") << "tab\there\r.bmp" << "tab\\there\\r.bmp";
    QTest::newRow("a bell and a delete") << "bell\adel\x7f.bmp" << "bell\\x07del\\x7f.bmp";
    QTest::newRow("a line separator") << QString("line") + QChar(0x2028) + "break.bmp" << "line\\u2028break.bmp";
    QTest::newRow("C1 controls, first and last") << QString("c1") + QChar(0x80) + "to" + QChar(0x9F) + ".bmp"
                                                << "c1\\u0080to\\u009f.bmp";
    QTest::newRow("a C1 next line") << QString("next") + QChar(0x85) + "line.bmp" << "next\\u0085line.bmp";
    QTest::newRow("letters of any script") << QString::fromUtf8("café Ω.bmp") << QString::fromUtf8("café Ω.bmp");
}

// A name holding a newline or another control character is shown on one line, the
// character written as an escape, in the lists and in the path label; the label still holds
// the true path, which "Ok" loads.
void TestChooser::controlCharactersShowAsEscapes() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Chooser g;
    Form3& c = g.open();
    QTemporaryDir pictures;
    const QString folderName = "sub" + name.left(name.size() - 4);
    QVERIFY(QDir(pictures.path()).mkdir(folderName));
    QFile file(pictures.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encoded(fixtures::nineColours(150, 150), "bmp"));
    file.close();
    const std::string folder = pictures.path().toStdString();
    QCOMPARE(c.Dir1.setPath(folder), FolderError::None);

    QCOMPARE(c.Dir1.List(0), folder + "/" + folderName.toStdString());
    auto* folders = qobject_cast<QAbstractItemView*>(c.Dir1.widget());
    const int ancestors = int(std::count(folder.begin(), folder.end(), '/')) + 1;
    QCOMPARE(folders->model()->index(ancestors, 0).data().toString(), "sub" + shown.left(shown.size() - 4));
    QCOMPARE(c.File1.List(0), name.toStdString());
    auto* files = qobject_cast<QAbstractItemView*>(c.File1.widget());
    QCOMPARE(files->model()->index(0, 0).data().toString(), shown);

    Chooser::pick(c, name.toStdString());
    QVERIFY(g.messages.empty());
    QCOMPARE(c.Label3.Caption(), folder + "/" + name.toStdString());
    QCOMPARE(qobject_cast<QLabel*>(c.Label3.widget())->text(), pictures.path() + "/" + shown);
    QTest::mouseClick(c.Command2.widget(), Qt::LeftButton);
    QVERIFY(g.messages.empty());
    QCOMPARE(g.main.state.default_, platform::False);
    QCOMPARE(g.main.Picture3.picture().pixelWidth(), 150);
}

// Each folder on the path stands one step further right than the folder above it, and the
// current folder's subfolders one step further than the current folder, as drawn: each
// entry's indent is read from where its icon starts in a grab of the list.
void TestChooser::eachLevelIndentsOneStepFurther() {
    Chooser g;
    Form3& c = g.open();
    QTemporaryDir top;
    const QString here = top.path() + "/a/b";
    QVERIFY(QDir().mkpath(here + "/one") && QDir().mkpath(here + "/two"));
    QCOMPARE(c.Dir1.setPath(here.toStdString()), FolderError::None);
    const int ancestors = int(here.count('/')) + 1;

    auto* list = qobject_cast<QAbstractItemView*>(c.Dir1.widget());
    list->resize(list->width(), 600);  // every entry in view
    const QImage shot = list->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QColor back = list->viewport()->palette().color(QPalette::Base);
    // Where the entry's icon starts: the first pixel that is neither the list's colour nor
    // the entry's own (the current folder's entry is highlighted).
    const auto indentOf = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const int y = int((rect.top() + rect.height() / 2) * ratio);
        const QColor own = shot.pixelColor(shot.width() - 2, y);
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) != back && shot.pixelColor(x, y) != own) return int(x / ratio);
        return -1;
    };
    const int rows = list->model()->rowCount();
    QCOMPARE(rows, ancestors + 2);
    const int step = indentOf(1) - indentOf(0);
    QVERIFY2(step >= 4, qPrintable(QString("a step of %1 pixels").arg(step)));
    for (int row = 1; row < rows; ++row) {
        const int depth = std::min(row, ancestors);  // the subfolders share the deepest level
        QVERIFY2(indentOf(row) == indentOf(0) + depth * step,
                 qPrintable(QString("row %1 starts at %2, not %3").arg(row).arg(indentOf(row)).arg(indentOf(0) + depth * step)));
    }
}

// However deep the folder, the current folder and its subfolders are drawn where the player
// can read them: the indentation gives way before it pushes them out of the list.
void TestChooser::deepFoldersStayInView() {
    Chooser g;
    Form3& c = g.open();
    QTemporaryDir top;
    QString deep = top.path();
    for (int n = 0; n < 60; ++n) deep += "/level";
    QVERIFY(QDir().mkpath(deep + "/leaf"));
    QCOMPARE(c.Dir1.setPath(deep.toStdString()), FolderError::None);
    const int ancestors = int(deep.count('/')) + 1;

    auto* list = qobject_cast<QAbstractItemView*>(c.Dir1.widget());
    const QImage shot = list->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    for (int row : {ancestors - 1, ancestors}) {
        const QRect rect = list->visualRect(list->model()->index(row, 0)) & list->viewport()->rect();
        QVERIFY2(!rect.isEmpty(), qPrintable(QString("row %1 is out of view").arg(row)));
        // Something of the entry, its icon at least, is drawn in the left half of the list.
        const int y = int((rect.top() + rect.height() / 2) * ratio);
        const QColor back = shot.pixelColor(int((rect.right() - 1) * ratio), y);
        int drawn = 0;
        for (int x = 0; x < int(rect.width() * ratio / 2); ++x)
            for (int dy = -3; dy <= 3; ++dy)
                if (shot.pixelColor(x, y + dy) != back) ++drawn;
        QVERIFY2(drawn > 0, qPrintable(QString("row %1 is drawn too far right").arg(row)));
    }
    QCOMPARE(c.Dir1.List(0), deep.toStdString() + "/leaf");
}

void TestChooser::drivesOpenTheirFoldersAndUnreadyOnesStay() {
    Chooser g;
    const std::string here = g.folder.path();
    QTemporaryDir unplugged;
    const std::string gone = unplugged.path().toStdString();
    unplugged.remove();
    platform::setDriveSource([here, gone] {
        return std::vector<platform::DriveInfo>{{"Here", here}, {"Stick", here + "/sub"}, {"Gone", gone}};
    });
    Form3& c = g.open();
    QCOMPARE(c.Drive1.Drive(), std::string("Here"));
    auto* box = qobject_cast<QComboBox*>(c.Drive1.widget());

    // Another drive opens at its root; its files follow.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(c.Drive1.Drive(), std::string("Stick"));
    QCOMPARE(c.Dir1.Path(), here + "/sub");
    QCOMPARE(c.File1.Path(), here + "/sub");

    // A drive that is not ready: a message, and the lists stay where they were.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(g.messages.size(), size_t(1));
    QCOMPARE(g.messages[0].text,
             std::string("The drive \"Gone\" cannot be opened.\n") + platform::describe(FolderError::NotReady));
    QCOMPARE(c.Drive1.Drive(), std::string("Stick"));
    QCOMPARE(box->currentText(), QString("Stick"));
    QCOMPARE(c.Dir1.Path(), here + "/sub");

    // Back on the drive that holds the working folder: the working folder again.
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(c.Drive1.Drive(), std::string("Here"));
    QCOMPARE(c.Dir1.Path(), here);
    QCOMPARE(Chooser::files(c), kBmpFiles);
}

void TestChooser::drivesFromTheMountTable_data() {
    QTest::addColumn<QString>("mounts");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QStringList>("names");
    const QString system = "proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\ntmpfs /run tmpfs rw 0 0\n"
                           "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\ndevpts /dev/pts devpts rw 0 0\n";
    QTest::newRow("a plain machine") << system + "/dev/sda2 / ext4 rw 0 0\n/dev/sda1 /boot/efi vfat rw 0 0\n"
                                     << "/home/ann" << QStringList{"Computer (/)", "Home (~)"};
    QTest::newRow("a stick, its label with a space")
        << system + "/dev/sda2 / ext4 rw 0 0\n/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
        << "/home/ann" << QStringList{"Computer (/)", "Home (~)", "USB STICK (/media/ann/USB STICK)"};
    QTest::newRow("camera, share, data disk")
        << "/dev/sda2 / btrfs rw 0 0\n/dev/sdc1 /run/media/ann/CAM exfat rw 0 0\n"
           "nas:/photos /mnt/photos nfs4 rw 0 0\n/dev/sdd1 /data ext4 rw 0 0\n"
        << "/home/ann"
        << QStringList{"Computer (/)", "Home (~)", "data (/data)", "photos (/mnt/photos)", "CAM (/run/media/ann/CAM)"};
    QTest::newRow("system mounts left out")
        << "overlay / overlay rw 0 0\n/dev/loop3 /snap/core/17 squashfs ro 0 0\ntmpfs /mnt/scratch tmpfs rw 0 0\n"
           "/dev/sda3 /var ext4 rw 0 0\n/dev/sda4 /home ext4 rw 0 0\n"
        << "/home/ann" << QStringList{"Computer (/)", "Home (~)"};
    QTest::newRow("a disk in the home folder, mounted twice")
        << "/dev/sda2 / ext4 rw 0 0\n/dev/sdb1 /home/ann/disk ext4 rw 0 0\n/dev/sdb1 /home/ann/disk ext4 rw 0 0\n"
        << "/home/ann/" << QStringList{"Computer (/)", "Home (~)", "disk (~/disk)"};
    QTest::newRow("no home folder") << "/dev/sda2 / ext4 rw 0 0\n" << "" << QStringList{"Computer (/)"};
}

void TestChooser::drivesFromTheMountTable() {
    QFETCH(QString, mounts);
    QFETCH(QString, home);
    QFETCH(QStringList, names);
    QStringList got;
    for (const auto& d : platform::drivesFromMounts(mounts.toStdString(), home.toStdString()))
        got << QString::fromStdString(d.name);
    QCOMPARE(got, names);
}

void TestChooser::orientationIsHonoured_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("full");
    QTest::addColumn<int>("topLeft");
    QTest::addColumn<int>("topRight");
    // Stored 2400 x 1600, so that the pixels are held scaled down.
    QTest::newRow("as stored") << 1 << QSize(2400, 1600) << 0 << 2;
    QTest::newRow("upside down") << 3 << QSize(2400, 1600) << 8 << 6;
    QTest::newRow("turned a quarter clockwise") << 6 << QSize(1600, 2400) << 6 << 0;
    QTest::newRow("turned a quarter back") << 8 << QSize(1600, 2400) << 2 << 8;
}

void TestChooser::orientationIsHonoured() {
    QFETCH(int, orientation);
    QFETCH(QSize, full);
    QFETCH(int, topLeft);
    QFETCH(int, topRight);
    static const QByteArray stored = encoded(fixtures::nineColours(2400, 1600), "jpeg");
    const QByteArray bytes = withOrientation(stored, orientation);
    const platform::LoadResult r = platform::decodePicture(bytes.toStdString());
    QVERIFY(r.ok());
    QCOMPARE(QSize(r.picture.pixelWidth(), r.picture.pixelHeight()), full);
    // Held upright, at most 1200 along the longer side, in the same proportions.
    const QImage held = platform::pictureImage(r.picture);
    QCOMPARE(held.size(), full / 2);
    QCOMPARE(fixtures::ninthOf(held.pixelColor(held.width() / 10, held.height() / 10)), topLeft);
    QCOMPARE(fixtures::ninthOf(held.pixelColor(held.width() * 9 / 10, held.height() / 10)), topRight);
    // Painted by its full size, the top-left ninth lands top-left.
    platform::Form form(platform::FormStyle{3000, 3000});
    platform::PictureBox box(form);
    box.Move(0, 0, 1500, 1500);
    box.PaintPicture(r.picture, 0, 0, 1500, 1500, 0, 0, float(full.width()) * 15 / 3, float(full.height()) * 15 / 3);
    QCOMPARE(fixtures::ninthOf(platform::canvasImage(box).pixelColor(40, 40)), topLeft);
}

void TestChooser::oversizedHeadersFailBeforeDecoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureError>("error");
    QTest::newRow("BMP, too many pixels") << bmpClaiming(16000, 16000) << PictureError::TooManyPixels;
    QTest::newRow("BMP, stored top-down") << bmpClaiming(16000, -16000) << PictureError::TooManyPixels;
    QTest::newRow("BMP, a side past the decoder") << bmpClaiming(20000, 10) << PictureError::TooManyPixels;
    QTest::newRow("GIF, the screen") << gifClaiming(60000, 60000, 1, 1) << PictureError::TooManyPixels;
    QTest::newRow("GIF, the frame") << gifClaiming(1, 1, 60000, 60000) << PictureError::TooManyPixels;
    QTest::newRow("JPEG, the frame") << jpegClaiming(60000, 60000) << PictureError::TooManyPixels;
    QTest::newRow("GIF within bounds") << gifOf(fixtures::nineColours(30, 30)) << PictureError::None;
}

void TestChooser::oversizedHeadersFailBeforeDecoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(PictureError, error);
    const platform::LoadResult r = platform::decodePicture(bytes.toStdString());
    QCOMPARE(r.error, error);
    QCOMPARE(r.picture.isNull(), error != PictureError::None);
}

void TestChooser::tabFromThePreviewGoesRoundToTheDrives() {
    // The window itself is no tab stop: after the preview, the first control again.
    Chooser g;
    Form3& c = g.open();
    QApplication::setActiveWindow(c.form.window());
    c.Picture1.SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), c.Drive1.widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), c.Picture1.widget());
}

void TestChooser::closedWhileAPictureLoads() {
    // A picture whose decoder hangs, and the chooser closed while the game waits for it: the
    // decoding ends at once, with no message, the handler that waited runs to its end on a
    // chooser that is still there, and the chooser goes only afterwards.
    Chooser g;
    g.folder.write("slow.bmp", fixtures::encoded(fixtures::nineColours(30, 30), "bmp") + "TAVELO-PLANTED-FAULT");
    Form3& c = g.open();
    QWidget* window = c.form.window();
    QTimer::singleShot(300, window, [window] { window->close(); });
    qputenv("TAVELO_DECODER_FAULT", "hang");
    QElapsedTimer clock;
    clock.start();
    Chooser::pick(c, "slow.bmp");
    const qint64 took = clock.elapsed();
    qunsetenv("TAVELO_DECODER_FAULT");
    // Well before the 2 s a decoder may go without coming forward.
    QVERIFY2(took < 1500, qPrintable(QString::number(took)));
    QCOMPARE(g.main.chooser(), &c);
    QVERIFY(!c.form.isLoaded());
    QVERIFY(g.messages.empty());
    QCOMPARE(c.Label3.Caption(), std::string());
    QTRY_COMPARE(g.main.chooser(), nullptr);
}

void TestChooser::escapeTakesBackThePick_data() {
    QTest::addColumn<QString>("earlier");  // the file picked before, if any
    QTest::addColumn<bool>("byKeyboard");  // the slow file picked with the arrow key, not the mouse
    QTest::newRow("nothing picked before, by the mouse") << "" << false;
    QTest::newRow("a picture picked before, by the mouse") << "img10.bmp" << false;
    QTest::newRow("a picture picked before, by the arrow key") << "nine.bmp" << true;
}

void TestChooser::escapeTakesBackThePick() {
    // A picture whose decoder hangs, and Escape pressed while the chooser waits for it: the
    // chooser is as it was before that pick, the path label and the list's selection alike,
    // and "Ok" does what it would have done then.
    QFETCH(QString, earlier);
    QFETCH(bool, byKeyboard);
    Chooser g;
    // Listed next to nine.bmp.
    g.folder.write("nine-slow.bmp", fixtures::encoded(fixtures::nineColours(30, 30), "bmp") + "TAVELO-PLANTED-FAULT");
    Form3& c = g.open();
    QWidget* window = c.form.window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    if (!earlier.isEmpty()) Chooser::pick(c, earlier.toStdString());
    const std::string label = c.Label3.Caption();
    const int selected = c.File1.ListIndex();
    const QImage painted = Chooser::preview(c);

    QTimer press;
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, window, [&] {
        if (!platform::waitingForPicture()) return;
        press.stop();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
    });
    press.start();
    qputenv("TAVELO_DECODER_FAULT", "hang");
    if (byKeyboard) {
        const std::vector<std::string> listed = Chooser::files(c);
        const auto slow = std::find(listed.begin(), listed.end(), "nine-slow.bmp") - listed.begin();
        QVERIFY(std::abs(slow - selected) == 1);
        c.File1.widget()->setFocus();
        QTest::keyClick(c.File1.widget(), slow > selected ? Qt::Key_Down : Qt::Key_Up);
    } else {
        Chooser::pick(c, "nine-slow.bmp");
    }
    qunsetenv("TAVELO_DECODER_FAULT");
    QVERIFY(!press.isActive());  // the pick did wait for the picture, and Escape came in then
    QCoreApplication::processEvents();  // as the game's loop goes on after the click or key

    QVERIFY(g.messages.empty());
    QCOMPARE(c.Label3.Caption(), label);
    QCOMPARE(c.File1.ListIndex(), selected);
    QCOMPARE(c.File1.FileName(), earlier.toStdString());
    // What the list shows highlighted, too.
    QList<int> highlighted;
    for (const QModelIndex& at : qobject_cast<QAbstractItemView*>(c.File1.widget())->selectionModel()->selectedIndexes())
        highlighted << at.row();
    QCOMPARE(highlighted, selected >= 0 ? QList<int>{selected} : QList<int>{});
    QCOMPARE(Chooser::preview(c), painted);
    QVERIFY(c.form.isLoaded());

    c.Command2_Click();
    if (earlier.isEmpty()) {
        QCOMPARE(g.messages.size(), size_t(1));
        QCOMPARE(g.messages[0].text, std::string("Please Select File Name"));
        QVERIFY(c.form.isLoaded());
    } else {
        QVERIFY(g.messages.empty());
        QCOMPARE(g.main.state.default_, platform::False);
        QVERIFY(!c.form.isLoaded());
    }
}

QTEST_MAIN(TestChooser)
#include "test_chooser.moc"
