#pragma once
#include <cstdint>
#include <functional>

class CCommunication;

// Time the sensor needs after it is switched on before it can tell whether a finger lies on it.
constexpr uint32_t SENSOR_SETTLE_MS = 50;

enum class FingerWait { Captured, Stopped, LinkFailed };

// Polls the module for a capture, back to back, until it takes one, a stop is asked for or an exchange
// fails; any other answer means no finger yet. stopRequested is asked before every poll (the window pumps
// its events there, so that Stop gets through).
FingerWait WaitForFinger(CCommunication& link, const std::function<bool()>& stopRequested);

// Milliseconds between two readings of the wrapping tick counter.
int ElapsedMs(uint32_t t0, uint32_t t1);
