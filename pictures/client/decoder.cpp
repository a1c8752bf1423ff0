// The game's side of the decoding process: start it with the open file, wait for its answer
// within the deadline, and take nothing from it on trust.
#include "pictures/client/decoder.h"
#include "pictures/client/environment.h"
#include "pictures/client/watch.h"
#include "pictures/process/protocol.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A pipe whose ends are both above the standard three, so that putting one in the place of
// one of those never overwrites another, whichever of the three the game itself was started
// without. Both ends close on exec.
bool openPipe(int (&ends)[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    for (int& end : ends) {
        if (end > 2) continue;
        const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 3);
        ::close(end);
        end = moved;
    }
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    for (const int end : ends)
        if (end >= 0) ::close(end);
    return false;
}

// Starts the decoding process with `fd` as its standard input, the write end of one new
// pipe as its standard output and of another as its standard error; the read ends are
// returned in `answer` and `log`.
pid_t start(int fd, int& answer, int& log) {
    int out[2], err[2];
    if (!openPipe(out)) return -1;
    if (!openPipe(err)) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    const int file = fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (file < 0) {
        for (const int end : {out[0], out[1], err[0], err[1]}) ::close(end);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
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
    std::vector<std::string> variables = decoderEnvironment();
    std::vector<char*> environment;
    for (std::string& v : variables) environment.push_back(v.data());
    environment.push_back(nullptr);
    const int e = ::posix_spawn(&pid, decoderProgram().c_str(), &actions, &attributes, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (file != fd) ::close(file);
    if (e != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return -1;
    }
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    // A pipe wide enough that the pixels pass in a few writes rather than in many turns of
    // writing and reading.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    answer = out[0];
    log = err[0];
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

// The frames as they come in: progress, the estimate, and the answer, whose pixels go
// straight into the image that holds them.
class Received {
public:
    // Where the next bytes go, and how many may come; none once the answer is whole, when a
    // single byte more makes the stream unsound.
    char* next() {
        if (header_ < sizeof frame_) return reinterpret_cast<char*>(&frame_) + header_;
        if (body_ < bodySize()) return bodyAt() + body_;
        return pixelsAt();
    }
    std::size_t room() const {
        if (answered_) return 0;
        if (header_ < sizeof frame_) return sizeof frame_ - header_;
        if (body_ < bodySize()) return bodySize() - body_;
        return expected_ - got_;
    }
    // Takes `n` bytes written at next(); false when they make no sense.
    bool took(std::size_t n) {
        if (header_ < sizeof frame_) {
            header_ += n;
            return header_ < sizeof frame_ || frameSound();
        }
        if (body_ < bodySize()) {
            body_ += n;
            if (body_ < bodySize()) return true;
            return bodySound();
        }
        got_ += n;
        forward_ = true;
        if (got_ == expected_) answered_ = true;
        return true;
    }
    // Whether the process has come forward since this was last asked.
    bool cameForward() { return std::exchange(forward_, false); }
    // Whether a step was announced since this was last asked; stepUnits() is its size
    // while it lasts, which is until the next report of work done.
    bool stepped() { return std::exchange(stepped_, false); }
    bool inStep() const { return inStep_; }
    std::int64_t stepUnits() const { return stepUnits_; }
    std::int64_t work() const { return work_; }
    bool whole() const { return answered_; }
    // The most memory the process says it held, once its answer is whole; 0 before.
    std::int64_t peakKiB() const { return answered_ ? std::max<std::int64_t>(0, answer_.peakKiB) : 0; }
    Decoded take() {
        if (!whole()) return failed(Error::Damaged);
        return std::move(d_);
    }

    std::size_t bodySize() const {
        switch (FrameKind(frame_.kind)) {
        case FrameKind::Read:
        case FrameKind::Progress:
        case FrameKind::Step: return sizeof count_;
        case FrameKind::Planned: return sizeof planned_;
        case FrameKind::Answer: return sizeof answer_;
        }
        return 0;
    }
    char* bodyAt() {
        switch (FrameKind(frame_.kind)) {
        case FrameKind::Read:
        case FrameKind::Progress:
        case FrameKind::Step: return reinterpret_cast<char*>(&count_);
        case FrameKind::Planned: return reinterpret_cast<char*>(&planned_);
        case FrameKind::Answer: return reinterpret_cast<char*>(&answer_);
        }
        return nullptr;
    }
    char* pixelsAt() { return reinterpret_cast<char*>(d_.held.pixels.data()) + got_; }

    // How many frames have come.
    std::int64_t frames() const { return frames_; }

private:
    // A header whose kind is known and whose length that kind can have.
    bool frameSound() {
        ++frames_;
        switch (FrameKind(frame_.kind)) {
        case FrameKind::Read:
        case FrameKind::Progress:
        case FrameKind::Step: return frame_.length == sizeof count_;
        case FrameKind::Planned: return frame_.length == sizeof planned_ && !planned_seen_;
        case FrameKind::Answer: return frame_.length >= sizeof answer_;
        }
        return false;
    }
    // A whole body: headway counts when it grows; the answer starts the pixels.
    bool bodySound() {
        switch (FrameKind(frame_.kind)) {
        case FrameKind::Read:
        case FrameKind::Progress: {
            if (count_ < 0) return false;
            std::int64_t& last = FrameKind(frame_.kind) == FrameKind::Read ? read_ : done_;
            if (count_ > last) {
                last = count_;
                forward_ = true;
                // Work done ends a step; bytes read do not, as a codec may read its data
                // at the start of one.
                if (FrameKind(frame_.kind) == FrameKind::Progress) inStep_ = false;
            }
            return nextFrame();
        }
        case FrameKind::Step:
            // A step is no headway in itself: it only says how long the next wait may be.
            // Another one before any work is done takes the place of the one before.
            if (count_ < 0) return false;
            inStep_ = stepped_ = true;
            stepUnits_ = count_;
            return nextFrame();
        case FrameKind::Planned:
            if (planned_.work < 0) return false;
            planned_seen_ = true;
            work_ = planned_.work;
            forward_ = true;
            // The pixels' room is made while the picture is decoded rather than once it is.
            if (planned_.width > 0 && planned_.height > 0) make(heldSize({planned_.width, planned_.height}));
            return nextFrame();
        case FrameKind::Answer: return answerSound();
        }
        return false;
    }
    bool nextFrame() {
        header_ = body_ = 0;
        return true;
    }
    bool answerSound() {
        const Answer& a = answer_;
        forward_ = true;
        if (std::memcmp(a.mark, Answer().mark, sizeof a.mark) != 0) return false;
        // The decoder answers any error but the game's own.
        if (a.error < int(Error::None) || a.error > int(Error::TooSlow)) return false;
        d_.error = Error(a.error);
        if (d_.error != Error::None) {
            std::vector<std::uint32_t>().swap(d_.held.pixels);
            answered_ = frame_.length == sizeof answer_;
            return answered_;
        }
        d_.full = {a.fullWidth, a.fullHeight};
        d_.held.size = {a.heldWidth, a.heldHeight};
        d_.held.hasAlpha = a.hasAlpha != 0;
        // The held size follows from the full one, so it is never more than the game holds,
        // and the frame holds exactly its pixels.
        if (d_.full.empty() || !(d_.held.size == heldSize(d_.full))) return false;
        const std::size_t count = std::size_t(a.heldWidth) * std::size_t(a.heldHeight);
        if (frame_.length != sizeof answer_ + count * 4) return false;
        // Made already when the estimate said the picture's size; the room it takes is never
        // more than the game holds, whatever the estimate said.
        if (d_.held.pixels.size() != count) make(d_.held.size);
        expected_ = count * 4;
        return true;
    }
    // Room for `held` pixels, its memory mapped in.
    void make(Size held) {
        const std::size_t count = std::size_t(held.width) * std::size_t(held.height);
        std::vector<std::uint32_t>().swap(d_.held.pixels);
        d_.held.pixels.reserve(count);
        prefault(d_.held.pixels.data(), count * 4);
        d_.held.pixels.resize(count);
    }

    Frame frame_;
    std::int64_t count_ = 0;
    PlannedFrame planned_;
    Answer answer_;
    std::size_t header_ = 0, body_ = 0, got_ = 0, expected_ = 0;
    std::int64_t read_ = 0, done_ = 0, work_ = 0, stepUnits_ = 0, frames_ = 0;
    bool planned_seen_ = false, answered_ = false, forward_ = false, stepped_ = false, inStep_ = false;
    Decoded d_;
};

// What the decoder writes to its standard error, passed on to the game's a line at a time:
// each line cut to a bound, and only so many lines for one picture.
class LogRelay {
public:
    ~LogRelay() { flush(); }
    // Whether the decoder has said more than any decoder has to say about one picture.
    bool overlong() const { return taken_ > kMostBytes; }
    void take(const char* bytes, std::size_t n) {
        taken_ += n;
        for (std::size_t k = 0; k < n; ++k) {
            const char c = bytes[k];
            if (c == '\n') {
                endLine();
                continue;
            }
            if (line_.size() < kLongestLine) {
                line_ += c;
            } else {
                cut_ = true;
            }
        }
    }
    void flush() {
        if (!line_.empty() || cut_) endLine();
    }

private:
    static constexpr std::size_t kLongestLine = 500;
    static constexpr int kMostLines = 40;
    static constexpr std::size_t kMostBytes = 1 << 20;
    std::size_t taken_ = 0;
    void endLine() {
        if (lines_ < kMostLines) {
            std::string out = line_ + (cut_ ? " [cut]\n" : "\n");
            (void)!::write(STDERR_FILENO, out.data(), out.size());
        } else if (lines_ == kMostLines) {
            static const char more[] = "tavelo-decoder: [further lines left out]\n";
            (void)!::write(STDERR_FILENO, more, sizeof more - 1);
        }
        ++lines_;
        line_.clear();
        cut_ = false;
    }
    std::string line_;
    bool cut_ = false;
    int lines_ = 0;
};

using Clock = std::chrono::steady_clock;

int sanitized(int ms) {
#if defined(TAVELO_SANITIZED)
    return ms * 5;  // everything runs several times slower under the sanitizers
#else
    return ms;
#endif
}

// The decoder's pace for the ceiling: this machine decodes at least kUnitsPerMsHere units
// of work a millisecond in every format (the slowest, a 16-bit RGBA PNG of Paeth-filtered
// noise, comes to about 11,000 pixels a millisecond; a GIF's or BMP's largest picture to
// 80,000 and more), and a machine kSlowerBy times slower is allowed for: an older processor
// at half the pace, shared with two busy programs, and room besides. The slowest picture
// accepted takes under 1 s here, so 20 s in all leaves a machine twenty times slower.
constexpr std::int64_t kUnitsPerMsHere = 10'000;
constexpr std::int64_t kSlowerBy = 8;
// Starting the process, and the check, before the work counts.
constexpr int kStartMs = 1000;
// How often the game runs while it waits.
constexpr int kLetRunMs = 15;
// How often the game looks at the decoder's threads, besides whenever it writes.
constexpr int kLookMs = 10;

}  // namespace

int stallMs() { return sanitized(kStallMs); }

int hardCeilingMs() { return sanitized(kHardCeilingMs); }

int stepMs(std::int64_t units) {
    const std::int64_t ms = std::max<std::int64_t>(0, units) / (kUnitsPerMsHere / kSlowerBy);
    const int slow = sanitized(int(std::min<std::int64_t>(ms, kHardCeilingMs)));
    return std::clamp(slow, stallMs(), hardCeilingMs());
}

int ceilingMs(std::int64_t work) {
    if (work <= 0) return hardCeilingMs();
    const std::int64_t ms = kStartMs + work / (kUnitsPerMsHere / kSlowerBy);
    return int(std::min<std::int64_t>(sanitized(int(std::min<std::int64_t>(ms, kHardCeilingMs))), hardCeilingMs()));
}

// A decoding under way. From the moment the process starts, a thread of the game's takes
// in what it writes (its answer straight into the picture's pixels, its log passed on), so
// that the answer is in by the time the game, busy building its windows, asks for it; and
// it reaps the process once it ends. What the game holds it to is judged in finish().
struct PendingDecode::Impl {
    pid_t pid = -1;
    int answer = -1, log = -1;
    // The process as a descriptor that becomes readable the moment it ends, so that its end
    // is seen then rather than on the next look; -1 where the system has none.
    int ended = -1;
    Error startError = Error::None;
    Clock::time_point started;
    std::thread receiver;
    ThreadWatch watch;

    // Shared with the thread, under `lock`.
    std::mutex lock;
    std::condition_variable changed;
    Received received;
    Clock::time_point forwardAt{}, estimatedAt{}, stepEnds{};
    bool done = false;       // the process reaped, or its output found unsound
    bool unsound = false;    // what it wrote makes no picture
    int status = -2;
    long peakKiB = 0;        // as the system counts it for a child (see finish())
    // The process's id is the thread's to clear once it has reaped it, under `lock`.

    ~Impl() {
        {
            // A process still running is ended, and the thread with it.
            const std::lock_guard<std::mutex> hold(lock);
            if (pid > 0) ::kill(pid, SIGKILL);
        }
        if (receiver.joinable()) receiver.join();
        if (answer >= 0) ::close(answer);
        if (log >= 0) ::close(log);
        if (ended >= 0) ::close(ended);
        end();
    }
    // Ends the process, if it still runs, and reaps it.
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        int st = 0;
        while (::wait4(pid, &st, 0, nullptr) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    // Reaps the process if it has ended: its exit status, -1 when a signal ended it, or -2
    // while it still runs.
    int reaped() {
        int st = 0;
        struct rusage usage {};
        const pid_t r = ::wait4(pid, &st, WNOHANG, &usage);
        if (r == 0) return -2;
        if (r < 0 && errno == EINTR) return -2;
        pid = -1;
        if (r < 0) return -1;  // nothing left to wait for
        peakKiB = usage.ru_maxrss;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // Passes on what the decoder has written to its standard error.
    void drainLog(LogRelay& relay) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(log, buffer, sizeof buffer);
            if (n > 0) {
                relay.take(buffer, std::size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {
                ::close(log);
                log = -1;
            }
            return;
        }
    }
    void finished(bool bad, int exitStatus) {
        const std::lock_guard<std::mutex> hold(lock);
        unsound = bad;
        status = exitStatus;
        done = true;
        changed.notify_all();
    }
    // Whether the frames come faster than any decoder makes them.
    bool flooding() const {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        return received.frames() > kFrameBurst + std::int64_t(ms) * kFramesPerMs;
    }
    void unsoundNow() {
        unsound = done = true;
        changed.notify_all();
    }
    // The thread: everything the process writes, until it has ended or written nonsense. It
    // looks at the process's threads whenever it wakes, and at least every kLookMs.
    void receive() {
        LogRelay relay;
        bool closed = false;
        for (;;) {
            struct pollfd p[3] = {{closed ? -1 : answer, POLLIN, 0}, {log, POLLIN, 0}, {closed ? ended : -1, POLLIN, 0}};
            // Where the system cannot tell of the process's end, it is looked for in short steps.
            const int ready = ::poll(p, 3, closed && ended < 0 ? 1 : kLookMs);
            if (ready < 0 && errno != EINTR) return finished(true, -1);
            if (log >= 0 && p[1].revents) drainLog(relay);
            if (relay.overlong() || watch.pastTheBound()) {
                const std::lock_guard<std::mutex> hold(lock);
                if (pid > 0) ::kill(pid, SIGKILL);
                return unsoundNow();
            }
            if (closed) {
                int st = -2;
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    st = reaped();
                }
                if (st == -2) continue;
                if (log >= 0) drainLog(relay);
                return finished(false, st);
            }
            if (!p[0].revents) continue;
            const std::lock_guard<std::mutex> hold(lock);
            for (;;) {
                char spare;
                const std::size_t room = received.room();
                const ssize_t n = room > 0 ? ::read(answer, received.next(), room) : ::read(answer, &spare, 1);
                if (n == 0) {
                    closed = true;
                    break;
                }
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN) break;
                    return unsoundNow();
                }
                // A byte beyond a whole answer, one that makes no sense, or frames faster than
                // a decoder makes them, and it is damaged.
                if (room == 0 || !received.took(std::size_t(n)) || flooding()) return unsoundNow();
            }
            if (received.cameForward()) forwardAt = Clock::now();
            if (received.stepped()) stepEnds = Clock::now() + std::chrono::milliseconds(stepMs(received.stepUnits()));
            if (estimatedAt == Clock::time_point{} && received.work() > 0) estimatedAt = Clock::now();
            // Closed before the answer was whole: whatever it was, it is no picture.
            if (closed && !received.whole()) return unsoundNow();
            changed.notify_all();
        }
    }
};

PendingDecode::PendingDecode() = default;
PendingDecode::~PendingDecode() = default;
PendingDecode::PendingDecode(PendingDecode&&) noexcept = default;
PendingDecode& PendingDecode::operator=(PendingDecode&&) noexcept = default;

bool PendingDecode::pending() const { return d_ != nullptr; }

PendingDecode PendingDecode::start(int fd, std::int64_t size) {
    PendingDecode p;
    p.d_ = std::make_unique<Impl>();
    (void)size;  // the decoder measures the file itself
    if (!executable(decoderProgram())) {
        p.d_->startError = Error::Unreadable;
        return p;
    }
    p.d_->started = Clock::now();
    p.d_->pid = loader::start(fd, p.d_->answer, p.d_->log);
    if (p.d_->pid < 0) {
        p.d_->startError = Error::Unreadable;
        return p;
    }
    p.d_->ended = int(::syscall(SYS_pidfd_open, p.d_->pid, 0));
    p.d_->watch.watch(p.d_->pid);
    Impl* impl = p.d_.get();
    p.d_->receiver = std::thread([impl] { impl->receive(); });
    ++processCount;
    return p;
}

namespace {

// Whether `pid` is a child of this process's, ended or not.
bool childOf(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

}  // namespace

std::string PendingDecode::startAhead(int fd) {
    if (!executable(decoderProgram())) return {};
    const auto started = Clock::now();
    int answer = -1, log = -1;
    const pid_t pid = loader::start(fd, answer, log);
    if (pid < 0) return {};
    for (const int end : {answer, log}) ::fcntl(end, F_SETFD, 0);
    return std::to_string(pid) + " " + std::to_string(answer) + " " + std::to_string(log) + " " +
           std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count());
}

PendingDecode PendingDecode::adopt(const std::string& ahead) {
    long long pid = -1, started = 0;
    int answer = -1, log = -1;
    // Only a child of this process's, on descriptors it holds, is taken over.
    if (std::sscanf(ahead.c_str(), "%lld %d %d %lld", &pid, &answer, &log, &started) != 4 || pid <= 0 ||
        pid > INT_MAX || answer < 3 || log < 3 || answer == log || ::fcntl(answer, F_GETFD) < 0 ||
        ::fcntl(log, F_GETFD) < 0 || !childOf(pid_t(pid)))
        return PendingDecode();
    for (const int end : {answer, log}) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
    PendingDecode p;
    p.d_ = std::make_unique<Impl>();
    p.d_->pid = pid_t(pid);
    p.d_->answer = answer;
    p.d_->log = log;
    p.d_->started = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(started)));
    p.d_->ended = int(::syscall(SYS_pidfd_open, p.d_->pid, 0));
    Impl* impl = p.d_.get();
    p.d_->receiver = std::thread([impl] { impl->receive(); });
    ++processCount;
    return p;
}

Decoded PendingDecode::finish(const std::function<bool(int)>& whileWaiting) {
    lastCost = {};
    if (!d_) return failed(Error::Unreadable);
    const std::unique_ptr<Impl> d = std::move(d_);  // ended and reaped however this ends
    if (d->startError != Error::None) return failed(d->startError);
    const auto waitStarted = Clock::now();
    auto letRunAt = waitStarted;
    std::unique_lock<std::mutex> hold(d->lock);
    while (!d->done) {
        const auto now = Clock::now();
        // The decoder comes forward by what it reports and by the answer's bytes; the wait
        // counts from when the game began waiting, however long ago it was started. The
        // estimate's ceiling counts from when the check gave it: a check that reads through
        // a long file comes forward by the bytes it reads, and is held to the hard ceiling.
        const auto forwardAt = std::max(waitStarted, d->forwardAt);
        const auto estimatedAt = d->estimatedAt == Clock::time_point{} ? d->started : d->estimatedAt;
        const auto ceiling = std::min(estimatedAt + std::chrono::milliseconds(ceilingMs(d->received.work())),
                                      d->started + std::chrono::milliseconds(hardCeilingMs()));
        // During a step it announced, it may go as long as the step allows without coming
        // forward.
        auto quiet = forwardAt + std::chrono::milliseconds(stallMs());
        if (d->received.inStep()) quiet = std::max(quiet, d->stepEnds);
        const auto deadline = std::min(quiet, ceiling);
        if (now >= deadline) return failed(Error::TooSlow);
        // The game runs meanwhile, every kLetRunMs.
        const auto until = whileWaiting ? std::min(deadline, now + std::chrono::milliseconds(kLetRunMs)) : deadline;
        d->changed.wait_until(hold, until);
        if (d->done || !whileWaiting) continue;
        const auto after = Clock::now();
        if (after - letRunAt < std::chrono::milliseconds(kLetRunMs)) continue;
        letRunAt = after;
        hold.unlock();
        const bool go = whileWaiting(int(std::chrono::duration_cast<std::chrono::milliseconds>(after - waitStarted).count()));
        hold.lock();
        if (!go) return failed(Error::Cancelled);
    }
    if (d->unsound) return failed(Error::Damaged);
    // The decoder's own count, which its answer gives. The system's count for a child starts
    // from the game's high-water mark at the time it started the decoder, so it says the
    // game's figure whenever the game has held more than the decoder does: it stands only for
    // an answer that says nothing (a decoder that could not read its own status). One that
    // died or was ended before its answer was whole has no figure (it was damaged or too
    // slow, above).
    const std::int64_t answered = d->received.peakKiB();
    lastCost.peakKiB = answered > 0 ? long(answered) : d->peakKiB;
    // A decoder that crashed is a damaged picture, whatever it wrote before it did.
    if (d->status != 0) return failed(Error::Damaged);
    return d->received.take();
}

bool canOpenFileOrSocket() {
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (file >= 0) ::close(file);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0) ::close(socket);
    return file >= 0 || socket >= 0;
}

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

Decoded decodeApart(int fd, std::int64_t size, const std::function<bool(int)>& whileWaiting) {
    return PendingDecode::start(fd, size).finish(whileWaiting);
}

}  // namespace loader
