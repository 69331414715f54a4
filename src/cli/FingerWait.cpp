/*
 * Polls the module for a finger capture until it succeeds, a stop is asked for or the link fails,
 * and measures tick intervals.
 */
#include "cli/FingerWait.h"

#include "cli/Interrupt.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"

FingerWait WaitForFinger(CCommunication& link) {
    for (;;) {
        if (StopRequested()) {
            return FingerWait::Stopped;
        }
        const int result = link.CaptureImage();
        if (result == 0) {
            return FingerWait::Captured;
        }
        if (result == COMM_FAILED) {
            return FingerWait::LinkFailed;
        }
    }
}

int ElapsedMs(unsigned t0, unsigned t1) {
    // Unsigned subtraction wraps, so t0 = UINT_MAX - 9 and t1 = 5 still give 15.
    return static_cast<int>(t1 - t0);
}
