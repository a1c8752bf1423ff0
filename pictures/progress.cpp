/*
 * Forwards decoders' reports, on the calling thread, to two separately set process-wide callbacks.
 */
#include "pictures/progress.h"

namespace loader {

namespace {
ProgressSink sink = nullptr;
StepSink stepSink = nullptr;
}  // namespace

void progressed(std::int64_t done) {
    if (sink) sink(done);
}

void stepAhead(std::int64_t units) {
    if (stepSink) stepSink(units);
}

// Null turns these reports off again.
void setProgressSink(ProgressSink s) { sink = s; }

void setStepSink(StepSink s) { stepSink = s; }

}  // namespace loader
