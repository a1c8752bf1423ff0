// A game left alone for a minute on the real event loop: CPU used and the blinker's beat.
#include "platform/application.h"
#include "windows/main_window.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    platform::Application app(argc, argv);
    platform::EventLoopScheduler clock;
    platform::Random rnd(clock);
    windows::Form1 game(clock, rnd);
    game.start();
    game.Command1_Click();  // a game in play: the mascot runs beside the blinker

    // Record the moment of every show beat of the blinker, then let it do its work.
    std::vector<double> shows;
    auto blink = game.Timer3.onTimer;
    game.Timer3.onTimer = [&] {
        if (game.Timer3.Interval() == 100) shows.push_back(nowMs());
        blink();
    };
    const double cpuBefore = cpuSeconds();
    QTimer::singleShot(seconds * 1000, [] { QApplication::quit(); });
    app.run();
    const double cpu = cpuSeconds() - cpuBefore;

    std::vector<double> periods;
    for (size_t n = 1; n < shows.size(); ++n) periods.push_back(shows[n] - shows[n - 1]);
    std::sort(periods.begin(), periods.end());
    if (periods.empty()) return 1;
    double sum = 0;
    for (double p : periods) sum += p;
    std::printf("idle for %d s: CPU %.3f s (%.2f%% of one core)\n", seconds, cpu, 100 * cpu / seconds);
    std::printf("blinker beat over %zu cycles: median %.2f ms, mean %.2f ms, min %.2f ms, max %.2f ms (designed 1100)\n",
                periods.size(), periods[periods.size() / 2], sum / double(periods.size()), periods.front(),
                periods.back());
    return 0;
}
