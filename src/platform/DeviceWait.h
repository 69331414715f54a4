#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

// How a link's waits on its device may be cut short or shared: a stop event that ends them, a pump that a
// window runs while one lasts (so that its Stop gets through), and a cap on each wait while a stopped
// program puts the module back.
struct DeviceWait {
    // A stop event's descriptor (platform/StopEvent.h), -1 for none.
    int stopFd = -1;
    // Called now and then while a wait lasts; never waits itself. May be empty.
    std::function<void()> pump;
    // 0, or the longest any one request may wait, whatever its own time-out.
    uint32_t capMs = 0;
};

// A wait runs the pump once it has lasted this long, and then this often, in real time.
constexpr uint32_t WAIT_PUMP_AFTER_MS = 50;
constexpr uint32_t WAIT_PUMP_EVERY_MS = 20;

// Runs a wait's pump on its schedule. One per wait, made when the wait begins.
class WaitPacer {
public:
    explicit WaitPacer(const DeviceWait* wait);
    // Runs the pump when it is due.
    void Tick();

private:
    const DeviceWait* m_wait;
    std::chrono::steady_clock::time_point m_next;
};

enum class WaitEnd { Ready, TimedOut, Stopped, Failed };

// Waits in real time until fd (-1: none) is readable, timeoutMs (capped by the wait's cap) has passed, or
// the stop is raised, running the pump on its schedule: the pacer's, when a longer wait made of several
// of these passes one, else one of its own. A null wait waits for the descriptor alone.
WaitEnd WaitReadable(int fd, uint32_t timeoutMs, const DeviceWait* wait, WaitPacer* pacer = nullptr);
