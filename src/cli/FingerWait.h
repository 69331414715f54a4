#pragma once

class CCommunication;

enum class FingerWait { Captured, Stopped, LinkFailed };

// Polls the module for a capture, back to back, until it takes one, a stop is asked for (looked at
// before every poll) or an exchange fails. Any other answer means no finger yet.
FingerWait WaitForFinger(CCommunication& link);

// Milliseconds between two readings of the wrapping tick counter.
int ElapsedMs(unsigned t0, unsigned t1);
