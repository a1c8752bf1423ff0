// tavelo: starts the decoding of a picture named on the command line, then becomes the game.
// The game's toolkit takes several milliseconds to load before the game's first line runs;
// this small program, which loads none of it, has the picture decoding meanwhile. The game
// (tavelo-game, beside this program or where an installed game keeps it) takes the decoding
// process over as its own child (platform/picture.cpp), and gets the command line unchanged.
#include "pictures/budget.h"
#include "pictures/client/decoder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ownFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string path(buffer, std::size_t(n));
    return path.substr(0, path.rfind('/'));
}

// Only the plain case, one argument naming a file: options and their values are the game's
// to read. The game opens the file again and takes the decoding over only if it is the same.
void startAhead(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == ':') return;
    const int fd = ::open(argv[1], O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= loader::kMaxPictureFileBytes) {
        const std::string ahead = loader::PendingDecode::startAhead(fd);
        if (!ahead.empty()) {
            const std::string value = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                                      std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
                                      std::to_string(st.st_mtim.tv_nsec) + " " + ahead;
            ::setenv("TAVELO_DECODING", value.c_str(), 1);
        }
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = ownFolder();
    std::string game;
    for (const char* place : {"/tavelo-game", "/../libexec/tavelo/tavelo-game"})
        if (game.empty() && ::access((folder + place).c_str(), X_OK) == 0) game = folder + place;
    if (game.empty()) {
        std::fprintf(stderr, "tavelo: the game's program (tavelo-game) is missing beside %s\n", folder.c_str());
        return 1;
    }
    startAhead(argc, argv);
    ::execv(game.c_str(), argv);
    std::fprintf(stderr, "tavelo: %s cannot be started: %s\n", game.c_str(), std::strerror(errno));
    return 1;
}
