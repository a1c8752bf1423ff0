// The lists the picture chooser browses with: drives, folders, files, and the type box.
#pragma once

#include "platform/controls.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Why a folder or a drive could not be opened.
enum class FolderError {
    None,
    Missing,     // no such folder (any more)
    NotAFolder,  // a file or something else stands there
    Unreadable,  // no permission, or reading it failed
    NotReady,    // the drive is not mounted, or its medium is gone
    LinkLoop,    // links on the way lead round in a circle, or there are too many of them
};

// A sentence for the player saying why a folder cannot be opened.
std::string describe(FolderError e);

// A drive as the player knows it: the name the drive list shows and the folder it opens.
struct DriveInfo {
    std::string name;
    std::string root;
};

// The drives in a mount table (the text of /proc/self/mounts): the whole file system,
// the home folder, removable media and other data disks. Pseudo and system file systems
// are left out. The root comes first, then the home folder, then the rest by place.
std::vector<DriveInfo> drivesFromMounts(std::string_view mounts, const std::string& home);
// The drives of this machine as they are now.
std::vector<DriveInfo> mountedDrives();
// Tests put their own drives in place with this; pass nothing to go back to the machine's.
void setDriveSource(std::function<std::vector<DriveInfo>()> source);

class DriveListWidget;
class DirListWidget;
class FileListWidget;
class ComboBoxWidget;

// A drop-down list of the drives. It starts on the drive that holds the working folder.
class DriveList final : public Control {
public:
    explicit DriveList(Form& form);

    // The selected drive's name as the list shows it.
    const std::string& Drive() const;
    // Selects a drive by its name; raises onChange when the selection changes.
    void setDrive(const std::string& name);
    // Puts the selection back on the drive shown before the latest change, raising nothing:
    // for a change the game could not follow.
    void revert();
    int ListCount() const;
    std::string List(int n) const;

    // The player picked another drive.
    std::function<void()> onChange;

private:
    DriveListWidget* list() const;
};

// The folders: the path from the root down to the current folder, each ancestor an entry
// of its own, indented by depth, then the current folder's subfolders. A double-click or
// Enter on an entry opens that folder. It starts in the working folder.
class DirList final : public Control {
public:
    explicit DirList(Form& form);

    const std::string& Path() const;
    // Opens a folder, or the folder a drive stands for when given the drive's name as the
    // drive list shows it: the working folder when it lies on that drive, else its root.
    // Raises onChange when the path changes; on failure it stays where it was.
    FolderError setPath(const std::string& path);

    // The subfolders: List(0) to List(ListCount() - 1) are their full paths; List(-1) is
    // the current folder, List(-2) its parent, and so on up to the root.
    int ListCount() const;
    std::string List(int n) const;

    std::function<void()> onChange;
    // The player opened an entry that could not be opened; the list stays where it was.
    std::function<void(const std::string& path, FolderError error)> onOpenFailed;

private:
    DirListWidget* list() const;
};

// The regular files of a folder whose names match a pattern, in a file manager's order:
// case-insensitive, with numbers by value. It starts in the working folder, showing every
// file. Hidden files (a name starting with a dot) are not shown.
class FileList final : public Control {
public:
    explicit FileList(Form& form);

    const std::string& Path() const;
    // Shows the files of another folder, with nothing selected; on failure it stays as it was.
    FolderError setPath(const std::string& path);
    const std::string& Pattern() const;
    // "*.bmp" and the like, matched without regard to case; several may be joined by ';'.
    void setPattern(const std::string& pattern);

    // The selected entry's name, without its folder; empty when none is selected.
    std::string FileName() const;
    int ListCount() const;
    std::string List(int n) const;
    int ListIndex() const;
    // Selects entry n; a store raises onClick, as the player's choice does.
    void setListIndex(int n);
    // Puts the selection back where it stood before the player's latest pick (on no entry,
    // if none was selected), raising nothing: for a pick the player took back.
    void revert();

    // onClick (from Control): the player selected an entry, by the mouse or the keyboard.

private:
    FileListWidget* list() const;
};

// A drop-down list with an editable text field. Picking an entry raises onClick; typing
// text raises nothing, and while typed text stands in the field ListIndex reads -1.
class ComboBox final : public Control {
public:
    explicit ComboBox(Form& form);

    void AddItem(const std::string& item);
    void Clear();
    int ListCount() const;
    std::string List(int n) const;
    int ListIndex() const;
    // Selects entry n (-1: none) and puts its text in the field; a store of an entry raises onClick.
    void setListIndex(int n);
    std::string Text() const;

    // onClick (from Control): an entry was picked.

private:
    ComboBoxWidget* box() const;
};

}  // namespace platform
