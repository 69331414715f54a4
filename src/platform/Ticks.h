#pragma once
#include <cstdint>

// Time as the rest of the program sees it, from the installed clock (platform/Clock.h).

// Milliseconds since an arbitrary start, wrapping at 2^32. Differences of two
// readings taken less than 49 days apart are exact in unsigned arithmetic.
uint32_t GetTickCount();

// The same count without the wrap, for timers that may run for longer.
uint64_t GetTickCount64();

// Sleeps the calling thread.
void Sleep(uint32_t milliseconds);
