// The About window: the game's name and version, its makers and how to reach them.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "windows/layout.h"

namespace windows {

inline constexpr ControlRow kForm2Layout[] = {
    // name        left    top     width   height  visible
    {"Image1",     1560,   240,    480,    480,    true},
    {"Label1",     960,    960,    1785,   240,    true},
    {"Label2",     480,    1320,   855,    255,    true},
    {"Label3",     1560,   1320,   1770,   240,    true},
    {"Image2",     240,    1680,   480,    480,    true},
    {"Label4",     720,    1920,   435,    210,    true},
    {"Label5",     1320,   1920,   1320,   210,    true},
    {"Command1",   1200,   2280,   1215,   375,    true},
};
inline constexpr float kForm2ClientWidth = 3600;
inline constexpr float kForm2ClientHeight = 2775;

inline constexpr const char* kAuthor = "The Tavelo Team";
inline constexpr const char* kAuthorMail = "tavelo@example.org";

class Form2 {
public:
    Form2();

    void Command1_Click();

    platform::Form form;
    platform::Image Image1;
    platform::Label Label1, Label2, Label3;
    platform::Image Image2;
    platform::Label Label4, Label5;
    platform::CommandButton Command1;
};

}  // namespace windows
