// The built-in pictures, loaded once from the game's resources.
#pragma once

#include "platform/picture.h"

namespace windows::pictures {

// The game's icon, 32 x 32 and 16 x 16; and the same drawn at twice the size, 64 x 64 for
// a 2x screen's 32 (whose 16 is the 32 of the first).
inline constexpr const char* kIconResource = ":/pictures/tavelo.ico";
inline constexpr const char* kIconDoubledResource = ":/pictures/tavelo@2x.ico";

// Each picture carries the same picture drawn at twice its size, which a 2x screen shows.
const platform::Picture& icon();      // the smiley icon, 32 x 32
const platform::Picture& puzzle();    // the built-in puzzle picture
const platform::Picture& finish();    // the finish smiley
const platform::Picture& mascot(int frame);  // frames 0 to 5
const platform::Picture& mailbox();   // the About window's mailbox icon

}  // namespace windows::pictures
