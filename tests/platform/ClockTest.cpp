// The clock seam: GetTickCount, GetTickCount64 and Sleep follow the installed clock, and the virtual clock
// that tests install.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Ticks.h"
#include "platform/VirtualClock.h"

namespace {

TEST(Clock, TicksAndSleepGoThroughTheInstalledClock) {
    VirtualClock clock(5000);
    Clock* previous = SetClock(&clock);
    EXPECT_EQ(previous, nullptr) << "the system's clock was in use";
    EXPECT_EQ(&CurrentClock(), &clock);
    EXPECT_EQ(GetTickCount64(), 5000u);
    EXPECT_EQ(GetTickCount(), 5000u);
    Sleep(250);
    EXPECT_EQ(GetTickCount64(), 5250u) << "a sleep moves the virtual time on at once";
    clock.Advance(1000);
    EXPECT_EQ(GetTickCount(), 6250u);
    EXPECT_EQ(SetClock(previous), &clock);
    EXPECT_NE(&CurrentClock(), &clock) << "null restores the system's clock";
}

TEST(Clock, InstallsNestAndComeBackInOrder) {
    VirtualClock outer(100);
    VirtualClock inner(200);
    Clock* system = SetClock(&outer);
    EXPECT_EQ(SetClock(&inner), &outer);
    EXPECT_EQ(GetTickCount64(), 200u);
    Sleep(5);
    EXPECT_EQ(SetClock(&outer), &inner);
    EXPECT_EQ(GetTickCount64(), 100u) << "the outer clock did not move while the inner one was installed";
    EXPECT_EQ(inner.TickCount(), 205u);
    EXPECT_EQ(SetClock(system), &outer);
}

// The 32-bit count wraps like the old tick counter; the difference of two readings stays exact.
TEST(Clock, TickCountWrapsAt32BitsAndDifferencesStayExact) {
    const struct {
        uint64_t start;
        uint32_t sleep;
        uint32_t after;
    } cases[] = {
        {0xFFFFFFF0ull, 0x20, 0x10},
        {0xFFFFFFFFull, 1, 0},
        {0x1FFFFFFFFull, 2, 1},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        VirtualClock clock(c.start);
        Clock* previous = SetClock(&clock);
        const uint32_t t0 = GetTickCount();
        Sleep(c.sleep);
        const uint32_t t1 = GetTickCount();
        EXPECT_EQ(t1, c.after) << c.start;
        EXPECT_EQ(t1 - t0, c.sleep) << c.start;
        EXPECT_EQ(GetTickCount64(), c.start + c.sleep) << "the 64-bit count does not wrap";
        SetClock(previous);
    }
}

// Threads that sleep at the same time each move the clock on by their own sleep, and none is lost.
TEST(Clock, VirtualClockCountsEverySleepOfEveryThread) {
    VirtualClock clock;
    Clock* previous = SetClock(&clock);
    constexpr int kThreads = 4;
    constexpr int kSleeps = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kSleeps; ++i) {
                Sleep(static_cast<uint32_t>(t + 1));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(clock.TickCount(), static_cast<uint64_t>(kSleeps) * (1 + 2 + 3 + 4));
    SetClock(previous);
}

}  // namespace
