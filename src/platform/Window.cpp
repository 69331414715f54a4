/*
 * Delivers a message by calling the target's WindowProc directly.
 */
#include "platform/Window.h"

intptr_t SendMessage(HWND target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return target ? target->WindowProc(message, wParam, lParam) : 0;
}
