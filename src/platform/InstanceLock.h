#pragma once
#include <string>

// Keeps a second copy of the programs from running: an exclusive lock on a file named after the lock's
// name, in the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp). The lock ends with the object, or
// with the process however it ends.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another holds it or it cannot be taken.
    bool Acquire(const std::string& name);
    void Release();

    // The file that carries the lock of a name.
    static std::string LockPath(const std::string& name);

private:
    int m_fd = -1;
};
