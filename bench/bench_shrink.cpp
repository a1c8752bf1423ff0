// Shrinking a decoded picture to the size it is held at: the row shrinker against the plain
// box average it replaced (four divisions a held pixel), on the same pictures in the same
// run, taking turns, pinned to one CPU. Prints the median of each and their ratio.
#include "plain_shrink.h"

#include "pictures/shrink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

loader::Image photoLike(loader::Size size) {
    loader::Image image;
    image.allocate(size);
    std::uint32_t seed = 1;
    for (int y = 0; y < size.height; ++y) {
        std::uint32_t* row = image.row(y);
        for (int x = 0; x < size.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t g = (std::uint32_t(x + y) >> 3 & 0x7F) + (seed >> 28);
            row[x] = 0xFF000000u | g << 16 | (g / 2) << 8 | (255 - g);
        }
    }
    return image;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // One CPU, the last one unless given: the other benchmarks and the machine's own work
    // are elsewhere.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cpu = argc > 1 ? std::atoi(argv[1]) : int(sysconf(_SC_NPROCESSORS_ONLN)) - 1;
    CPU_SET(cpu, &cpus);
    sched_setaffinity(0, sizeof cpus, &cpus);
    struct Case {
        const char* name;
        loader::Size from, to;
    };
    const Case cases[] = {
        {"4 MP, 2448 x 1632 to 1200 x 800", {2448, 1632}, {1200, 800}},
        {"16 MP, 4896 x 3264 to 1200 x 800", {4896, 3264}, {1200, 800}},
        {"48 MP, 8000 x 6000 to 1200 x 900", {8000, 6000}, {1200, 900}},
        {"a JPEG at a quarter, 2000 x 1500 to 1200 x 900", {2000, 1500}, {1200, 900}},
        {"200 MP at an eighth, 2040 x 1530 to 1200 x 900", {2040, 1530}, {1200, 900}},
    };
    std::printf("%-50s %10s %10s %7s  (pinned to CPU %d, median of 15 turns each)\n", "shrinking", "plain ms",
                "rows ms", "ratio", cpu);
    for (const Case& c : cases) {
        const loader::Image picture = photoLike(c.from);
        std::vector<double> plain, rows;
        bool same = true;
        for (int turn = 0; turn < 15; ++turn) {
            const auto t0 = std::chrono::steady_clock::now();
            const loader::Image a = plain_shrink::shrunk(picture, c.to);
            const auto t1 = std::chrono::steady_clock::now();
            loader::RowShrinker s(c.from, c.to);
            for (int y = 0; y < c.from.height; ++y) s.add(picture.row(y));
            const loader::Image b = s.finish();
            const auto t2 = std::chrono::steady_clock::now();
            plain.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            rows.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            same = same && a.pixels == b.pixels;
        }
        std::printf("%-50s %10.2f %10.2f %7.2f%s\n", c.name, median(plain), median(rows), median(rows) / median(plain),
                    same ? "" : "  (pixels differ!)");
    }
    return 0;
}
