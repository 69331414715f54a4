#pragma once
#include <cstdint>
#include <string>

#include "platform/Window.h"

// --trace: every packet the device link sends or receives, one line each on stderr, decoded by the packet
// decoder of the protocol layer; after each bulk transfer, one line that sums it up.
class TraceWindow : public IWindowTarget {
public:
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    uint64_t m_transferStartMs = 0;
};

// The wall-clock time of day with milliseconds, "12:00:01.250".
std::string TraceTimeNow();
