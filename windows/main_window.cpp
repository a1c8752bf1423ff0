// The main window: its making, its start-up and the handlers that forward to the game.
#include "windows/main_window.h"

#include "board/moves.h"
#include "board/new_game.h"
#include "effects/blinker.h"
#include "effects/mascot.h"
#include "effects/win.h"
#include "windows/about_window.h"
#include "windows/picture_chooser.h"
#include "windows/pictures.h"

#include <cassert>
#include <string>
#include <utility>

namespace windows {

namespace {
const ControlRow& row(std::string_view name) { return rowOf(kForm1Layout, name); }

// Finds a timer's row by name for the constructor's initialisers. An unknown name asserts; with
// assertions compiled out it yields the first row, which is Timer1's: 150 ms and not enabled.
const TimerRow& timer(std::string_view name) {
    for (const TimerRow& t : kForm1Timers)
        if (t.name == name) return t;
    assert(false && "a timer the timer table does not name");
    return kForm1Timers[0];
}
// Builds the name of a control array's element as kForm1Layout spells it: "Picture1" and 3 give
// "Picture1(3)".
std::string indexed(const char* name, int n) { return std::string(name) + "(" + std::to_string(n) + ")"; }

// Keeps what follows the last slash: "/pics/cat.bmp" gives "cat.bmp". A path without a slash comes
// back whole, and one that ends in a slash gives an empty string.
std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// Only a missing file named from outside gets its own sentence here; every other case takes its
// reason from platform::describe.
std::string pictureFailedText(const std::string& path, platform::PictureError e, NameFrom name) {
    const std::string why = e == platform::PictureError::Missing && name == NameFrom::Outside
                                ? "There is no file of that name."
                                : platform::describe(e);
    return "\"" + platform::legible(fileNameOf(path)) + "\" cannot be used as a picture.\n" + why;
}

// Shows the whole path, where pictureFailedText cuts it down to the file's name.
std::string folderFailedText(const std::string& folder, platform::FolderError e) {
    return "The folder \"" + platform::legible(folder) + "\" cannot be opened.\n" + platform::describe(e);
}

std::string driveFailedText(const std::string& drive, platform::FolderError e) {
    return "The drive \"" + platform::legible(drive) + "\" cannot be opened.\n" + platform::describe(e);
}

// The box takes its caption from the window it stands over: "Select File" over the chooser,
// "Tavelo" over the main window.
void pictureFailed(const std::string& path, platform::PictureError e, NameFrom name, const platform::Form& from) {
    platform::MsgBox(pictureFailedText(path, e, name), 0, from.Caption(), from);
}

// The timers are given the parameter clock because clock_ is declared after them and is not bound
// yet when they are built. Picture1 and Image1 start as null pointers, so createControls has to
// run before connectHandlers, which dereferences the tiles. Both clock and rnd are kept by
// reference and must outlive the window.
Form1::Form1(platform::Scheduler& clock, platform::Random& rnd)
    : form(platform::FormStyle{kForm1ClientWidth, kForm1ClientHeight, true}),
      Picture1{},
      Picture2(form),
      Picture3(form),
      Picture4(form),
      Picture5(form),
      Command1(form),
      Command2(form),
      Command3(form),
      Image1{},
      Label1(form),
      Timer1(clock, timer("Timer1").interval, timer("Timer1").enabled),
      Timer2(clock, timer("Timer2").interval, timer("Timer2").enabled),
      Timer3(clock, timer("Timer3").interval, timer("Timer3").enabled),
      Timer4(clock, timer("Timer4").interval, timer("Timer4").enabled),
      clock_(clock),
      rnd_(rnd) {
    createControls();
    createMenus();
    connectHandlers();
    Form_Load();
}

// Defined here because the header only declares Form2 and Form3, and the unique_ptr members need
// the complete types to delete them.
Form1::~Form1() = default;

void Form1::createControls() {
    form.setCaption("Tavelo");
    form.setBackColor(platform::rgb(0, 0, 192));
    form.setIcon({pictures::kIconResource, pictures::kIconDoubledResource});
    form.setMousePointer(int(platform::Pointer::Icon));

    for (int n = 0; n < board::kTiles; ++n) {
        Picture1[n] = std::make_unique<platform::PictureBox>(form);
        place(*Picture1[n], row(indexed("Picture1", n)));
        Picture1[n]->setAutoRedraw(true);
    }
    Picture1[board::kBlank]->setMousePointer(platform::Pointer::Custom);
    place(Picture2, row("Picture2"));
    Picture2.setAutoRedraw(true);

    place(Command1, row("Command1"));
    Command1.setCaption("&Start/New");
    place(Command2, row("Command2"));
    Command2.setCaption("&ChangePicture");
    place(Command3, row("Command3"));
    Command3.setCaption("&End");

    // These three are invisible in the layout table and serve as stores of pictures. Form_Activate
    // takes the Width and Height of Picture3 or Picture4 as the extent of the picture to copy, so
    // the box has to follow its picture's size.
    for (platform::PictureBox* store : {&Picture3, &Picture4, &Picture5}) {
        store->setAutoRedraw(true);
        store->setAutoSize(true);
    }
    place(Picture3, row("Picture3"));
    place(Picture4, row("Picture4"));
    Picture4.setPicture(pictures::puzzle());
    place(Picture5, row("Picture5"));
    Picture5.setPicture(pictures::finish());

    // Made in index order, so that a higher frame lies on top of a lower one.
    for (int n = 0; n < 6; ++n) {
        // All six frames share one place and size, and in the layout table only frame 0 starts
        // visible.
        Image1[n] = std::make_unique<platform::Image>(form);
        place(*Image1[n], row(indexed("Image1", n)));
        Image1[n]->setPicture(pictures::mascot(n));
    }

    place(Label1, row("Label1"));
    Label1.setAutoSize(true);
    Label1.setAlignment(platform::Alignment::Center);
    Label1.setBackStyle(platform::BackStyle::Transparent);
    Label1.setForeColor(platform::rgb(255, 0, 0));
    Label1.setBackColor(platform::kSystemWindow);
    Label1.setCaption("");

    // Tab visits the tiles in index order, then the preview, then the three buttons.
    std::vector<platform::Control*> tabs;
    for (auto& tile : Picture1) tabs.push_back(tile.get());
    tabs.insert(tabs.end(), {&Picture2, &Command1, &Command2, &Command3});
    form.setTabOrder(tabs);

    // These are plain pointers into this object, handed to the board and effects functions, and
    // they own nothing. They can be filled only once the tiles and frames exist, and would dangle
    // if one of those were replaced later or the Form1 were moved.
    for (int n = 0; n < board::kTiles; ++n) controls_.Picture1[n] = Picture1[n].get();
    controls_.Picture3 = &Picture3;
    controls_.Picture4 = &Picture4;
    controls_.Picture5 = &Picture5;
    for (int n = 0; n < 6; ++n) controls_.Image1[n] = Image1[n].get();
    controls_.Label1 = &Label1;
    controls_.Timer1 = &Timer1;
    controls_.Timer2 = &Timer2;
    controls_.Timer3 = &Timer3;
    controls_.Timer4 = &Timer4;
}

void Form1::createMenus() {
    form.addMenu("&Game");
    form.addMenuEntry("&New", "F1").onClick = [this] { menuNew_Click(); };
    form.addMenuEntry("&ChangePicture", "F2").onClick = [this] { menuchange_Click(); };
    form.addMenuEntry("-");
    form.addMenuEntry("&Quit", "Ctrl+Q").onClick = [this] { menuQuit_Click(); };
    form.addMenu("&Option");
    form.addMenuEntry("&About Tavelo").onClick = [this] { menuabout_Click(); };
}

void Form1::connectHandlers() {
    form.onActivate = [this] { Form_Activate(); };
    form.onKeyDown = [this](int key, int shift) { Form_KeyDown(key, shift); };
    form.onClose = [this] { Form_Unload(); };
    form.onDropFiles = [this](const std::vector<std::string>& paths) { Form_DropFiles(paths); };
    Command1.onClick = [this] { Command1_Click(); };
    Command2.onClick = [this] { Command2_Click(); };
    Command3.onClick = [this] { Command3_Click(); };
    Picture2.onClick = [this] { Picture2_Click(); };
    // The index is captured by value, so each tile's handler keeps its own number after the loop
    // has ended.
    for (int n = 0; n < board::kTiles; ++n)
        Picture1[n]->onClick = [this, n] { Picture1_Click(static_cast<std::int16_t>(n)); };
    Timer1.onTimer = [this] { Timer1_Timer(); };
    Timer2.onTimer = [this] { Timer2_Timer(); };
    // Timer3 is enabled from its construction, but it has no handler of ours until this line.
    Timer3.onTimer = [this] { Timer3_Timer(); };
    Timer4.onTimer = [this] { Timer4_Timer(); };
}

void Form1::start() {
    form.Show();
    Picture1[0]->SetFocus();
}

// While default_ is True, Form_Activate previews the built-in picture in Picture4; takePicture
// turns it False once a player's picture has loaded.
void Form1::Form_Load() { state.default_ = platform::True; }

// Runs at each activation, and takePicture also calls it directly. The three positions equal the
// tops of the tile rows in kForm1Layout.
void Form1::Form_Activate() {
    state.pos = {240, 1240, 2240};
    Picture2.Cls();
    const platform::PictureBox& source = state.default_ ? Picture4 : Picture3;
    const float width = source.Width();
    const float height = source.Height();
    // Stretches the whole source over the preview's full 1815 by 1935 without keeping its
    // proportions: a source of 3630 by 1935 is halved in width only.
    Picture2.PaintPicture(source.picture(), 0, 0, 1815, 1935, 0, 0, width, height);
}

void Form1::Form_KeyDown(int KeyCode, int Shift) {
    (void)Shift;
    // Printed as the classic runtime prints a number: a sign place before it, a blank
    // after it, then a new line.
    form.Print(" " + std::to_string(KeyCode) + " ");
}

// Closing the main window ends the program, as the End button and the Quit entry do.
void Form1::Form_Unload() { platform::End(); }

void Form1::Command1_Click() { board::Command1_Click(state, controls_, rnd_); }

// Keeps at most one chooser. One that is still loaded is shown again with its state intact;
// otherwise the old object is destroyed before a new one is built.
void Form1::Command2_Click() {
    if (!chooser_ || !chooser_->form.isLoaded()) {
        chooser_.reset();
        chooser_ = std::make_unique<Form3>(*this);
        chooser_->form.onUnloaded = [this] {
            // The test spares a chooser that is loaded, so a notice that arrives when chooser_
            // already holds a new window does not destroy it.
            if (chooser_ && !chooser_->form.isLoaded()) chooser_.reset();
        };
    }
    chooser_->form.Show();
}

void Form1::Command3_Click() { platform::End(); }

// Follows the same scheme as Command2_Click: one About window at a time, reused while loaded and
// released when unloaded.
void Form1::menuabout_Click() {
    if (!about_ || !about_->form.isLoaded()) {
        about_.reset();
        about_ = std::make_unique<Form2>();
        about_->form.onUnloaded = [this] {
            if (about_ && !about_->form.isLoaded()) about_.reset();
        };
    }
    about_->form.Show();
}

void Form1::Picture1_Click(std::int16_t Index) { board::Picture1_Click(state, controls_, Index); }

// An empty drop is ignored. The name counts as coming from outside, so a missing file is reported
// as never having been there.
void Form1::Form_DropFiles(const std::vector<std::string>& paths) {
    // A drop of several files takes the first.
    if (!paths.empty()) takePicture(paths.front(), NameFrom::Outside, form);
}

bool Form1::takePicture(const std::string& path, NameFrom name, const platform::Form& from) {
    // Loaded before `default` turns False, so that a new game never finds it False while
    // Picture3 holds no picture; a file that has gone bad changes nothing.
    platform::LoadResult loaded = platform::LoadPicture(path);
    // This return comes before the failure message, so a cancelled load is silent. The false
    // result also keeps the chooser open, since it unloads itself only on true.
    if (loaded.error == platform::PictureError::Cancelled) return false;  // taken back while it loaded
    if (!loaded.ok()) {
        pictureFailed(path, loaded.error, name, from);
        return false;
    }
    state.default_ = platform::False;
    // The picture has to be in place before Show below, because activation paints the preview from
    // Picture3 as soon as default_ is False.
    Picture3.setPicture(std::move(loaded.picture));
    for (auto& tile : Picture1) tile->Cls();
    // Shown, the window activates, which paints the preview; the window the player is in
    // already is not activated again, so it is painted here as activation paints it.
    const bool active = form.isActive();
    form.Show();
    if (active) Form_Activate();
    return true;
}

// The four timer handlers only forward. Timer3's effect is given the random source in place of the
// board state. It alone is enabled in kForm1Timers; the others stay idle until something enables
// them.
void Form1::Timer1_Timer() { effects::Timer1_Timer(state, controls_); }
void Form1::Timer2_Timer() { effects::Timer2_Timer(state, controls_); }
void Form1::Timer3_Timer() { effects::Timer3_Timer(controls_, rnd_); }
void Form1::Timer4_Timer() { effects::Timer4_Timer(state, controls_); }

}  // namespace windows
