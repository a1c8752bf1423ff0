// The game's scheduler: a single precise Qt timer pumping the queue of due ticks.
#include "platform/scheduler.h"
#include "platform/widgets_p.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace platform {

namespace {
Micros steadyMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
// A tick handled later than this is counted from when it really ran, so that a
// stalled event loop does not make up for lost ticks in a burst.
constexpr Micros kMaxCatchUp = 50'000;

int held = 0;
constexpr int kHeldRetryMs = 10;
}  // namespace

TimersHeld::TimersHeld() { ++held; }
TimersHeld::~TimersHeld() { --held; }

void postWhenFree(QObject* context, std::function<void()> f) {
    QMetaObject::invokeMethod(context, [context, f = std::move(f)]() mutable {
        if (held > 0) {
            QTimer::singleShot(kHeldRetryMs, context, [context, f = std::move(f)]() mutable {
                postWhenFree(context, std::move(f));
            });
            return;
        }
        f();
    }, Qt::QueuedConnection);
}

struct EventLoopScheduler::Impl {
    QTimer wake;
    Micros tickMoment = 0;
};

EventLoopScheduler::EventLoopScheduler() : d_(std::make_unique<Impl>()) {
    d_->wake.setSingleShot(true);
    d_->wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&d_->wake, &QTimer::timeout, [this] { pump(); });
}

EventLoopScheduler::~EventLoopScheduler() = default;

Micros EventLoopScheduler::now() const { return ticking() ? d_->tickMoment : steadyMicros(); }

void EventLoopScheduler::pump() {
    if (held > 0) {
        // Asked again shortly; the ticks fire once nothing holds them.
        d_->wake.start(kHeldRetryMs);
        return;
    }
    const Micros real = steadyMicros();
    d_->tickMoment = real;
    const Micros due = nextDue();
    // Ticks keep their own moments, which keeps the beats free of drift, unless the
    // loop was held up for long.
    if (due >= 0 && real - due < kMaxCatchUp) d_->tickMoment = due;
    fireDue(real, d_->tickMoment);
}

void EventLoopScheduler::changed() {
    if (!d_) return;
    const Micros due = nextDue();
    if (due < 0) {
        d_->wake.stop();
        return;
    }
    const Micros wait = std::max<Micros>(0, due - steadyMicros());
    // Qt timers count whole milliseconds; round up so that the pump never wakes early.
    d_->wake.start(static_cast<int>((wait + 999) / 1000));
}

}  // namespace platform
