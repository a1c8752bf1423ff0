// The picture loader at its limits and against hostile files: every limit sits where it
// should for every format, files built to freeze the game or eat its memory are refused or
// loaded within the budget, and damage, cut-short files and looping links are named.
//
// The budget is measured in a child process of this test (the same executable, started
// with --probe FILE), so that its peak memory is its own: a load may take at most 256 MB
// above the memory of a game at rest, must leave at most 20 MB held afterwards, and for a
// refusal reads only a bounded part of the file.
#include "picture_files.h"
#include "picture_probe.h"

#include "platform/picture.h"
#include "platform/qt_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using platform::PictureError;
namespace pf = picture_files;

Q_DECLARE_METATYPE(PictureError)

namespace {

constexpr qint64 kMiB = 1 << 20;

// ---- files ------------------------------------------------------------------------------

// A folder of test files that goes when the test does, pass or fail.
struct Files {
    QTemporaryDir dir;
    // Writes `bytes`, then makes the file `size` bytes long, the rest of it zeros that
    // take no room on the disk.
    // `tail`, when given, ends the file after the zeros.
    QString write(const QString& name, const QByteArray& bytes, qint64 size = 0, const QByteArray& tail = {}) const {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        if (size > bytes.size()) f.resize(size - tail.size());
        if (!tail.isEmpty() && (!f.seek(f.size()) || f.write(tail) != tail.size())) return {};
        return f.fileName();
    }
};

// A JPEG holding a 64 x 64 picture among comment segments of `total` bytes, half of them
// before its frame and half between its tables and its scan. The comments are zeros in a
// file full of holes, so it takes almost no room on the disk.
QString commentedJpeg(const Files& files, const QString& name, qint64 total) {
    const QByteArray picture = pf::jpeg({});
    // Where the comments go: after the JFIF segment, and just before the scan.
    const qsizetype first = 2 + 18, second = picture.indexOf(QByteArray::fromHex("FFDA"));
    constexpr qint64 kSegment = 65535 + 2;
    const qint64 segments = total / kSegment, before = segments / 2, after = segments - before;
    const QString path = files.dir.filePath(name);
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return {};
    qint64 at = 0;
    const auto put = [&](const QByteArray& b) {
        if (::pwrite(fd, b.constData(), size_t(b.size()), at) != b.size()) return false;
        at += b.size();
        return true;
    };
    const auto comments = [&](qint64 n) {
        for (qint64 k = 0; k < n; ++k) {
            if (!put(QByteArray::fromHex("FFFEFFFF"))) return false;
            at += kSegment - 4;  // the comment itself: a hole
        }
        return true;
    };
    const bool ok = put(picture.left(first)) && comments(before) && put(picture.mid(first, second - first)) &&
                    comments(after) && put(picture.mid(second));
    ::close(fd);
    return ok ? path : QString();
}

QSize sizeOf(const platform::LoadResult& r) { return {r.picture.pixelWidth(), r.picture.pixelHeight()}; }

bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

}  // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void limitsSitWhereTheyShould_data();
    void limitsSitWhereTheyShould();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void largestPhotographIsHeldAtReducedScale();
    void loopingLinkIsNamed();
    void pngIsJudgedByContent();
    void loadingStaysWithinTheBudget_data();
    void loadingStaysWithinTheBudget();
};

// Each limit by a picture just inside it, a real one if plain, and one just beyond it, a
// header claiming the size with little or nothing behind it. The sizes are written out:
// a limit moved in the loader must fail a row here.
void TestPicture::limitsSitWhereTheyShould_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("fileSize");  // 0: as the bytes are; else padded with zeros
    QTest::addColumn<QByteArray>("tail");  // after the zeros, at the end of the file
    QTest::addColumn<PictureError>("error");
    QTest::addColumn<QSize>("full");
    const auto row = [](const char* name, const QByteArray& b, PictureError e, QSize s, qint64 size = 0,
                        const QByteArray& tail = {}) { QTest::newRow(name) << b << size << tail << e << s; };
    const PictureError ok = PictureError::None, over = PictureError::TooManyPixels;

    // A JPEG in one scan, up to the largest photographs phones take.
    row("JPEG one scan 16320x12240, 200 MP", pf::jpeg({.width = 16320, .height = 12240}), ok, {16320, 12240});
    row("JPEG one scan 20000x10001", pf::jpeg({.width = 20000, .height = 10001, .data = false}), over, {});
    row("JPEG one scan 65500x3054, wide", pf::jpeg({.width = 65500, .height = 3054, .data = false}), over, {});
    row("JPEG one scan, three colours, 6000x4000", pf::jpeg({.width = 6000, .height = 4000, .components = 3}), ok, {6000, 4000});
    // In several scans the decoder keeps two bytes a pixel of each component: 192 MiB.
    row("JPEG progressive grey 16384x6144", pf::jpeg({.width = 16384, .height = 6144, .progressive = true}), ok, {16384, 6144});
    row("JPEG progressive grey 16384x6145", pf::jpeg({.width = 16384, .height = 6145, .progressive = true, .data = false}), over, {});
    row("JPEG progressive colour 8192x4096", pf::jpeg({.width = 8192, .height = 4096, .components = 3, .progressive = true}), ok, {8192, 4096});
    row("JPEG progressive colour 8192x4097", pf::jpeg({.width = 8192, .height = 4097, .components = 3, .progressive = true, .data = false}), over, {});
    row("JPEG progressive four components 8192x3073", pf::jpeg({.width = 8192, .height = 3073, .components = 4, .progressive = true, .data = false}), over, {});
    row("JPEG a scan each component 8192x4096", pf::jpeg({.width = 8192, .height = 4096, .components = 3, .interleaved = false}), ok, {8192, 4096});
    row("JPEG a scan each component 8192x4097", pf::jpeg({.width = 8192, .height = 4097, .components = 3, .interleaved = false, .data = false}), over, {});
    // Coded data: 128 MiB at most. Zeros at the end of a scan are coded data the decoder
    // passes over, fast, on its way to the end marker.
    const QByteArray open = pf::jpeg({.ends = false}), end = QByteArray::fromHex("FFD9");
    const qint64 coded = 128ll << 20;
    row("JPEG of 128 MiB coded data", open, ok, {64, 64}, coded, end);
    row("JPEG of 128 MiB and a byte", open, PictureError::TooBig, {}, coded + 1, end);
    // Scans: 64 at most.
    row("JPEG 64 scans", pf::jpeg({.width = 64, .height = 64, .progressive = true, .extraScans = 64 - 2}), ok, {64, 64});
    row("JPEG 65 scans", pf::jpeg({.width = 64, .height = 64, .progressive = true, .extraScans = 65 - 2}), PictureError::TooManyParts, {});

    // BMP decodes whole: four bytes a pixel, five with a palette.
    row("BMP 24-bit 8192x6144", pf::bmpHeader(8192, 6144, 24, 0, 8192 * 6144 * 3), ok, {8192, 6144},
        54 + 8192ll * 6144 * 3);
    row("BMP 24-bit 8192x6145", pf::bmpHeader(8192, 6145, 24, 0, 0), over, {});
    row("BMP 8-bit runs 8192x4915", pf::bmpRle8(8192, 4915), ok, {8192, 4915});
    row("BMP 8-bit runs 8192x4916", pf::bmpRle8(8192, 4916, false), over, {});
    row("BMP 8-bit runs 16384x1, the longest side", pf::bmpRle8(16384, 1), ok, {16384, 1});
    row("BMP 8-bit runs 16385x1", pf::bmpRle8(16385, 1), over, {});
    // GIF decodes its whole screen at four bytes a pixel.
    row("GIF screen 8192x6144", pf::gifScreen(8192, 6144), ok, {8192, 6144});
    row("GIF screen 8192x6145", pf::gifScreen(8192, 6145), over, {});
    // Its coded data, 128 MiB at most, like a JPEG's.
    row("GIF of 127 MiB coded data", pf::gifOfCodedData(127ll << 20), ok, {1, 1});
    row("GIF of 128 MiB and a block", pf::gifOfCodedData((128ll << 20) + 256), PictureError::TooBig, {});
    // PNG decodes whole: four bytes a pixel, five with a palette or grey, eight at 16 bits.
    row("PNG colour 8192x6144", pf::png(8192, 6144), ok, {8192, 6144});
    row("PNG colour 8192x6145", pf::png(8192, 6145, 2, 8, false), over, {});
    row("PNG palette 8192x4915", pf::png(8192, 4915, 3), ok, {8192, 4915});
    row("PNG palette 8192x4916", pf::png(8192, 4916, 3, 8, false), over, {});
    row("PNG 16-bit colour 8192x3072", pf::png(8192, 3072, 2, 16), ok, {8192, 3072});
    row("PNG 16-bit colour 8192x3073", pf::png(8192, 3073, 2, 16, false), over, {});
}

void TestPicture::limitsSitWhereTheyShould() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, fileSize);
    QFETCH(QByteArray, tail);
    QFETCH(PictureError, error);
    QFETCH(QSize, full);
    Files files;
    const QString path = files.write("picture", bytes, fileSize, tail);
    QVERIFY(!path.isEmpty());
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    QVERIFY2(r.error == error, platform::describe(r.error).c_str());
    if (error == PictureError::None) {
        QCOMPARE(sizeOf(r), full);
        const QImage held = platform::pictureImage(r.picture);
        QVERIFY(std::max(held.width(), held.height()) <= 1200);
    }
}

// The files that froze the game or took a gigabyte, and files that end too soon.
void TestPicture::hostileFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureError>("error");
    QTest::newRow("progressive JPEG of 3000 empty scans") << pf::jpeg({.width = 1000, .height = 1000, .progressive = true, .extraScans = 3000})
                                                         << PictureError::TooManyParts;
    QTest::newRow("progressive JPEG of four components, 10950 x 10950")
        << pf::jpeg({.width = 10950, .height = 10950, .components = 4, .progressive = true, .data = false}) << PictureError::TooManyPixels;
    QTest::newRow("GIF of a 10950 x 10950 screen") << pf::gifScreen(10950, 10950) << PictureError::TooManyPixels;
    QTest::newRow("run-length BMP of 10950 x 10950") << pf::bmpRle8(10950, 10950, false)
                                                    << PictureError::TooManyPixels;
    QByteArray cut = pf::jpeg({.width = 640, .height = 480});
    QTest::newRow("JPEG cut short") << cut.left(cut.size() * 2 / 3) << PictureError::Damaged;
    QTest::newRow("JPEG without its end") << pf::jpeg({.width = 640, .height = 480, .ends = false})
                                          << PictureError::Damaged;
    const QByteArray png = pf::png(300, 200);
    QTest::newRow("PNG cut short") << png.left(png.size() - 20) << PictureError::Damaged;
    const QByteArray gif = pf::gifScreen(300, 200);
    QTest::newRow("GIF cut short in its frame") << gif.left(gif.size() - 4) << PictureError::Damaged;
    const QByteArray bmp = pf::bmpHeader(300, 200, 24, 0, 300 * 200 * 3) + QByteArray(300 * 200 * 3, 'x');
    QTest::newRow("BMP cut short") << bmp.left(bmp.size() - 900) << PictureError::Damaged;
}

void TestPicture::hostileFilesAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(PictureError, error);
    Files files;
    // A freeze fails here, at several times what a player may wait, not at the watchdog.
    QElapsedTimer clock;
    clock.start();
    const platform::LoadResult r = platform::LoadPicture(files.write("hostile", bytes).toStdString());
    QVERIFY2(r.error == error, platform::describe(r.error).c_str());
    QVERIFY(r.picture.isNull());
    QVERIFY2(clock.elapsed() < 10'000, "the loader took longer than any player waits");
}

// The largest phone photograph is taken at its full size and held scaled down, its top
// and bottom halves where they belong: decoded, not filled in.
void TestPicture::largestPhotographIsHeldAtReducedScale() {
    Files files;
    const QString path = files.write("photo.jpg", pf::jpeg({.width = 16320, .height = 12240}));
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    QCOMPARE(sizeOf(r), QSize(16320, 12240));
    const QImage held = platform::pictureImage(r.picture);
    QCOMPARE(held.size(), QSize(1200, 900));
    QCOMPARE(qGray(held.pixel(600, 100)), 128 + 96);
    QCOMPARE(qGray(held.pixel(600, 800)), 128 - 96);
}

void TestPicture::loopingLinkIsNamed() {
    Files files;
    const QString link = files.dir.filePath("loop.jpg");
    QVERIFY(QFile::link("loop.jpg", link));
    const platform::LoadResult r = platform::LoadPicture(link.toStdString());
    QCOMPARE(r.error, PictureError::LinkLoops);
    QVERIFY(platform::describe(r.error).find("link that loops") != std::string::npos);
}

// A PNG is taken by what it holds, whatever its name, and shows its colours; text and
// other chunks it carries are passed over.
void TestPicture::pngIsJudgedByContent() {
    Files files;
    QByteArray png = pf::png(30, 20);
    // A text chunk after the header, as many programs write.
    png.insert(8 + 25, pf::pngChunk("tEXt", "Comment\0made by hand"));
    const platform::LoadResult r = platform::LoadPicture(files.write("named.gif", png).toStdString());
    QVERIFY2(r.ok(), platform::describe(r.error).c_str());
    QCOMPARE(sizeOf(r), QSize(30, 20));
    QCOMPARE(QColor(platform::pictureImage(r.picture).pixel(5, 5)), QColor(0x64, 0x64, 0x64));
    QCOMPARE(platform::describe(PictureError::NotAPicture), std::string("The file is not a BMP, JPEG, GIF or PNG picture."));
}

// The worst file of each kind, measured in a child process.
void TestPicture::loadingStaysWithinTheBudget_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PictureError>("error");
    QTest::addColumn<qint64>("mostRead");  // bytes; 0 when any amount is fair
    QTest::newRow("JPEG of 250 MB of comments around 64 x 64") << "comments" << PictureError::None << 4 * kMiB;
    QTest::newRow("JPEG claiming too many pixels, then 200 MB") << "claim" << PictureError::TooManyPixels << kMiB;
    QTest::newRow("JPEG of 200 MB coded data") << "coded" << PictureError::TooBig << 129 * kMiB;
    QTest::newRow("JPEG one scan, 200 MP") << "baseline" << PictureError::None << qint64(0);
    QTest::newRow("JPEG progressive at its limit, 64 scans") << "progressive" << PictureError::None << qint64(0);
    QTest::newRow("GIF screen at its limit") << "gif" << PictureError::None << qint64(0);
    QTest::newRow("PNG at its limit") << "png" << PictureError::None << qint64(0);
}

void TestPicture::loadingStaysWithinTheBudget() {
    QFETCH(QString, kind);
    QFETCH(PictureError, error);
    QFETCH(qint64, mostRead);
    if (underSanitizer()) QSKIP("the sanitizers keep freed memory and shadow every byte: no budget to hold");
    Files files;
    QString path;
    if (kind == "comments") path = commentedJpeg(files, "comments.jpg", 250 * kMiB);
    if (kind == "claim") path = files.write("claim.jpg", pf::jpeg({.width = 20000, .height = 10001, .data = false}), 200 * kMiB);
    if (kind == "coded")
        path = files.write("coded.jpg", pf::jpeg({.ends = false}), 200 * kMiB, QByteArray::fromHex("FFD9"));
    if (kind == "baseline") path = files.write("photo.jpg", pf::jpeg({.width = 16320, .height = 12240, .components = 3}));
    if (kind == "progressive") path = files.write("passes.jpg", pf::jpeg({.width = 16384, .height = 6144, .progressive = true, .extraScans = 64 - 2}));
    if (kind == "gif") path = files.write("screen.gif", pf::gifScreen(8192, 6144));
    if (kind == "png") path = files.write("flat.png", pf::png(8192, 6144));
    QVERIFY(!path.isEmpty());

    const picture_probe::Probed p = picture_probe::inChild(path);
    QVERIFY2(p.ran, "the child that loads the file did not answer");
    QVERIFY2(p.error == error, platform::describe(p.error).c_str());
    const QByteArray figures = QString("peak %1 MiB, held %2 MiB, read %3 MiB, %4 ms")
                                   .arg(double(p.peakKiB) / 1024, 0, 'f', 1)
                                   .arg(double(p.heldKiB) / 1024, 0, 'f', 1)
                                   .arg(double(p.read) / kMiB, 0, 'f', 1)
                                   .arg(p.ms)
                                   .toUtf8();
    qInfo("%s", figures.constData());
    QVERIFY2(p.peakKiB <= 256 * 1024, figures.constData());
    QVERIFY2(p.heldKiB <= 20 * 1024, figures.constData());
    if (mostRead > 0) QVERIFY2(p.read <= mostRead, figures.constData());
    QVERIFY2(p.ms < 10'000, figures.constData());  // a freeze, not a slow machine
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) {
        QGuiApplication app(argc, argv);
        return picture_probe::run(argv[2]);
    }
    QGuiApplication app(argc, argv);
    TestPicture test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_picture.moc"
