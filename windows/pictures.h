// The built-in pictures, loaded once from the game's resources.
#pragma once

#include "platform/picture.h"

namespace windows::pictures {

inline constexpr const char* kIconResource = ":/pictures/tavelo.ico";

const platform::Picture& icon();      // the smiley icon, 32 x 32
const platform::Picture& puzzle();    // the built-in puzzle picture
const platform::Picture& finish();    // the finish smiley
const platform::Picture& mascot(int frame);  // frames 0 to 5
const platform::Picture& mailbox();   // the About window's mailbox icon

}  // namespace windows::pictures
