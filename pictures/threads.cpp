/*
 * Holds the thread count that decoders read, and narrows or shifts the processors the caller may
 * run on through its affinity mask. The two halves are not joined here: boundProcessors returns
 * its count without storing it, so a caller has to hand it to setDecoderThreads. Affinity calls
 * with pid 0 act on the calling thread and are inherited by threads it starts later, so they
 * belong before any others are started.
 */
#include "pictures/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace loader {

namespace {
// Relaxed order is enough, as no other data is published through this number.
std::atomic<int> threads{1};
}

int decoderThreads() { return threads.load(std::memory_order_relaxed); }

void setDecoderThreads(int n) { threads.store(std::clamp(n, 1, kMostPictureThreads), std::memory_order_relaxed); }

int boundProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    const int count = CPU_COUNT(&allowed);
    if (count <= kMostPictureThreads) return std::max(1, count);
    const int here = std::max(0, ::sched_getcpu());
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int taken = 0;
    // Wraps round past the highest number: with 0 to 7 allowed and the caller on 6, it keeps 6, 7,
    // 0 and 1.
    for (int k = 0; k < CPU_SETSIZE && taken < kMostPictureThreads; ++k) {
        const int cpu = (here + k) % CPU_SETSIZE;
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &kept);
        ++taken;
    }
    if (::sched_setaffinity(0, sizeof kept, &kept) != 0) return kMostPictureThreads;
    return taken;
}

namespace {

// The processor `pid` last ran on (the 39th field of its stat, after its name, which may hold
// any character but ends at the last parenthesis), or -1.
int processorOf(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    const char* at = std::strrchr(text, ')');
    // The fields after the name start with the third, the state.
    for (int field = 2; field < 39 && at; ++field) at = std::strchr(at + 1, ' ');
    int cpu = -1;
    if (!at || std::sscanf(at + 1, "%d", &cpu) != 1) return -1;
    return cpu;
}

}  // namespace

bool processorsApart(const cpu_set_t& allowed, int here, int parents, cpu_set_t& elsewhere) {
    // An unknown parent processor, -1, never equals a valid `here`. With fewer than two allowed,
    // `elsewhere` would be empty, a mask the system refuses.
    if (here < 0 || here >= CPU_SETSIZE || here != parents || !CPU_ISSET(here, &allowed) || CPU_COUNT(&allowed) < 2)
        return false;
    elsewhere = allowed;
    CPU_CLR(here, &elsewhere);
    return true;
}

void moveOffParentsProcessor() {
    cpu_set_t allowed, elsewhere;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    if (!processorsApart(allowed, ::sched_getcpu(), processorOf(::getppid()), elsewhere)) return;
    // The narrower mask forces the move; restoring `allowed` afterwards keeps the parent's
    // processor usable later.
    if (::sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0) ::sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace loader
