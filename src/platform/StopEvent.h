#pragma once

// A stop that reaches every wait at once: raised from any thread or from a signal handler, it makes its
// descriptor readable, which ends the serial driver's waits (CSerial::SetWakeFd) and the USB polls of the
// links that were given it. It stays raised until cleared.
class StopEvent {
public:
    StopEvent();
    ~StopEvent();
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    // Async-signal-safe.
    void Raise() const;
    void Clear() const;
    bool Raised() const;
    // The descriptor to poll for POLLIN; -1 when the system gave none (then nothing wakes early).
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Whether the descriptor of a stop event is readable now; false for -1.
bool StopFdRaised(int fd);
