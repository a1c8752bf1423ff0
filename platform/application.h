// The program itself: the toolkit's application object, fonts and the event loop.
#pragma once

#include <memory>

namespace platform {

class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    // Runs events until the program ends; the result is the process's exit status.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Registers the stand-ins for the classic fonts the game names; the application object
// calls it, and tests that build windows without one call it themselves.
void registerFontStandIns();

}  // namespace platform
