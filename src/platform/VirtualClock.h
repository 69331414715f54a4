#pragma once
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

// A clock for tests. Its time stands still until a Sleep or Advance moves it on; a Sleep returns at once.
// Any thread may read and move it: the simulated module reads it on the thread that serves its line.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint64_t startMs = 0) : m_now(startMs) {}

    uint64_t TickCount() override { return m_now.load(); }
    void Sleep(uint32_t milliseconds) override { Advance(milliseconds); }

    // Lets time pass, as it does while the program waits for a person or a device.
    void Advance(uint64_t milliseconds) { m_now.fetch_add(milliseconds); }

private:
    std::atomic<uint64_t> m_now;
};
