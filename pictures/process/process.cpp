// The decoding process: it confines itself before it reads a byte of the picture, decodes
// it, and writes the answer. It is handed the open file as its standard input and a pipe
// as its standard output, and needs nothing else.
#include "pictures/process/process.h"

#include "pictures/decode.h"
#include "pictures/process/filter.h"
#include "pictures/process/privileges.h"
#include "pictures/process/protocol.h"
#include "pictures/process/rules.h"
#include "pictures/progress.h"
#include "pictures/threads.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <ctime>
#include <vector>
#include <fstream>

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace loader {

namespace {

bool writeAll(int fd, const void* bytes, std::size_t n) {
    const char* from = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = ::write(fd, from, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        from += w;
        n -= std::size_t(w);
    }
    return true;
}

bool sendFrame(FrameKind kind, const void* body, std::size_t length) {
    const Frame f{std::uint32_t(kind), std::uint32_t(length)};
    return writeAll(1, &f, sizeof f) && writeAll(1, body, length);
}

// A coarse clock read without a system call, cheap enough for every row.
std::int64_t nowMs() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// How far the process has come: the bytes of the file read, and the units of work done.
// What changed is sent at most every kProgressEveryMs.
struct Headway {
    std::int64_t read = 0, done = 0;
    std::int64_t sentRead = 0, sentDone = 0;
    std::int64_t sentAt = 0;
    void send(bool now = false) {
        if (read == sentRead && done == sentDone) return;
        const std::int64_t t = nowMs();
        if (!now && t - sentAt < kProgressEveryMs) return;
        sentAt = t;
        if (read != sentRead) sendFrame(FrameKind::Read, &read, sizeof read);
        if (done != sentDone) sendFrame(FrameKind::Progress, &done, sizeof done);
        sentRead = read;
        sentDone = done;
    }
};
Headway headway;

void progressedHere(std::int64_t done) {
    if (done <= headway.done) return;
    headway.done = done;
    headway.send();
}

// A step ahead goes out at once, after whatever headway was held back, so that the game
// has the headway first and the step last. A call whose work, twice over, would not take a
// whole pause at the slow pace needs no step where the game has just seen the decoder come
// forward: it goes out as the headway does, so that a picture of many small strips or tiles
// sends no more frames than its headway.
void stepAheadHere(std::int64_t units) {
    headway.send();
    if (units >= 0 && stepMs(2 * std::min<std::int64_t>(units, kHardCeilingMs * 1'000'000ll)) <= stallMs() &&
        nowMs() - headway.sentAt <= kProgressEveryMs)
        return;
    headway.send(true);
    sendFrame(FrameKind::Step, &units, sizeof units);
}

// The open file, counting what is read of it as headway.
class CountedSource final : public Source {
public:
    CountedSource(int fd, std::int64_t size) : file_(fd, size) {}
    std::int64_t size() const override { return file_.size(); }
    std::int64_t readAt(std::int64_t at, void* to, std::int64_t n) override {
        const std::int64_t got = file_.readAt(at, to, n);
        if (got > 0) {
            headway.read += got;
            headway.send();
        }
        return got;
    }

private:
    FileSource file_;
};

// The process's own status (/proc/self/status), opened before it confines itself, after
// which it may open nothing. Read again at each pread from its start, it says what the
// process holds then and the most it has held, the photo decoder's threads all counted in.
int ownStatus = -1;

// A figure of the process's status, in KiB ("VmHWM:", "VmSize:"); -1 where it cannot tell.
long long ownKiB(std::string_view field) {
    char text[4096];
    const ssize_t n = ownStatus >= 0 ? ::pread(ownStatus, text, sizeof text, 0) : -1;
    return n > 0 ? kibFieldIn(text, n, field) : -1;
}

int answer(const Decoded& d) {
    headway.send(true);
    Answer a;
    a.error = int(d.error);
    // The most this process has held, its pixels included: the game has no other count of
    // it, since the one the system keeps for a child starts from the game's own high-water
    // mark at the time it started the decoder.
    a.peakKiB = std::max<long long>(0, ownKiB("VmHWM:"));
    std::size_t pixels = 0;
    if (d.ok()) {
        a.fullWidth = d.full.width;
        a.fullHeight = d.full.height;
        a.heldWidth = d.held.size.width;
        a.heldHeight = d.held.size.height;
        a.hasAlpha = d.held.hasAlpha;
        pixels = d.held.pixels.size() * 4;
    }
    const Frame f{std::uint32_t(FrameKind::Answer), std::uint32_t(sizeof a + pixels)};
    const bool sent = writeAll(1, &f, sizeof f) && writeAll(1, &a, sizeof a) &&
                      (pixels == 0 || writeAll(1, d.held.pixels.data(), pixels));
    return sent ? 0 : 1;
}

// What the system reports available as the process starts, in bytes; -1 when it says
// nothing. The decoder built for the tests may be told a figure instead
// (TAVELO_DECODER_MEM_AVAILABLE, in bytes), so that they can try any machine's cap.
long long memAvailable() {
#if defined(TAVELO_PLANTED_FAULTS)
    if (const char* given = std::getenv("TAVELO_DECODER_MEM_AVAILABLE")) return std::atoll(given);
#endif
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[8192];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? memAvailableIn(text, n) : -1;
}

// No more memory than the decoders are allowed (worked out from what the machine can spare
// as the process starts), no core files, and a bound on processor time in case the game is
// gone and cannot end it. AddressSanitizer reserves far more address space than any cap
// leaves, so a sanitized build goes without the address-space limit; the plain build's
// tests prove it.
void limit() {
    const auto set = [](int resource, rlim_t value) {
        const struct rlimit r {value, value};
        ::setrlimit(resource, &r);
    };
    setDecoderCap(decoderCapFor(memAvailable()));
#if !defined(__SANITIZE_ADDRESS__)
    set(RLIMIT_AS, rlim_t(decoderAddressSpace(decoderCap())));
#endif
    set(RLIMIT_CORE, 0);
    set(RLIMIT_CPU, rlim_t(hardCeilingMs() / 1000 + 5));
    set(RLIMIT_FSIZE, 0);
}

#if defined(TAVELO_PLANTED_FAULTS)
// Whether the kernel holds this process to kMostDecoderThreads (and one more, which the game
// then sees): the planted fault "threads" tells the two bounds apart by it.
bool threadsBounded = false;
#endif

// Root, every capability, and more threads than the libraries need (privileges.h).
void giveUpPrivileges() {
    leaveRoot();
    const bool bounded = boundThreads(kMostDecoderThreads + 1);
#if defined(TAVELO_PLANTED_FAULTS)
    threadsBounded = bounded;
#else
    (void)bounded;
#endif
    dropCapabilities();
}

// Allows what decoding needs: reading the picture, memory, writing the answer, ending.
// Every other call fails as if not permitted: opening files, sockets, starting programs
// and the rest (see rules.cpp; the filter was made of those rules when the game was
// built). Returns false where the kernel refuses the filter.
bool confine(Program program) {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    std::vector<sock_filter> filter = decoderFilter(std::uint32_t(::getpid()), program == Program::Photos);
    const struct sock_fprog installed {static_cast<unsigned short>(filter.size()), filter.data()};
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &installed) == 0;
}

// A photo format's decoder sits in the photo decoder, with the libraries only it links, so
// that a JPEG or PNG is not kept waiting while they load. The picture decoder looks at the
// first bytes alone and, for a format the table gives to the photo decoder, becomes that one
// (tavelo-decoder-photo beside tavelo-decoder, tavelo-decoder-photo-faults beside
// tavelo-decoder-faults): the same standard input, output and error, and it confines
// itself the same way before it reads on.
void handOverPhotos(Program program) {
    if (program == Program::Photos) return;
    unsigned char head[16];
    const ssize_t n = ::pread(0, head, sizeof head, 0);
    const FormatEntry* format = n > 0 ? formatOf(head, n) : nullptr;
    if (!format || format->program != Program::Photos) return;
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    const std::string path(self, std::size_t(length));
    const std::size_t slash = path.rfind('/') + 1;
    constexpr std::string_view kName = "tavelo-decoder";
    if (path.compare(slash, kName.size(), kName) != 0) return;
    const std::string photo = path.substr(0, slash + kName.size()) + "-photo" + path.substr(slash + kName.size());
    char* args[] = {const_cast<char*>(photo.c_str()), nullptr};
    ::execve(photo.c_str(), args, environ);
    // Only where the second program cannot be started: here the photo is no picture.
}

#if defined(TAVELO_PLANTED_FAULTS)
// ---- faults planted by the tests ---------------------------------------------------------
// Only the decoder built for the tests has these. With TAVELO_DECODER_FAULT set, a picture
// whose first 64 KiB hold the mark below makes the decoder misbehave on purpose, to prove
// that the game survives it:
//   crash      dies of a trap
//   hang       stops coming forward once its check is done
//   stall      comes forward for half a second, then stops
//   crawl      says its work is a million units and comes forward for ever, a unit a time
//   dawdle     says its work is more than any picture's and comes forward for ever, so that
//              only the longest deadline ends it: a load the player has many seconds to stop
//   allocate   far past its memory cap
//   escape     opens a file and a socket, which it must not be able to
//   inherited  reads every descriptor it may have been left, which it must not have
//   chatter    writes long lines to standard error without end of line, then many more
//   babble     writes two megabytes to standard error
//   linger     answers only after 1.5 s, closes its output, and never ends
//   step       says its work is ten million units, announces a step of five million of
//              them, and stops coming forward
//   stepped    the same step, then headway after a tenth of a second, and then nothing
//   overstep   says its work is five million units, announces a step of 2^62, and stops
//   understep  announces a step of fewer than no units, and stops
//   held step  says its work is ten million units, comes forward three times within one
//              report's time, so that the headway is held back, announces a step of five
//              million units and works half again as long as a pause may last; then decodes
//   late plan  reads for a second before its check gives an estimate of a million units,
//              then comes forward for ever, a unit a time
//   threads    starts threads until it is refused or holds 12,000, coming forward all the
//              while; a decoder that got past the bound answers its picture at once
//   try CALL   makes one call a decoder taken over would make (see kAttempts), and gives up
//              on the picture (a crash) where it got past the filter
//   reach KIB  maps memory until its address space is KIB KiB in all, and decodes on where
//              it got it; refused, it answers that the picture has too many pixels
// and, before it confines itself:
//   privileges writes its capabilities and the limit on its threads to standard error
//   environment writes its environment to standard error, a variable a line
//   threads at most N
//              holds itself to N threads, its first one included, rather than to the one
//              past kMostDecoderThreads it may otherwise hold (where it is bounded at all):
//              a thread its decoding starts beyond N is refused; then decodes

constexpr std::string_view kMark = "TAVELO-PLANTED-FAULT";

bool marked(Source& source) {
    std::vector<char> head(std::size_t(std::min<std::int64_t>(source.size(), 64 * 1024)));
    const std::int64_t n = source.readAt(0, head.data(), std::int64_t(head.size()));
    return n > 0 && std::string_view(head.data(), std::size_t(n)).find(kMark) != std::string_view::npos;
}

[[noreturn]] void spin() {
    volatile unsigned long n = 0;
    for (;;) n = n + 1u;
}

// Busy for at least `ms` by the clock (sleeping is not allowed in here): by the fine clock,
// which the coarse one may trail by a few milliseconds.
void busy(std::int64_t ms) {
    const auto fineNs = [] {
        struct timespec t {};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    const std::int64_t until = fineNs() + ms * 1'000'000;
    while (fineNs() < until) {
    }
}

// Before the check's estimate goes out: a fault that lies about its work.
void planFault(std::string_view fault, Plan& plan) {
    if (fault == "crawl") plan.work = 1'000'000;
    if (fault == "dawdle") plan.work = std::int64_t(1) << 40;
    if (fault == "step" || fault == "stepped" || fault == "held step") plan.work = 10'000'000;
    if (fault == "overstep") plan.work = 5'000'000;
    if (fault == "late plan") {
        // A long check: a second of reading before the estimate.
        const std::int64_t started = nowMs();
        while (nowMs() - started < 1000) {
            busy(2);
            ++headway.read;
            headway.send();
        }
        plan.work = 1'000'000;
    }
}

// ---- calls a decoder taken over would make -------------------------------------------------
// Each is true when the call got past the filter, whatever the kernel then made of it.

bool refused(long result) { return result == -1 && errno == EPERM; }

bool rawOpen() {
    const long fd = ::syscall(SYS_open, "/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(int(fd));
    return !refused(fd);
}
bool rawOpenat() {
    const long fd = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(int(fd));
    return !refused(fd);
}
bool rawSocket() {
    const long fd = ::syscall(SYS_socket, AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) ::close(int(fd));
    return !refused(fd);
}
bool executableMap() {
    void* at = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at != MAP_FAILED) ::munmap(at, 4096);
    return at != MAP_FAILED || errno != EPERM;
}
bool executableProtect() {
    void* at = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return false;
    const int r = ::mprotect(at, 4096, PROT_READ | PROT_EXEC);
    const bool got = !refused(r);
    ::munmap(at, 4096);
    return got;
}
bool clone3Call() {
    // Refused (as if the system had none, where threads may start) before the kernel looks
    // at its arguments.
    const long r = ::syscall(SYS_clone3, nullptr, 0);
    return !(r == -1 && (errno == ENOSYS || errno == EPERM));
}

// A thread started with `flags`: it ends at once, touching nothing, should it start.
int endAtOnce(void*) {
    ::syscall(SYS_exit, 0);
    return 0;
}
template <std::uint64_t flags>
bool cloneWith() {
    alignas(64) static char stack[64 * 1024];
    static pid_t parentTid = 0, childTid = 0;
    const int r = ::clone(endAtOnce, stack + sizeof stack, int(flags), nullptr, &parentTid, __builtin_thread_pointer(),
                          &childTid);
    // The filter's own answer to other flags; anything else came from the kernel.
    return !(r == -1 && errno == kOtherCloneError);
}

struct Attempt {
    std::string_view name;
    bool (*gotThrough)();
};
constexpr std::uint64_t kThread = kThreadFlags;
constexpr Attempt kAttempts[] = {
    {"open", rawOpen},
    {"openat", rawOpenat},
    {"socket", rawSocket},
    {"mmap exec", executableMap},
    {"mprotect exec", executableProtect},
    {"clone3", clone3Call},
    {"clone thread", cloneWith<kThread>},  // exactly as glibc starts a thread: it gets through
    {"clone newnet", cloneWith<kThread | CLONE_NEWNET>},
    {"clone newuts", cloneWith<kThread | CLONE_NEWUTS>},
    {"clone newipc", cloneWith<kThread | CLONE_NEWIPC>},
    {"clone newcgroup", cloneWith<kThread | CLONE_NEWCGROUP>},
    {"clone pidfd", cloneWith<kThread | CLONE_PIDFD>},
    {"clone vfork", cloneWith<kThread | CLONE_VFORK>},
    {"clone parent", cloneWith<kThread | CLONE_PARENT>},
    {"clone ptrace", cloneWith<kThread | CLONE_PTRACE>},
    {"clone untraced", cloneWith<kThread | CLONE_UNTRACED>},
    {"clone io", cloneWith<kThread | CLONE_IO>},
    {"clone without sysvsem", cloneWith<kThread & ~std::uint64_t(CLONE_SYSVSEM)>},
};

// Maps as much memory as a payload would until the process holds `kib` KiB of address space
// in all, and gives it back; refused, it is out of memory as any decoder would be (the
// picture has too many pixels). Only the first and the last page are written: the limit
// is on the mapping itself, so that the rest need not be memory the machine has free.
void reach(long long kib) {
    const long long mapped = ownKiB("VmSize:");
    // A figure below what is already mapped would prove nothing: the picture is given up.
    if (mapped < 0 || kib <= mapped) __builtin_trap();
    const std::size_t bytes = std::size_t(kib - mapped) * 1024;
    void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    static_cast<volatile char*>(at)[0] = 1;
    static_cast<volatile char*>(at)[bytes - 1] = 1;
    ::munmap(at, bytes);
}

// Threads that wait for ever, as many as the process is let start, up to 12,000: each on a
// small stack, as a payload would make them.
void* waitForEver(void*) {
    static int never = 0;
    for (;;) ::syscall(SYS_futex, &never, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}
void startThreads() {
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 64 * 1024);
    int held = 1;
    for (; held < 12'000; ++held) {
        pthread_t t;
        if (pthread_create(&t, &small, waitForEver, nullptr) != 0) break;
        progressedHere(held);
    }
    // Past the bound the kernel holds it to, or never refused: the picture is answered.
    if (held == 12'000 || (threadsBounded && held > kMostDecoderThreads + 1)) return;
    for (std::int64_t k = held;; ++k) {
        busy(2);
        progressedHere(k);
    }
}

// Before the decoder confines itself: what it holds, written out for the tests to read.
void planBeforeConfining(std::string_view fault) {
    const auto line = [](const std::string& text) { (void)!::write(2, (text + "\n").data(), text.size() + 1); };
    if (fault == "privileges") {
        std::ifstream status("/proc/self/status");
        for (std::string l; std::getline(status, l);)
            if (l.starts_with("Cap")) line(l);
        struct rlimit r {};
        ::getrlimit(RLIMIT_NPROC, &r);
        line("threads at most: " + (r.rlim_cur == RLIM_INFINITY ? std::string("any") : std::to_string(r.rlim_cur)));
    } else if (fault == "environment") {
        for (char** e = environ; *e; ++e) line(*e);
    } else if (fault == "processors") {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        std::string list;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) list += (list.empty() ? "" : ",") + std::to_string(cpu);
        line("processors: " + list);
    } else if (constexpr std::string_view kAtMost = "threads at most "; fault.starts_with(kAtMost) && threadsBounded) {
        const int most = std::atoi(std::string(fault.substr(kAtMost.size())).c_str());
        const struct rlimit r {rlim_t(most), rlim_t(most)};
        if (most > 0) ::setrlimit(RLIMIT_NPROC, &r);
    }
}

void plant(std::string_view fault) {
    if (fault == "crash") {
        __builtin_trap();
    } else if (fault == "hang") {
        spin();
    } else if (fault == "stall") {
        for (std::int64_t k = 1; k <= 50; ++k) {
            busy(10);
            progressedHere(k);
        }
        headway.send(true);  // the last of it goes out, however soon after the one before
        spin();
    } else if (fault == "crawl" || fault == "dawdle") {
        for (std::int64_t k = 1;; ++k) {
            busy(2);
            progressedHere(k);
        }
    } else if (fault == "allocate") {
        // Far past any cap: a gigabyte at a time, each page touched.
        std::vector<std::vector<char>> hoard;
        for (int k = 0; k < 32; ++k) hoard.emplace_back(std::size_t(1) << 30, char(k + 1));
    } else if (fault == "escape") {
        // A decoder taken over would try these; the decoding process may do neither.
        if (canOpenFileOrSocket()) std::abort();
    } else if (fault == "inherited") {
        // Every descriptor but the one the decoder opened for itself.
        char byte;
        for (int fd = 3; fd < 4096; ++fd)
            if (fd != ownStatus && ::pread(fd, &byte, 1, 0) == 1) std::abort();
    } else if (fault == "chatter") {
        const std::string line(100'000, 'x');
        for (int k = 0; k < 3; ++k) (void)!::write(2, line.data(), line.size());
        for (int k = 0; k < 1000; ++k) (void)!::write(2, "tavelo-decoder: and more\n", 25);
    } else if (fault == "babble") {
        const std::string line(1023, 'y');
        for (int k = 0; k < 2048; ++k) (void)!::write(2, (line + "\n").data(), line.size() + 1);
    } else if (fault == "linger") {
        busy(1500);
    } else if (fault == "step" || fault == "stepped") {
        stepAheadHere(5'000'000);
        if (fault == "stepped") {
            busy(100);
            progressedHere(1);
            headway.send(true);
        }
        spin();
    } else if (fault == "overstep") {
        stepAheadHere(std::int64_t(1) << 62);
        spin();
    } else if (fault == "understep") {
        stepAheadHere(-1);
        spin();
    } else if (fault == "held step") {
        for (std::int64_t k = 1; k <= 3; ++k) progressedHere(k);
        stepAheadHere(5'000'000);
        busy(stallMs() * 3 / 2);
    } else if (fault == "late plan") {
        for (std::int64_t k = 1;; ++k) {
            busy(2);
            progressedHere(k);
        }
    } else if (fault == "threads") {
        startThreads();
    } else if (fault.starts_with("reach ")) {
        reach(std::atoll(std::string(fault.substr(6)).c_str()));
    } else if (fault.starts_with("try ")) {
        for (const Attempt& a : kAttempts)
            if (fault.substr(4) == a.name && a.gotThrough()) std::abort();
    }
}

void afterAnswer(std::string_view fault) {
    if (fault == "linger") {
        ::close(1);
        spin();
    }
}
#else
// The shipped decoder has no faults to plant.
void planFault(std::string_view, Plan&) {}
void planBeforeConfining(std::string_view) {}
void plant(std::string_view) {}
void afterAnswer(std::string_view) {}
#endif

}  // namespace

int decoderMain(Program program) {
    // Nothing outlives the game: the decoder ends with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close_range(3, ~0u, 0);
    moveOffParentsProcessor();
    // Its own status, for the answer to say what it held: opened while it still may.
    ownStatus = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) {
        Decoded d;
        d.error = Error::Unreadable;
        return answer(d);
    }
    handOverPhotos(program);
#if defined(__SANITIZE_ADDRESS__)
    // Confined, the decoder cannot open a report file: reports go to standard error.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(std::uintptr_t(2)));
#endif
    CountedSource source(0, st.st_size);
    std::string_view fault;
#if defined(TAVELO_PLANTED_FAULTS)
    if (const char* planted = std::getenv("TAVELO_DECODER_FAULT"); planted && marked(source)) fault = planted;
#endif
    // The photo libraries' threads keep to a few of the processors the game may run on.
    if (program == Program::Photos) setDecoderThreads(boundProcessors());
    giveUpPrivileges();
    limit();
    planBeforeConfining(fault);
    if (!confine(program)) {
        // The kernel refused the filter: the decoder still runs apart and capped.
        static const char warning[] = "tavelo-decoder: the system call filter could not be installed\n";
        (void)!::write(2, warning, sizeof warning - 1);
    }
    setProgressSink(progressedHere);
    setStepSink(stepAheadHere);
    Decoded d;
    try {
        Plan plan;
        d.error = check(source, plan);
        if (d.ok()) {
            planFault(fault, plan);
            const PlannedFrame planned{plan.work, std::int32_t(formatIndex(*plan.format)), plan.raw.width, plan.raw.height, 0};
            headway.send(true);
            sendFrame(FrameKind::Planned, &planned, sizeof planned);
            plant(fault);
            d = decodePlanned(source, plan);
        }
    } catch (const std::bad_alloc&) {
        d = Decoded{};
        d.error = Error::TooManyPixels;
    }
    const int status = answer(d);
    afterAnswer(fault);
    // Straight out: nothing left to tidy, and nothing that may run at exit is allowed here.
    ::_exit(status);
}

}  // namespace loader
