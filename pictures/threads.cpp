#include "pictures/threads.h"

#include <algorithm>
#include <atomic>

#include <sched.h>

namespace loader {

namespace {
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
    for (int k = 0; k < CPU_SETSIZE && taken < kMostPictureThreads; ++k) {
        const int cpu = (here + k) % CPU_SETSIZE;
        if (!CPU_ISSET(cpu, &allowed)) continue;
        CPU_SET(cpu, &kept);
        ++taken;
    }
    if (::sched_setaffinity(0, sizeof kept, &kept) != 0) return kMostPictureThreads;
    return taken;
}

}  // namespace loader
