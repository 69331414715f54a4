#pragma once
#include <cstdint>

// A window that receives synchronous messages. The dialogs implement it; SendMessage calls it directly on
// the calling thread and returns what it returns.
class IWindowTarget {
public:
    virtual ~IWindowTarget() = default;
    virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

using HWND = IWindowTarget*;

constexpr uint32_t WM_USER = 0x0400;

// Delivers the message at once; a null target receives nothing and yields 0.
intptr_t SendMessage(HWND target, uint32_t message, uintptr_t wParam, intptr_t lParam);
