#pragma once
#include <cstdint>

// The source of time behind GetTickCount and Sleep. The system's runs on the monotonic clock; a test
// installs another (VirtualClock) so that pauses, poll intervals and time-outs measured in ticks take no
// real time.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start. Never goes back.
    virtual uint64_t TickCount() = 0;
    // Returns once the clock has moved on by at least this much.
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// Installs a clock for every thread and returns the one it replaces, null when that was the system's.
// Null restores the system's. The clock must outlive every call that may still be made through it.
Clock* SetClock(Clock* clock);

// The installed clock, else the system's.
Clock& CurrentClock();
