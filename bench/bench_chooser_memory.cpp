// Memory the game holds after opening and closing the chooser, again and again, in a
// folder of 100,000 files: what stays resident once each opening is over.
#include "platform/application.h"
#include "platform/scheduler.h"
#include "windows/main_window.h"
#include "windows/picture_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <malloc.h>

namespace {

// Resident memory of this process, in kilobytes, as the kernel counts it.
long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Memory freed by the game but kept by the allocator rather than given back.
std::size_t freeKept() { return mallinfo2().fordblks; }

// Everything the event loop has waiting, the deferred deletions among them.
void settle() {
    for (int n = 0; n < 3; ++n) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int openings = argc > 2 ? std::atoi(argv[2]) : 16;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::registerFontStandIns();

    QTemporaryDir dir;
    for (int n = 0; n < files; ++n) QFile(dir.filePath(QString("IMG_%1.bmp").arg(n))).open(QIODevice::WriteOnly);
    QDir::setCurrent(dir.path());

    platform::VirtualClock clock;
    platform::Random rnd{clock, 1};
    windows::Form1 main{clock, rnd};
    main.start();
    settle();
    const long rest = residentKb();
    std::printf("chooser opened and closed in a folder of %d files, memory held above rest (%.1f MB):\n", files,
                double(rest) / 1024.0);
    for (int n = 1; n <= openings; ++n) {
        main.Command2_Click();
        settle();
        if (main.chooser()->File1.ListCount() != files) {
            std::fprintf(stderr, "the folder listed wrongly\n");
            return 1;
        }
        main.chooser()->Command3_Click();
        settle();
        if (main.chooser()) {
            std::fprintf(stderr, "the closed chooser was not discarded\n");
            return 1;
        }
        const long held = residentKb() - rest;
        if (n == 1 || n == 6 || n == 16 || n == openings)
            std::printf("after %2d opening%s: %+6.1f MB resident, of which %.1f MB freed but kept by the allocator\n", n,
                        n == 1 ? " " : "s", double(held) / 1024.0, double(freeKept()) / 1048576.0);
    }
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
