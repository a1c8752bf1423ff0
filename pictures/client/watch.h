// The game's look at a decoding process from outside: how many threads it holds, read from
// /proc without a word from the process itself.
#pragma once

#include <sys/types.h>

namespace loader {

class ThreadWatch {
public:
    ThreadWatch() = default;
    ~ThreadWatch();
    ThreadWatch(const ThreadWatch&) = delete;
    ThreadWatch& operator=(const ThreadWatch&) = delete;

    // Watches the process `pid`, a child of the game's not yet reaped (so that its id is
    // its own for as long as it is watched). False where /proc cannot be read.
    bool watch(pid_t pid);
    // Whether it holds more threads than kMostDecoderThreads; false when it cannot be told
    // (the process has just ended).
    bool pastTheBound() const;
    // How many threads it holds now; 0 when it cannot be told.
    int threads() const;

private:
    int stat_ = -1;
};

}  // namespace loader
