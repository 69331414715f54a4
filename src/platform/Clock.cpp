#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SystemClock : public Clock {
public:
    uint64_t TickCount() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

// Read on every thread that waits, written by the thread that installs a clock.
std::atomic<Clock*> g_installed{nullptr};

}  // namespace

Clock* SetClock(Clock* clock) {
    return g_installed.exchange(clock);
}

Clock& CurrentClock() {
    // Never destroyed: threads of objects with static lifetime may still ask for the time while the
    // program exits.
    static auto* system = new SystemClock;
    Clock* installed = g_installed.load();
    return installed != nullptr ? *installed : *system;
}
