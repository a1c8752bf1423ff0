// Timers and the scheduler they run on: Qt's event loop in the game, a virtual clock in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Timer;

// Time in microseconds on the scheduler's own clock.
using Micros = std::int64_t;

// Keeps the game's timers and fires each when it is due, in time order, one handler
// at a time and each to its end. Only a scheduler reads the clock.
class Scheduler {
public:
    virtual ~Scheduler();

    // The clock reading; inside a tick it is the moment the tick was due.
    virtual Micros now() const = 0;

    // The timer whose tick is being handled, or none.
    const Timer* ticking() const { return ticking_; }

protected:
    // Fires every tick due at or before `limit`, advancing `current` to each tick's moment.
    void fireDue(Micros limit, Micros& current);
    // The earliest moment any enabled timer is due, or -1 when none is.
    Micros nextDue() const;
    // A timer was enabled, disabled or given a new interval.
    virtual void changed() = 0;

private:
    friend class Timer;
    void add(Timer* t);
    void remove(Timer* t);

    std::vector<Timer*> timers_;
    const Timer* ticking_ = nullptr;
    std::uint64_t armings_ = 0;
    bool firing_ = false;
};

// Virtual time for tests: nothing happens until advance() is called, and then every
// tick that falls in the span fires at its own moment.
class VirtualClock final : public Scheduler {
public:
    Micros now() const override { return now_; }
    // Lets `ms` milliseconds pass.
    void advance(double ms);
    // Lets time pass up to the next tick of any timer and fires it; false if none is due.
    bool advanceToNextTick();

private:
    void changed() override {}
    Micros now_ = 0;
};

// The game's scheduler: one precise Qt timer that wakes the pump at the next due tick.
class EventLoopScheduler final : public Scheduler {
public:
    EventLoopScheduler();
    ~EventLoopScheduler() override;
    Micros now() const override;

private:
    void changed() override;
    void pump();

    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A timer control. The interval is in milliseconds; storing it into an enabled timer
// restarts its count, and enabling starts a count of the current interval.
class Timer {
public:
    explicit Timer(Scheduler& scheduler, int interval = 0, bool enabled = false);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    int Interval() const { return interval_; }
    void setInterval(int ms);

    std::function<void()> onTimer;

private:
    friend class Scheduler;
    void arm();

    Scheduler& scheduler_;
    int interval_;
    bool enabled_;
    Micros due_ = -1;
    std::uint64_t arming_ = 0;  // breaks ties between timers due at the same moment
};

}  // namespace platform
