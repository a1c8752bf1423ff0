// The game's words about itself: what it is, the pictures it opens and how they come in,
// its options and its exit statuses. The help (--help), the manual page, the package's
// description and the software centre's metainfo all say what these say, in these words.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace words {

// What the game is, as a sentence's start: "A three-by-three sliding picture puzzle".
inline constexpr std::string_view kSummary = "A three-by-three sliding picture puzzle";
// The same as a package's one-line synopsis, which starts with no article.
inline constexpr std::string_view kSynopsis = "sliding picture puzzle on a three-by-three board";
// How the game is played, in a sentence.
inline constexpr std::string_view kPlay =
    "A picture is cut into nine tiles on a three-by-three board, one of them is left blank, and the rest are "
    "shuffled: slide the tiles into the blank, one at a time, until the picture is whole again.";

// The names of every format the game reads, from the formats' table, in its order.
std::vector<std::string_view> formatNames();
// The formats the picture chooser lists, by the names of its types.
std::vector<std::string_view> chooserFormatNames();

// Names joined as a sentence lists them: "A, B and C" (or "A, B or C").
std::string listed(std::span<const std::string_view> names, std::string_view last = "and");

// The file the command line takes, as the help describes it.
std::string fileArgument();
// The ways a picture comes in, as a sentence.
std::string waysIn();

struct Option {
    std::string_view shortName;  // "h" for -h
    std::string_view longName;   // "help" for --help
    std::string_view text;
};
// The game's own options, in the order the help lists them: the help, then the version.
std::span<const Option> options();

struct ExitStatus {
    int status;
    std::string_view when;
};
std::span<const ExitStatus> exitStatuses();

// `text` broken at spaces into lines of at most `width` characters (a longer word stands on
// a line of its own), each but the first led by `indent`.
std::string wrapped(std::string_view text, std::size_t width, std::string_view indent = "");

}  // namespace words
