// Giving up privileges in the decoding process (privileges.h). Each step is a plain system
// call, so that the decoder links nothing more for them.
#include "pictures/process/privileges.h"

#include <cerrno>
#include <csignal>

#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace loader {

namespace {

// The unprivileged user and group that a decoder started as root becomes.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

void emptyBoundingSet() {
    for (int cap = 0; cap <= 63; ++cap)
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL) return;  // past the last one
}

// Changing who the process is clears the signal it gets when the game ends: it is set
// again, and the decoder ends at once if the game is already gone.
void stillEndWithTheGame(pid_t game) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != game) ::_exit(1);
}

}  // namespace

void leaveRoot() {
    if (::geteuid() != 0 && ::getuid() != 0) return;
    const pid_t game = ::getppid();
    emptyBoundingSet();
    ::setgroups(0, nullptr);
    if (::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(1);
    stillEndWithTheGame(game);
}

bool boundThreads(int most) {
    // The limit on a user's processes counts every process of that user, and a player has
    // hundreds; in a user namespace of its own the decoder is that user's only process, so
    // the limit counts its threads alone (outside, the user's count is still held to the
    // limit it had). The namespace comes with every capability inside it, which
    // dropCapabilities() then drops.
    const pid_t game = ::getppid();
    if (::unshare(CLONE_NEWUSER) != 0) return false;
    const struct rlimit r {rlim_t(most), rlim_t(most)};
    const bool held = ::setrlimit(RLIMIT_NPROC, &r) == 0;
    stillEndWithTheGame(game);
    return held;
}

void dropCapabilities() {
    emptyBoundingSet();
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    ::syscall(SYS_capset, &header, none);
}

}  // namespace loader
