// Decoding a picture in a process of its own. The decoding process is handed only the open
// file, holds no display, may use no more memory than a decoder is allowed, and can neither
// open files nor sockets nor start programs. It checks the file, reports how much work the
// picture is and how far it has come, and the game ends it when it stops coming forward or
// takes far longer than its work can take. A decoder that crashes, hangs or runs out of
// memory costs the game nothing but the one picture.
#pragma once

#include "pictures/budget.h"
#include "pictures/process/protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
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

// A picture being decoded in its decoding process, from the moment it is started until its
// answer is taken. Whatever happens, the process is ended and reaped when this goes.
class PendingDecode {
public:
    PendingDecode();
    ~PendingDecode();
    PendingDecode(PendingDecode&&) noexcept;
    PendingDecode& operator=(PendingDecode&&) noexcept;

    // Starts decoding the open regular file `fd` of `size` bytes; the descriptor stays the
    // caller's. A start that fails is answered by finish().
    static PendingDecode start(int fd, std::int64_t size);

    // A decoding started before the program became the one that waits for it: a launcher
    // starts the decoding process and then replaces itself by the game, which keeps the
    // process (its child still) and its pipes. startAhead() starts it on `fd` and returns
    // what the game needs to take it over, its descriptors left open across the exec;
    // empty when it could not start. adopt() takes over what startAhead() returned, or
    // returns one not pending when that names no decoding of this process's. The deadlines
    // count from the start.
    static std::string startAhead(int fd);
    static PendingDecode adopt(const std::string& ahead);

    bool pending() const;

    // Waits for the answer. `whileWaiting`, when given, is called every few milliseconds
    // with how long the wait has lasted; when it returns false the decoding ends at once and
    // the answer is Error::Cancelled.
    Decoded finish(const std::function<bool(int elapsedMs)>& whileWaiting = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Starts and finishes at once.
Decoded decodeApart(int fd, std::int64_t size, const std::function<bool(int elapsedMs)>& whileWaiting = {});

// What the last finished decoding process cost.
ProcessCost lastProcessCost();

// How many decoding processes have been started so far.
int processesStarted();

}  // namespace loader
