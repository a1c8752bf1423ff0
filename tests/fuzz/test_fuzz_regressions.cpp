// Every input the picture fuzzer ever stumbled on, every seed it starts from and the
// game's own pictures go through the loader under the normal build: each gives a picture
// within the game's limits or a reason it cannot be one, and nothing crashes.
#include "contract.h"
#include "seeds.h"

#include "pictures/decode.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <string>

Q_DECLARE_METATYPE(std::string)

class TestFuzzRegressions : public QObject {
    Q_OBJECT

private slots:
    void everyInputGetsAnAnswer_data();
    void everyInputGetsAnAnswer();
    void seedsOpenAtTheirOwnSize_data();
    void seedsOpenAtTheirOwnSize();
};

namespace {

loader::Decoded decoded(const std::string& bytes) {
    loader::MemorySource source(bytes.data(), std::int64_t(bytes.size()));
    return loader::decode(source);
}

std::string readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace

void TestFuzzRegressions::everyInputGetsAnAnswer_data() {
    QTest::addColumn<std::string>("bytes");

    const QDir regressions(QStringLiteral(TAVELO_FUZZ_REGRESSIONS));
    if (!regressions.exists()) QFAIL("the regression folder is missing");
    for (const QString& name : regressions.entryList(QDir::Files, QDir::Name)) {
        if (name.startsWith(QLatin1String("README"))) continue;
        const QString path = regressions.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) QFAIL(qPrintable("cannot read " + path));
        QTest::newRow(qPrintable("regressions/" + name)) << f.readAll().toStdString();
    }

    for (const seeds::Seed& s : seeds::all()) {
        QTest::newRow(("seed/" + s.name).c_str()) << s.bytes;
        // A download that stopped halfway is the commonest damaged picture.
        QTest::newRow(("seed/" + s.name + " cut in half").c_str()) << s.bytes.substr(0, s.bytes.size() / 2);
    }
    for (const seeds::Seed& s : seeds::hostile()) QTest::newRow(("seed/" + s.name).c_str()) << s.bytes;
    for (const seeds::Seed& s : seeds::photos()) {
        QTest::newRow(("seed/" + s.name).c_str()) << s.bytes;
        QTest::newRow(("seed/" + s.name + " cut in half").c_str()) << s.bytes.substr(0, s.bytes.size() / 2);
    }

    const QDir assets(QStringLiteral(TAVELO_ASSETS_DIR));
    const QStringList pictures = assets.entryList({"*.jpg", "*.gif", "*.bmp", "*.png"}, QDir::Files, QDir::Name);
    if (pictures.isEmpty()) QFAIL("the game's own pictures were not found");
    for (const QString& name : pictures)
        QTest::newRow(qPrintable("assets/" + name)) << readAll(assets.filePath(name));

    QTest::newRow("nothing at all") << std::string();
}

// Faults in the loader that are known and not fixed yet are expected failures, each on the
// one input that shows it. The day the loader gets it right the expectation itself fails
// (XPASS), and the line goes together with the fault.
void TestFuzzRegressions::everyInputGetsAnAnswer() {
    QFETCH(std::string, bytes);
    const std::string why = contract::broken(bytes, decoded(bytes));
    QVERIFY2(why.empty(), why.c_str());
    const std::string apart = contract::pngRowsDiffer(bytes);
    QVERIFY2(apart.empty(), apart.c_str());
}

// The seeds are only worth fuzzing from if the loader takes each of them as the picture
// it was made to be.
void TestFuzzRegressions::seedsOpenAtTheirOwnSize_data() {
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    for (const seeds::Seed& s : seeds::all()) QTest::newRow(s.name.c_str()) << s.bytes << s.width << s.height;
    // Every photo seed the encoders make: fifteen when all of them are installed.
    for (const seeds::Seed& s : seeds::photos()) QTest::newRow(s.name.c_str()) << s.bytes << s.width << s.height;
}

void TestFuzzRegressions::seedsOpenAtTheirOwnSize() {
    QFETCH(std::string, bytes);
    QFETCH(int, width);
    QFETCH(int, height);
    const loader::Decoded d = decoded(bytes);
    QCOMPARE(d.error, loader::Error::None);
    QCOMPARE(d.full.width, width);
    QCOMPARE(d.full.height, height);
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)  // the photo seeds are made by encoders it runs
#include "test_fuzz_regressions.moc"
