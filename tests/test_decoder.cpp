// Pictures decoded in a process of their own: what the process sends back is the picture
// itself, a decoder that crashes, hangs or eats memory leaves the game playing with the
// right message, the process can open neither files nor sockets, and a file picked and
// then taken is decoded once.
#include "fixtures.h"
#include "picture_files.h"

#include "pictures/decode.h"
#include "pictures/decoder.h"
#include "pictures/decoder_p.h"
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "platform/scheduler.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::PictureError;
Q_DECLARE_METATYPE(PictureError)

namespace {

// A picture of nine flat colours, with the decoder's fault mark in a text chunk when `marked`.
QByteArray ninePng(bool marked) {
    QByteArray png = fixtures::encoded(fixtures::nineColours(90, 60), "png");
    if (marked) png.insert(8 + 25, picture_files::pngChunk("tEXt", QByteArray("Comment\0TAVELO-PLANTED-FAULT", 28)));
    return png;
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return f.fileName();
}

// Sets the decoder's planted fault for as long as it lives.
struct Fault {
    explicit Fault(const char* kind) { qputenv("TAVELO_DECODER_FAULT", kind); }
    ~Fault() { qunsetenv("TAVELO_DECODER_FAULT"); }
};

// Decodes `path` apart, counting how often the wait let the game run meanwhile.
loader::Decoded decodeApart(const QString& path, int* waits = nullptr) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    int calls = 0;
    loader::Decoded d = loader::decodeApart(fd, st.st_size, [&calls](int) { ++calls; });
    ::close(fd);
    if (waits) *waits = calls;
    return d;
}

}  // namespace

class TestDecoder : public QObject {
    Q_OBJECT
private slots:
    void pixelsComeBackAsDecodedHere();
    void plantedFaultsLeaveTheGamePlaying_data();
    void plantedFaultsLeaveTheGamePlaying();
    void decoderCanOpenNeitherFilesNorSockets();
    void answersAreTakenOnNoTrust_data();
    void answersAreTakenOnNoTrust();
    void pickedThenTakenIsDecodedOnce();
    void windowsGoOnWhileThePictureLoads();
};

void TestDecoder::pixelsComeBackAsDecodedHere() {
    const QTemporaryDir dir;
    const QByteArray bytes = ninePng(false);
    const QString path = write(dir, "nine.png", bytes);
    const loader::Decoded apart = decodeApart(path);
    QCOMPARE(apart.error, loader::Error::None);
    loader::MemorySource source(bytes.constData(), bytes.size());
    const loader::Decoded here = loader::decode(source);
    QCOMPARE(apart.full, here.full);
    QCOMPARE(apart.held.size, here.held.size);
    QVERIFY(apart.held.pixels == here.held.pixels);
    // And they are the picture: the middle of each ninth holds its colour.
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    QVERIFY(r.ok());
    const QImage image = platform::pictureImage(r.picture);
    for (int n = 0; n < 9; ++n)
        QCOMPARE(image.pixelColor(15 + 30 * (n % 3), 10 + 20 * (n / 3)), fixtures::kNinths[std::size_t(n)]);
}

void TestDecoder::plantedFaultsLeaveTheGamePlaying_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<PictureError>("error");
    QTest::newRow("crash") << QByteArray("crash") << PictureError::Damaged;
    QTest::newRow("hang") << QByteArray("hang") << PictureError::TooSlow;
    QTest::newRow("answer, then never end") << QByteArray("linger") << PictureError::TooSlow;
#if !defined(TAVELO_SANITIZED)
    // Under AddressSanitizer the decoder runs without its memory cap.
    QTest::newRow("allocate past the cap") << QByteArray("allocate") << PictureError::TooManyPixels;
#endif
}

void TestDecoder::plantedFaultsLeaveTheGamePlaying() {
    QFETCH(QByteArray, fault);
    QFETCH(PictureError, error);
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const QString good = write(dir, "good.png", ninePng(false));
    const Fault planted(fault.constData());
    QElapsedTimer clock;
    clock.start();
    int waits = 0;
    QCOMPARE(decodeApart(marked, &waits).error, error);
    // Answered, not frozen: well within a few deadlines, the game running all along.
    QVERIFY2(clock.elapsed() < 4 * loader::deadlineMs(), qPrintable(QString::number(clock.elapsed())));
    if (fault == "hang") QVERIFY(waits >= 20);
    // The next picture decodes as if nothing had happened.
    const loader::Decoded next = decodeApart(good);
    QCOMPARE(next.error, PictureError::None);
    QCOMPARE(next.full, (loader::Size{90, 60}));
}

void TestDecoder::decoderCanOpenNeitherFilesNorSockets() {
    // Here, outside the decoding process, both are allowed; in there, trying either makes
    // the decoder give up on the picture, so the picture loading proves the refusal.
    QVERIFY(loader::canOpenFileOrSocket());
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const Fault planted("escape");
    QCOMPARE(decodeApart(marked).error, PictureError::None);
}

void TestDecoder::answersAreTakenOnNoTrust_data() {
    // A decoder taken over by a picture may answer anything: each of these stands in for it.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<PictureError>("error");
    // The header: the mark, then error, full width and height, held width and height, alpha.
    const QByteArray header = "printf 'TAVELOP1'; printf '\\000\\000\\000\\000\\012\\000\\000\\000\\012\\000\\000\\000";
    // A sound answer, as a stand-in writes it: the picture is taken.
    QTest::newRow("a sound answer")
        << header + "\\012\\000\\000\\000\\012\\000\\000\\000\\000\\000\\000\\000'; head -c 400 /dev/zero"
        << PictureError::None;
    QTest::newRow("a held size the picture cannot have")
        << header + "\\000\\010\\000\\000\\000\\010\\000\\000\\000\\000\\000\\000'; head -c 16777216 /dev/zero"
        << PictureError::Damaged;
    QTest::newRow("fewer pixels than its size")
        << header + "\\012\\000\\000\\000\\012\\000\\000\\000\\000\\000\\000\\000'; head -c 100 /dev/zero"
        << PictureError::Damaged;
    QTest::newRow("more than any answer holds") << QByteArray("cat /dev/zero") << PictureError::Damaged;
    QTest::newRow("an error beyond every error")
        << QByteArray("printf 'TAVELOP1\\377\\000\\000\\000'; head -c 20 /dev/zero") << PictureError::Damaged;
    QTest::newRow("a crash after a whole answer")
        << header + "\\012\\000\\000\\000\\012\\000\\000\\000\\000\\000\\000\\000'; head -c 400 /dev/zero; kill -SEGV $$"
        << PictureError::Damaged;
}

void TestDecoder::answersAreTakenOnNoTrust() {
    QFETCH(QByteArray, script);
    QFETCH(PictureError, error);
    const QTemporaryDir dir;
    const QString png = write(dir, "nine.png", ninePng(false));
    const QString program = write(dir, "decoder", "#!/bin/sh\n" + script + "\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string real = loader::decoderProgram();
    loader::setDecoderProgram(program.toStdString());
    const loader::Decoded d = decodeApart(png);
    loader::setDecoderProgram(real);
    QCOMPARE(d.error, error);
    QCOMPARE(d.held.pixels.empty(), error != PictureError::None);
    // The real decoder answers the same file with its picture.
    QCOMPARE(decodeApart(png).error, PictureError::None);
}

void TestDecoder::pickedThenTakenIsDecodedOnce() {
    const QTemporaryDir dir;
    const QString path = write(dir, "nine.png", ninePng(false));
    const int before = loader::processesStarted();
    QVERIFY(platform::LoadPicture(path.toStdString()).ok());
    QVERIFY(platform::LoadPicture(path.toStdString()).ok());
    QCOMPARE(loader::processesStarted(), before + 1);
    // Changed since, it is decoded again.
    QVERIFY(write(dir, "nine.png", ninePng(true)) == path);
    struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
    ::clock_gettime(CLOCK_REALTIME, &later[1]);
    later[1].tv_sec += 5;
    QCOMPARE(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), later, 0), 0);
    QVERIFY(platform::LoadPicture(path.toStdString()).ok());
    QCOMPARE(loader::processesStarted(), before + 2);
}

void TestDecoder::windowsGoOnWhileThePictureLoads() {
    // A load that hangs until the deadline: meanwhile the event loop runs (a plain Qt timer
    // fires, as painting does), the pointer shows the game busy, and the game's own timers
    // wait, so that no handler of the game runs inside another.
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const Fault planted("hang");
    platform::EventLoopScheduler clock;
    platform::Timer beat(clock, 10, true);
    int beats = 0;
    beat.onTimer = [&beats] { ++beats; };
    Qt::CursorShape pointer = Qt::ArrowCursor;
    int looked = 0;
    QTimer look;
    look.setInterval(400);
    QObject::connect(&look, &QTimer::timeout, [&] {
        ++looked;
        if (const QCursor* c = QApplication::overrideCursor()) pointer = c->shape();
    });
    look.start();
    QCOMPARE(platform::LoadPicture(marked.toStdString()).error, PictureError::TooSlow);
    look.stop();
    QVERIFY(looked >= 2);
    QCOMPARE(pointer, Qt::WaitCursor);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(beats, 0);
    // Once the answer is in, the game's beat goes on.
    QTRY_VERIFY(beats > 0);
}

QTEST_MAIN(TestDecoder)
#include "test_decoder.moc"
