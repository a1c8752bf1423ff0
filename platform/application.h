// The program itself: the toolkit's application object, fonts and the event loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Application {
public:
    // Reads the command line (which may end the program, see command_line.h), then opens the
    // display; where no display can be opened it says so in one line on standard error and
    // ends the program with status 1.
    Application(int& argc, char** argv);
    ~Application();
    // Runs events until the program ends; the result is the process's exit status.
    // `first`, when given, runs once the loop has started, after what is already waiting
    // (the windows shown and painted).
    int run(std::function<void()> first = {});
    // The picture file named on the command line, if any.
    const std::optional<std::string>& pictureFile() const { return pictureFile_; }

private:
    struct Impl;
    std::optional<std::string> pictureFile_;
    std::unique_ptr<Impl> d_;
};

// Registers the stand-ins for the classic fonts the game names; the application object
// calls it, and tests that build windows without one call it themselves.
void registerFontStandIns();

}  // namespace platform
