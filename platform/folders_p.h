// Private to the platform: the file system as the chooser's lists read it.
#pragma once

#include "platform/lists.h"

#include <string>
#include <vector>

namespace platform::folders {

std::string workingFolder();

// An absolute path without ".", "..", doubled or trailing separators; a relative one is
// taken from `base`.
std::string normalPath(const std::string& path, const std::string& base);

std::string joinPath(const std::string& folder, const std::string& name);

// Whether `path` is `root` or lies beneath it.
bool within(const std::string& path, const std::string& root);

std::string lastPart(const std::string& path);

// The same path with every return to a folder already passed on the way cut out: a link
// that leads back to its own folder or to one above it takes the path back there instead
// of nesting it deeper. Parts after one that cannot be looked up are kept as they are.
std::string withoutLoops(const std::string& path);

// Sorts names in place; names equal but for case or leading zeros keep a fixed order.
// The first sixteen bytes of each key ride along as two numbers, which settle most
// comparisons without touching the strings.
void sortNaturally(std::vector<std::string>& names);

// Whether `name` matches a pattern of '*' and '?' without regard to ASCII case; other
// patterns go to the system's matcher.
bool matches(const std::string& pattern, const std::string& name);

// Whether `name` is of the type a pattern such as "*.jpg" names: as `matches` says, and
// besides, a pattern ending in a three-letter extension takes the longer spellings of the
// same type: one that starts with those three letters, and the one with an 'e' before the
// third: "*.jpg" lists .jpeg and .JPEG as well as .jpg and .JPG, and nothing else in .jp?g.
bool matchesType(const std::string& pattern, const std::string& name);

enum class Kind { Folders, Files };

// The names of a folder's subfolders or regular files, hidden ones left out, in one pass:
// the entry's own type answers for most entries, and only links and entries of unknown
// type are looked up. `links`, when given, says for each name whether it is a link.
FolderError readFolder(const std::string& folder, Kind kind, std::vector<std::string>& out,
                       std::vector<bool>* links = nullptr);

// The drive that holds `path`: the one with the longest root above it.
int driveHolding(const std::vector<DriveInfo>& drives, const std::string& path);

int driveNamed(const std::vector<DriveInfo>& drives, const std::string& name);

}  // namespace platform::folders
