// The message blinker: the message line shows in a new colour, then hides, for the whole run.
#pragma once

#include "board/state.h"
#include "platform/basics.h"

namespace effects {

// Shows the label for 1000 ms in a random palette colour (never bright white), then
// hides it for 100 ms.
void Timer3_Timer(const board::MainControls& c, platform::Random& rnd);

}  // namespace effects
