#pragma once
#include <string>

// What an attempt to take the instance lock found.
enum class LockState {
    Acquired,     // this process holds the lock now
    HeldByOther,  // another process holds it: another copy runs
    Unavailable,  // no lock could be made at all (folder missing or not writable, not a regular file, ...)
};

struct LockResult {
    LockState state = LockState::Unavailable;
    std::string path;  // the lock file tried
    int error = 0;     // errno of the step that failed when Unavailable

    // True only when the lock is this process's.
    explicit operator bool() const { return state == LockState::Acquired; }
};

// Keeps a second copy of the programs from running: an exclusive lock on a file named after the lock's
// name, kept per user: in the user's runtime folder ($XDG_RUNTIME_DIR), else in /tmp under a name that
// carries the user ID. The lock ends with the object, or with the process however it ends.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    LockResult Acquire(const std::string& name);
    void Release();

    // The file that carries the lock of a name for the current user.
    static std::string LockPath(const std::string& name);

private:
    int m_fd = -1;
};
