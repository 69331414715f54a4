#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32 like the old tick counter. Differences of two
// readings taken less than 49 days apart are exact in unsigned arithmetic.
uint32_t GetTickCount();

// Sleeps the calling thread.
void Sleep(uint32_t milliseconds);
