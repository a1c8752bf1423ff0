// Pictures decoded in a process of their own: what the process sends back is the picture
// itself, a decoder that crashes, hangs, stops coming forward or eats memory leaves the game
// playing with the right message at the right time, the process can open neither files nor
// sockets nor read what the game left open, its messages reach the game's standard error
// bounded, and a file picked and then taken is decoded once.
#include "fixtures.h"
#include "held_memory.h"
#include "picture_files.h"

#include "pictures/decode.h"
#include "pictures/client/decoder.h"
#include "pictures/process/filter.h"
#include "pictures/process/protocol.h"
#include "pictures/process/rules.h"
#include "pictures/threads.h"
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "platform/scheduler.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sched.h>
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

// The same, marked, large enough (12 MP) that the ceiling its estimate gives lies well past
// the time a decoder may go without coming forward.
QByteArray largeMarkedPng() {
    QByteArray png = fixtures::encoded(fixtures::nineColours(4000, 3000), "png");
    png.insert(8 + 25, picture_files::pngChunk("tEXt", QByteArray("Comment\0TAVELO-PLANTED-FAULT", 28)));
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
    loader::Decoded d = loader::decodeApart(fd, st.st_size, [&calls](int) {
        ++calls;
        return true;
    });
    ::close(fd);
    if (waits) *waits = calls;
    return d;
}

// Everything about the decoder's time runs five times slower under the sanitizers.
#if defined(TAVELO_SANITIZED)
constexpr int kSlower = 5;
#else
constexpr int kSlower = 1;
#endif

// A frame of the decoding process's answer stream: its kind and length, then its body.
QByteArray frame(quint32 kind, const QByteArray& body) {
    return picture_files::le(kind, 4) + picture_files::le(quint64(body.size()), 4) + body;
}
// An estimate of `work` units for a picture of `size` pixels as stored.
QByteArray planned(qint64 work, QSize size = {10, 10}) {
    QByteArray body = picture_files::le(quint64(work), 8);
    for (const int v : {1, size.width(), size.height(), 0}) body += picture_files::le(quint64(quint32(v)), 4);
    return frame(2, body);
}
QByteArray progress(qint64 done) { return frame(3, picture_files::le(quint64(done), 8)); }
QByteArray step(qint64 units) { return frame(5, picture_files::le(quint64(units), 8)); }
// What the stand-ins below say they held at most.
constexpr long kSaidPeakKiB = 4321;
// The answer for a picture of `full` pixels held at `held`, with `pixels` bytes of them.
QByteArray answer(const char* mark, int error, QSize full, QSize held, qint64 pixels, qint64 extraLength = 0,
                  qint64 peakKiB = kSaidPeakKiB) {
    QByteArray body(mark, 8);
    for (const int v : {error, full.width(), full.height(), held.width(), held.height(), 0})
        body += picture_files::le(quint64(quint32(v)), 4);
    body += picture_files::le(quint64(peakKiB), 8);
    const QByteArray header = picture_files::le(4, 4) + picture_files::le(quint64(body.size() + pixels + extraLength), 4);
    return header + body + QByteArray(pixels, '\x7f');
}
QByteArray soundAnswer() { return planned(100) + progress(50) + answer("TAVELOP3", 0, {10, 10}, {10, 10}, 400); }

// The game's standard error, sent to a file for as long as this lives.
struct StandardErrorToFile {
    explicit StandardErrorToFile(const QString& path) {
        saved = ::dup(2);
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StandardErrorToFile() {
        ::dup2(saved, 2);
        ::close(saved);
    }
    int saved;
};

}  // namespace

class TestDecoder : public QObject {
    Q_OBJECT
private slots:
    void pixelsComeBackAsDecodedHere();
    void plantedFaultsLeaveTheGamePlaying_data();
    void plantedFaultsLeaveTheGamePlaying();
    void deadlinesFollowTheDecodersHeadway_data();
    void deadlinesFollowTheDecodersHeadway();
    void ceilingsFollowTheEstimate();
    void filterIsTheRulesFilter_data();
    void filterIsTheRulesFilter();
    void decoderCanOpenNeitherFilesNorSockets();
    void decoderCannotReadWhatTheGameLeftOpen();
    void decoderTakenOverIsHeld_data();
    void decoderTakenOverIsHeld();
    void decoderHoldsNoPrivileges();
    void decoderEnvironmentIsMadeForIt();
    void decoderRunsOnTheGamesProcessors_data();
    void decoderRunsOnTheGamesProcessors();
    void decoderMovesOffTheGamesProcessor_data();
    void decoderMovesOffTheGamesProcessor();
    void decoderMessagesReachTheGameBounded();
    void shippedDecoderHasNoFaultsToPlant();
    void answersAreTakenOnNoTrust_data();
    void answersAreTakenOnNoTrust();
    void pickedThenTakenIsDecodedOnce();
    void windowsGoOnWhileThePictureLoads();
    void escapeEndsTheDecodingAtOnce();
    void theLoopTurnsWhileAHugeFileIsChecked();
    void capFollowsWhatTheMachineCanSpare_data();
    void capFollowsWhatTheMachineCanSpare();
    void memoryAvailableIsReadAsTheSystemWritesIt_data();
    void memoryAvailableIsReadAsTheSystemWritesIt();
    void decoderHoldsEachPictureToItsCap_data();
    void decoderHoldsEachPictureToItsCap();
    void decodingStartedAheadIsTakenOver_data();
    void decodingStartedAheadIsTakenOver();
    void onlyOwnDecodingsAreTakenOver_data();
    void onlyOwnDecodingsAreTakenOver();
    void addressSpaceStopsAtItsLimit_data();
    void addressSpaceStopsAtItsLimit();
    void statusFiguresAreReadAsTheSystemWritesThem_data();
    void statusFiguresAreReadAsTheSystemWritesThem();
    void peakIsTheDecodersOwn_data();
    void peakIsTheDecodersOwn();
    void peakUnsaidIsTheSystemsCount();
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
    QTest::newRow("a step of fewer than no units") << QByteArray("understep") << PictureError::Damaged;
    // A step that goes out after the headway held back, so that the headway does not end it:
    // a call of half again a pause is waited for.
    QTest::newRow("a step after headway held back") << QByteArray("held step") << PictureError::None;
    // Past the most a decoder has to say about a picture: ended.
    QTest::newRow("two megabytes of messages") << QByteArray("babble") << PictureError::Damaged;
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
    int waits = 0;
    QCOMPARE(decodeApart(marked, &waits).error, error);
    // The game ran all along.
    if (fault == "hang") QVERIFY(waits >= 20);
    // The next picture decodes as if nothing had happened.
    const loader::Decoded next = decodeApart(good);
    QCOMPARE(next.error, PictureError::None);
    QCOMPARE(next.full, (loader::Size{90, 60}));
}

void TestDecoder::deadlinesFollowTheDecodersHeadway_data() {
    // When a decoder that misbehaves is ended: never before its deadline allows, and soon
    // after it. A decoder may go 2 s without coming forward; one that says its work is a
    // million units may take 1 s to start and 800 ms for them (at a pace eight times slower
    // than 10,000 units a millisecond). Each fault runs for a time of its own by the clock
    // first; the upper bound leaves 1.5 s more for a busy machine.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("ownMs");       // how long the fault goes on by the clock
    QTest::addColumn<int>("deadlineMs");  // and the deadline that ends it after that
    // Its check is done at once, then nothing: ended 2 s on.
    QTest::newRow("no headway after the check") << QByteArray("hang") << 0 << 2000;
    // Half a second of headway, then nothing: ended 2 s after the last of it.
    QTest::newRow("headway, then none") << QByteArray("stall") << 500 << 2000;
    // Answered after 1.5 s, its output closed, and running on: ended 2 s after the answer.
    QTest::newRow("answers late and never ends") << QByteArray("linger") << 1500 << 2000;
    // Always coming forward, but far past its estimate: ended at the estimate's ceiling.
    QTest::newRow("headway for ever") << QByteArray("crawl") << 0 << 1800;
    // An estimate of ten million units (a ceiling of 9 s) and a step of five million
    // announced ahead, which may take 4 s at the slow pace; then nothing: ended 4 s on.
    QTest::newRow("a step announced, then nothing") << QByteArray("step") << 0 << 4000;
    // The same step, ended by headway after a tenth of a second, then nothing: the usual
    // 2 s after that headway.
    QTest::newRow("a step, headway, then none") << QByteArray("stepped") << 100 << 2000;
    // A step of 2^62 units under an estimate of five million: held to the estimate's 5 s.
    QTest::newRow("a step past the ceiling") << QByteArray("overstep") << 0 << 5000;
    // A check that reads for a second before it gives an estimate of a million units, then
    // headway for ever: the estimate's 1.8 s count from the estimate, not from the start.
    QTest::newRow("headway for ever after a long check") << QByteArray("late plan") << 1000 << 1800;
}

void TestDecoder::deadlinesFollowTheDecodersHeadway() {
    QFETCH(QByteArray, fault);
    QFETCH(int, ownMs);
    QFETCH(int, deadlineMs);
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", largeMarkedPng());
    const Fault planted(fault.constData());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(decodeApart(marked).error, PictureError::TooSlow);
    const qint64 took = clock.elapsed();
    const qint64 earliest = ownMs + deadlineMs * kSlower, latest = earliest + 1500 * kSlower;
    QVERIFY2(took >= earliest && took < latest, qPrintable(QString::number(took)));
}

void TestDecoder::ceilingsFollowTheEstimate() {
    // 1 s to start, then a unit of work for every 800 ns (this machine's slowest pace, eight
    // times slower), under 20 s for any picture; no estimate, and only the 20 s hold.
    QCOMPARE(loader::stallMs(), 2000 * kSlower);
    QCOMPARE(loader::hardCeilingMs(), 20000 * kSlower);
    QCOMPARE(loader::ceilingMs(0), 20000 * kSlower);
    QCOMPARE(loader::ceilingMs(1'000'000), 1800 * kSlower);
    QCOMPARE(loader::ceilingMs(10'000'000), 9000 * kSlower);
    QCOMPARE(loader::ceilingMs(23'748'750), 19999 * kSlower);
    QCOMPARE(loader::ceilingMs(23'750'000), 20000 * kSlower);
    QCOMPARE(loader::ceilingMs(std::int64_t(1) << 62), 20000 * kSlower);
    // A step announced ahead: its units at the same pace, never less than the 2 s any pause
    // may last, never more than the 20 s.
    QCOMPARE(loader::stepMs(-5), 2000 * kSlower);
    QCOMPARE(loader::stepMs(0), 2000 * kSlower);
    QCOMPARE(loader::stepMs(2'500'000), 2000 * kSlower);
    QCOMPARE(loader::stepMs(5'000'000), 4000 * kSlower);
    QCOMPARE(loader::stepMs(24'000'000), 19200 * kSlower);
    QCOMPARE(loader::stepMs(std::int64_t(1) << 62), 20000 * kSlower);
}

void TestDecoder::filterIsTheRulesFilter_data() {
    QTest::addColumn<quint32>("pid");
    QTest::addColumn<bool>("photo");
    for (const bool photo : {false, true}) {
        const char* which = photo ? "photo decoder, " : "picture decoder, ";
        QTest::addRow("%sthis process", which) << quint32(::getpid()) << photo;
        QTest::addRow("%sthe first process", which) << quint32(1) << photo;
        QTest::addRow("%sthe highest process id", which) << quint32((1 << 22) - 1) << photo;
    }
}

void TestDecoder::filterIsTheRulesFilter() {
    // The filter the decoder loads was made when the game was built; for any process id it
    // is, instruction for instruction, the one libseccomp makes of the rules here and now.
    QFETCH(quint32, pid);
    QFETCH(bool, photo);
    const std::vector<sock_filter> made =
        loader::decoderFilterFromRules(pid, photo ? loader::Threads::Own : loader::Threads::None);
    const std::vector<sock_filter> loaded = loader::decoderFilter(pid, photo);
    QVERIFY(!made.empty());
    QCOMPARE(loaded.size(), made.size());
    for (std::size_t k = 0; k < made.size(); ++k) {
        const sock_filter &a = loaded[k], &b = made[k];
        QVERIFY2(a.code == b.code && a.jt == b.jt && a.jf == b.jf && a.k == b.k, qPrintable(QString::number(k)));
    }
    // The process id is in it, and only where libseccomp compares with it.
    QVERIFY(std::any_of(loaded.begin(), loaded.end(), [pid](const sock_filter& f) { return f.k == pid; }));
    QVERIFY(std::none_of(loaded.begin(), loaded.end(),
                         [](const sock_filter& f) { return f.k == loader::kOwnPidPlaceholder; }));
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

void TestDecoder::decoderCannotReadWhatTheGameLeftOpen() {
    // A file the game holds open without closing it on exec: the decoder tries every
    // descriptor it could have been left, and gives up on the picture if it can read one.
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const QString secret = write(dir, "secret.txt", "what the decoder must not read\n");
    const int fd = ::open(secret.toLocal8Bit().constData(), O_RDONLY);
    QVERIFY(fd > 2);
    {
        const Fault planted("inherited");
        QCOMPARE(decodeApart(marked).error, PictureError::None);
    }
    ::close(fd);
}

void TestDecoder::decoderTakenOverIsHeld_data() {
    // Calls a decoder taken over by a picture would make, each refused: the planted fault
    // crashes where one gets past the filter, and decodes on where it is refused.
    QTest::addColumn<QByteArray>("attempt");
    QTest::addColumn<PictureError>("error");
    QTest::newRow("the older open") << QByteArray("open") << PictureError::None;
    QTest::newRow("openat") << QByteArray("openat") << PictureError::None;
    QTest::newRow("a socket") << QByteArray("socket") << PictureError::None;
    QTest::newRow("memory mapped to run as code") << QByteArray("mmap exec") << PictureError::None;
    QTest::newRow("memory turned into code") << QByteArray("mprotect exec") << PictureError::None;
    QTest::newRow("the newer clone") << QByteArray("clone3") << PictureError::None;
}

void TestDecoder::decoderTakenOverIsHeld() {
    QFETCH(QByteArray, attempt);
    QFETCH(PictureError, error);
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const Fault planted(("try " + attempt).constData());
    QCOMPARE(decodeApart(marked).error, error);
}

// The lines the decoder wrote to its standard error while it decoded `path` with `fault`.
static QList<QByteArray> decoderSays(const QTemporaryDir& dir, const QString& path, const char* fault) {
    const QString log = dir.filePath("stderr.txt");
    {
        const StandardErrorToFile redirected(log);
        const Fault planted(fault);
        if (decodeApart(path).error != PictureError::None) return {"the picture did not load"};
    }
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

void TestDecoder::decoderHoldsNoPrivileges() {
    // As it confines itself, whoever started the game (root too): no capability in any set,
    // none to be had back, and a limit of one thread past the bound, which the game sees.
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const QList<QByteArray> expected{"CapInh:\t0000000000000000", "CapPrm:\t0000000000000000",
                                     "CapEff:\t0000000000000000", "CapBnd:\t0000000000000000",
                                     "CapAmb:\t0000000000000000", "threads at most: 17"};
    QCOMPARE(decoderSays(dir, marked, "privileges"), expected);
}

void TestDecoder::decoderEnvironmentIsMadeForIt() {
    // The game's session names libraries to load first and elsewhere, the C library's
    // character set modules, its allocator's settings and tunables of its own: none of them
    // reaches the decoder, which has its own tunables, the plain C locale and its fault.
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const QList<QByteArray> game{"LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "GCONV_PATH", "MALLOC_ARENA_MAX",
                                 "MALLOC_PERTURB_", "GLIBC_TUNABLES", "LANG", "LC_ALL", "TZDIR", "LOCPATH"};
    for (const QByteArray& name : game) qputenv(name.constData(), "/nonexistent/" + name);
    QList<QByteArray> says = decoderSays(dir, marked, "environment");
    for (const QByteArray& name : game) qunsetenv(name.constData());
#if defined(TAVELO_SANITIZED)
    // The sanitizers' own settings pass as well in a sanitized build.
    says.removeIf([](const QByteArray& v) { return v.contains("SAN_OPTIONS="); });
#endif
    QList<QByteArray> expected{"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", "LANG=C", "TAVELO_DECODER_FAULT=environment"};
    // And the memory the tests tell it the machine has to spare, where they tell it.
    if (qEnvironmentVariableIsSet("TAVELO_DECODER_MEM_AVAILABLE"))
        expected << "TAVELO_DECODER_MEM_AVAILABLE=" + qgetenv("TAVELO_DECODER_MEM_AVAILABLE");
    std::sort(says.begin(), says.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(says, expected);
}

// The processors the test runs on, and the ones it may run on.
static QList<int> processorsOf(const cpu_set_t& set) {
    QList<int> list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) list << cpu;
    return list;
}

void TestDecoder::decoderRunsOnTheGamesProcessors_data() {
    // The decoder moves off the processor the game runs on as it starts, and then keeps every
    // processor the game may run on, whether that is one, two or all of the machine's.
    QTest::addColumn<int>("count");  // of the test's processors it keeps to; 0 for all
    QTest::newRow("one processor") << 1;
    QTest::newRow("two processors") << 2;
    QTest::newRow("every processor") << 0;
}

void TestDecoder::decoderRunsOnTheGamesProcessors() {
    QFETCH(int, count);
    cpu_set_t before;
    QVERIFY(::sched_getaffinity(0, sizeof before, &before) == 0);
    const QList<int> all = processorsOf(before);
    if (count > all.size()) QSKIP("the test may run on fewer processors than that");
    cpu_set_t kept = before;
    if (count > 0) {
        // The one the test runs on, and the next ones it may run on.
        const int here = ::sched_getcpu();
        CPU_ZERO(&kept);
        CPU_SET(here, &kept);
        for (int k = 0; CPU_COUNT(&kept) < count; ++k)
            if (all[k] != here) CPU_SET(all[k], &kept);
    }
    QVERIFY(::sched_setaffinity(0, sizeof kept, &kept) == 0);
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const QList<QByteArray> says = decoderSays(dir, marked, "processors");
    ::sched_setaffinity(0, sizeof before, &before);
    QStringList expected;
    for (const int cpu : processorsOf(kept)) expected << QString::number(cpu);
    QCOMPARE(says, QList<QByteArray>{"processors: " + expected.join(',').toLatin1()});
}

void TestDecoder::decoderMovesOffTheGamesProcessor_data() {
    // The processors the decoder may run on, the one it starts on, the game's, and where it
    // goes for a moment (empty: it stays).
    QTest::addColumn<QList<int>>("allowed");
    QTest::addColumn<int>("here");
    QTest::addColumn<int>("games");
    QTest::addColumn<QList<int>>("elsewhere");
    QTest::newRow("on the game's, of two") << QList<int>{2, 5} << 5 << 5 << QList<int>{2};
    QTest::newRow("on the game's, of four") << QList<int>{0, 1, 2, 3} << 0 << 0 << QList<int>{1, 2, 3};
    QTest::newRow("apart already") << QList<int>{2, 5} << 2 << 5 << QList<int>{};
    QTest::newRow("the game's the only one") << QList<int>{3} << 3 << 3 << QList<int>{};
    QTest::newRow("the game's unknown") << QList<int>{2, 5} << 5 << -1 << QList<int>{};
    QTest::newRow("on one it may not run on") << QList<int>{2, 5} << 7 << 7 << QList<int>{};
}

void TestDecoder::decoderMovesOffTheGamesProcessor() {
    QFETCH(QList<int>, allowed);
    QFETCH(int, here);
    QFETCH(int, games);
    QFETCH(QList<int>, elsewhere);
    cpu_set_t set, moved;
    CPU_ZERO(&set);
    CPU_ZERO(&moved);
    for (const int cpu : allowed) CPU_SET(cpu, &set);
    const bool moves = loader::processorsApart(set, here, games, moved);
    QCOMPARE(moves, !elsewhere.isEmpty());
    if (moves) QCOMPARE(processorsOf(moved), elsewhere);
}

void TestDecoder::decoderMessagesReachTheGameBounded() {
    // The game's standard error is a file, as a desktop session's log is; the decoder, which
    // may write no file at all, writes 300,000 characters without an end of line and then a
    // thousand lines. The picture still loads, and the game passes on 40 lines of at most
    // 500 characters each, then says that the rest was left out.
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const QString log = dir.filePath("stderr.txt");
    loader::Decoded d;
    {
        const StandardErrorToFile redirected(log);
        const Fault planted("chatter");
        d = decodeApart(marked);
    }
    QCOMPARE(d.error, PictureError::None);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 42);  // 41 lines, and nothing after the last end of line
    QCOMPARE(lines[0], QByteArray(500, 'x') + " [cut]");
    QCOMPARE(lines[1], QByteArray("tavelo-decoder: and more"));
    QCOMPARE(lines[39], QByteArray("tavelo-decoder: and more"));
    QCOMPARE(lines[40], QByteArray("tavelo-decoder: [further lines left out]"));
    QCOMPARE(lines[41], QByteArray());
}

void TestDecoder::shippedDecoderHasNoFaultsToPlant() {
    // The decoder that ships decodes a marked picture, whatever fault is asked for.
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const std::string tests = loader::decoderProgram();
    loader::setDecoderProgram(TAVELO_SHIPPED_DECODER);
    loader::Decoded d;
    {
        const Fault planted("crash");
        d = decodeApart(marked);
    }
    loader::setDecoderProgram(tests);
    QCOMPARE(d.error, PictureError::None);
    QCOMPARE(d.full, (loader::Size{90, 60}));
    QFile shipped(TAVELO_SHIPPED_DECODER);
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QVERIFY(!shipped.readAll().contains("TAVELO_DECODER_FAULT"));
}

void TestDecoder::answersAreTakenOnNoTrust_data() {
    // A decoder taken over by a picture may answer anything: each of these stands in for it.
    // Frames are a kind (1 read, 2 estimate, 3 progress, 4 answer, 5 step) and a length, 4 bytes
    // each, then the body; the answer's body is its mark, error, full width and height, held
    // width and height and alpha (4 bytes each), the most memory the process held (8 bytes),
    // then the pixels.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("after");  // what the stand-in does once it has answered
    QTest::addColumn<PictureError>("error");
    const QSize ten(10, 10);
    QTest::newRow("a sound answer") << soundAnswer() << QByteArray() << PictureError::None;
    QTest::newRow("a refusal") << answer("TAVELOP3", 9, {}, {}, 0) << QByteArray() << PictureError::NotAPicture;
    QTest::newRow("one byte more after a sound answer") << soundAnswer() + "x" << QByteArray() << PictureError::Damaged;
    QTest::newRow("a wrong mark") << planned(100) + answer("TAVELOP1", 0, ten, ten, 400) << QByteArray()
                                  << PictureError::Damaged;
    QTest::newRow("a kind no decoder sends") << frame(9, QByteArray(8, 0)) + soundAnswer() << QByteArray()
                                             << PictureError::Damaged;
    QTest::newRow("progress of the wrong size") << frame(3, QByteArray(4, 1)) + soundAnswer() << QByteArray()
                                                << PictureError::Damaged;
    QTest::newRow("steps around the headway") << planned(100) + step(100) + progress(50) + step(50) +
                                                      answer("TAVELOP3", 0, ten, ten, 400)
                                               << QByteArray() << PictureError::None;
    QTest::newRow("a step of fewer than no units") << planned(100) + step(-1) + soundAnswer().mid(32) << QByteArray()
                                                   << PictureError::Damaged;
    QTest::newRow("a step of the wrong size") << frame(5, QByteArray(4, 1)) + soundAnswer() << QByteArray()
                                              << PictureError::Damaged;
    QTest::newRow("a second estimate") << planned(100) + soundAnswer() << QByteArray() << PictureError::Damaged;
    // The estimate's size only makes room early: the answer's own size is what holds.
    QTest::newRow("an estimate of a larger picture") << planned(100, {3000, 3000}) + answer("TAVELOP3", 0, ten, ten, 400)
                                                     << QByteArray() << PictureError::None;
    QTest::newRow("an estimate of a smaller picture") << planned(100, {2, 2}) + answer("TAVELOP3", 0, ten, ten, 400)
                                                      << QByteArray() << PictureError::None;
    QTest::newRow("an estimate of no size") << planned(100, {-1, 0}) + answer("TAVELOP3", 0, ten, ten, 400)
                                            << QByteArray() << PictureError::None;
    QTest::newRow("an estimate, then a refusal") << planned(100, {3000, 3000}) + answer("TAVELOP3", 9, {}, {}, 0)
                                                 << QByteArray() << PictureError::NotAPicture;
    QTest::newRow("an answer longer than its pixels")
        << answer("TAVELOP3", 0, ten, ten, 400, 4) + QByteArray(4, 0) << QByteArray() << PictureError::Damaged;
    QTest::newRow("a refusal with pixels") << answer("TAVELOP3", 9, {}, {}, 0, 4) + QByteArray(4, 0) << QByteArray()
                                           << PictureError::Damaged;
    QTest::newRow("a held size the picture cannot have")
        << answer("TAVELOP3", 0, ten, {2048, 2048}, 2048 * 2048 * 4) << QByteArray() << PictureError::Damaged;
    QTest::newRow("fewer pixels than its size") << answer("TAVELOP3", 0, ten, ten, 400).left(100) << QByteArray()
                                                << PictureError::Damaged;
    QTest::newRow("zeros without end") << QByteArray() << QByteArray("cat /dev/zero") << PictureError::Damaged;
    QTest::newRow("the game's own error") << answer("TAVELOP3", 12, {}, {}, 0) << QByteArray() << PictureError::Damaged;
    QTest::newRow("an error beyond every error") << answer("TAVELOP3", 255, {}, {}, 0) << QByteArray()
                                                 << PictureError::Damaged;
    // Twenty thousand reports at once: more than twenty seconds' worth of a decoder's headway.
    QByteArray flood = planned(100);
    for (int k = 1; k <= 20'000; ++k) flood += progress(k);
    QTest::newRow("headway faster than any decoder reports it")
        << flood + answer("TAVELOP3", 0, ten, ten, 400) << QByteArray() << PictureError::Damaged;
    QTest::newRow("a crash after a whole answer") << soundAnswer() << QByteArray("kill -SEGV $$") << PictureError::Damaged;
}

// `picture` decoded by a stand-in for the decoder that writes `answer` and then runs `after`.
static loader::Decoded answeredBy(const QTemporaryDir& dir, const QString& picture, const QByteArray& answer,
                                  const QByteArray& after = {}) {
    const QString answered = write(dir, "answer", answer);
    const QString program =
        write(dir, "decoder", "#!/bin/sh\ncat '" + answered.toLocal8Bit() + "'\n" + after + "\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string real = loader::decoderProgram();
    loader::setDecoderProgram(program.toStdString());
    loader::Decoded d = decodeApart(picture);
    loader::setDecoderProgram(real);
    return d;
}

void TestDecoder::answersAreTakenOnNoTrust() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, after);
    QFETCH(PictureError, error);
    const QTemporaryDir dir;
    const QString png = write(dir, "nine.png", ninePng(false));
    const loader::Decoded d = answeredBy(dir, png, answer, after);
    QCOMPARE(d.error, error);
    // What the process held is what its answer says.
    if (error == PictureError::None) QCOMPARE(loader::lastProcessCost().peakKiB, kSaidPeakKiB);
    QCOMPARE(d.held.pixels.empty(), error != PictureError::None);
    QCOMPARE(d.held.pixels.size(), std::size_t(d.held.size.width) * std::size_t(d.held.size.height));
    // The pixels are the ones sent.
    QVERIFY(std::all_of(d.held.pixels.begin(), d.held.pixels.end(), [](std::uint32_t p) { return p == 0x7f7f7f7fu; }));
    // The real decoder answers the same file with its picture.
    QCOMPARE(decodeApart(png).error, PictureError::None);
}

void TestDecoder::pickedThenTakenIsDecodedOnce() {
    // Two BMPs of one size, nine colours and one: the same number of bytes.
    const QByteArray nine = fixtures::encoded(fixtures::nineColours(90, 60), "bmp");
    QImage red(90, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray flat = fixtures::encoded(red, "bmp");
    QCOMPARE(flat.size(), nine.size());
    const QTemporaryDir dir;
    const QString path = write(dir, "nine.bmp", nine);
    const int before = loader::processesStarted();
    QVERIFY(platform::LoadPicture(path.toStdString()).ok());
    QVERIFY(platform::LoadPicture(path.toStdString()).ok());
    QCOMPARE(loader::processesStarted(), before + 1);
    // Rewritten in place, at the same size, with a new modification time: decoded again.
    struct stat was {};
    QCOMPARE(::stat(path.toLocal8Bit().constData(), &was), 0);
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    QCOMPARE(::pwrite(fd, flat.constData(), size_t(flat.size()), 0), ssize_t(flat.size()));
    ::close(fd);
    struct timespec later[2] = {{0, UTIME_OMIT}, was.st_mtim};
    later[1].tv_sec += 5;
    QCOMPARE(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), later, 0), 0);
    struct stat now {};
    QCOMPARE(::stat(path.toLocal8Bit().constData(), &now), 0);
    QCOMPARE(now.st_ino, was.st_ino);
    QCOMPARE(now.st_size, was.st_size);
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    QVERIFY(r.ok());
    QCOMPARE(loader::processesStarted(), before + 2);
    QCOMPARE(platform::pictureImage(r.picture).pixelColor(15, 10), QColor(Qt::red));
}

void TestDecoder::windowsGoOnWhileThePictureLoads() {
    // A load that never comes forward, until its deadline: meanwhile the event loop runs (a
    // plain Qt timer fires, as painting does), the pointer shows the game busy, and the
    // game's own timers wait, so that no handler of the game runs inside another.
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

void TestDecoder::escapeEndsTheDecodingAtOnce() {
    // A window with the focus, and a load that would hang until its deadline; Escape is
    // pressed once the wait has begun. The load is taken back at once, a key pressed before
    // Escape is never delivered, and one pressed right after it, before the wait has seen
    // the Escape, is.
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    QWidget window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QList<int> keys;
    struct Counter : QObject {
        QList<int>* keys;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) keys->append(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } counter;
    counter.keys = &keys;
    window.installEventFilter(&counter);
    QElapsedTimer clock;
    qint64 pressedAt = -1;
    QTimer::singleShot(0, &window, [&] {
        QTest::keyClick(&window, Qt::Key_A);
        pressedAt = clock.elapsed();
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::keyClick(&window, Qt::Key_B);
    });
    const Fault planted("hang");
    clock.start();
    const platform::LoadResult r = platform::LoadPicture(marked.toStdString());
    const qint64 answeredAt = clock.elapsed();
    QCOMPARE(r.error, PictureError::Cancelled);
    QVERIFY(pressedAt >= 0);
    // Long before the 2 s a decoder may go without coming forward.
    QVERIFY2(answeredAt - pressedAt < 1000 * kSlower, qPrintable(QString::number(answeredAt - pressedAt)));
    QCoreApplication::processEvents();
    QCOMPARE(keys, QList<int>{Qt::Key_B});
}

void TestDecoder::theLoopTurnsWhileAHugeFileIsChecked() {
    // 256 MiB of JPEG restart markers (FF D0 to FF D7, two bytes each, nothing between them)
    // before a small picture: its check reads every byte, and does so in the decoding
    // process. Meanwhile the game's loop turns; the bound only catches a freeze, the loop
    // turning every 50 ms or so.
    const QTemporaryDir dir;
    const QByteArray picture = fixtures::encoded(fixtures::nineColours(90, 60), "jpeg");
    QVERIFY(picture.startsWith("\xFF\xD8"));
    QByteArray markers(1 << 20, 0);
    for (int k = 0; k < markers.size(); k += 2) {
        markers[k] = char(0xFF);
        markers[k + 1] = char(0xD0 + (k / 2) % 8);
    }
    const QString path = dir.filePath("markers.jpg");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8", 2);
        for (int n = 0; n < 255; ++n) f.write(markers);
        f.write(markers.left((1 << 20) - picture.size()));  // a lone FF, where it is cut, is a fill byte
        f.write(picture.mid(2));
        QCOMPARE(f.size(), qint64(256) << 20);
    }
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start();
    clock.start();
    const platform::LoadResult r = platform::LoadPicture(path.toStdString());
    longest = std::max(longest, clock.elapsed() - last);
    beat.stop();
    qInfo("the loop's longest gap while a 256 MiB file of markers loaded: %lld ms of %lld ms", longest,
          clock.elapsed());
    QVERIFY2(longest < 500, qPrintable(QString::number(longest)));
    QCOMPARE(r.error, PictureError::None);
    QCOMPARE(r.picture.pixelWidth(), 90);
}

// Half of what the machine can spare, never below the least cap nor above the ceiling.
void TestDecoder::capFollowsWhatTheMachineCanSpare_data() {
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("cap");
    const qint64 MiB = 1 << 20;
    QTest::newRow("nothing said") << qint64(-1) << 192 * MiB;
    QTest::newRow("nothing to spare") << qint64(0) << 192 * MiB;
    QTest::newRow("300 MB") << qint64(300'000'000) << 192 * MiB;
    QTest::newRow("384 MiB") << 384 * MiB << 192 * MiB;
    QTest::newRow("1 GB") << qint64(1'000'000'000) << qint64(500'000'000);
    QTest::newRow("1 GiB") << 1024 * MiB << 512 * MiB;
    QTest::newRow("2 GiB") << 2048 * MiB << 1024 * MiB;
    QTest::newRow("64 GB") << qint64(64'000'000'000) << 1024 * MiB;
}

void TestDecoder::capFollowsWhatTheMachineCanSpare() {
    QFETCH(qint64, available);
    QFETCH(qint64, cap);
    QCOMPARE(loader::decoderCapFor(available), cap);
    // The address space the decoding process may map follows the cap.
    QCOMPARE(loader::decoderAddressSpace(loader::decoderCapFor(available)), cap + (96 << 20));
}

void TestDecoder::memoryAvailableIsReadAsTheSystemWritesIt_data() {
    QTest::addColumn<QByteArray>("meminfo");
    QTest::addColumn<qint64>("available");
    QTest::newRow("as Linux writes it") << QByteArray("MemTotal:       24576000 kB\nMemFree:         1200000 kB\n"
                                                     "MemAvailable:    1000000 kB\nBuffers:          100000 kB\n")
                                        << qint64(1'024'000'000);
    QTest::newRow("on its first line") << QByteArray("MemAvailable: 4 kB\n") << qint64(4096);
    QTest::newRow("cut short after its number") << QByteArray("MemTotal: 8 kB\nMemAvailable:   512") << qint64(512 * 1024);
    QTest::newRow("older kernels, without it") << QByteArray("MemTotal: 8 kB\nMemFree: 4 kB\n") << qint64(-1);
    QTest::newRow("without a number") << QByteArray("MemAvailable: kB\n") << qint64(-1);
    QTest::newRow("only in another field's name") << QByteArray("NotMemAvailable: 4 kB\n") << qint64(-1);
    QTest::newRow("nothing") << QByteArray() << qint64(-1);
}

void TestDecoder::memoryAvailableIsReadAsTheSystemWritesIt() {
    QFETCH(QByteArray, meminfo);
    QFETCH(qint64, available);
    QCOMPARE(loader::memAvailableIn(meminfo.constData(), meminfo.size()), available);
}

// The decoding process works its cap out from what the machine has to spare as it starts
// (here, the figure the test gives it): a picture the check costs just beyond it is refused
// as too many pixels, one just inside it is not (these, headers alone, are then damaged),
// and the next picture decodes as ever.
void TestDecoder::decoderHoldsEachPictureToItsCap_data() {
    QTest::addColumn<QByteArray>("available");
    QTest::addColumn<int>("height");  // of a progressive JPEG 8192 wide, three colours
    QTest::addColumn<PictureError>("error");
    const auto rows = [](const char* name, const char* available, int inside) {
        QTest::addRow("%s, just inside", name) << QByteArray(available) << inside << PictureError::Damaged;
        QTest::addRow("%s, just beyond", name) << QByteArray(available) << inside + 1 << PictureError::TooManyPixels;
    };
    rows("nothing to spare", "0", 3968);
    rows("1 GB to spare", "1000000000", 9968);
    rows("4 GiB to spare", "4294967296", 21744);
}

void TestDecoder::decoderHoldsEachPictureToItsCap() {
    QFETCH(QByteArray, available);
    QFETCH(int, height);
    QFETCH(PictureError, error);
    const QTemporaryDir dir;
    const QString path = write(dir, "photo.jpg",
                               picture_files::jpeg({.width = 8192, .height = height, .components = 3, .progressive = true,
                                                    .data = false}));
    const QString good = write(dir, "good.png", ninePng(false));
    const QByteArray before = qgetenv("TAVELO_DECODER_MEM_AVAILABLE");
    qputenv("TAVELO_DECODER_MEM_AVAILABLE", available);
    const loader::Decoded d = decodeApart(path);
    const loader::Decoded next = decodeApart(good);
    qputenv("TAVELO_DECODER_MEM_AVAILABLE", before);
    QCOMPARE(d.error, error);
    QCOMPARE(next.error, PictureError::None);
}

void TestDecoder::decodingStartedAheadIsTakenOver_data() {
    // As the launcher leaves it: a decoding of the first file started, and the file it
    // decodes named. The game then loads the second file.
    QTest::addColumn<bool>("sameFile");
    QTest::newRow("the file named") << true;
    QTest::newRow("another file than the one decoding") << false;
}

void TestDecoder::decodingStartedAheadIsTakenOver() {
    QFETCH(bool, sameFile);
    const QTemporaryDir dir;
    const QString first = write(dir, "nine.png", ninePng(false));
    const QImage mirrored = fixtures::nineColours(90, 60).mirrored(true, false);
    const QString second = sameFile ? first : write(dir, "mirrored.png", fixtures::encoded(mirrored, "png"));
    const int fd = ::open(first.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    QVERIFY(fd >= 0 && ::fstat(fd, &st) == 0);
    const int before = loader::processesStarted();
    const std::string ahead = loader::PendingDecode::startAhead(fd);
    ::close(fd);
    QVERIFY(!ahead.empty());
    const std::string named = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                              std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
                              std::to_string(st.st_mtim.tv_nsec) + " " + ahead;
    qputenv("TAVELO_DECODING", QByteArray::fromStdString(named));
    platform::startLoadingPicture(second.toStdString());
    QVERIFY(!qEnvironmentVariableIsSet("TAVELO_DECODING"));
    const platform::LoadResult r = platform::LoadPicture(second.toStdString());
    QVERIFY(r.ok());
    // The picture of the file loaded, decoded by the process started ahead when it is that
    // file, by one of its own otherwise.
    const QImage expected = sameFile ? fixtures::nineColours(90, 60) : mirrored;
    const QImage image = platform::pictureImage(r.picture);
    for (int n = 0; n < 9; ++n) {
        const QPoint at(15 + 30 * (n % 3), 10 + 20 * (n / 3));
        QCOMPARE(image.pixelColor(at), expected.pixelColor(at));
    }
    QCOMPARE(loader::processesStarted(), before + (sameFile ? 1 : 2));
}

void TestDecoder::onlyOwnDecodingsAreTakenOver_data() {
    // What a decoding started ahead is said to be: its process, its two pipes and its start.
    // R and W stand for the ends of a pipe of the test's own, SELF for the test's process,
    // OTHER for a process the test started apart, which is no child of its.
    QTest::addColumn<QByteArray>("ahead");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("words") << QByteArray("a decoding");
    QTest::newRow("a process not the game's child") << QByteArray("OTHER R W 0");
    QTest::newRow("the game itself") << QByteArray("SELF R W 0");
    QTest::newRow("the standard descriptors") << QByteArray("SELF 0 2 0");
    QTest::newRow("one pipe twice") << QByteArray("SELF R R 0");
}

void TestDecoder::onlyOwnDecodingsAreTakenOver() {
    QFETCH(QByteArray, ahead);
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    qint64 other = 0;
    if (ahead.contains("OTHER")) QVERIFY(QProcess::startDetached("sleep", {"60"}, {}, &other));
    ahead.replace("OTHER", QByteArray::number(other))
        .replace("SELF", QByteArray::number(::getpid()))
        .replace("R", QByteArray::number(ends[0]))
        .replace("W", QByteArray::number(ends[1]));
    const bool taken = loader::PendingDecode::adopt(ahead.toStdString()).pending();
    ::close(ends[0]);
    ::close(ends[1]);
    if (other > 0) ::kill(pid_t(other), SIGKILL);
    QVERIFY(!taken);
}

// The decoding process may map its cap and 96 MiB besides for its code, its libraries and
// their stacks, and no more: a decoder taken over that maps memory until it holds a MiB less
// than that in all gets it and decodes on; one that goes for a MiB more is refused the
// mapping, and answers as any decoder out of memory does. The mapping is never touched but
// at its ends, so that the machine need not have the memory free.
void TestDecoder::addressSpaceStopsAtItsLimit_data() {
    QTest::addColumn<QByteArray>("available");
    QTest::addColumn<qint64>("reachKiB");
    QTest::addColumn<PictureError>("error");
    const auto rows = [](const char* name, const char* available, qint64 limit) {
        QTest::addRow("%s, a MiB short of the limit", name)
            << QByteArray(available) << (limit - (1 << 20)) / 1024 << PictureError::None;
        QTest::addRow("%s, a MiB past it", name)
            << QByteArray(available) << (limit + (1 << 20)) / 1024 << PictureError::TooManyPixels;
    };
    rows("nothing to spare (a cap of 192 MiB)", "0", 288ll << 20);
    rows("1 GB to spare (500 MB)", "1000000000", 500'000'000ll + (96ll << 20));
    rows("4 GiB to spare (1 GiB)", "4294967296", 1120ll << 20);
}

void TestDecoder::addressSpaceStopsAtItsLimit() {
#if defined(TAVELO_SANITIZED)
    QSKIP("under AddressSanitizer the decoder runs without its address-space limit");
#endif
    QFETCH(QByteArray, available);
    QFETCH(qint64, reachKiB);
    QFETCH(PictureError, error);
    const QTemporaryDir dir;
    const QString marked = write(dir, "marked.png", ninePng(true));
    const QString good = write(dir, "good.png", ninePng(false));
    const QByteArray before = qgetenv("TAVELO_DECODER_MEM_AVAILABLE");
    qputenv("TAVELO_DECODER_MEM_AVAILABLE", available);
    loader::Decoded d;
    {
        const Fault planted(("reach " + QByteArray::number(reachKiB)).constData());
        d = decodeApart(marked);
    }
    const loader::Decoded next = decodeApart(good);
    qputenv("TAVELO_DECODER_MEM_AVAILABLE", before);
    QCOMPARE(d.error, error);
    if (error == PictureError::None) QCOMPARE(d.full, (loader::Size{90, 60}));
    // The game goes on.
    QCOMPARE(next.error, PictureError::None);
}

void TestDecoder::statusFiguresAreReadAsTheSystemWritesThem_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<qint64>("kib");
    const QByteArray linux("Name:\ttavelo-decoder\nVmPeak:\t   21564 kB\nVmSize:\t   21500 kB\nVmLck:\t       0 kB\n"
                           "VmPin:\t       0 kB\nVmHWM:\t    4088 kB\nVmRSS:\t    3996 kB\nRssAnon:\t     512 kB\n");
    QTest::newRow("the most held, as Linux writes it") << linux << QByteArray("VmHWM:") << qint64(4088);
    QTest::newRow("the address space mapped") << linux << QByteArray("VmSize:") << qint64(21500);
    QTest::newRow("without it") << QByteArray("VmPeak:\t 8 kB\nVmRSS:\t 4 kB\n") << QByteArray("VmHWM:") << qint64(-1);
}

void TestDecoder::statusFiguresAreReadAsTheSystemWritesThem() {
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, field);
    QFETCH(qint64, kib);
    QCOMPARE(loader::kibFieldIn(status.constData(), status.size(), field.toStdString()), kib);
}

// The memory a decoding process held, as the game hears of it, is the decoder's own: loaded
// while the game holds 200 MiB of its own, a small picture costs what it costs with nothing
// held, some MiB for the decoder's code and its picture, far below what the game holds.
void TestDecoder::peakIsTheDecodersOwn_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("a small PNG") << fixtures::encoded(fixtures::nineColours(640, 480), "png");
    QTest::addRow("a small JPEG") << fixtures::encoded(fixtures::nineColours(640, 480), "jpeg");
}

void TestDecoder::peakIsTheDecodersOwn() {
    QFETCH(QByteArray, bytes);
    const QTemporaryDir dir;
    const QString path = write(dir, "small", bytes);
    const PeakBeside p = peakAloneAndBeside([&] { return decodeApart(path).error == PictureError::None; });
    QVERIFY(p.decoded);
    qInfo("%s", p.figures.constData());
    QVERIFY(p.ownPeak >= 200 * 1024);
    QVERIFY2(p.beside >= 2 * 1024, p.figures.constData());
    QVERIFY2(p.beside <= p.ownPeak / 4, p.figures.constData());
    QVERIFY2(std::abs(p.beside - p.alone) <= 4 * 1024, p.figures.constData());
}

void TestDecoder::peakUnsaidIsTheSystemsCount() {
    // An answer that says nothing of what the process held (as where its status cannot be
    // read): the game has the system's count of the process instead, never nothing.
    const QTemporaryDir dir;
    const QString png = write(dir, "nine.png", ninePng(false));
    const QByteArray unsaid = planned(100) + answer("TAVELOP3", 0, {10, 10}, {10, 10}, 400, 0, 0);
    QCOMPARE(answeredBy(dir, png, unsaid).error, PictureError::None);
    QVERIFY(loader::lastProcessCost().peakKiB > 0);
}

QTEST_MAIN(TestDecoder)
#include "test_decoder.moc"
