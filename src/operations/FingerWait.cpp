/*
 * Polls the module for a finger capture and measures tick differences.
 */
#include "operations/FingerWait.h"

#include "protocol/Commands.h"
#include "protocol/Communication.h"

FingerWait WaitForFinger(CCommunication& link, const std::function<bool()>& stopRequested) {
    for (;;) {
        // When stopRequested is empty it is never called, so the wait ends only on a capture or a
        // failed exchange.
        if (stopRequested && stopRequested()) {
            return FingerWait::Stopped;
        }
        const int result = link.CaptureImage();
        if (result == 0) {
            return FingerWait::Captured;
        }
        if (result == COMM_FAILED) {
            // A stop may have cut the exchange short.
            return stopRequested && stopRequested() ? FingerWait::Stopped : FingerWait::LinkFailed;
        }
    }
}

int ElapsedMs(uint32_t t0, uint32_t t1) {
    // Unsigned subtraction wraps, so t0 = 0xFFFFFFF0 and t1 = 0x10 give 32.
    return static_cast<int>(t1 - t0);
}
