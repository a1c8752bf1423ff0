// Listing a big folder: how long the chooser takes to open in a folder of 30,000 or
// 100,000 subfolders, against the same numbers of files, and each list on its own.
#include "platform/form.h"
#include "platform/lists.h"
#include "windows/main_window.h"
#include "windows/picture_chooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

enum class Entries { Folders, Files };

// A folder holding `count` numbered subfolders or empty pictures, removed at the end of
// the run.
class BigFolder {
public:
    BigFolder(Entries kind, int count) {
        QDir here(dir_.path());
        for (int n = 0; n < count; ++n) {
            const QString name = QString("IMG_%1").arg(n);
            if (kind == Entries::Folders) {
                here.mkdir(name);
            } else {
                QFile(dir_.filePath(name + ".bmp")).open(QIODevice::WriteOnly);
            }
        }
    }
    std::string path() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

// Each folder is built once, the first time a benchmark asks for it.
const BigFolder& folderOf(Entries kind, int count) {
    static std::map<std::pair<Entries, int>, std::unique_ptr<BigFolder>> made;
    auto& f = made[{kind, count}];
    if (!f) f = std::make_unique<BigFolder>(kind, count);
    return *f;
}

// Laying the lists out waits for the event loop; the player waits for it too.
void settle() { QCoreApplication::processEvents(); }

// The chooser opened from the main window in the folder, shown, laid out, then closed:
// what the player waits for at each opening.
void openTheChooser(benchmark::State& state, Entries kind) {
    const int count = int(state.range(0));
    const BigFolder& folder = folderOf(kind, count);
    QDir::setCurrent(QString::fromStdString(folder.path()));
    platform::VirtualClock clock;
    platform::Random rnd{clock, 1};
    windows::Form1 main{clock, rnd};
    main.start();
    int listed = 0;
    for (auto _ : state) {
        main.Command2_Click();
        settle();
        windows::Form3& c = *main.chooser();
        listed = kind == Entries::Folders ? c.Dir1.ListCount() : c.File1.ListCount();
        state.PauseTiming();
        c.Command3_Click();
        settle();
        state.ResumeTiming();
    }
    QDir::setCurrent(QDir::tempPath());
    state.counters["listed"] = listed;
    if (listed != count) state.SkipWithError("the folder listed wrongly");
}

void openAmongFolders(benchmark::State& state) { openTheChooser(state, Entries::Folders); }
void openAmongFiles(benchmark::State& state) { openTheChooser(state, Entries::Files); }

// One list moved to the folder again, read, sorted and shown afresh.
void folderList(benchmark::State& state) {
    const BigFolder& folder = folderOf(Entries::Folders, int(state.range(0)));
    platform::Form form(platform::FormStyle{3135, 1050});
    platform::DirList list(form);
    form.Show();
    for (auto _ : state) {
        list.setPath(folder.path());
        settle();
    }
    state.counters["listed"] = list.ListCount();
    if (list.ListCount() != state.range(0) || list.List(2) != folder.path() + "/IMG_2")
        state.SkipWithError("the folder listed wrongly");
}

void fileList(benchmark::State& state) {
    const BigFolder& folder = folderOf(Entries::Files, int(state.range(0)));
    platform::Form form(platform::FormStyle{3015, 1140});
    platform::FileList list(form);
    list.setPattern("*.bmp");
    form.Show();
    for (auto _ : state) {
        list.setPath(folder.path());
        settle();
    }
    state.counters["listed"] = list.ListCount();
    if (list.ListCount() != state.range(0) || list.List(2) != "IMG_2.bmp") state.SkipWithError("the folder listed wrongly");
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
}
BENCHMARK(openAmongFolders)->Apply(sizes);
BENCHMARK(openAmongFiles)->Apply(sizes);
BENCHMARK(folderList)->Apply(sizes);
BENCHMARK(fileList)->Apply(sizes);

}  // namespace
