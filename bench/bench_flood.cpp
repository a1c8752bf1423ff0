// What a decoder that writes frames as fast as it can costs the game: a stand-in decoder
// floods the game with sound headway frames, without end, at full speed or in bursts just
// under what the game takes, and the game's processor time over the wait is set against the
// time it waited. A decoder that only hangs is the floor: the game's looks at its threads.
//   bench_flood
#include "pictures/client/decoder.h"
#include "pictures/process/protocol.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double cpuMs() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The stand-in: a shell script in `folder` that runs `body`.
std::string standIn(const std::string& folder, const std::string& name, const std::string& body) {
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\n%s\n", body.c_str());
    std::fclose(f);
    ::chmod(path.c_str(), 0700);
    return path;
}

void measure(const char* what, const std::string& program, int fd) {
    loader::setDecoderProgram(program);
    const double cpu0 = cpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    const loader::Decoded d = loader::decodeApart(fd, 1, [](int) { return true; });
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuMs() - cpu0;
    std::printf("%-52s answer %d after %7.1f ms, the game's processor %6.1f ms: %5.1f %% of a core\n", what,
                int(d.error), wall, cpu, 100 * cpu / wall);
}

}  // namespace

int main() {
    char folder[] = "/tmp/bench_flood.XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    // A megabyte of sound progress frames, ever larger counts.
    const std::string frames = std::string(folder) + "/frames";
    {
        FILE* f = std::fopen(frames.c_str(), "w");
        for (std::int64_t k = 1; k <= 65536; ++k) {
            const loader::Frame h{std::uint32_t(loader::FrameKind::Progress), 8};
            std::fwrite(&h, sizeof h, 1, f);
            std::fwrite(&k, sizeof k, 1, f);
        }
        std::fclose(f);
    }
    const int fd = ::open(frames.c_str(), O_RDONLY | O_CLOEXEC);
    measure("frames at full speed, without end", standIn(folder, "flood", "while :; do cat " + frames + "; done"), fd);
    // Forty frames every 50 ms: under the game's one a millisecond, and far more than a
    // decoder writes; ended only by its deadline.
    const std::string burst = std::string(folder) + "/burst";
    {
        FILE* f = std::fopen(burst.c_str(), "w");
        for (std::int64_t k = 1; k <= 40; ++k) {
            const loader::Frame h{std::uint32_t(loader::FrameKind::Progress), 8};
            std::fwrite(&h, sizeof h, 1, f);
            std::fwrite(&k, sizeof k, 1, f);
        }
        std::fclose(f);
    }
    measure("40 frames every 50 ms, until the deadline",
            standIn(folder, "bursts", "while :; do cat " + burst + "; sleep 0.05; done"), fd);
    measure("a decoder that writes nothing, until the deadline", standIn(folder, "quiet", "exec sleep 60"), fd);
    ::close(fd);
    for (const char* name : {"frames", "burst", "flood", "bursts", "quiet"}) ::unlink((std::string(folder) + "/" + name).c_str());
    ::rmdir(folder);
    return 0;
}
