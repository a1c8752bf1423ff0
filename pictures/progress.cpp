#include "pictures/progress.h"

namespace loader {

namespace {
ProgressSink sink = nullptr;
}

void progressed(std::int64_t done) {
    if (sink) sink(done);
}

void setProgressSink(ProgressSink s) { sink = s; }

}  // namespace loader
