// The chooser's lists over Qt's item views, telling the player's choices from the game's
// own stores.
#include "platform/lists.h"

#include "platform/folders_p.h"
#include "platform/form.h"
#include "platform/widgets_p.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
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

using namespace folders;

namespace {

// One of the game's own list icons (":/pictures/lists/drive16.png" and its 32 x 32 for
// a 2x screen): the toolkit's style has these at 16 x 16 alone.
QIcon listIcon(const char* name) {
    QIcon icon;
    for (int size : {16, 32}) icon.addFile(QString(":/pictures/lists/%1%2.png").arg(name).arg(size), QSize(size, size));
    return icon;
}

QIcon driveIcon(const DriveInfo& drive) {
    const char* home = std::getenv("HOME");
    const bool isHome = home && drive.root == normalPath(home, "/") && drive.root != "/";
    // The style's home icon has every size.
    return isHome ? QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon) : listIcon("drive");
}

}  // namespace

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

QString displayed(const std::string& name) { return QString::fromStdString(legible(name)); }

// A list that holds the focus with no entry current marks where its first entry stands,
// or would stand, as the entry the arrow keys start from; the style marks a current one.
void markFocusWithoutCurrent(QListView* view) {
    if (!view->hasFocus() || view->currentIndex().isValid()) return;
    QRect row = view->model()->rowCount() > 0 ? view->visualRect(view->model()->index(0, 0)) : QRect();
    if (row.isEmpty()) row = QRect(0, 0, view->viewport()->width(), view->fontMetrics().height() + 2);
    QPainter p(view->viewport());
    drawFocusDots(&p, row);
}

// The folder list's entries, served straight from the names the folder was read into: the
// path from the root down to the current folder, then the current folder's subfolders. A
// folder of any size reaches the view in one reset, not an entry at a time.
class FolderModel final : public QAbstractListModel {
public:
    explicit FolderModel(QObject* parent) : QAbstractListModel(parent) {}

    void show(std::string folder, std::vector<std::string> above, std::vector<std::string> names,
              std::vector<bool> links) {
        beginResetModel();
        path = std::move(folder);
        ancestors = std::move(above);
        subfolders = std::move(names);
        linked = std::move(links);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(ancestors.size() + subfolders.size());
    }

    // The root is at depth 0, each ancestor one deeper, the subfolders one deeper than the
    // current folder.
    int depth(int row) const { return std::min(row, int(ancestors.size())); }
    int deepest() const { return int(ancestors.size()); }

    QVariant data(const QModelIndex& index, int role) const override {
        const int row = index.row();
        if (!index.isValid() || row >= rowCount()) return {};
        const bool ancestor = size_t(row) < ancestors.size();
        switch (role) {
        case Qt::DisplayRole: {
            if (!ancestor) return displayed(subfolders[size_t(row) - ancestors.size()]);
            const std::string& a = ancestors[size_t(row)];
            return displayed(a == "/" ? a : lastPart(a));
        }
        case Qt::ToolTipRole: return displayed(pathAt(row));
        case Qt::DecorationRole: {
            if (ancestor) return openIcon;
            const size_t sub = size_t(row) - ancestors.size();
            return sub < linked.size() && linked[sub] ? linkIcon : closedIcon;
        }
        case kDepthRole: return depth(row);
        default: return {};
        }
    }

    // The folder entry `row` stands for.
    std::string pathAt(int row) const {
        if (row < 0) return std::string();
        if (size_t(row) < ancestors.size()) return ancestors[size_t(row)];
        const size_t sub = size_t(row) - ancestors.size();
        return sub < subfolders.size() ? joinPath(path, subfolders[sub]) : std::string();
    }

    std::string path;
    std::vector<std::string> ancestors;   // the root first, the current folder last
    std::vector<std::string> subfolders;  // names within the current folder
    std::vector<bool> linked;             // whether each subfolder is a link to a folder
    QIcon openIcon, closedIcon, linkIcon;
};

// Indents each entry of the folder list by its depth: a few pixels a level, but however
// deep the folder, its subfolders start within the first third of the list, so that the
// current folder and what it holds stay readable.
class IndentDelegate final : public QStyledItemDelegate {
public:
    IndentDelegate(QAbstractItemView* view, const FolderModel& model)
        : QStyledItemDelegate(view), view_(view), model_(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem moved(option);
        moved.rect.adjust(indent(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, moved, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += indent(index);
        return s;
    }

private:
    int indent(const QModelIndex& index) const {
        const int depth = index.data(kDepthRole).toInt();
        const int room = view_->viewport()->width() / 3;
        const int deepest = model_.deepest();
        if (deepest * kIndentPixels <= room) return depth * kIndentPixels;
        return depth * room / deepest;
    }

    const QAbstractItemView* view_;
    const FolderModel& model_;
};

}  // namespace

class DirListWidget final : public QListView {
public:
    explicit DirListWidget(QWidget* parent) : QListView(parent), model(this) {
        model.openIcon = listIcon("open");
        model.closedIcon = listIcon("folder");
        model.linkIcon = listIcon("link");
        setModel(&model);
        setItemDelegate(new IndentDelegate(this, model));
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) { opened(index); });
    }

    void display(const std::string& folder, std::vector<std::string> names, std::vector<bool> links) {
        std::vector<std::string> ancestors;
        for (std::string at = folder;; at = normalPath(at + "/..", "/")) {
            ancestors.push_back(at);
            if (at == "/") break;
        }
        std::reverse(ancestors.begin(), ancestors.end());
        model.show(folder, std::move(ancestors), std::move(names), std::move(links));
        const QSignalBlocker quiet(this);
        setCurrentIndex(model.index(model.deepest() - 1));
        showCurrent();
    }

    FolderModel model;
    std::function<void(const std::string&)> open;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            opened(currentIndex());
            e->accept();
            return;
        }
        QListView::keyPressEvent(e);
        e->accept();
    }
    // Placed in its window after it was filled: the current folder comes into view again.
    void resizeEvent(QResizeEvent* e) override {
        QListView::resizeEvent(e);
        showCurrent();
    }
    void paintEvent(QPaintEvent* e) override {
        QListView::paintEvent(e);
        markFocusWithoutCurrent(this);
    }

private:
    // The current folder at the top, its subfolders beneath it.
    void showCurrent() {
        if (currentIndex().isValid()) scrollTo(currentIndex(), QAbstractItemView::PositionAtTop);
    }
    void opened(const QModelIndex& index) {
        const std::string target = model.pathAt(index.row());
        if (!target.empty() && open) open(target);
    }
};

namespace {

// The file list's entries, served straight from the folder's names: the view asks only
// for the rows it shows, so a folder of any size costs no text of the toolkit's per file.
class FileModel final : public QAbstractListModel {
public:
    explicit FileModel(QObject* parent) : QAbstractListModel(parent) {}

    // Another folder's files, none of them shown until the pattern picks them.
    void hold(std::vector<std::string> names) {
        beginResetModel();
        shown.clear();
        all = std::move(names);
        endResetModel();
    }
    void show(std::vector<std::uint32_t> rows) {
        beginResetModel();
        shown = std::move(rows);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(shown.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= shown.size() || role != Qt::DisplayRole) return {};
        return displayed(name(index.row()));
    }

    const std::string& name(int row) const { return all[shown[size_t(row)]]; }

    std::vector<std::string> all;      // every regular file of the folder, in order
    std::vector<std::uint32_t> shown;  // where in `all` stand those the pattern lets through
};

}  // namespace

class FileListWidget final : public QListView {
public:
    explicit FileListWidget(QWidget* parent) : QListView(parent), model(this) {
        setModel(&model);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& now, const QModelIndex& previous) {
                    if (quiet || !now.isValid()) return;
                    before = previous.isValid() ? previous.row() : -1;
                    if (picked) picked();
                });
    }

    // Shows the entries of the folder that match the pattern, with nothing selected.
    void refill() {
        std::vector<std::string> patterns;
        std::istringstream in(pattern);
        for (std::string p; std::getline(in, p, ';');) {
            const size_t from = p.find_first_not_of(' '), to = p.find_last_not_of(' ');
            if (from != std::string::npos) patterns.push_back(p.substr(from, to - from + 1));
        }
        // "*.*" has always meant every file, also one without a dot in its name.
        const bool everything = patterns.empty() || std::find(patterns.begin(), patterns.end(), "*.*") != patterns.end();
        std::vector<std::uint32_t> rows;
        for (size_t n = 0; n < model.all.size(); ++n) {
            const std::string& name = model.all[n];
            if (everything || std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                    return matchesType(p, name);
                }))
                rows.push_back(std::uint32_t(n));
        }
        const bool wasQuiet = quiet;
        quiet = true;
        model.show(std::move(rows));
        quiet = wasQuiet;
        before = -1;
    }

    void select(int n) {
        quiet = true;
        if (n >= 0 && size_t(n) < model.shown.size()) {
            setCurrentIndex(model.index(n));
        } else {
            selectionModel()->clear();
        }
        quiet = false;
    }

    FileModel model;
    std::string path;
    std::string pattern = "*.*";
    std::function<void()> picked;
    bool quiet = false;
    int before = -1;  // the entry selected before the player's latest pick, or -1

protected:
    // A click on the entry already selected chooses it again.
    void mousePressEvent(QMouseEvent* e) override {
        const QModelIndex was = currentIndex();
        const QModelIndex at = indexAt(e->position().toPoint());
        QListView::mousePressEvent(e);
        if (e->button() == Qt::LeftButton && at.isValid() && at == was && currentIndex() == was && picked) {
            before = was.row();
            picked();
        }
    }
    void keyPressEvent(QKeyEvent* e) override {
        QListView::keyPressEvent(e);
        e->accept();
    }
    void paintEvent(QPaintEvent* e) override {
        QListView::paintEvent(e);
        markFocusWithoutCurrent(this);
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

// The type box's text field. With the focus it shows the dotted rectangle round its text,
// as every control does: a caret alone blinks, and is as often missing as shown.
class FieldWidget final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        if (!hasFocus()) return;
        QPainter p(this);
        drawFocusDots(&p, rect());
    }
};

class ComboBoxWidget final : public QComboBox {
public:
    explicit ComboBoxWidget(QWidget* parent) : QComboBox(parent) {
        setLineEdit(new FieldWidget(this));  // which makes the box editable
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
    std::vector<bool> links;
    std::string start = workingFolder();
    if (readFolder(start, Kind::Folders, names, &links) != FolderError::None) {
        start = std::string(1, '/');  // GCC 12 warns falsely about a plain literal here
        readFolder(start, Kind::Folders, names, &links);
    }
    list()->display(start, std::move(names), std::move(links));
    list()->open = [this](const std::string& target) {
        const FolderError e = setPath(target);
        if (e != FolderError::None && onOpenFailed) onOpenFailed(target, e);
    };
}

DirListWidget* DirList::list() const { return static_cast<DirListWidget*>(widget()); }

const std::string& DirList::Path() const { return list()->model.path; }

FolderError DirList::setPath(const std::string& path) {
    std::vector<std::string> names;
    std::vector<bool> links;
    std::string target;
    const std::vector<DriveInfo> drives = mountedDrives();
    if (const int d = driveNamed(drives, path); d >= 0) {
        // A drive: its current folder, or its root should that folder have gone.
        const std::string here = workingFolder();
        const std::string& root = drives[size_t(d)].root;
        target = driveHolding(drives, here) == d ? here : root;
        if (readFolder(target, Kind::Folders, names, &links) != FolderError::None) {
            target = root;
            if (readFolder(target, Kind::Folders, names, &links) != FolderError::None) return FolderError::NotReady;
        }
    } else {
        target = withoutLoops(normalPath(path, Path()));
        if (const FolderError e = readFolder(target, Kind::Folders, names, &links); e != FolderError::None) return e;
    }
    const bool changed = target != Path();
    list()->display(target, std::move(names), std::move(links));
    if (changed && onChange) onChange();
    return FolderError::None;
}

int DirList::ListCount() const { return int(list()->model.subfolders.size()); }

std::string DirList::List(int n) const {
    const FolderModel& m = list()->model;
    if (n >= 0) return m.pathAt(m.deepest() + n);
    const size_t up = size_t(-n);
    return up <= m.ancestors.size() ? m.ancestors[m.ancestors.size() - up] : std::string();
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
    {
        const bool wasQuiet = list()->quiet;
        list()->quiet = true;
        list()->model.hold(std::move(names));
        list()->quiet = wasQuiet;
    }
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
    return n >= 0 ? list()->model.name(n) : std::string();
}

int FileList::ListCount() const { return int(list()->model.shown.size()); }

std::string FileList::List(int n) const {
    return n >= 0 && n < ListCount() ? list()->model.name(n) : std::string();
}

int FileList::ListIndex() const {
    const QModelIndex at = list()->currentIndex();
    return at.isValid() && size_t(at.row()) < list()->model.shown.size() ? at.row() : -1;
}

void FileList::setListIndex(int n) {
    list()->select(n);
    if (ListIndex() >= 0 && onClick) onClick();
}

void FileList::revert() {
    // The pick may be taken back while the list is still in the middle of making it (the
    // click or the arrow key that selected the entry waits for the picture): the list goes
    // back at once, and again once that is over, for the list highlights the entry the
    // click or key led to only after the pick was announced.
    FileListWidget* view = list();
    const int row = view->before;
    view->select(row);
    QMetaObject::invokeMethod(view, [view, row] { view->select(row); }, Qt::QueuedConnection);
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
