#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The name kept to one path component.
std::string FileName(const std::string& name) {
    std::string file;
    for (char c : name) {
        file += c == '/' ? '_' : c;
    }
    return file;
}

// Opens the lock file without following a link and without waiting on whatever stands there; only a
// regular file of this user will do. -1 with errno set otherwise.
int OpenLockFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
    } else if (info.st_uid != geteuid()) {
        error = EPERM;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

InstanceLock::~InstanceLock() {
    Release();
}

std::string InstanceLock::LockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/" + FileName(name) + ".lock";
    }
    // /tmp is shared by every user: the user ID in the name keeps one user's copy from stopping another's.
    return "/tmp/" + FileName(name) + "-" + std::to_string(geteuid()) + ".lock";
}

LockResult InstanceLock::Acquire(const std::string& name) {
    Release();
    LockResult result;
    result.path = LockPath(name);
    const int fd = OpenLockFile(result.path);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        result.error = errno;
        close(fd);
        if (result.error == EWOULDBLOCK) {
            result.state = LockState::HeldByOther;
            result.error = 0;
        }
        return result;
    }
    m_fd = fd;
    result.state = LockState::Acquired;
    return result;
}

void InstanceLock::Release() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}
