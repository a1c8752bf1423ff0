// The decoding process: it confines itself before it reads a byte of the picture, decodes
// it, and writes the answer. It is handed the open file as its standard input and a pipe
// as its standard output, and needs nothing else.
#include "pictures/decode.h"
#include "pictures/decoder.h"
#include "pictures/decoder_p.h"
#include "pictures/formats.h"

#include <seccomp.h>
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
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <linux/close_range.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

int answer(const Decoded& d) {
    Answer a;
    a.error = int(d.error);
    if (d.ok()) {
        a.fullWidth = d.full.width;
        a.fullHeight = d.full.height;
        a.heldWidth = d.held.size.width;
        a.heldHeight = d.held.size.height;
        a.hasAlpha = d.held.hasAlpha;
    }
    const bool sent = writeAll(1, &a, sizeof a) &&
                      (!d.ok() || writeAll(1, d.held.pixels.data(), d.held.pixels.size() * 4));
    return sent ? 0 : 1;
}

// No more memory than a decoder is allowed, no core files, and a bound on processor time
// in case the game is gone and cannot end it. AddressSanitizer reserves far more address
// space than any cap leaves, so a sanitized build goes without the memory cap; the plain
// build's tests prove it.
void limit() {
    const auto set = [](int resource, rlim_t value) {
        const struct rlimit r {value, value};
        ::setrlimit(resource, &r);
    };
#if !defined(__SANITIZE_ADDRESS__)
    set(RLIMIT_AS, rlim_t(kDecoderAddressSpace));
#endif
    set(RLIMIT_CORE, 0);
    set(RLIMIT_CPU, rlim_t(std::max(10, 3 * deadlineMs() / 1000)));
    set(RLIMIT_FSIZE, 0);
}

// Allows what decoding needs: reading the picture, memory, writing the answer, ending.
// Every other call fails as if not permitted: opening files, sockets, starting programs
// and the rest. Returns false where the kernel refuses the filter.
bool confine() {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return false;
    const auto allow = [filter](int call) { return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0; };
    bool ok = true;
    for (const int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek), SCMP_SYS(munmap),
                           SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise), SCMP_SYS(exit), SCMP_SYS(exit_group),
                           SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction),
                           SCMP_SYS(sigaltstack), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(futex),
                           SCMP_SYS(clock_gettime), SCMP_SYS(getrusage), SCMP_SYS(close)})
        ok = ok && allow(call);
#if defined(TAVELO_SANITIZED)
    // The sanitizers check whether memory can be read by writing it into a pipe of their own.
    ok = ok && allow(SCMP_SYS(pipe2)) && allow(SCMP_SYS(pipe));
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_GT, 2u)) == 0;
#endif
    // Writing only to the answer and to standard error.
    for (const scmp_datum_t fd : {1u, 2u}) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, fd)) == 0;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(writev), 1, SCMP_A0(SCMP_CMP_EQ, fd)) == 0;
    }
    // Memory, but never memory that runs as code.
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    // A signal to itself only: abort() ends a process so.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                                SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(::getpid()))) == 0;
    // The photo decoders' libraries start threads of their own (libheif's HEVC decoder one,
    // the AV1 decoder one per processor): new threads of this process may start, and
    // nothing else. The newer call cannot be filtered by its flags, and is answered as if
    // the system had none, so that threads start through the older one.
    if (photoDecoders().heif) {
        constexpr scmp_datum_t thread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                    SCMP_A0(SCMP_CMP_MASKED_EQ, thread, thread)) == 0;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
        for (const int call : {SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_getaffinity),
                               SCMP_SYS(sched_yield), SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep)})
            ok = ok && allow(call);
    }
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

// ---- faults planted by the tests ---------------------------------------------------------
// With TAVELO_DECODER_FAULT set, a picture whose first 64 KiB hold the mark below makes the
// decoder misbehave on purpose, to prove that the game survives it: "crash", "hang",
// "allocate" (far past its memory cap), "escape" (open a file and a socket) and "linger"
// (answer, then never end).

constexpr std::string_view kMark = "TAVELO-PLANTED-FAULT";

bool marked(Source& source) {
    std::vector<char> head(std::size_t(std::min<std::int64_t>(source.size(), 64 * 1024)));
    const std::int64_t n = source.readAt(0, head.data(), std::int64_t(head.size()));
    return n > 0 && std::string_view(head.data(), std::size_t(n)).find(kMark) != std::string_view::npos;
}

void plant(std::string_view fault) {
    if (fault == "crash") {
        __builtin_trap();
    } else if (fault == "hang") {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1u;
    } else if (fault == "allocate") {
        // Far past any cap: a gigabyte at a time, each page touched.
        std::vector<std::vector<char>> hoard;
        for (int k = 0; k < 32; ++k) hoard.emplace_back(std::size_t(1) << 30, char(k + 1));
    } else if (fault == "escape") {
        // A decoder taken over would try these; the decoding process may do neither.
        if (canOpenFileOrSocket()) std::abort();
    }
}

// A photo format's decoder sits in the second decoding program, with the libraries only it
// links (see extra.h), so that a JPEG or PNG is not kept waiting while they load. This
// program looks at the first bytes alone and, for such a photo, becomes that one: the same
// standard input and output, and it confines itself the same way before reading on.
void handOverPhotos() {
    if (photoDecoders().heif) return;  // this is the second program
    unsigned char head[16];
    const ssize_t n = ::pread(0, head, sizeof head, 0);
    if (n <= 0 || !isPhotoFormat(head, n)) return;
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    std::string path(self, std::size_t(length));
    path = path.substr(0, path.rfind('/') + 1) + "tavelo-decoder-photo";
    char* args[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execve(path.c_str(), args, environ);
    // Only where the second program cannot be started: here the photo is no picture.
}

}  // namespace

bool canOpenFileOrSocket() {
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (file >= 0) ::close(file);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0) ::close(socket);
    return file >= 0 || socket >= 0;
}

int decoderMain() {
    // Nothing outlives the game: the decoder ends with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close_range(3, ~0u, 0);
    struct stat st {};
    if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) {
        Decoded d;
        d.error = Error::Unreadable;
        return answer(d);
    }
    handOverPhotos();
    const char* fault = std::getenv("TAVELO_DECODER_FAULT");
#if defined(__SANITIZE_ADDRESS__)
    // Confined, the decoder cannot open a report file: reports go to standard error.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(std::uintptr_t(2)));
#endif
    limit();
    if (!confine()) {
        // The kernel refused the filter: the decoder still runs apart and capped.
        static const char warning[] = "tavelo-decoder: the system call filter could not be installed\n";
        (void)!::write(2, warning, sizeof warning - 1);
    }
    FileSource source(0, st.st_size);
    Decoded d;
    try {
        if (fault && marked(source)) plant(fault);
        d = decode(source);
    } catch (const std::bad_alloc&) {
        d = Decoded{};
        d.error = Error::TooManyPixels;
    }
    const int status = answer(d);
    if (fault && std::string_view(fault) == "linger" && marked(source)) {
        // Done writing, then never ending.
        ::close(1);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1u;
    }
    // Straight out: nothing left to tidy, and nothing that may run at exit is allowed here.
    ::_exit(status);
}

}  // namespace loader
