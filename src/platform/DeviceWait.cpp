/*
 * Waits on a device descriptor in real time, polling it together with the stop event's descriptor
 * in slices until it becomes readable, the stop is raised, the deadline passes or poll fails.
 * Between slices, a WaitPacer runs the pump, first once the wait has lasted WAIT_PUMP_AFTER_MS and
 * then every WAIT_PUMP_EVERY_MS. A caller whose long wait is made of several WaitReadable calls
 * can pass one pacer to all of them, so the pump's schedule runs on across those calls instead of
 * restarting with each one.
 */
#include "platform/DeviceWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/StopEvent.h"

using std::chrono::milliseconds;
using std::chrono::steady_clock;

WaitPacer::WaitPacer(const DeviceWait* wait)
    : m_wait(wait), m_next(steady_clock::now() + milliseconds(WAIT_PUMP_AFTER_MS)) {}

void WaitPacer::Tick() {
    if (m_wait == nullptr || !m_wait->pump) {
        return;
    }
    const steady_clock::time_point now = steady_clock::now();
    if (now < m_next) {
        return;
    }
    m_next = now + milliseconds(WAIT_PUMP_EVERY_MS);
    m_wait->pump();
}

WaitEnd WaitReadable(int fd, uint32_t timeoutMs, const DeviceWait* wait, WaitPacer* pacer) {
    if (wait != nullptr && wait->capMs != 0) {
        timeoutMs = std::min(timeoutMs, wait->capMs);
    }
    const int stopFd = wait != nullptr ? wait->stopFd : -1;
    const bool pumped = wait != nullptr && static_cast<bool>(wait->pump);
    // The deadline is fixed once, after the cap, so the time left shrinks across slices and EINTR
    // retries.
    const steady_clock::time_point deadline = steady_clock::now() + milliseconds(timeoutMs);
    WaitPacer ownPacer(wait);
    WaitPacer& paced = pacer != nullptr ? *pacer : ownPacer;
    for (;;) {
        if (StopFdRaised(stopFd)) {
            return WaitEnd::Stopped;
        }
        // duration_cast truncates, so the added 1 makes 0.4 ms left poll for 1 ms rather than 0
        // and spin.
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count() + 1;
        // Only a deadline that has really passed ends the wait.
        if (left <= 1 && steady_clock::now() >= deadline) {
            return WaitEnd::TimedOut;
        }
        // With a pump, no slice is longer than its period.
        const long slice = pumped ? std::min<long>(left, WAIT_PUMP_EVERY_MS) : left;
        // poll ignores a negative descriptor, so an fd or stopFd of -1 simply never fires.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // Holds the timeout within int's range.
        const int rc = poll(fds, 2, static_cast<int>(std::min<long>(slice, 1 << 30)));
        // An interrupted poll loops again with the time left recomputed.
        if (rc < 0 && errno != EINTR) {
            return WaitEnd::Failed;
        }
        // The stop is checked before the device, so it wins when both are ready at once.
        if (rc > 0 && (fds[1].revents & POLLIN) != 0) {
            return WaitEnd::Stopped;
        }
        if (rc > 0 && fds[0].revents != 0) {
            return (fds[0].revents & POLLIN) != 0 ? WaitEnd::Ready : WaitEnd::Failed;
        }
        paced.Tick();
    }
}
