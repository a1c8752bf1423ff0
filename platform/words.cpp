// The game's words about itself.
#include "platform/words.h"

#include "pictures/formats.h"

#include <algorithm>

namespace words {

namespace {

constexpr Option kOptions[] = {
    {"h", "help", "Displays this help."},
    {"v", "version", "Displays version information."},
};

constexpr ExitStatus kExitStatuses[] = {
    {0, "the game was ended, or the help or the version was shown"},
    {1, "no display could be opened"},
    {2, "an option the game does not know, or more than one file"},
};

}  // namespace

// The views own no characters: they point at the names held by the formats' table.
std::vector<std::string_view> formatNames() {
    std::vector<std::string_view> all;
    // Empty names are skipped, since listed() would give each a separator and leave a gap such as
    // "A, , B".
    for (const loader::FormatEntry& f : loader::formats())
        for (const std::string_view name : f.names)
            if (!name.empty()) all.push_back(name);
    return all;
}

// The chooser's types, "*.bmp", "*.jpg" and "*.gif", by their formats' names.
std::vector<std::string_view> chooserFormatNames() { return {"BMP", "JPEG", "GIF"}; }

std::string listed(std::span<const std::string_view> names, std::string_view last) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The separator goes before each name but the first. With two names, k = 1 is already the
        // last, so "A and B" gets no comma; one name stands alone, and none gives an empty string.
        if (k > 0) out.append(k + 1 == names.size() ? " " + std::string(last) + " " : ", ");
        out.append(names[k]);
    }
    return out;
}

std::string fileArgument() {
    const std::vector<std::string_view> names = formatNames();
    return "A picture file (" + listed(names, "or") + ") to play instead of the built-in picture.";
}

std::string waysIn() {
    const std::vector<std::string_view> chooser = chooserFormatNames();
    const std::vector<std::string_view> all = formatNames();
    return "The game has a picture of its own. Its picture chooser opens " + listed(chooser, "and") +
           " pictures; a picture in any of " + listed(all, "and") +
           " comes in from the command line, dropped on the game's window, or with \"Open With\" in a file manager.";
}

// The span views a static table, so it stays valid for the whole run.
std::span<const Option> options() { return kOptions; }

std::span<const ExitStatus> exitStatuses() { return kExitStatuses; }

// Fills each line greedily. Widths count bytes, and only a space separates words, so a newline in
// the text counts as part of a word.
std::string wrapped(std::string_view text, std::size_t width, std::string_view indent) {
    std::string out;
    std::size_t lineLength = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // After the last word find() gives npos; the cap at the text's size keeps `at` from
        // wrapping round to 0.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        // Runs of spaces yield empty words; dropping them leaves one space between words.
        if (word.empty()) continue;
        // The 1 is the joining space: at width 10, "sliding" takes "up" (7 + 1 + 2 = 10) but not
        // "the" (11).
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            out.append("\n").append(indent);
            // The indent uses up part of the width.
            lineLength = indent.size();
        } else if (lineLength > 0) {
            out += ' ';
            ++lineLength;
        }
        out.append(word);
        lineLength += word.size();
    }
    return out;
}

}  // namespace words
