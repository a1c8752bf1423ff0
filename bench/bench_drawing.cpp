// What averaging costs where a picture is drawn: the main window's preview and a new game's
// nine tiles from a photo held at 1200 x 800 (as any photo of 4 MP or more is held), against
// the toolkit's own smooth scaling of the same rectangles onto canvases of the same size.
// Run it with QT_SCALE_FACTOR=2 for a 2x screen's canvases.
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "windows/main_window.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// A photo's worth of detail: fine stripes in many colours.
QImage held() {
    QImage photo(1200, 800, QImage::Format_RGB32);
    QPainter p(&photo);
    for (int n = 0; n < 400; ++n) p.fillRect(n * 3, 0, 2, 800, QColor::fromHsv(n * 7 % 360, 200, 230));
    return photo;
}

struct Fixture {
    platform::VirtualClock clock;
    platform::Random rnd{clock, 1};
    windows::Form1 main{clock, rnd};
    Fixture() {
        main.start();
        // A 6000 x 4000 photo, held at 1200 x 800.
        main.Picture3.setPicture(platform::pictureFromImage(held(), QSize(6000, 4000)));
        main.state.default_ = platform::False;
    }
};

void previewAveraged(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.main.Form_Activate();
}

void newGameAveraged(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.main.Command1_Click();
}

// The same rectangles drawn by the toolkit's smooth scaling, onto canvases of the sizes
// the boxes have: what drawing cost before it was averaged.
void previewSmooth(benchmark::State& state) {
    Fixture f;
    const QImage pixels = held();
    QImage canvas = platform::canvasImage(f.main.Picture2);
    for (auto _ : state) {
        canvas.fill(Qt::gray);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The box, 6004 x 4004 pixels, stretched over the preview's 1815 x 1935 twips.
        p.drawImage(QRectF(0, 0, 121.0 * 6000 / 6004, 129.0 * 4000 / 4004), pixels, QRectF(pixels.rect()));
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void newGameSmooth(benchmark::State& state) {
    Fixture f;
    f.main.Command1_Click();
    const QImage pixels = held();
    QImage canvas = platform::canvasImage(*f.main.Picture1[0]);
    for (auto _ : state) {
        for (int n = 0; n < 9; ++n) {
            canvas.fill(Qt::gray);
            QPainter p(&canvas);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // A third of the box, 6004 x 4004 pixels, stretched over the tile's 1000 twips.
            const double w = 6004 / 3.0 * 0.2, h = 4004 / 3.0 * 0.2;
            p.drawImage(QRectF(0, 0, 1000 / 15.0, 1000 / 15.0), pixels, QRectF(n % 3 * w, n / 3 * h, w, h));
        }
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

}  // namespace

BENCHMARK(previewAveraged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(previewSmooth)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(newGameAveraged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(newGameSmooth)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
