/*
 * Forwards ticks and sleeps to the current clock; the 32-bit count truncates the 64-bit one.
 */
#include "platform/Ticks.h"

#include "platform/Clock.h"

uint32_t GetTickCount() {
    return static_cast<uint32_t>(CurrentClock().TickCount());
}

uint64_t GetTickCount64() {
    return CurrentClock().TickCount();
}

void Sleep(uint32_t milliseconds) {
    CurrentClock().Sleep(milliseconds);
}
