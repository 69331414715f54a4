#pragma once
#include "protocol/LinkState.h"

class CCommunication;

// For the exchanges that put the module back once a stop was asked for (the sensor switched off, a setting
// restored). While it lives, a raised stop no longer cuts the link's waits short, and each answer is waited
// for a moment only, so that a module that does not answer holds a stopped program no longer than that.
// Without a raised stop it changes nothing.
class StopCleanup {
public:
    explicit StopCleanup(CCommunication& link);
    ~StopCleanup();
    StopCleanup(const StopCleanup&) = delete;
    StopCleanup& operator=(const StopCleanup&) = delete;

private:
    CCommunication& m_link;
    int m_stopFd;
    LinkTimeouts m_saved;
    bool m_active;
};

// How long an answer is waited for in a StopCleanup.
constexpr uint32_t STOP_CLEANUP_TIMEOUT_MS = 60;
