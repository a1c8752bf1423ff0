// Tavelo: a three-by-three sliding picture puzzle.
#include "platform/application.h"
#include "platform/basics.h"
#include "platform/scheduler.h"
#include "windows/main_window.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    platform::EventLoopScheduler clock;
    platform::Random random(clock);
    windows::Form1 game(clock, random);
    game.start();
    // A picture named on the command line comes in as one chosen in the chooser would, once
    // the window stands painted.
    if (!app.pictureFile()) return app.run();
    return app.run([&] { game.takePicture(*app.pictureFile(), windows::NameFrom::Outside, game.form); });
}
