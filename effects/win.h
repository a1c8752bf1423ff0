// The win sequence: the congratulation, then the finish picture over the board.
#pragma once

#include "board/state.h"

namespace effects {

// One tick per win: spells "CONGRATULATION" into the message line in a large font,
// shows the laughing face, and sets the finish picture 30 seconds ahead.
void Timer2_Timer(board::BoardState& s, const board::MainControls& c);

// Paints every other tile's slice of the finish picture; its interval says which half.
void Timer1_Timer(board::BoardState& s, const board::MainControls& c);

}  // namespace effects
