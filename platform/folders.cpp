// Folders and drives: reading a folder in one pass, sorting names as a file manager does,
// matching patterns, and the drives a player would recognise in the mount table.
#include "platform/folders_p.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <sys/stat.h>
#include <unordered_set>

namespace platform {

std::string describe(FolderError e) {
    switch (e) {
    case FolderError::None: return "The folder is fine.";
    case FolderError::Missing: return "The folder is not there any more.";
    case FolderError::NotAFolder: return "This is not a folder.";
    case FolderError::Unreadable: return "The folder cannot be read; you may not have permission to open it.";
    case FolderError::NotReady: return "The drive is not ready: it may have been removed or not mounted.";
    case FolderError::LinkLoop: return "The folder is a link that leads back into itself, or lies behind too many links.";
    }
    return "The folder cannot be opened.";
}

namespace folders {

// ---- paths -----------------------------------------------------------------------------

std::string workingFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string("/") : here.string();
}

// An absolute path without ".", "..", doubled or trailing separators; a relative one is
// taken from `base`.
std::string normalPath(const std::string& path, const std::string& base) {
    const std::string whole = !path.empty() && path[0] == '/' ? path : base + "/" + path;
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(whole);
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether `path` is `root` or lies beneath it.
bool within(const std::string& path, const std::string& root) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

std::string lastPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Walks `path` down from the root, looking each folder up as it comes. A folder found again
// (the same device and node, reached through a link) takes the walk back to where it was
// first passed.
std::string withoutLoops(const std::string& path) {
    struct Passed {
        std::string path;
        dev_t device;
        ino_t node;
    };
    std::vector<Passed> passed;
    struct stat st {};
    if (::stat("/", &st) != 0) return path;
    passed.push_back({"/", st.st_dev, st.st_ino});
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '/');) {
        if (part.empty()) continue;
        const std::string next = joinPath(passed.back().path, part);
        if (::stat(next.c_str(), &st) != 0) {
            std::string rest;
            std::getline(in, rest, '\0');
            return rest.empty() ? next : next + "/" + rest;
        }
        const auto again = std::find_if(passed.begin(), passed.end(), [&](const Passed& p) {
            return p.device == st.st_dev && p.node == st.st_ino;
        });
        if (again != passed.end())
            passed.erase(again + 1, passed.end());
        else
            passed.push_back({next, st.st_dev, st.st_ino});
    }
    return passed.back().path;
}

// ---- names in a file manager's order ---------------------------------------------------

bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// A key whose plain byte order is a file manager's order: case folded, and each run of
// digits written as a '0', its length without leading zeros, then those digits, so that
// runs compare by their value and a run still sorts where its first digit would.
std::string sortKey(const std::string& name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string folded;
    if (ascii) {
        folded.resize(name.size());
        std::transform(name.begin(), name.end(), folded.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    } else {
        folded = QString::fromStdString(name).toCaseFolded().toStdString();
    }
    std::string key;
    key.reserve(folded.size() + 8);
    for (size_t i = 0; i < folded.size();) {
        if (!asciiDigit(folded[i])) {
            key += folded[i++];
            continue;
        }
        size_t end = i;
        while (end < folded.size() && asciiDigit(folded[end])) ++end;
        while (i + 1 < end && folded[i] == '0') ++i;
        key += '0';
        key += char(std::min<size_t>(end - i, 0x7F));
        key.append(folded, i, end - i);
        i = end;
    }
    return key;
}

// Sorts names in place; names equal but for case or leading zeros keep a fixed order.
// The first sixteen bytes of each key ride along as two numbers, which settle most
// comparisons without touching the strings.
void sortNaturally(std::vector<std::string>& names) {
    struct Entry {
        std::uint64_t head[2];
        size_t index;
    };
    std::vector<std::string> keys;
    keys.reserve(names.size());
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (size_t n = 0; n < names.size(); ++n) {
        keys.push_back(sortKey(names[n]));
        Entry e{{0, 0}, n};
        for (size_t b = 0; b < 16 && b < keys[n].size(); ++b)
            e.head[b / 8] |= std::uint64_t(static_cast<unsigned char>(keys[n][b])) << (56 - 8 * (b % 8));
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
        if (x.head[0] != y.head[0]) return x.head[0] < y.head[0];
        if (x.head[1] != y.head[1]) return x.head[1] < y.head[1];
        const int c = keys[x.index].compare(keys[y.index]);
        return c != 0 ? c < 0 : names[x.index] < names[y.index];
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Entry& e : entries) sorted.push_back(std::move(names[e.index]));
    names = std::move(sorted);
}

// Whether `name` matches a pattern of '*' and '?' without regard to ASCII case; other
// patterns go to the system's matcher.
bool matches(const std::string& pattern, const std::string& name) {
    if (pattern.find_first_of("[\\") != std::string::npos) return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool matchesType(const std::string& pattern, const std::string& name) {
    if (matches(pattern, name)) return true;
    const size_t patternDot = pattern.rfind('.');
    const size_t nameDot = name.rfind('.');
    if (patternDot == std::string::npos || pattern.size() - patternDot != 4 || nameDot == std::string::npos) return false;
    const std::string type = pattern.substr(patternDot + 1);
    if (type.find_first_of("*?[\\") != std::string::npos) return false;
    const std::string extension = name.substr(nameDot + 1);
    if (extension.size() <= type.size()) return false;
    const auto same = [](char a, char b) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        return fold(a) == fold(b);
    };
    // Three letters were all an extension had room for: a longer one was cut after its
    // third letter (.tiff as .tif), or lost the 'e' before its last (.jpeg as .jpg).
    const bool cutShort = same(extension[0], type[0]) && same(extension[1], type[1]) && same(extension[2], type[2]);
    const bool lostItsE = extension.size() == 4 && same(extension[0], type[0]) && same(extension[1], type[1]) &&
                          same(extension[2], 'e') && same(extension[3], type[2]);
    return (cutShort || lostItsE) && matches(pattern.substr(0, patternDot + 1), name.substr(0, nameDot + 1));
}

// ---- reading a folder ------------------------------------------------------------------

FolderError openError(int error) {
    switch (error) {
    case ENOENT: return FolderError::Missing;
    case ENOTDIR: return FolderError::NotAFolder;
    case ELOOP: return FolderError::LinkLoop;
    default: return FolderError::Unreadable;
    }
}

// The names of a folder's subfolders or regular files, hidden ones left out, in one pass:
// the entry's own type answers for most entries, and only links and entries of unknown
// type are looked up.
FolderError readFolder(const std::string& folder, Kind kind, std::vector<std::string>& out,
                       std::vector<bool>* links) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return openError(errno);
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{dir};

    std::vector<std::string> names;
    std::unordered_set<std::string> linked;
    for (;;) {
        errno = 0;  // the end of the folder and a failed read differ only by errno
        const dirent* e = ::readdir(dir);
        if (!e) break;
        if (e->d_name[0] == '.') continue;  // ".", ".." and hidden entries
        unsigned char type = e->d_type;
        bool link = type == DT_LNK;
        if (type == DT_UNKNOWN && links) {
            struct stat own {};
            link = ::fstatat(::dirfd(dir), e->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;  // dangling, or links in a circle
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != (kind == Kind::Folders ? DT_DIR : DT_REG)) continue;
        names.emplace_back(e->d_name);
        if (link && links) linked.insert(names.back());
    }
    if (errno != 0) return FolderError::Unreadable;
    sortNaturally(names);
    if (links) {
        links->assign(names.size(), false);
        if (!linked.empty())
            for (size_t n = 0; n < names.size(); ++n) (*links)[n] = linked.count(names[n]) > 0;
    }
    out = std::move(names);
    return FolderError::None;
}

// ---- drives ----------------------------------------------------------------------------

std::function<std::vector<DriveInfo>()> driveSource;

// Mount points in the table write a space as \040, a tab as \011 and so on.
std::string unescapeMount(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto octal = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '7'; };
        if (s[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char((s[i + 1] - '0') << 6 | (s[i + 2] - '0') << 3 | (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// File systems that hold no files of the player's.
constexpr std::array<std::string_view, 32> kPseudoTypes = {
    "proc",      "sysfs",       "devtmpfs",   "devpts",      "tmpfs",     "ramfs",          "cgroup",
    "cgroup2",   "securityfs",  "pstore",     "efivarfs",    "bpf",       "debugfs",        "tracefs",
    "configfs",  "fusectl",     "mqueue",     "hugetlbfs",   "autofs",    "binfmt_misc",    "rpc_pipefs",
    "nsfs",      "overlay",     "squashfs",   "selinuxfs",   "rootfs",    "fuse.gvfsd-fuse", "fuse.portal",
    "nfsd",      "devfs",       "sockfs",     "pipefs",
};
// Network shares: no device file, but the player's files all the same.
constexpr std::array<std::string_view, 7> kShareTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"};
// Where removable media and disks mounted by hand appear.
constexpr std::array<std::string_view, 3> kMediaPlaces = {"/media", "/run/media", "/mnt"};
// The system's own folders: a disk mounted there is not one the player would browse.
constexpr std::array<std::string_view, 14> kSystemPlaces = {"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var",
                                                            "/usr",  "/etc",  "/opt", "/srv", "/tmp", "/efi", "/lib"};

template <size_t N>
bool among(std::string_view s, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), s) != set.end();
}
template <size_t N>
bool withinAny(const std::string& path, const std::array<std::string_view, N>& places) {
    return std::any_of(places.begin(), places.end(), [&](std::string_view p) { return within(path, std::string(p)); });
}

// The drive that holds `path`: the one with the longest root above it.
int driveHolding(const std::vector<DriveInfo>& drives, const std::string& path) {
    int best = -1;
    for (size_t n = 0; n < drives.size(); ++n)
        if (within(path, drives[n].root) && (best < 0 || drives[n].root.size() > drives[size_t(best)].root.size()))
            best = int(n);
    return best;
}

int driveNamed(const std::vector<DriveInfo>& drives, const std::string& name) {
    for (size_t n = 0; n < drives.size(); ++n)
        if (drives[n].name == name) return int(n);
    return -1;
}


}  // namespace folders

using namespace folders;

std::vector<DriveInfo> drivesFromMounts(std::string_view mounts, const std::string& home) {
    const std::string homeFolder = home.empty() || home[0] != '/' ? std::string() : normalPath(home, "/");
    std::vector<std::string> places;
    std::istringstream lines{std::string(mounts)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, place, type;
        if (!(fields >> device >> place >> type)) continue;
        place = normalPath(unescapeMount(place), "/");
        if (place == "/" || among(type, kPseudoTypes)) continue;
        if (!homeFolder.empty() && within(homeFolder, place)) continue;  // the home folder stands for it
        const bool media = withinAny(place, kMediaPlaces);
        const bool disk = device.starts_with("/dev/") || among(type, kShareTypes);
        if (!media && (!disk || withinAny(place, kSystemPlaces))) continue;
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
    sortNaturally(places);

    std::vector<DriveInfo> drives{{"Computer (/)", "/"}};
    if (!homeFolder.empty() && homeFolder != "/") drives.push_back({"Home (~)", homeFolder});
    for (const std::string& place : places) {
        std::string shown = place;
        if (!homeFolder.empty() && within(place, homeFolder)) shown = "~" + place.substr(homeFolder.size());
        drives.push_back({lastPart(place) + " (" + shown + ")", place});
    }
    return drives;
}

std::vector<DriveInfo> mountedDrives() {
    if (driveSource) return driveSource();
    std::ifstream table("/proc/self/mounts");
    std::ostringstream text;
    text << table.rdbuf();
    const char* home = std::getenv("HOME");
    return drivesFromMounts(text.str(), home ? home : "");
}

void setDriveSource(std::function<std::vector<DriveInfo>()> source) { driveSource = std::move(source); }


}  // namespace platform
