// The main window: the board, the preview, the buttons, the mascot and the four timers.
#pragma once

#include "board/state.h"
#include "platform/basics.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/lists.h"
#include "platform/scheduler.h"
#include "windows/layout.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace windows {

// Where each control of the main window stands when the window is made.
inline constexpr ControlRow kForm1Layout[] = {
    // name            left    top     width   height  visible
    {"Picture1(0)",    240,    240,    1000,   1000,   true},
    {"Picture1(1)",    1245,   240,    1000,   1000,   true},
    {"Picture1(2)",    2235,   240,    1000,   1000,   true},
    {"Picture1(3)",    240,    1240,   1000,   1000,   true},
    {"Picture1(4)",    1245,   1240,   1000,   1000,   true},
    {"Picture1(5)",    2235,   1240,   1000,   1000,   true},
    {"Picture1(6)",    240,    2240,   1000,   1000,   true},
    {"Picture1(7)",    1245,   2240,   1000,   1000,   true},
    {"Picture1(8)",    2235,   2240,   1000,   1000,   true},
    {"Picture2",       3960,   120,    1815,   1935,   true},
    {"Command1",       4200,   2280,   1215,   375,    true},
    {"Command2",       4200,   2760,   1215,   375,    true},
    {"Command3",       4200,   3240,   1215,   375,    true},
    {"Picture3",       5520,   2880,   615,    855,    false},
    {"Picture4",       360,    4080,   5310,   7170,   false},
    {"Picture5",       240,    240,    3030,   3030,   false},
    {"Image1(0)",      120,    3360,   750,    750,    true},
    {"Image1(1)",      120,    3360,   750,    750,    false},
    {"Image1(2)",      120,    3360,   750,    750,    false},
    {"Image1(3)",      120,    3360,   750,    750,    false},
    {"Image1(4)",      120,    3360,   750,    750,    false},
    {"Image1(5)",      120,    3360,   750,    750,    false},
    {"Label1",         2070,   3360,   75,     210,    true},
};
inline constexpr float kForm1ClientWidth = 6060;
inline constexpr float kForm1ClientHeight = 4125;

// The timers: interval in milliseconds and whether each runs from the start.
struct TimerRow {
    std::string_view name;
    int interval;
    bool enabled;
};
inline constexpr TimerRow kForm1Timers[] = {
    {"Timer1", 150, false},  // reveal of the finish picture
    {"Timer2", 1, false},    // the congratulation
    {"Timer3", 100, true},   // the message blinker
    {"Timer4", 150, false},  // the idle mascot
};

class Form2;
class Form3;

// How the game came by a picture file's name: the player picked it in the chooser, where it
// was listed, or named it from outside (on the command line, or by a drop).
enum class NameFrom { Chooser, Outside };

// Tells the player, in a message box over the window `from` and under its caption, which
// picture file cannot be used and why.
void pictureFailed(const std::string& path, platform::PictureError e, NameFrom name, const platform::Form& from);
// The texts of the game's failure messages: a picture file, a folder, a drive. A file that
// was listed and then went is "not there any more"; a name from outside that leads to no
// file never was.
std::string pictureFailedText(const std::string& path, platform::PictureError e, NameFrom name = NameFrom::Chooser);
std::string folderFailedText(const std::string& folder, platform::FolderError e);
std::string driveFailedText(const std::string& drive, platform::FolderError e);

class Form1 {
public:
    Form1(platform::Scheduler& clock, platform::Random& rnd);
    ~Form1();

    // Loads and shows the window as the program starts.
    void start();

    // Handlers, named after control and event.
    void Form_Load();
    void Form_Activate();
    void Form_KeyDown(int KeyCode, int Shift);
    void Form_Unload();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void menuNew_Click() { Command1_Click(); }
    void menuchange_Click() { Command2_Click(); }
    void menuQuit_Click() { Command3_Click(); }
    void menuabout_Click();
    void Picture2_Click() { Command1_Click(); }
    void Picture1_Click(std::int16_t Index);
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Form_DropFiles(const std::vector<std::string>& paths);

    // Makes the picture file at `path` the puzzle picture, the one way in for the chooser's
    // "Ok", the command line and a drop: `default` False, the picture into Picture3, the nine
    // tiles wiped, and the window shown with its preview painted from the picture. A file
    // that cannot be used changes nothing: the player is told why in a message over the
    // window `from`, and the result is false.
    bool takePicture(const std::string& path, NameFrom name, const platform::Form& from);

    board::BoardState state;
    platform::Form form;
    std::array<std::unique_ptr<platform::PictureBox>, board::kTiles> Picture1;
    platform::PictureBox Picture2, Picture3, Picture4, Picture5;
    platform::CommandButton Command1, Command2, Command3;
    std::array<std::unique_ptr<platform::Image>, 6> Image1;
    platform::Label Label1;
    platform::Timer Timer1, Timer2, Timer3, Timer4;

    const board::MainControls& controls() const { return controls_; }
    platform::Random& random() { return rnd_; }
    Form3* chooser() const { return chooser_.get(); }
    Form2* about() const { return about_.get(); }

private:
    void createControls();
    void createMenus();
    void connectHandlers();

    platform::Scheduler& clock_;
    platform::Random& rnd_;
    board::MainControls controls_;
    std::unique_ptr<Form3> chooser_;
    std::unique_ptr<Form2> about_;
};

}  // namespace windows
