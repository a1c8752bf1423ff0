// tavelo-words: prints the game's words about itself in the forms the build makes of them.
//
//   tavelo-words --manual VERSION   the manual page, tavelo(6), in roff
//   tavelo-words --description      the package's synopsis, then its description in lines
//                                   short enough for a package's control file
//   tavelo-words --summary          what the game is, in a line
//   tavelo-words --metainfo         the metainfo's description, as XML paragraphs
#include "platform/words.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Text as roff prints it: a backslash stands for itself, a minus sign is one (options are
// typed with it), and no line of text starts a request.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    std::string lines;
    for (std::size_t at = 0; at <= out.size();) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) lines += "\\&";
        lines += line;
        if (end < out.size()) lines += '\n';
        at = end + 1;
    }
    return lines;
}

std::string xml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string sentence(std::string_view start) { return std::string(start) + "."; }

void manual(std::string_view version) {
    std::string page;
    page += ".TH TAVELO 6 \"\" \"Tavelo " + std::string(version) + "\" \"Games\"\n";
    page += ".SH NAME\ntavelo \\- " + roff(words::kSynopsis) + "\n";
    page += ".SH SYNOPSIS\n.B tavelo\n.RI [ FILE ]\n";
    for (const words::Option& o : words::options())
        page += ".br\n.B tavelo \\-\\-" + roff(o.longName) + "\n";
    page += ".SH DESCRIPTION\n" + roff(sentence(words::kSummary)) + "\n" + roff(words::kPlay) + "\n.PP\n" +
            roff(words::waysIn()) + "\n";
    page += ".SH OPTIONS\n";
    for (const words::Option& o : words::options())
        page += ".TP\n.BR \\-" + roff(o.shortName) + " \", \" \\-\\-" + roff(o.longName) + "\n" + roff(o.text) + "\n";
    page += ".TP\n.I FILE\n" + roff(words::fileArgument()) + "\n";
    page += ".SH EXIT STATUS\n";
    for (const words::ExitStatus& e : words::exitStatuses())
        page += ".TP\n.B " + std::to_string(e.status) + "\n" + roff(e.when) + "\n";
    std::fputs(page.c_str(), stdout);
}

void description() {
    // A control file's line holds a leading space besides its text, and stays under 80.
    constexpr std::size_t kWidth = 76;
    std::printf("%s\n", std::string(words::kSynopsis).c_str());
    std::printf("%s\n", words::wrapped(words::kPlay, kWidth).c_str());
    std::printf("\n%s\n", words::wrapped(words::waysIn(), kWidth).c_str());
}

void metainfo() {
    std::printf("<p>%s</p>\n<p>%s</p>\n", xml(words::kPlay).c_str(), xml(words::waysIn()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc >= 2 ? argv[1] : "";
    if (what == "--manual" && argc == 3) {
        manual(argv[2]);
    } else if (what == "--description" && argc == 2) {
        description();
    } else if (what == "--summary" && argc == 2) {
        std::printf("%s\n", std::string(words::kSummary).c_str());
    } else if (what == "--metainfo" && argc == 2) {
        metainfo();
    } else {
        std::fputs("usage: tavelo-words --manual VERSION | --description | --summary | --metainfo\n", stderr);
        return 2;
    }
    return 0;
}
