// The game's windows as a desktop shows them: message boxes that show all of their text,
// and windows that come back from minimised when they are asked for.
#include "game.h"
#include "platform/application.h"
#include "platform/qt_access.h"
#include "windows/about_window.h"
#include "windows/main_window.h"
#include "windows/picture_chooser.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>

using platform::FolderError;
using platform::PictureError;

namespace {

// Long names as players have them: one with spaces, one a single word far wider than a line.
const std::string kSpacedName =
    "holiday photos from the long summer at the seaside with grandmother and the dog, number seventeen.bmp";
const std::string kLongWord = std::string(60, 'x') + "Sommerurlaub_an_der_Nordsee_mit_Oma_und_dem_Hund_" +
                              "Sommerurlaub_an_der_Nordsee_mit_Oma_und_dem_Hund.jpeg";

// The room a title needs in the title bar, as the window manager draws it: the title in
// the bold title font, beside the window's icon and three buttons about a line high each.
int titleRoom(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 4 * (metrics.height() + 8);
}

QString squeezed(QString text) { return text.remove(QRegularExpression("\\s")); }

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform::registerFontStandIns(); }
    void messageBoxesShowAllOfTheirText_data();
    void messageBoxesShowAllOfTheirText();
    void wrappingBreaksAtSpacesFirst_data();
    void wrappingBreaksAtSpacesFirst();
    void aMessageBelongsToItsWindow_data();
    void aMessageBelongsToItsWindow();
    void aWindowAskedForComesBackFromMinimised_data();
    void aWindowAskedForComesBackFromMinimised();
};

void TestDesktop::messageBoxesShowAllOfTheirText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // Every failure message, through the chooser (its caption as title) and through the
    // command line or a drop (the main window's caption), and the chooser's prompt.
    const PictureError pictureErrors[] = {
        PictureError::Missing,       PictureError::NotAFile, PictureError::Unreadable,   PictureError::LinkLoops,
        PictureError::Empty,         PictureError::TooBig,   PictureError::TooManyPixels, PictureError::TooManyParts,
        PictureError::NotAPicture,   PictureError::Damaged,
    };
    for (const PictureError e : pictureErrors)
        for (const char* title : {"Select File", "Tavelo"})
            for (const std::string& name : {std::string("fake.bmp"), kSpacedName, kLongWord}) {
                const std::string text = windows::pictureFailedText("/home/player/Pictures/" + name, e);
                QTest::addRow("%s, %s, %.12s", platform::describe(e).c_str(), title, name.c_str())
                    << QString::fromStdString(text) << title;
            }
    // Names that are no plain text: markup shows as written, control characters as escapes.
    QTest::newRow("a name that looks like markup")
        << QString::fromStdString(windows::pictureFailedText("/tmp/<b>bold</b> &amp; <i>x</i>.gif", PictureError::Damaged))
        << "Select File";
    QTest::newRow("a name with a newline and a tab")
        << QString::fromStdString(windows::pictureFailedText("/tmp/two\nlines\tand a tab.bmp", PictureError::Empty))
        << "Tavelo";
    const FolderError folderErrors[] = {FolderError::Missing, FolderError::NotAFolder, FolderError::Unreadable,
                                        FolderError::NotReady, FolderError::LinkLoop};
    for (const FolderError e : folderErrors) {
        const std::string folder = "/media/player/" + kSpacedName + "/" + kLongWord;
        QTest::addRow("folder: %s", platform::describe(e).c_str())
            << QString::fromStdString(windows::folderFailedText(folder, e)) << "Select File";
        QTest::addRow("drive: %s", platform::describe(e).c_str())
            << QString::fromStdString(windows::driveFailedText("/media/player/" + kLongWord, e)) << "Select File";
    }
    QTest::newRow("the chooser's prompt") << "Please Select File Name" << "Choose FileName";
    // A name whose first line, as the font measures it, is a pixel short of the label's width.
    QTest::newRow("a line the label would break again")
        << QString::fromStdString(windows::pictureFailedText(
               "/tmp/zz holiday photos from the long summer at the seaside with grandmother and the dog, number "
               "seventeen, the very last one of them all.bmp",
               PictureError::NotAPicture))
        << "Select File";
}

void TestDesktop::messageBoxesShowAllOfTheirText() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    // Raised over a window, as the game raises every message.
    platform::Form owner(platform::FormStyle{7140, 5655, false, false});
    owner.Show();
    const auto box = platform::makeMessageBox(text.toStdString(), title.toStdString(), owner.window());
    box->show();
    QCOMPARE(box->windowTitle(), title);
    QLabel* label = nullptr;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) label = l;
    QVERIFY(label);

    // Nothing of the text is lost or added, and it shows as plain text.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(squeezed(label->text()), squeezed(text));

    // Every line fits inside the label as laid out, and the label inside the box.
    const QFontMetrics metrics(label->font());
    const QStringList lines = label->text().split('\n');
    int widest = 0;
    for (const QString& line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(),
                 qPrintable(QString("\"%1\" is %2 px in a label %3 px wide")
                                .arg(line).arg(metrics.horizontalAdvance(line)).arg(label->contentsRect().width())));
    }
    QVERIFY(box->rect().contains(label->geometry()));
    // The label lays the lines out as they are: at its width it breaks none of them again.
    QVERIFY2(label->heightForWidth(label->width()) == label->heightForWidth(100000),
             qPrintable(QString("a label %1 px wide breaks a line again").arg(label->width())));
    QVERIFY(label->height() >= label->heightForWidth(label->width()) || label->height() >= label->sizeHint().height());

    // The box fits the screen: at most about two thirds of its width.
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->width() <= screen.width() * 2 / 3, qPrintable(QString::number(box->width())));

    // As wide as the longer of its title and its text, to the pixel: the text as the label
    // lays it out, the narrowest width at which it breaks none of its lines again.
    const int around = box->width() - label->width();
    const int unbroken = label->heightForWidth(100000);
    label->setMinimumWidth(0);
    int laidOut = label->width();
    while (laidOut > widest && label->heightForWidth(laidOut - 1) == unbroken) --laidOut;
    const int needed = std::max(titleRoom(title), laidOut + around);
    QVERIFY2(std::abs(box->width() - needed) <= 1,
             qPrintable(QString("the box is %1 px wide; its title needs %2, its text %3")
                            .arg(box->width()).arg(titleRoom(title)).arg(laidOut + around)));
}

void TestDesktop::wrappingBreaksAtSpacesFirst_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("exact");  // the text's advance is the width itself, to the pixel
    const QFontMetricsF m(QFont("MS Sans Serif", 8));
    const auto w = [&m](const char* s) { return int(std::ceil(m.horizontalAdvance(QString(s)))); };
    QTest::newRow("fits") << "one two three" << w("one two three") << QStringList{"one two three"} << false;
    QTest::newRow("breaks at the last space that fits")
        << "one two three" << w("one two thr") << QStringList{"one two", "three"} << false;
    QTest::newRow("keeps its own lines") << "one\ntwo three" << w("two three") << QStringList{"one", "two three"}
                                         << false;
    QTest::newRow("a word wider than a line breaks inside it")
        << "a abcdefghij b" << w("abcdef") << QStringList{"a", "abcdef", "ghij b"} << false;
    // In the stand-in font at 8 points this text is 69 pixels wide, not a fraction more:
    // a line exactly as wide as the room still fits.
    QTest::newRow("exactly as wide as the room") << "one two photo" << 69 << QStringList{"one two photo"} << true;
    QTest::newRow("a pixel narrower than the text") << "one two photo" << 68 << QStringList{"one two", "photo"}
                                                    << true;
}

void TestDesktop::wrappingBreaksAtSpacesFirst() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    QFETCH(bool, exact);
    const QFont font("MS Sans Serif", 8);
    if (exact) {
        const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
        QVERIFY2(advance == std::floor(advance) && std::abs(advance - width) <= 1,
                 qPrintable(QString("the text is %1 px wide in this font, not a whole %2").arg(advance).arg(width)));
    }
    QCOMPARE(platform::wrapMessage(text, font, width), lines);
}

void TestDesktop::aMessageBelongsToItsWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::newRow("the chooser's prompt") << "chooser" << "Choose FileName";
    QTest::newRow("a picture that fails in the chooser") << "chooser" << "Select File";
    QTest::newRow("a name from the command line that leads nowhere") << "main" << "Tavelo";
}

// Raised from a window, a message box is that window's: its child and transient for it, with
// the game's icon; once it is closed with Enter the keyboard is back in that window.
void TestDesktop::aMessageBelongsToItsWindow() {
    QFETCH(QString, window);
    QFETCH(QString, title);
    fixtures::Game g;
    QTemporaryDir dir;
    if (window == "chooser") g.main.Command2_Click();
    windows::Form3* chooser = g.main.chooser();
    platform::Form& from = window == "chooser" ? chooser->form : g.main.form;
    QApplication::setActiveWindow(from.window());
    QVERIFY(from.window()->isActiveWindow());

    // What the box was while it stood; it is gone once the handler is over.
    bool seen = false;
    QString shownTitle;
    QWidget* parent = nullptr;
    QWindow* transientFor = nullptr;
    QIcon icon;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        seen = true;
        shownTitle = box->windowTitle();
        parent = box->parentWidget();
        transientFor = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        icon = box->windowIcon();
        QTest::keyClick(box, Qt::Key_Return);
    });
    if (title == "Choose FileName") {
        chooser->Command2_Click();
    } else if (title == "Select File") {
        chooser->Label3.setCaption(dir.filePath("gone.bmp").toStdString());
        chooser->Command2_Click();
    } else {
        QVERIFY(!g.main.takePicture(dir.filePath("nowhere.bmp").toStdString(), windows::NameFrom::Outside, g.main.form));
    }
    QVERIFY2(seen, "no message box was shown");
    QCOMPARE(shownTitle, title);
    QCOMPARE(parent, from.window());
    QCOMPARE(transientFor, from.window()->windowHandle());
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.pixmap(32).toImage(), from.window()->windowIcon().pixmap(32).toImage());
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), from.window());
    if (chooser) QVERIFY(chooser->form.isShown());
}

void TestDesktop::aWindowAskedForComesBackFromMinimised_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("askedBy");
    QTest::newRow("the chooser, by the button") << "chooser" << "&ChangePicture";
    QTest::newRow("the chooser, by F2") << "chooser" << "F2";
    QTest::newRow("the About window, by its menu entry") << "about" << "&About Tavelo";
    QTest::newRow("the main window, by Ok in the chooser") << "main" << "Ok";
}

void TestDesktop::aWindowAskedForComesBackFromMinimised() {
    QFETCH(QString, window);
    QFETCH(QString, askedBy);
    fixtures::Game g;
    QTemporaryDir dir;
    const QString picture = dir.filePath("nine.bmp");
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(fixtures::encoded(fixtures::nineColours(90, 90), "bmp"));
    file.close();

    // The window is open, and the player minimises it.
    if (window == "about") g.main.menuabout_Click();
    else g.main.Command2_Click();
    platform::Form* form = window == "about" ? &g.main.about()->form
                          : window == "main" ? &g.main.form
                                             : &g.main.chooser()->form;
    form->window()->showMinimized();
    QVERIFY(form->window()->isMinimized());
    QApplication::setActiveWindow(g.main.form.window());

    if (askedBy == "&ChangePicture") {
        g.main.Command2_Click();
    } else if (askedBy == "F2") {
        g.main.menuchange_Click();
    } else if (askedBy == "&About Tavelo") {
        g.main.menuabout_Click();
    } else {
        windows::Form3* chooser = g.main.chooser();
        chooser->Label3.setCaption(picture.toStdString());
        chooser->form.becameActive();
        chooser->Command2_Click();
    }
    QVERIFY2(!form->window()->isMinimized(), qPrintable(window + " is still minimised"));
    QVERIFY(form->isShown());
    QVERIFY(form->isActive());
    if (window == "main") QVERIFY(!g.main.chooser() || !g.main.chooser()->form.isLoaded());
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
