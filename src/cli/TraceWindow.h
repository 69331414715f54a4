#pragma once
#include <cstdint>
#include <string>

#include "platform/Window.h"

// --trace: every packet the device link sends or receives, one line each on stderr, decoded by the packet
// decoder of the protocol layer.
class TraceWindow : public IWindowTarget {
public:
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
};

// The wall-clock time of day with milliseconds, "12:00:01.250".
std::string TraceTimeNow();
