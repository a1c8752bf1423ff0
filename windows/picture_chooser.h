// The picture chooser: browse drives, folders and picture files, preview one, take it.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "platform/lists.h"
#include "windows/layout.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace windows {

class Form1;

// Where each control of the chooser stands, in the order the Tab key visits them.
inline constexpr ControlRow kForm3Layout[] = {
    // name        left    top     width   height  visible     tab
    {"Drive1",     720,    120,    4455,   330,    true},   // 0  drive list
    {"Dir1",       240,    600,    3135,   1050,   true},   // 1  folder list
    {"File1",      3600,   600,    3015,   1140,   true},   // 2  file list
    {"Combo1",     1080,   2640,   2175,   330,    true},   // 3  the type box
    {"Label1",     240,    2640,   855,    375,    true},   // 4  "File Type"
    {"Label2",     120,    2160,   855,    255,    true},   // 5  "Select File"
    {"Label3",     1080,   2040,   3855,   375,    true},   // 6  the path label
    {"Command2",   5400,   2280,   1335,   375,    true},   // 7  "Ok"
    {"Command3",   5400,   2760,   1335,   375,    true},   // 8  "Close"
    {"Picture1",   1800,   3480,   3000,   2000,   true},   // 9  the preview
    {"Picture2",   5280,   3600,   855,    735,    false},  // 10 the loader
};
inline constexpr float kForm3ClientWidth = 7140;
inline constexpr float kForm3ClientHeight = 5655;

// The types the type box offers, in order.
inline constexpr const char* kPictureTypes[] = {"*.bmp", "*.jpg", "*.gif"};

class Form3 {
public:
    explicit Form3(Form1& main);

    // Handlers, named after control and event.
    void Form_Activate();
    void Drive1_Change();
    void Dir1_Change();
    void Combo1_Click();
    void File1_Click();
    void Command2_Click();
    void Command3_Click();

    platform::Form form;
    platform::DriveList Drive1;
    platform::DirList Dir1;
    platform::FileList File1;
    platform::ComboBox Combo1;
    platform::Label Label1, Label2, Label3;
    platform::CommandButton Command2, Command3;
    platform::PictureBox Picture1, Picture2;

    // The type to select as the window becomes active.
    std::uint8_t sel = 0;

    // Every control of the window by its name in the layout table.
    platform::Control& control(std::string_view name);

private:
    void folderFailed(const std::string& folder, platform::FolderError e);

    Form1& main_;
    // The type last chosen, for an activation that finds typed text in the type box.
    std::uint8_t lastType_ = 0;
};

}  // namespace windows
