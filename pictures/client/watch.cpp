#include "pictures/client/watch.h"

#include "pictures/process/protocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace loader {

ThreadWatch::~ThreadWatch() {
    if (stat_ >= 0) ::close(stat_);
}

bool ThreadWatch::watch(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    stat_ = ::open(path, O_RDONLY | O_CLOEXEC);
    return stat_ >= 0;
}

int ThreadWatch::threads() const {
    if (stat_ < 0) return 0;
    // The process's name, in parentheses, may hold anything: the fields are counted from its
    // last closing parenthesis, and the number of threads is the 20th of the line.
    char line[1024];
    const ssize_t n = ::pread(stat_, line, sizeof line - 1, 0);
    if (n <= 0) return 0;
    line[n] = '\0';
    const char* at = std::strrchr(line, ')');
    if (!at) return 0;
    for (int field = 2; field < 20 && at; ++field) at = std::strchr(at + 1, ' ');
    return at ? std::atoi(at + 1) : 0;
}

bool ThreadWatch::pastTheBound() const { return threads() > kMostDecoderThreads; }

}  // namespace loader
