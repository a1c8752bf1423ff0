// What the picture boxes show of a picture: averaged at the size they draw it, and picture
// in every device pixel where the board puts picture, at the common screen scales.
#include "game.h"
#include "windows/about_window.h"
#include "windows/picture_chooser.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

using fixtures::Game;

namespace {

// A white picture with seven red bars, 20 pixels wide and 375 apart: drawn small, a bar
// is less than a pixel wide, and only an average keeps every one of them.
constexpr int kBars = 7, kBarWidth = 20, kBarStep = 375;
QImage sevenBars(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int k = 1; k <= kBars; ++k) p.fillRect(k * kBarStep, 0, kBarWidth, height, Qt::red);
    return image;
}

// A bar seen along one row of pixels: where it starts and how much red it carries in all
// (a pixel wholly red counts 255).
struct Bar {
    int x;
    int red;
};
std::vector<Bar> barsAlong(const QImage& image, int y, int fromX = 0, int toX = -1) {
    if (toX < 0) toX = image.width();
    std::vector<Bar> bars;
    bool inside = false;
    for (int x = fromX; x < toX; ++x) {
        const QColor c = image.pixelColor(x, y);
        const int red = 255 - c.green();  // white loses its green and blue where a bar lies
        if (red > 30) {
            if (!inside) bars.push_back({x, 0});
            bars.back().red += red;
        }
        inside = red > 30;
    }
    return bars;
}

// Every bar carries the red of a bar `width` pixels wide, give or take a fifth.
QString barsWrong(const std::vector<Bar>& bars, int expected, double width) {
    QString out;
    if (int(bars.size()) != expected) out += QString("%1 bars, not %2; ").arg(bars.size()).arg(expected);
    for (const Bar& b : bars)
        if (std::abs(b.red - 255 * width) > 0.2 * 255 * width)
            out += QString("the bar at %1 carries %2, not %3; ").arg(b.x).arg(b.red).arg(255 * width, 0, 'f', 0);
    return out;
}

// The device pixels a widget covers in its window at ratio r: each of its edges, in the
// window's pixels times r, rounded to the nearest whole pixel, halves up.
QRect devicePixels(const QWidget* w, QRect logical, qreal r) {
    const QPoint at = w->mapTo(w->window(), logical.topLeft());
    const auto edge = [r](int v) { return int(std::floor(v * r + 0.5)); };
    return QRect(QPoint(edge(at.x()), edge(at.y())),
                 QPoint(edge(at.x() + logical.width()) - 1, edge(at.y() + logical.height()) - 1));
}

QString pixelsOf(const QImage& shot, QRect area, QColor colour, const char* what) {
    int count = 0;
    QPoint first;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.pixelColor(x, y) == colour && count++ == 0) first = QPoint(x, y);
    if (count == 0) return QString();
    return QString("%1 pixels of %2, the first at (%3, %4) of (%5, %6) %7 x %8; ")
        .arg(count).arg(what).arg(first.x()).arg(first.y())
        .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

}  // namespace

class TestDrawn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform::registerFontStandIns(); }
    void thinBarsSurviveTheShrinking_data();
    void thinBarsSurviveTheShrinking();
    void picturesCoverTheirBoxesAtEveryScale_data();
    void picturesCoverTheirBoxesAtEveryScale();
    void imagesShowPixelsDrawnForTheScreen_data();
    void imagesShowPixelsDrawnForTheScreen();

private:
    static bool runAtScale(const QString& scale);
};

void TestDrawn::thinBarsSurviveTheShrinking_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("preview") << "preview";
    QTest::newRow("top row of tiles") << "tiles";
    QTest::newRow("chooser's preview") << "chooser";
}

void TestDrawn::thinBarsSurviveTheShrinking() {
    QFETCH(QString, where);
    // Held at 1200 x 800, as the loader holds a photo of this size.
    const platform::LoadResult loaded =
        platform::decodePicture(fixtures::encoded(sevenBars(3000, 2000), "bmp").toStdString());
    QVERIFY(loaded.ok());
    QCOMPARE(platform::pictureImage(loaded.picture).width(), 1200);
    Game g;
    g.main.Picture3.setPicture(loaded.picture);
    g.main.state.default_ = platform::False;
    const double picture = 3000 + 2 * platform::PictureBox::kBorderPixels;  // the box's width, in pixels
    if (where == "preview") {
        g.main.Form_Activate();
        const QImage shown = platform::canvasImage(g.main.Picture2);
        const double width = kBarWidth * 1815 / 15.0 / picture * shown.devicePixelRatio();
        const QString wrong = barsWrong(barsAlong(shown, shown.height() / 2), kBars, width);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    } else if (where == "tiles") {
        g.main.Command1_Click();
        // Two bars in the first third, three in the second, two in the last.
        const int expected[3] = {2, 3, 2};
        for (int n = 0; n < 3; ++n) {
            const QImage shown = g.tile(n);
            const double width = kBarWidth * 1000 / 15.0 / (picture / 3) * shown.devicePixelRatio();
            const QString wrong = barsWrong(barsAlong(shown, shown.height() / 2), expected[n], width);
            QVERIFY2(wrong.isEmpty(), qPrintable(QString("tile %1: %2").arg(n).arg(wrong)));
        }
    } else {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(sevenBars(3000, 2000).save(dir.filePath("bars.bmp")));
        QDir::setCurrent(dir.path());
        g.main.Command2_Click();
        windows::Form3& c = *g.main.chooser();
        QCOMPARE(c.File1.ListCount(), 1);
        c.File1.setListIndex(0);  // selected as the player selects it: the preview is painted
        QDir::setCurrent(QDir::tempPath());
        const QImage shown = platform::canvasImage(c.Picture1);
        const double width = kBarWidth * 3000 / 15.0 / picture * shown.devicePixelRatio();
        const QString wrong = barsWrong(barsAlong(shown, shown.height() / 2), kBars, width);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
}

void TestDrawn::picturesCoverTheirBoxesAtEveryScale_data() {
    QTest::addColumn<QString>("scale");
    QTest::newRow("1") << "1";
    QTest::newRow("1.25") << "1.25";
    QTest::newRow("1.5") << "1.5";
    QTest::newRow("2") << "2";
}

// A scale is the toolkit's for the whole run: each is looked at in a run of its own.
bool TestDrawn::runAtScale(const QString& scale) {
    if (qEnvironmentVariable("QT_SCALE_FACTOR", "1") == scale) return false;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", scale);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag())});
    const bool ended = child.waitForFinished(50000);
    // What the run found wrong, without its greeting.
    QString said;
    for (const QString& line : QString::fromLocal8Bit(child.readAll()).split('\n'))
        if (!line.startsWith("PASS") && !line.startsWith("QStandardPaths") && !line.startsWith("*") &&
            !line.startsWith("Config") && !line.startsWith("Totals"))
            said += line + '\n';
    [&] { QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(said)); }();
    return true;
}

// What a box shows in `shot` of its window that is not its own: `around` in its border
// (the colour the window shows round it), `inside` (its back colour) in its inner area.
static QString uncovered(const QImage& shot, const platform::PictureBox& box, QColor around, QColor inside) {
    const QWidget* w = box.widget();
    const qreal r = shot.devicePixelRatio();
    const int border = platform::PictureBox::kBorderPixels;
    const QRect outer = devicePixels(w, w->rect(), r);
    const QRect inner = devicePixels(w, w->rect().adjusted(border, border, -border, -border), r);
    QString wrong = pixelsOf(shot, outer, around, "the colour round it");
    if (inside.isValid()) wrong += pixelsOf(shot, inner, inside, "its back colour");
    return wrong;
}

void TestDrawn::picturesCoverTheirBoxesAtEveryScale() {
    QFETCH(QString, scale);
    if (runAtScale(scale)) return;

    Game g;
    QCOMPARE(g.main.form.window()->devicePixelRatioF(), scale.toDouble());
    // Large enough that the strip past the picture's right and bottom edges falls outside
    // every box's inner area; odd sizes, so that no third falls on a whole pixel.
    const QImage nine = fixtures::nineColours(601, 451);
    g.choose(nine);
    g.main.Form_Activate();
    g.main.Command1_Click();
    const QColor back = fixtures::colourOf(g.main.Picture1[0]->BackColor());
    const QColor window = fixtures::colourOf(g.main.form.BackColor());
    // Every tile on every cell: a tile keeps what it shows wherever it moves.
    QString wrong;
    for (int turn = 0; turn < 9 && wrong.isEmpty(); ++turn) {
        std::array<int, 9> cells{};
        for (int n = 0; n < 9; ++n) cells[n] = (n + turn) % 9;
        g.lay(cells);
        const QImage shot = g.main.form.window()->grab().toImage();
        if (const QString w = uncovered(shot, g.main.Picture2, window, back); !w.isEmpty())
            wrong += "the preview: " + w + "\n";
        // The blank is plain inside, but its border is whole.
        for (int n = 0; n < 9; ++n)
            if (const QString w = uncovered(shot, *g.main.Picture1[n], window, n == 8 ? QColor() : back); !w.isEmpty())
                wrong += QString("tile %1 on cell %2: %3\n").arg(n).arg(cells[n]).arg(w);
    }

    // The chooser's preview, on the chooser's own grey.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(nine.save(dir.filePath("nine.bmp")));
    QDir::setCurrent(dir.path());
    g.main.Command2_Click();
    windows::Form3& c = *g.main.chooser();
    c.File1.setListIndex(0);
    QDir::setCurrent(QDir::tempPath());
    QVERIFY(!platform::canvasImage(c.Picture1).isNull());
    const QColor grey = c.form.window()->palette().color(QPalette::Window);
    if (const QString w = uncovered(c.form.window()->grab().toImage(), c.Picture1, grey, back); !w.isEmpty())
        wrong += "the chooser's preview: " + w + "\n";
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestDrawn::imagesShowPixelsDrawnForTheScreen_data() {
    QTest::addColumn<QString>("scale");
    QTest::newRow("1") << "1";
    QTest::newRow("2") << "2";
}

// At 2 the image controls show the pictures drawn at twice their size, one pixel for one,
// not their own pixels made larger; at 1, their own pixels.
void TestDrawn::imagesShowPixelsDrawnForTheScreen() {
    QFETCH(QString, scale);
    if (runAtScale(scale)) return;

    Game g;
    g.main.menuabout_Click();
    windows::Form2& about = *g.main.about();
    const qreal r = scale.toDouble();
    struct Shown {
        const char* name;
        const platform::Image& image;
        const platform::Form& form;
        QColor around;
        QString file;  // the picture as the game ships it
    };
    const QColor aboutBack = about.form.window()->palette().color(QPalette::Window);
    const QColor mainBack = fixtures::colourOf(g.main.form.BackColor());
    const Shown shown[] = {
        {"the About window's smiley", about.Image1, about.form, aboutBack, "tavelo.ico"},
        {"the About window's mailbox", about.Image2, about.form, aboutBack, "mailbox.ico"},
        {"the mascot", *g.main.Image1[0], g.main.form, mainBack, "mascot0.gif"},
    };
    QString wrong;
    for (const Shown& s : shown) {
        const QString file = r == 1 ? s.file : QString(s.file).replace(".", "@2x.");
        QImage picture = QImageReader(":/pictures/" + file).read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(!picture.isNull(), qPrintable(file));
        picture.setDevicePixelRatio(1);
        const QWidget* w = s.image.widget();
        const QImage seen = s.form.window()->grab().toImage().copy(devicePixels(w, w->rect(), r)).convertToFormat(
            QImage::Format_RGB32);
        QImage expected(seen.size(), QImage::Format_RGB32);
        expected.fill(s.around);
        QPainter(&expected).drawImage(0, 0, picture);
        int off = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const QRgb a = seen.pixel(x, y), b = expected.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1 || std::abs(qBlue(a) - qBlue(b)) > 1)
                    ++off;
            }
        if (off > 0) wrong += QString("%1: %2 of %3 pixels are not %4's; ").arg(s.name).arg(off).arg(seen.width() * seen.height()).arg(file);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

QTEST_MAIN(TestDrawn)
#include "test_drawn.moc"
