// How long a new game takes: slicing the picture into nine tiles and dealing them.
#include "platform/picture.h"
#include "platform/qt_access.h"
#include "windows/main_window.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Members are built in the order they are declared, so clock and rnd must stay above main, which
// is constructed from both.
struct Fixture {
    platform::VirtualClock clock;
    platform::Random rnd{clock, 1};
    windows::Form1 main{clock, rnd};
    Fixture() { main.start(); }
};

void builtInPicture(benchmark::State& state) {
    Fixture f;
    // Only the loop is timed, so building and starting the form stay out of the figure; each click
    // meets the state left by the one before.
    for (auto _ : state) f.main.Command1_Click();
}

// A 6000 x 4000 photograph as the chosen picture, loaded the way the chooser loads it.
void largePhoto(benchmark::State& state) {
    QTemporaryDir dir;
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter p(&photo);
    // Sixty stripes of 100 pixels fill the width exactly: the last, n = 59, starts at 5900 with
    // hue 354, still below the limit of 359 for fromHsv.
    for (int n = 0; n < 60; ++n)
        p.fillRect(n * 100, 0, 100, 4000, QColor::fromHsv(n * 6, 200, 230));
    p.end();
    const QString path = dir.filePath("photo.jpg");
    photo.save(path, "jpeg", 90);

    Fixture f;
    const platform::LoadResult loaded = platform::LoadPicture(path.toStdString());
    if (!loaded.ok()) {
        state.SkipWithError("the photograph did not load");
        return;
    }
    f.main.Picture3.setPicture(loaded.picture);
    f.main.state.default_ = platform::False;
    for (auto _ : state) f.main.Command1_Click();
}

// The same photograph held at its full size, for comparison.
void largePhotoFullSize(benchmark::State& state) {
    QImage photo(6000, 4000, QImage::Format_RGB32);
    // A QImage made from a size starts with uninitialised pixels, so it is filled before use.
    photo.fill(Qt::darkCyan);
    Fixture f;
    f.main.Picture3.setPicture(platform::pictureFromImage(photo));
    f.main.state.default_ = platform::False;
    for (auto _ : state) f.main.Command1_Click();
}

}  // namespace

BENCHMARK(builtInPicture)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(largePhoto)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(largePhotoFullSize)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
