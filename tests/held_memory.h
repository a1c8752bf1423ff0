// Memory a test holds itself, every page of it written, for as long as the object lives: a
// game that holds far more than the decoders it starts. And this process's high-water mark.
#pragma once

#include "pictures/budget.h"

#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

class HeldMemory {
public:
    explicit HeldMemory(std::size_t mib) : bytes_(mib << 20) {
        void* at = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        at_ = at;
        std::memset(at_, 0x5A, bytes_);
    }
    ~HeldMemory() {
        if (at_) ::munmap(at_, bytes_);
    }
    HeldMemory(const HeldMemory&) = delete;
    HeldMemory& operator=(const HeldMemory&) = delete;

private:
    std::size_t bytes_;
    void* at_ = nullptr;
};

// The most memory this process has held, in KiB (VmHWM); -1 where the system does not say.
inline long long ownHighWaterKiB() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? loader::kibFieldIn(text, n, "VmHWM:") : -1;
}
