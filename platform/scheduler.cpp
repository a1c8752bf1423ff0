// The scheduler's queue of due ticks and the virtual clock.
#include "platform/scheduler.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace platform {

Scheduler::~Scheduler() = default;

void Scheduler::add(Timer* t) { timers_.push_back(t); }

void Scheduler::remove(Timer* t) { std::erase(timers_, t); }

Micros Scheduler::nextDue() const {
    Micros best = -1;
    for (const Timer* t : timers_)
        if (t->due_ >= 0 && (best < 0 || t->due_ < best)) best = t->due_;
    return best;
}

void Scheduler::fireDue(Micros limit, Micros& current) {
    if (firing_) return;  // a handler that waits in a nested event loop fires nothing more
    firing_ = true;
    for (;;) {
        Timer* next = nullptr;
        for (Timer* t : timers_) {
            if (t->due_ < 0 || t->due_ > limit) continue;
            if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->arming_ < next->arming_))
                next = t;
        }
        if (!next) break;
        current = std::max(current, next->due_);
        // The next tick follows one interval after this one's moment unless the handler
        // restarts it. A tick the event loop ran late is counted from when it ran, so the
        // beats it missed are not made up in a burst.
        next->due_ = current + Micros(next->interval_) * 1000;
        next->arming_ = ++armings_;
        ticking_ = next;
        if (next->onTimer) next->onTimer();
        ticking_ = nullptr;
    }
    firing_ = false;
    changed();
}

void VirtualClock::advance(double ms) {
    assert(ms >= 0);
    const Micros target = now_ + static_cast<Micros>(std::llround(ms * 1000.0));
    fireDue(target, now_);
    now_ = target;
}

bool VirtualClock::advanceToNextTick() {
    const Micros due = nextDue();
    if (due < 0) return false;
    now_ = std::max(now_, due);
    fireDue(now_, now_);
    return true;
}

Timer::Timer(Scheduler& scheduler, int interval, bool enabled)
    : scheduler_(scheduler), interval_(interval), enabled_(enabled) {
    scheduler_.add(this);
    arm();
}

Timer::~Timer() {
    scheduler_.remove(this);
    scheduler_.changed();
}

void Timer::setEnabled(bool on) {
    if (on == enabled_) return;  // enabling a running timer does not restart its count
    enabled_ = on;
    arm();
}

void Timer::setInterval(int ms) {
    interval_ = ms;
    if (enabled_) arm();
}

void Timer::arm() {
    due_ = enabled_ && interval_ > 0 ? scheduler_.now() + Micros(interval_) * 1000 : -1;
    arming_ = ++scheduler_.armings_;
    // Inside a tick the scheduler looks again once the handler is done.
    if (!scheduler_.firing_) scheduler_.changed();
}

}  // namespace platform
