// The picture chooser: browse drives, folders and picture files, preview one, take it.
#pragma once

#include "platform/controls.h"
#include "platform/form.h"
#include "windows/layout.h"

namespace windows {

class Form1;

inline constexpr float kForm3ClientWidth = 7140;
inline constexpr float kForm3ClientHeight = 5655;

class Form3 {
public:
    explicit Form3(Form1& main);

    platform::Form form;

private:
    Form1& main_;
};

}  // namespace windows
