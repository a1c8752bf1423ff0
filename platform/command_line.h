// The game's command line: `tavelo [FILE]`.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Reads the command line before anything of the window system is touched, so that it works
// without a display. --help and --version answer on standard output and end the program with
// status 0; an option the game does not know, or more than one file, is reported on standard
// error and ends it with status 2. The options the toolkit itself reads (-platform, -style,
// -display...) pass through. The result is the picture file named, if any, as given.
std::optional<std::string> readCommandLine(int argc, char** argv);

}  // namespace platform
