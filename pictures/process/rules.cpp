#include "pictures/process/rules.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace loader {

bool addDecoderRules(scmp_filter_ctx filter, std::uint32_t ownPid, Threads threads) {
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
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(ownPid))) == 0;
    // The photo decoders and their libraries start threads of their own (a grid's tiles,
    // libde265's workers, dav1d's, one per processor the decoder keeps): new threads of this
    // process may start, exactly as glibc starts them, every bit of the flags compared. The
    // newer call cannot be filtered by its flags, and is answered as if the system had none,
    // so that threads start through the older one.
    if (threads == Threads::Own) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                    SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(kThreadFlags))) == 0;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(kOtherCloneError), SCMP_SYS(clone), 1,
                                    SCMP_A0(SCMP_CMP_NE, scmp_datum_t(kThreadFlags))) == 0;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
        for (const int call : {SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_getaffinity),
                               SCMP_SYS(sched_yield), SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep)})
            ok = ok && allow(call);
    }
    return ok;
}

std::vector<sock_filter> decoderFilterFromRules(std::uint32_t ownPid, Threads threads) {
    std::vector<sock_filter> program;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return program;
    // libseccomp writes the filter to a descriptor: a scratch file that goes when closed.
    std::FILE* scratch = std::tmpfile();
    if (scratch && addDecoderRules(filter, ownPid, threads) && seccomp_export_bpf(filter, ::fileno(scratch)) == 0) {
        const long bytes = ::lseek(::fileno(scratch), 0, SEEK_END);
        if (bytes > 0 && bytes % long(sizeof(sock_filter)) == 0) {
            program.resize(std::size_t(bytes) / sizeof(sock_filter));
            if (::pread(::fileno(scratch), program.data(), std::size_t(bytes), 0) != bytes) program.clear();
        }
    }
    if (scratch) std::fclose(scratch);
    seccomp_release(filter);
    return program;
}

}  // namespace loader
