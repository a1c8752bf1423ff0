// Memory a test holds itself, every page of it written, for as long as the object lives: a
// game that holds far more than the decoders it starts. And this process's high-water mark.
#pragma once

#include "pictures/budget.h"
#include "pictures/client/decoder.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstring>
#include <functional>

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

// The peak a decoder says it held for one picture, decoded alone and again while the test
// holds 200 MiB of its own, and the figures said for a failing check.
struct PeakBeside {
    bool decoded = false;
    long alone = 0, beside = 0;
    long long ownPeak = 0;  // the test's own high-water mark, the 200 MiB in it
    QByteArray figures;
};

inline PeakBeside peakAloneAndBeside(const std::function<bool()>& decode) {
    PeakBeside p;
    if (!decode()) return p;
    p.alone = loader::lastProcessCost().peakKiB;
    {
        const HeldMemory held(200);
        if (!decode()) return p;
        p.beside = loader::lastProcessCost().peakKiB;
    }
    p.decoded = true;
    p.ownPeak = ownHighWaterKiB();
    p.figures = QString("%1 KiB alone, %2 KiB while the game held 200 MiB; the game's own peak %3 KiB")
                    .arg(p.alone)
                    .arg(p.beside)
                    .arg(p.ownPeak)
                    .toUtf8();
    return p;
}
