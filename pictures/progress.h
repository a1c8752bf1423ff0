// How far a decoder has come with a picture. Inside the decoding process the reports go to
// the game, which ends a decoder that has stopped coming forward; elsewhere they go nowhere.
#pragma once

#include <cstdint>

namespace loader {

// Called by the decoders as they go: `done` units of their plan's work are behind them, in
// the units the check counted the work in (Plan::work). Cheap enough to call for every row.
void progressed(std::int64_t done);

// Called by a decoder just before it hands a library one call that does `units` of its
// plan's work and reports nothing until it returns (a codec decoding a whole picture at
// once). The game then waits as long as that much work may take on a slow machine, rather
// than the usual pause without headway; the decoder's next report ends the wait. Not for
// every row: once before each such call.
void stepAhead(std::int64_t units);

// Where the reports go; none until they are set.
using ProgressSink = void (*)(std::int64_t done);
void setProgressSink(ProgressSink sink);
using StepSink = void (*)(std::int64_t units);
void setStepSink(StepSink sink);

}  // namespace loader
