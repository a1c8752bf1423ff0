// The chooser's lists over Qt's item views: reading folders in one pass, sorting names
// as a file manager does, and telling the player's choices from the game's own stores.
#include "platform/lists.h"

#include "platform/form.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <numeric>
#include <sstream>
#include <sys/stat.h>

namespace platform {

std::string describe(FolderError e) {
    switch (e) {
    case FolderError::None: return "The folder is fine.";
    case FolderError::Missing: return "The folder is not there any more.";
    case FolderError::NotAFolder: return "This is not a folder.";
    case FolderError::Unreadable: return "The folder cannot be read; you may not have permission to open it.";
    case FolderError::NotReady: return "The drive is not ready: it may have been removed or not mounted.";
    }
    return "The folder cannot be opened.";
}

namespace {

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

// ---- reading a folder ------------------------------------------------------------------

enum class Kind { Folders, Files };

FolderError openError(int error) {
    switch (error) {
    case ENOENT: return FolderError::Missing;
    case ENOTDIR: return FolderError::NotAFolder;
    default: return FolderError::Unreadable;
    }
}

// The names of a folder's subfolders or regular files, hidden ones left out, in one pass:
// the entry's own type answers for most entries, and only links and entries of unknown
// type are looked up.
FolderError readFolder(const std::string& folder, Kind kind, std::vector<std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return openError(errno);
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{dir};

    std::vector<std::string> names;
    for (;;) {
        errno = 0;  // the end of the folder and a failed read differ only by errno
        const dirent* e = ::readdir(dir);
        if (!e) break;
        if (e->d_name[0] == '.') continue;  // ".", ".." and hidden entries
        unsigned char type = e->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;  // a dangling link
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == (kind == Kind::Folders ? DT_DIR : DT_REG)) names.emplace_back(e->d_name);
    }
    if (errno != 0) return FolderError::Unreadable;
    sortNaturally(names);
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

QIcon driveIcon(const DriveInfo& drive) {
    const char* home = std::getenv("HOME");
    const bool isHome = home && drive.root == normalPath(home, "/") && drive.root != "/";
    return QApplication::style()->standardIcon(isHome ? QStyle::SP_DirHomeIcon : QStyle::SP_DriveHDIcon);
}

}  // namespace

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

// ---- widgets ---------------------------------------------------------------------------

class DriveListWidget final : public QComboBox {
public:
    explicit DriveListWidget(QWidget* parent) : QComboBox(parent) {
        drives = mountedDrives();
        if (drives.empty()) drives.push_back({"Computer (/)", "/"});
        current = std::max(0, driveHolding(drives, workingFolder()));
        fill();
        connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
    }

    void choose(int index) {
        if (index < 0 || index == current) return;
        previous = current;
        current = index;
        if (changed) changed();
    }

    void revert() {
        if (previous < 0) return;
        current = previous;
        previous = -1;
        const QSignalBlocker quiet(this);
        setCurrentIndex(current);
    }

    std::vector<DriveInfo> drives;
    int current = 0;
    int previous = -1;
    std::function<void()> changed;

protected:
    // Media come and go: the list is read afresh each time it drops down.
    void showPopup() override {
        const std::string shown = drives[size_t(current)].name;
        const std::string before = previous >= 0 ? drives[size_t(previous)].name : std::string();
        std::vector<DriveInfo> fresh = mountedDrives();
        if (driveNamed(fresh, shown) < 0) fresh.push_back(drives[size_t(current)]);
        drives = std::move(fresh);
        current = driveNamed(drives, shown);
        previous = before.empty() ? -1 : driveNamed(drives, before);
        fill();
        QComboBox::showPopup();
    }

private:
    void fill() {
        const QSignalBlocker quiet(this);
        clear();
        for (const DriveInfo& d : drives) addItem(driveIcon(d), QString::fromStdString(d.name));
        setCurrentIndex(current);
    }
};

namespace {

constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 8;

// Indents each entry of the folder list by its depth.
class IndentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem moved(option);
        moved.rect.adjust(index.data(kDepthRole).toInt() * kIndentPixels, 0, 0, 0);
        QStyledItemDelegate::paint(painter, moved, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += index.data(kDepthRole).toInt() * kIndentPixels;
        return s;
    }
};

}  // namespace

class DirListWidget final : public QListWidget {
public:
    explicit DirListWidget(QWidget* parent) : QListWidget(parent) {
        setItemDelegate(new IndentDelegate(this));
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { opened(item); });
    }

    void display(const std::string& folder, const std::vector<std::string>& names) {
        path = folder;
        ancestors.clear();
        for (std::string at = folder;; at = normalPath(at + "/..", "/")) {
            ancestors.insert(ancestors.begin(), at);
            if (at == "/") break;
        }
        subfolders.clear();
        for (const std::string& n : names) subfolders.push_back(joinPath(folder, n));

        const QSignalBlocker quiet(this);
        clear();
        const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
        const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
        int depth = 0;
        for (const std::string& a : ancestors) {
            auto* item = new QListWidgetItem(openIcon, QString::fromStdString(a == "/" ? a : lastPart(a)), this);
            item->setData(kDepthRole, depth++);
        }
        for (size_t n = 0; n < names.size(); ++n) {
            auto* item = new QListWidgetItem(closedIcon, QString::fromStdString(names[n]), this);
            item->setData(kDepthRole, depth);
        }
        setCurrentRow(int(ancestors.size()) - 1);
    }

    // The folder entry `row` stands for.
    std::string pathAt(int row) const {
        if (row < 0) return std::string();
        if (size_t(row) < ancestors.size()) return ancestors[size_t(row)];
        const size_t sub = size_t(row) - ancestors.size();
        return sub < subfolders.size() ? subfolders[sub] : std::string();
    }

    std::string path;
    std::vector<std::string> ancestors;   // the root first, the current folder last
    std::vector<std::string> subfolders;  // full paths
    std::function<void(const std::string&)> open;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentItem()) {
            opened(currentItem());
            e->accept();
            return;
        }
        QListWidget::keyPressEvent(e);
        e->accept();
    }

private:
    void opened(QListWidgetItem* item) {
        const std::string target = pathAt(row(item));
        if (!target.empty() && open) open(target);
    }
};

class FileListWidget final : public QListView {
public:
    explicit FileListWidget(QWidget* parent) : QListView(parent) {
        setModel(&model);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
            if (!quiet && now.isValid() && picked) picked();
        });
    }

    // Shows the entries of `all` that match the pattern, with nothing selected.
    void refill() {
        std::vector<std::string> patterns;
        std::istringstream in(pattern);
        for (std::string p; std::getline(in, p, ';');) {
            const size_t from = p.find_first_not_of(' '), to = p.find_last_not_of(' ');
            if (from != std::string::npos) patterns.push_back(p.substr(from, to - from + 1));
        }
        // "*.*" has always meant every file, also one without a dot in its name.
        const bool everything = patterns.empty() || std::find(patterns.begin(), patterns.end(), "*.*") != patterns.end();
        shown.clear();
        QStringList texts;
        for (const std::string& name : all) {
            const bool match = everything || std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                                   return matches(p, name);
                               });
            if (!match) continue;
            shown.push_back(name);
            texts.push_back(QString::fromStdString(name));
        }
        const bool wasQuiet = quiet;
        quiet = true;
        model.setStringList(texts);
        quiet = wasQuiet;
    }

    void select(int n) {
        quiet = true;
        if (n >= 0 && size_t(n) < shown.size()) {
            setCurrentIndex(model.index(n));
        } else {
            selectionModel()->clear();
        }
        quiet = false;
    }

    QStringListModel model;
    std::string path;
    std::string pattern = "*.*";
    std::vector<std::string> all;    // every regular file of the folder, in order
    std::vector<std::string> shown;  // those the pattern lets through
    std::function<void()> picked;
    bool quiet = false;

protected:
    // A click on the entry already selected chooses it again.
    void mousePressEvent(QMouseEvent* e) override {
        const QModelIndex before = currentIndex();
        const QModelIndex at = indexAt(e->position().toPoint());
        QListView::mousePressEvent(e);
        if (e->button() == Qt::LeftButton && at.isValid() && at == before && currentIndex() == before && picked)
            picked();
    }
    void keyPressEvent(QKeyEvent* e) override {
        QListView::keyPressEvent(e);
        e->accept();
    }
    // Coming to the list with the keyboard marks no entry: the first arrow key selects
    // the first file, rather than the focus choosing one by itself.
    void focusInEvent(QFocusEvent* e) override {
        const bool had = currentIndex().isValid();
        quiet = true;
        QListView::focusInEvent(e);
        if (!had && currentIndex().isValid()) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        quiet = false;
    }
};

class ComboBoxWidget final : public QComboBox {
public:
    explicit ComboBoxWidget(QWidget* parent) : QComboBox(parent) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);  // typed text is never completed into a pick
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typed = true; });
        connect(this, &QComboBox::activated, this, [this] {
            if (quiet) return;
            typed = false;
            if (picked) picked();
        });
    }

    bool typed = false;
    std::function<void()> picked;

protected:
    // Finishing an edit (Enter, or leaving the field) makes the toolkit adopt an entry
    // whose text matches; for the game that is still typed text, not a pick.
    void keyPressEvent(QKeyEvent* e) override {
        const bool finishing = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        quiet = finishing;
        QComboBox::keyPressEvent(e);
        quiet = false;
        e->accept();
    }
    void focusOutEvent(QFocusEvent* e) override {
        quiet = true;
        QComboBox::focusOutEvent(e);
        quiet = false;
    }

private:
    bool quiet = false;
};

// ---- controls --------------------------------------------------------------------------

DriveList::DriveList(Form& form) : Control(new DriveListWidget(form.client())) {
    list()->changed = [this] {
        if (onChange) onChange();
    };
}

DriveListWidget* DriveList::list() const { return static_cast<DriveListWidget*>(widget()); }

const std::string& DriveList::Drive() const { return list()->drives[size_t(list()->current)].name; }

void DriveList::setDrive(const std::string& name) {
    const int n = driveNamed(list()->drives, name);
    if (n < 0) return;
    {
        const QSignalBlocker quiet(list());
        list()->setCurrentIndex(n);
    }
    list()->choose(n);
}

void DriveList::revert() { list()->revert(); }

int DriveList::ListCount() const { return int(list()->drives.size()); }

std::string DriveList::List(int n) const {
    return n >= 0 && n < ListCount() ? list()->drives[size_t(n)].name : std::string();
}

DirList::DirList(Form& form) : Control(new DirListWidget(form.client())) {
    std::vector<std::string> names;
    std::string start = workingFolder();
    if (readFolder(start, Kind::Folders, names) != FolderError::None) {
        start = "/";
        readFolder(start, Kind::Folders, names);
    }
    list()->display(start, names);
    list()->open = [this](const std::string& target) {
        const FolderError e = setPath(target);
        if (e != FolderError::None && onOpenFailed) onOpenFailed(target, e);
    };
}

DirListWidget* DirList::list() const { return static_cast<DirListWidget*>(widget()); }

const std::string& DirList::Path() const { return list()->path; }

FolderError DirList::setPath(const std::string& path) {
    std::vector<std::string> names;
    std::string target;
    const std::vector<DriveInfo> drives = mountedDrives();
    if (const int d = driveNamed(drives, path); d >= 0) {
        // A drive: its current folder, or its root should that folder have gone.
        const std::string here = workingFolder();
        const std::string& root = drives[size_t(d)].root;
        target = driveHolding(drives, here) == d ? here : root;
        if (readFolder(target, Kind::Folders, names) != FolderError::None) {
            target = root;
            if (readFolder(target, Kind::Folders, names) != FolderError::None) return FolderError::NotReady;
        }
    } else {
        target = normalPath(path, Path());
        if (const FolderError e = readFolder(target, Kind::Folders, names); e != FolderError::None) return e;
    }
    const bool changed = target != Path();
    list()->display(target, names);
    if (changed && onChange) onChange();
    return FolderError::None;
}

int DirList::ListCount() const { return int(list()->subfolders.size()); }

std::string DirList::List(int n) const {
    const auto& d = *list();
    if (n >= 0) return size_t(n) < d.subfolders.size() ? d.subfolders[size_t(n)] : std::string();
    const size_t up = size_t(-n);
    return up <= d.ancestors.size() ? d.ancestors[d.ancestors.size() - up] : std::string();
}

FileList::FileList(Form& form) : Control(new FileListWidget(form.client())) {
    list()->picked = [this] {
        if (onClick) onClick();
    };
    if (setPath(workingFolder()) != FolderError::None) setPath("/");
}

FileListWidget* FileList::list() const { return static_cast<FileListWidget*>(widget()); }

const std::string& FileList::Path() const { return list()->path; }

FolderError FileList::setPath(const std::string& path) {
    const std::string target = normalPath(path, list()->path.empty() ? workingFolder() : list()->path);
    std::vector<std::string> names;
    if (const FolderError e = readFolder(target, Kind::Files, names); e != FolderError::None) return e;
    list()->path = target;
    list()->all = std::move(names);
    list()->refill();
    return FolderError::None;
}

const std::string& FileList::Pattern() const { return list()->pattern; }

void FileList::setPattern(const std::string& pattern) {
    list()->pattern = pattern;
    list()->refill();
}

std::string FileList::FileName() const {
    const int n = ListIndex();
    return n >= 0 ? list()->shown[size_t(n)] : std::string();
}

int FileList::ListCount() const { return int(list()->shown.size()); }

std::string FileList::List(int n) const {
    return n >= 0 && n < ListCount() ? list()->shown[size_t(n)] : std::string();
}

int FileList::ListIndex() const {
    const QModelIndex at = list()->currentIndex();
    return at.isValid() && size_t(at.row()) < list()->shown.size() ? at.row() : -1;
}

void FileList::setListIndex(int n) {
    list()->select(n);
    if (ListIndex() >= 0 && onClick) onClick();
}

ComboBox::ComboBox(Form& form) : Control(new ComboBoxWidget(form.client())) {
    box()->picked = [this] {
        if (onClick) onClick();
    };
}

ComboBoxWidget* ComboBox::box() const { return static_cast<ComboBoxWidget*>(widget()); }

void ComboBox::AddItem(const std::string& item) { box()->addItem(QString::fromStdString(item)); }

void ComboBox::Clear() {
    box()->clear();
    box()->clearEditText();
    box()->typed = false;
}

int ComboBox::ListCount() const { return box()->count(); }

std::string ComboBox::List(int n) const {
    return n >= 0 && n < ListCount() ? box()->itemText(n).toStdString() : std::string();
}

int ComboBox::ListIndex() const { return box()->typed ? -1 : box()->currentIndex(); }

void ComboBox::setListIndex(int n) {
    const bool entry = n >= 0 && n < ListCount();
    box()->setCurrentIndex(entry ? n : -1);
    if (!entry) box()->clearEditText();
    box()->typed = false;
    if (entry && onClick) onClick();
}

std::string ComboBox::Text() const { return box()->currentText().toStdString(); }

}  // namespace platform
