// The game's side of the decoding process: start it with the open file, wait for its answer
// within the deadline, and take nothing from it on trust.
#include "pictures/decode.h"
#include "pictures/decoder.h"
#include "pictures/decoder_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace loader {

namespace {

int processCount = 0;
ProcessCost lastCost;

std::string& program() {
    static std::string path;
    return path;
}

// The folder of the running program.
std::string ownFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, std::size_t(n));
    return path.substr(0, path.rfind('/'));
}

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

Decoded failed(Error e) {
    Decoded d;
    d.error = e;
    return d;
}

// A running decoding process, ended and reaped however the wait ends.
class Child {
public:
    Child(pid_t pid, int answer, ProcessCost& cost) : pid_(pid), answer_(answer), cost_(cost) {}
    ~Child() {
        if (answer_ >= 0) ::close(answer_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::wait4(pid_, &status, 0, nullptr) < 0 && errno == EINTR) {
            }
        }
    }
    int answer() const { return answer_; }
    // Waits for the process to end, until `deadline` at most; its exit status, -1 when a
    // signal ended it, or -2 when it was still running and has been ended.
    int reap(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
        int status = 0;
        struct rusage usage {};
        for (;;) {
            const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
            if (r == pid_) break;
            if (r < 0 && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                // Done writing, but not ending: it is ended here.
                ::kill(pid_, SIGKILL);
                while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
                }
                pid_ = -1;
                return -2;
            }
            const struct timespec pause {0, 200'000};
            ::nanosleep(&pause, nullptr);
        }
        pid_ = -1;
        cost_.peakKiB = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_;
    int answer_;
    ProcessCost& cost_;
};

// Starts the decoding process with `fd` as its standard input and the write end of a new
// pipe as its standard output; the read end is returned in `answer`.
pid_t start(int fd, int& answer) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
    // Each above the standard three, so that putting one in its place never overwrites
    // another, whichever of the three the game itself was started without.
    for (int& end : pipe) {
        if (end > 2) continue;
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 3);
        ::close(end);
        end = moved;
    }
    const int file = fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (pipe[0] < 0 || pipe[1] < 0 || file < 0) {
        for (const int end : pipe)
            if (end >= 0) ::close(end);
        if (file >= 0 && file != fd) ::close(file);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The game's signal settings are not the decoder's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(decoderProgram().c_str()), nullptr};
    pid_t pid = -1;
    const int e = ::posix_spawn(&pid, decoderProgram().c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    if (file != fd) ::close(file);
    if (e != 0) {
        ::close(pipe[0]);
        return -1;
    }
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    answer = pipe[0];
    return pid;
}

// Reads the answer as it comes, until the process closes its end, sends more than any
// answer holds, or the deadline passes.
enum class Reading { Done, TooLong, TooMuch, Failed };
Reading readAnswer(int from, std::vector<char>& into, const std::function<void(int)>& whileWaiting,
                   std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    constexpr std::size_t kMost = sizeof(Answer) + std::size_t(kHeldMaxSide) * kHeldMaxSide * 4;
    into.reserve(sizeof(Answer));
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return Reading::TooLong;
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        struct pollfd p {from, POLLIN, 0};
        const int ready = ::poll(&p, 1, whileWaiting ? std::min(left, 15) : left);
        if (ready < 0 && errno != EINTR) return Reading::Failed;
        if (ready > 0) {
            char buffer[64 * 1024];
            for (;;) {
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n == 0) return Reading::Done;
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN) break;
                    return Reading::Failed;
                }
                if (into.size() + std::size_t(n) > kMost) return Reading::TooMuch;
                into.insert(into.end(), buffer, buffer + n);
            }
        }
        if (whileWaiting)
            whileWaiting(int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
    }
}

// The picture in an answer, if the answer is whole and sound.
Decoded fromAnswer(const std::vector<char>& bytes) {
    Answer a;
    if (bytes.size() < sizeof a) return failed(Error::Damaged);
    std::memcpy(&a, bytes.data(), sizeof a);
    if (std::memcmp(a.magic, Answer().magic, sizeof a.magic) != 0) return failed(Error::Damaged);
    if (a.error < int(Error::None) || a.error > int(Error::TooSlow)) return failed(Error::Damaged);
    if (a.error != int(Error::None)) return failed(Error(a.error));
    Decoded d;
    d.full = {a.fullWidth, a.fullHeight};
    d.held.size = {a.heldWidth, a.heldHeight};
    d.held.hasAlpha = a.hasAlpha != 0;
    // The held size follows from the full one, in either orientation.
    const Size expected = heldSize(d.full);
    if (d.full.empty() || !(d.held.size == expected)) return failed(Error::Damaged);
    const std::size_t count = std::size_t(a.heldWidth) * std::size_t(a.heldHeight);
    if (bytes.size() != sizeof a + count * 4) return failed(Error::Damaged);
    d.held.pixels.resize(count);
    std::memcpy(d.held.pixels.data(), bytes.data() + sizeof a, count * 4);
    return d;
}

}  // namespace

void setDecoderProgram(std::string path) { program() = std::move(path); }

const std::string& decoderProgram() {
    std::string& path = program();
    if (path.empty()) {
        const std::string folder = ownFolder();
        for (const char* place : {"/tavelo-decoder", "/../libexec/tavelo/tavelo-decoder"}) {
            if (executable(folder + place)) {
                path = folder + place;
                break;
            }
        }
    }
    return path;
}

int processesStarted() { return processCount; }

ProcessCost lastProcessCost() { return lastCost; }

int deadlineMs() {
#if defined(TAVELO_SANITIZED)
    return kDeadlineMs * 5;  // everything runs several times slower under the sanitizers
#else
    return kDeadlineMs;
#endif
}

Decoded decodeApart(int fd, std::int64_t size, const std::function<void(int)>& whileWaiting) {
    lastCost = {};
    {
        // The quick answer: a file over a limit is refused without starting a decoder.
        FileSource source(fd, size);
        Plan plan;
        if (const Error e = check(source, plan); e != Error::None) return failed(e);
    }
    if (!executable(decoderProgram())) return failed(Error::Unreadable);
    int answer = -1;
    const pid_t pid = start(fd, answer);
    if (pid < 0) return failed(Error::Unreadable);
    ++processCount;
    lastCost.ran = true;
    Child child(pid, answer, lastCost);  // ended and reaped however this ends
    std::vector<char> bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs());
    const Reading reading = readAnswer(child.answer(), bytes, whileWaiting, deadline);
    if (reading == Reading::TooLong) return failed(Error::TooSlow);
    if (reading != Reading::Done) return failed(Error::Damaged);
    // A decoder that crashed is a damaged picture, whatever it wrote before it did; one that
    // has written and still does not end is ended at the deadline.
    const int status = child.reap(deadline);
    if (status == -2) return failed(Error::TooSlow);
    if (status != 0) return failed(Error::Damaged);
    return fromAnswer(bytes);
}

}  // namespace loader
