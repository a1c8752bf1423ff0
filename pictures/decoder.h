// Decoding a picture in a process of its own. The decoding process is handed only the open
// file, holds no display, may use no more memory than a decoder is allowed, and can neither
// open files nor sockets nor start programs; the game waits for it at most kDeadlineMs and
// ends it after that. A decoder that crashes, hangs or runs out of memory costs the game
// nothing but the one picture.
#pragma once

#include "pictures/budget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace loader {

// The decoding program. By default the one beside the running program, or where an
// installed game keeps it (../libexec/tavelo/ from the program's folder).
void setDecoderProgram(std::string path);
const std::string& decoderProgram();

// What the last decoding process cost, for the benchmarks and the budget tests.
struct ProcessCost {
    long peakKiB = 0;  // the most memory it held
};

// Checks the open regular file `fd` of `size` bytes in this process (the quick answer), then
// decodes it in a decoding process. `whileWaiting`, when given, is called every few
// milliseconds until the answer comes; `elapsedMs` tells it how long that has been.
Decoded decodeApart(int fd, std::int64_t size, const std::function<void(int elapsedMs)>& whileWaiting = {});

// What the last call of decodeApart cost in its decoding process.
ProcessCost lastProcessCost();

// How many decoding processes have been started so far.
int processesStarted();

// The decoding process itself: reads the picture from standard input, writes its answer to
// standard output and returns the exit status.
int decoderMain();

// The limits the decoding process runs under, and the deadline it is given.
inline constexpr long long kDecoderAddressSpace = kMaxDecoderBytes + (96ll << 20);
int deadlineMs();

}  // namespace loader
