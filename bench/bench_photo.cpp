// Choosing a phone photograph in the chooser: from the selection in the file list until
// the preview is painted, and the memory the game holds afterwards, against decoding the
// same photograph at its full size.
#include "photograph.h"

#include "platform/application.h"
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "windows/main_window.h"
#include "windows/picture_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

// A field of /proc/self/status in MiB: VmRSS now, or VmHWM, the peak since the last reset.
double statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}
// Starts a new peak from the resident memory of now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void writePhoto(const QString& path) { grainyPhotograph(kPhotoWidth, kPhotoHeight).save(path, "jpeg", 90); }

struct Photo {
    QTemporaryDir dir;
    QString path = dir.filePath("photo.jpg");
    Photo() {
        writePhoto(path);
        QDir::setCurrent(dir.path());
    }
};
const Photo& photo() {
    static const Photo p;
    return p;
}

// The game with its chooser open on the photograph's folder, the JPEG type chosen.
struct Chooser {
    platform::VirtualClock clock;
    platform::Random rnd{clock, 1};
    windows::Form1 main{clock, rnd};
    windows::Form3* chooser = nullptr;
    int row = -1;
    Chooser() {
        main.start();
        main.Command2_Click();
        chooser = main.chooser();
        chooser->Combo1.setListIndex(1);
        for (int n = 0; n < chooser->File1.ListCount(); ++n)
            if (chooser->File1.List(n) == "photo.jpg") row = n;
    }
};

void pickInTheChooser(benchmark::State& state) {
    photo();
    Chooser f;
    if (f.row < 0) {
        state.SkipWithError("the photograph is not listed");
        return;
    }
    for (auto _ : state) f.chooser->File1.setListIndex(f.row);  // loads, wipes, paints
    if (f.chooser->Picture2.picture().pixelWidth() != kPhotoWidth) {
        state.SkipWithError("the photograph did not load");
        return;
    }
    state.counters["held_MiB"] = double(platform::pictureImage(f.chooser->Picture2.picture()).sizeInBytes()) / (1 << 20);
}

// The whole photograph decoded at its full size and stretched onto a preview-sized
// canvas: what choosing it would cost without decoding for the preview.
QImage wholeOnPreview(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage whole = reader.read();
    QImage canvas(196, 129, QImage::Format_RGB32);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 200, 133.3), whole);
    p.end();
    benchmark::DoNotOptimize(canvas.constBits());
    return whole;
}

void decodeWhole(benchmark::State& state) {
    const QString& path = photo().path;
    QImage kept;
    for (auto _ : state) {
        kept = wholeOnPreview(path);
    }
    if (kept.width() != kPhotoWidth) {
        state.SkipWithError("the photograph did not decode");
        return;
    }
    state.counters["held_MiB"] = double(kept.sizeInBytes()) / (1 << 20);
}

BENCHMARK(pickInTheChooser)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(decodeWhole)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// In a process of its own, so that no earlier decode's memory blurs the figures: the game
// with its chooser open, then the photograph chosen (or decoded whole and kept), and how
// much more the process holds afterwards and at its peak.
int probe(const std::string& what, const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    QDir::setCurrent(folder);
    Chooser f;
    const double base = statusMiB("VmRSS");
    resetPeak();
    QImage kept;
    double heldBytes = 0;
    if (what == "pick") {
        f.chooser->File1.setListIndex(f.row);
        heldBytes = double(platform::pictureImage(f.chooser->Picture2.picture()).sizeInBytes());
    } else {
        kept = wholeOnPreview(path);
        heldBytes = double(kept.sizeInBytes());
    }
    std::printf("%-28s held pixels %6.1f MiB, resident +%6.1f MiB afterwards, peak +%6.1f MiB\n",
                what == "pick" ? "chosen in the chooser:" : "decoded at full size:", heldBytes / (1 << 20),
                statusMiB("VmRSS") - base, statusMiB("VmHWM") - base);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::registerFontStandIns();
    if (argc == 3 && std::string(argv[1]).starts_with("--probe="))
        return probe(std::string(argv[1]).substr(8), QString::fromLocal8Bit(argv[2]));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::printf("Memory for one %d x %d photograph (a %.1f MB JPEG), each in a fresh process:\n", kPhotoWidth,
                kPhotoHeight, double(QFileInfo(photo().path).size()) / 1e6);
    std::fflush(stdout);
    for (const char* what : {"--probe=pick", "--probe=whole"})
        QProcess::execute(QCoreApplication::applicationFilePath(), {what, photo().path});
    return 0;
}
