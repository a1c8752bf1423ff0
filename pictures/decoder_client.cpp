// The game's side of the decoding process: start it with the open file, wait for its answer
// within the deadline, and take nothing from it on trust.
#include "pictures/decode.h"
#include "pictures/decoder.h"
#include "pictures/decoder_p.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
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
    // Waits for the process to end, until `deadline` at most: its exit status, -1 when a
    // signal ended it, or -2 when it is still running (and is ended as this goes).
    int reap(std::chrono::steady_clock::time_point deadline) {
        int status = 0;
        struct rusage usage {};
        for (;;) {
            const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
            if (r == pid_) break;
            if (r < 0 && errno != EINTR) {
                pid_ = -1;  // nothing left to wait for
                return -1;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -2;  // done writing, but not ending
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

// The game's environment, and for the decoder's allocator large pages where the system
// offers them: a decoder fills tens of megabytes it has only just asked for, and taking them
// a small page at a time costs more than the copying it does.
std::vector<char*> decoderEnvironment() {
    static char tunables[] = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    std::vector<char*> list;
    bool tuned = false;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0) tuned = true;
        list.push_back(*e);
    }
    if (!tuned) list.push_back(tunables);
    list.push_back(nullptr);
    return list;
}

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
    std::vector<char*> environment = decoderEnvironment();
    const int e = ::posix_spawn(&pid, decoderProgram().c_str(), &actions, &attributes, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    if (file != fd) ::close(file);
    if (e != 0) {
        ::close(pipe[0]);
        return -1;
    }
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    // A pipe wide enough that the pixels pass in a few writes rather than in many turns of
    // writing and reading.
    ::fcntl(pipe[0], F_SETPIPE_SZ, 1 << 20);
    answer = pipe[0];
    return pid;
}

// Maps in the memory of a new buffer at once rather than a page at a time as it is written,
// which costs far more on many machines. Where the system cannot, it is a page at a time.
void prefault(void* at, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = std::uintptr_t(at) / page * page;
    const std::uintptr_t to = (std::uintptr_t(at) + bytes + page - 1) / page * page;
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)at, (void)bytes;
#endif
}

// The answer as it comes in: its header, then, for a picture, the pixels straight into the
// image that holds them.
class Received {
public:
    // Where the next bytes go, and how many may come; none once the answer is whole.
    char* next() { return header_ < sizeof answer_ ? reinterpret_cast<char*>(&answer_) + header_ : pixelsAt(); }
    std::size_t room() const {
        if (header_ < sizeof answer_) return sizeof answer_ - header_;
        return expected_ - got_;
    }
    // Takes `n` bytes written at next(); false when the header makes no sense.
    bool took(std::size_t n) {
        if (header_ < sizeof answer_) {
            header_ += n;
            return header_ < sizeof answer_ || headerSound();
        }
        got_ += n;
        return true;
    }
    bool whole() const { return header_ == sizeof answer_ && got_ == expected_; }
    Decoded take() {
        if (!whole()) return failed(Error::Damaged);
        return std::move(d_);
    }

private:
    char* pixelsAt() { return reinterpret_cast<char*>(d_.held.pixels.data()) + got_; }
    bool headerSound() {
        const Answer& a = answer_;
        if (std::memcmp(a.magic, Answer().magic, sizeof a.magic) != 0) return false;
        if (a.error < int(Error::None) || a.error > int(Error::TooSlow)) return false;
        d_.error = Error(a.error);
        if (d_.error != Error::None) return true;
        d_.full = {a.fullWidth, a.fullHeight};
        d_.held.size = {a.heldWidth, a.heldHeight};
        d_.held.hasAlpha = a.hasAlpha != 0;
        // The held size follows from the full one, so it is never more than the game holds.
        if (d_.full.empty() || !(d_.held.size == heldSize(d_.full))) return false;
        const std::size_t count = std::size_t(a.heldWidth) * std::size_t(a.heldHeight);
        d_.held.pixels.reserve(count);
        prefault(d_.held.pixels.data(), count * 4);
        d_.held.pixels.resize(count);
        expected_ = count * 4;
        return true;
    }

    Answer answer_;
    std::size_t header_ = 0, got_ = 0, expected_ = 0;
    Decoded d_;
};

// Reads the answer as it comes, until the process closes its end, sends more than its
// answer holds or nonsense, or the deadline passes.
enum class Reading { Done, TooLong, Unsound, Failed };
Reading readAnswer(int from, Received& into, const std::function<void(int)>& whileWaiting,
                   std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return Reading::TooLong;
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        struct pollfd p {from, POLLIN, 0};
        const int ready = ::poll(&p, 1, whileWaiting ? std::min(left, 15) : left);
        if (ready < 0 && errno != EINTR) return Reading::Failed;
        if (ready > 0) {
            for (;;) {
                // A byte beyond a whole answer makes it unsound.
                char spare;
                const std::size_t room = into.room();
                const ssize_t n = room > 0 ? ::read(from, into.next(), room) : ::read(from, &spare, 1);
                if (n == 0) return Reading::Done;
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN) break;
                    return Reading::Failed;
                }
                if (room == 0 || !into.took(std::size_t(n))) return Reading::Unsound;
            }
        }
        if (whileWaiting)
            whileWaiting(int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
    }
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
    Child child(pid, answer, lastCost);  // ended and reaped however this ends
    Received received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs());
    const Reading reading = readAnswer(child.answer(), received, whileWaiting, deadline);
    if (reading == Reading::TooLong) return failed(Error::TooSlow);
    if (reading != Reading::Done) return failed(Error::Damaged);
    // A decoder that crashed is a damaged picture, whatever it wrote before it did; one that
    // has written and still does not end is ended at the deadline.
    const int status = child.reap(deadline);
    if (status == -2) return failed(Error::TooSlow);
    if (status != 0) return failed(Error::Damaged);
    return received.take();
}

}  // namespace loader
