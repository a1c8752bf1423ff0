// The system calls the decoding process may make, written as libseccomp rules. The program
// that makes the decoder's filter runs them once, when the game is built; the decoder loads
// the filter they make as it is, so that starting it builds nothing.
#pragma once

#include <seccomp.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <linux/filter.h>
#include <sched.h>

namespace loader {

// Stands for the decoder's own process id in the filter made at build time: more than any
// process id can be (they stay below 2^22), and unlike any other number in the filter.
inline constexpr std::uint32_t kOwnPidPlaceholder = 0x7FFFFFF3u;

// The flags glibc's pthread_create starts a thread with, and the only ones the photo decoder
// may start one with: no namespace, no process descriptor, no vfork, no other parent.
inline constexpr std::uint64_t kThreadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SYSVSEM | CLONE_SIGHAND |
                                              CLONE_THREAD | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;
// What a start of a thread with any other flags is answered: an error the kernel's own
// clone never gives, so that a refusal by the filter tells itself apart.
inline constexpr int kOtherCloneError = EACCES;

// Which decoding program a filter is for: the picture decoder, or the photo decoder, whose
// libraries start threads of their own.
enum class Threads { None, Own };

// Adds to `filter` what the decoder may do: reading the picture, memory that never runs as
// code, writing its answer and its messages, signals to `ownPid` only, ending and, with
// Threads::Own, starting threads of its own process. False if libseccomp refuses a rule.
bool addDecoderRules(scmp_filter_ctx filter, std::uint32_t ownPid, Threads threads);

// The filter libseccomp makes of those rules, every other call failing with EPERM; empty if
// it cannot.
std::vector<sock_filter> decoderFilterFromRules(std::uint32_t ownPid, Threads threads);

}  // namespace loader
