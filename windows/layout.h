// A window's layout as data: one row per control, in twips, as the form was designed.
#pragma once

#include <algorithm>
#include <cassert>
#include <span>
#include <string_view>

#include "platform/controls.h"

namespace windows {

struct ControlRow {
    std::string_view name;
    float left, top, width, height;
    bool visible;
};

// The row of the control called `name`; every control a window makes has one.
inline const ControlRow& rowOf(std::span<const ControlRow> layout, std::string_view name) {
    const auto it = std::find_if(layout.begin(), layout.end(), [&](const ControlRow& r) { return r.name == name; });
    assert(it != layout.end());
    return *it;
}

inline void place(platform::Control& control, const ControlRow& row) {
    control.Move(row.left, row.top, row.width, row.height);
    control.setVisible(row.visible);
}

}  // namespace windows
