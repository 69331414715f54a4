/*
 * Backs the stop with a non-blocking eventfd: raising adds one to its counter, clearing reads the
 * counter back to zero, and a zero-timeout poll tells whether it is raised.
 */
#include "platform/StopEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

StopEvent::StopEvent() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

StopEvent::~StopEvent() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void StopEvent::Raise() const {
    if (m_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof(one));
    }
}

void StopEvent::Clear() const {
    if (m_fd >= 0) {
        uint64_t value = 0;
        // One read returns and zeroes the whole count, so several raises clear at once.
        [[maybe_unused]] const ssize_t n = read(m_fd, &value, sizeof(value));
    }
}

bool StopEvent::Raised() const {
    return StopFdRaised(m_fd);
}

bool StopFdRaised(int fd) {
    if (fd < 0) {
        return false;
    }
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
}
