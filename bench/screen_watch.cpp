// Watches an X screen while a program starts, from outside the program: when its first
// top-level window is mapped, and when the screen first shows what it shows once the
// program has settled. Every change to the screen comes as a damage event on the root
// window; after each, the screen's pixels are read through shared memory and compared.
//
//   screen_watch settle REFERENCE QUIET_MS -- PROGRAM ARGS...
//       runs the program until the screen has stayed the same for QUIET_MS after its first
//       window was mapped, and writes the screen's pixels to REFERENCE.
//   screen_watch time REFERENCE TIMEOUT_MS -- PROGRAM ARGS...
//       runs the program until the screen equals REFERENCE and prints
//       "mapped MS painted MS shown MS", counted from just before the program is started:
//       its first window mapped, the screen's first change after that (the window's first
//       frame), and the screen as the reference shows it; then "faults N peak K", the page
//       faults of the program's own process until then and the most memory it held, in KiB.
//   --region X,Y,W,H before the mode compares only that part of the screen in `time`.
//   --cpus LIST before the mode pins the program to those CPUs (as taskset -c does), with
//   nothing run in between.
//
// The program runs in a process group of its own, which is ended afterwards, helpers and all.
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "screen_watch: %s\n", what);
    std::exit(2);
}

struct Screen {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    int width = 0, height = 0;
    std::uint8_t damageEvent = 0;
    xcb_shm_seg_t seg = 0;
    int shmId = -1;
    unsigned char* pixels = nullptr;
    std::size_t bytes = 0;

    Screen() {
        int which = 0;
        // A display busy with the client just gone may turn one away; it answers the next.
        for (int tries = 0;; ++tries) {
            c = xcb_connect(nullptr, &which);
            if (!xcb_connection_has_error(c)) break;
            xcb_disconnect(c);
            if (tries == 20) fail("no display");
            usleep(50000);
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int k = 0; k < which; ++k) xcb_screen_next(&it);
        root = it.data->root;
        width = it.data->width_in_pixels;
        height = it.data->height_in_pixels;
        if (it.data->root_depth != 24) fail("the screen must be 24 bits deep");

        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
        if (!damage || !damage->present) fail("the display has no DAMAGE extension");
        damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
        if (!shm || !shm->present) fail("the display has no MIT-SHM extension");

        bytes = std::size_t(width) * std::size_t(height) * 4;
        shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmId < 0) fail("no shared memory");
        pixels = static_cast<unsigned char*>(shmat(shmId, nullptr, 0));
        shmctl(shmId, IPC_RMID, nullptr);  // gone once both sides let go of it
        seg = xcb_generate_id(c);
        xcb_shm_attach(c, seg, std::uint32_t(shmId), 0);

        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &events);
        const xcb_damage_damage_t d = xcb_generate_id(c);
        xcb_damage_create(c, d, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        damage_ = d;
        xcb_flush(c);
    }

    // Takes the damage reported so far and reads the whole screen.
    void grab() {
        xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
        auto* r = xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, root, 0, 0, std::uint16_t(width), std::uint16_t(height), ~0u,
                                 XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
            nullptr);
        if (!r) fail("the screen could not be read");
        free(r);
    }

    // Whether the part of the screen in `area` (all of it if empty) is as in `other`.
    bool same(const std::vector<unsigned char>& other, const int* area = nullptr) const {
        const int x0 = area ? area[0] : 0, y0 = area ? area[1] : 0;
        const int x1 = area ? std::min(width, x0 + area[2]) : width, y1 = area ? std::min(height, y0 + area[3]) : height;
        // Only the 24 colour bits count; the fourth byte of each pixel is padding.
        for (int y = y0; y < y1; ++y)
            for (std::size_t k = (std::size_t(y) * width + x0) * 4; k < (std::size_t(y) * width + x1) * 4; k += 4)
                if (std::memcmp(pixels + k, other.data() + k, 3) != 0) return false;
        return true;
    }

private:
    xcb_damage_damage_t damage_ = 0;
};

// "2,5-7" as a CPU set.
cpu_set_t cpuList(const std::string& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string part = list.substr(at, comma - at);
        const std::size_t dash = part.find('-');
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int k = first; k <= last; ++k) CPU_SET(k, &set);
        at = comma + 1;
    }
    return set;
}

pid_t start(char** argv, const cpu_set_t* cpus) {
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        if (cpus && sched_setaffinity(0, sizeof *cpus, cpus) != 0) _exit(126);
        execvp(argv[0], argv);
        std::perror("screen_watch: exec");
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// The most memory a process has held so far, in KiB, from /proc.
long peakOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

// The minor and major page faults of a process so far, from /proc.
long faultsOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // Fields after the command's closing parenthesis: state is the 3rd, minflt the 10th, majflt the 12th.
    const char* at = std::strrchr(text, ')');
    if (!at) return -1;
    long minor = 0, major = 0;
    if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %ld %*u %ld", &minor, &major) != 2) return -1;
    return minor + major;
}

void end(pid_t pid) {
    kill(-pid, SIGTERM);
    for (int k = 0; k < 200; ++k) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        usleep(5000);
        if (k == 100) kill(-pid, SIGKILL);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    cpu_set_t cpus;
    bool pinned = false;
    int region[4] = {0, 0, 0, 0};
    bool inRegion = false;
    while (argc > 2 && std::string(argv[1]).starts_with("--")) {
        const std::string option = argv[1];
        if (option == "--cpus") {
            cpus = cpuList(argv[2]);
            pinned = true;
        } else if (option == "--region") {
            if (std::sscanf(argv[2], "%d,%d,%d,%d", &region[0], &region[1], &region[2], &region[3]) != 4)
                fail("a region is X,Y,W,H");
            inRegion = true;
        } else {
            break;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc < 6 || std::string(argv[4]) != "--") {
        std::fprintf(stderr, "usage: screen_watch settle|time REFERENCE MS -- PROGRAM ARGS...\n");
        return 2;
    }
    const std::string mode = argv[1], reference = argv[2];
    const double limitMs = std::atof(argv[3]);
    if (mode != "settle" && mode != "time") fail("the mode is settle or time");

    Screen screen;
    std::vector<unsigned char> wanted;
    if (mode == "time") {
        FILE* f = std::fopen(reference.c_str(), "rb");
        if (!f) fail("no reference");
        wanted.resize(screen.bytes);
        if (std::fread(wanted.data(), 1, wanted.size(), f) != wanted.size()) fail("the reference is of another screen");
        std::fclose(f);
    }
    screen.grab();
    std::vector<unsigned char> before(screen.pixels, screen.pixels + screen.bytes);

    const double t0 = nowMs();
    const pid_t pid = start(argv + 5, pinned ? &cpus : nullptr);
    double mapped = -1, painted = -1, shown = -1, lastChange = -1;
    long faults = -1, peak = -1;
    const int fd = xcb_get_file_descriptor(screen.c);
    for (;;) {
        const double now = nowMs();
        if (mode == "settle" && lastChange >= 0 && now - lastChange >= limitMs) break;
        if (mode == "time" && now - t0 > limitMs) break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "screen_watch: the program ended before it was seen\n");
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        bool damaged = false;
        double damagedAt = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(screen.c)) {
            const std::uint8_t type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && mapped < 0) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (m->event == screen.root) mapped = nowMs() - t0;
            }
            if (type == screen.damageEvent && !damaged) {
                damaged = true;
                damagedAt = nowMs();
            }
            free(e);
        }
        if (xcb_connection_has_error(screen.c)) fail("the display went away");
        if (!damaged) continue;
        screen.grab();
        if (mode == "time") {
            if (painted < 0 && mapped >= 0 && !screen.same(before)) painted = damagedAt - t0;
            if (screen.same(wanted, inRegion ? region : nullptr)) {
                if (painted < 0) painted = damagedAt - t0;
                shown = damagedAt - t0;
                faults = faultsOf(pid);
                peak = peakOf(pid);
                break;
            }
        } else if (mapped >= 0 && !screen.same(before)) {
            if (std::getenv("SCREEN_WATCH_TRACE")) {
                // Where the screen changed, for finding out what a program draws when.
                int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
                for (int y = 0; y < screen.height; ++y)
                    for (int x = 0; x < screen.width; ++x) {
                        const std::size_t k = (std::size_t(y) * screen.width + x) * 4;
                        if (std::memcmp(screen.pixels + k, before.data() + k, 3) == 0) continue;
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                    }
                std::fprintf(stderr, "%8.2f ms: changed %d,%d to %d,%d\n", damagedAt - t0, x0, y0, x1, y1);
            }
            before.assign(screen.pixels, screen.pixels + screen.bytes);
            lastChange = damagedAt;
        }
    }
    end(pid);
    if (mode == "settle") {
        if (lastChange < 0) fail("nothing was shown");
        FILE* f = std::fopen(reference.c_str(), "wb");
        if (!f || std::fwrite(before.data(), 1, before.size(), f) != before.size()) fail("the reference cannot be written");
        std::fclose(f);
        std::printf("settled %.2f\n", lastChange - t0);
        return 0;
    }
    if (shown < 0) {
        std::fprintf(stderr, "screen_watch: the screen never showed the reference\n");
        return 1;
    }
    std::printf("mapped %.2f painted %.2f shown %.2f faults %ld peak %ld\n", mapped, painted, shown, faults, peak);
    return 0;
}
