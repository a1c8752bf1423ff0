// How far a decoder has come with a picture. Inside the decoding process the reports go to
// the game, which ends a decoder that has stopped coming forward; elsewhere they go nowhere.
#pragma once

#include <cstdint>

namespace loader {

// Called by the decoders as they go: `done` units of their plan's work are behind them, in
// the units the check counted the work in (Plan::work). Cheap enough to call for every row.
void progressed(std::int64_t done);

// Where the reports go; none until it is set.
using ProgressSink = void (*)(std::int64_t done);
void setProgressSink(ProgressSink sink);

}  // namespace loader
