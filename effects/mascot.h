// The idle mascot: a resting face with the prompt, and a flash of another face.
#pragma once

#include "board/state.h"

namespace effects {

// Shows the one of frames 0 to 4 that goes with idle count `ti` and hides the others.
void Pics(const board::MainControls& c, std::int16_t ti);

// Alternates a 2500 ms prompt beat and a 150 ms flash beat, counting idle beats.
void Timer4_Timer(board::BoardState& s, const board::MainControls& c);

}  // namespace effects
