#include "sim/SimPtyLink.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Device numbers of the pseudo-terminals' terminal side (UNIX98_PTY_SLAVE_MAJOR and the ranges after it).
constexpr unsigned PTY_SLAVE_MAJOR_FIRST = 136;
constexpr unsigned PTY_SLAVE_MAJOR_LAST = 143;

// Where the link points; empty when it is no link or cannot be read.
std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof(target));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target)) {
        return {};
    }
    return std::string(target, static_cast<size_t>(length));
}

// What stands at a path that is not to be taken, in a few words.
std::string Describe(const struct stat& info, const std::string& path) {
    if (S_ISREG(info.st_mode)) {
        return "a regular file is there";
    }
    if (S_ISDIR(info.st_mode)) {
        return "a folder is there";
    }
    if (S_ISLNK(info.st_mode)) {
        return "a symbolic link to " + LinkTarget(path) + ", not to a pseudo-terminal, is there";
    }
    return "a device, FIFO or socket is there";
}

std::string Failed(const char* step, int error) {
    return std::string(step) + ": " + std::strerror(error);
}

}  // namespace

bool IsLinkToPty(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return false;
    }
    // A terminal that is gone leaves a link into /dev/pts/ that points nowhere; it is still one of ours.
    if (LinkTarget(path).rfind("/dev/pts/", 0) == 0) {
        return true;
    }
    struct stat device {};
    return stat(path.c_str(), &device) == 0 && S_ISCHR(device.st_mode) &&
           major(device.st_rdev) >= PTY_SLAVE_MAJOR_FIRST && major(device.st_rdev) <= PTY_SLAVE_MAJOR_LAST;
}

SimPtyLink::~SimPtyLink() {
    Remove();
}

std::string SimPtyLink::Create(const std::string& path, const std::string& target) {
    Remove();
    if (path.empty()) {
        return "no path given";
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return Failed("cannot look at it", errno);
        }
        // Fails rather than replaces whatever appeared there meanwhile.
        if (symlink(target.c_str(), path.c_str()) != 0) {
            return Failed("cannot make the link", errno);
        }
    } else if (IsLinkToPty(path)) {
        // A new link beside it takes its place in one step, so the path never stands empty.
        const std::string fresh = path + ".whorlix-sim-" + std::to_string(getpid());
        if (symlink(target.c_str(), fresh.c_str()) != 0) {
            return Failed("cannot make the link", errno);
        }
        if (!IsLinkToPty(path)) {
            unlink(fresh.c_str());
            return "what stood there changed meanwhile; it is left alone";
        }
        if (rename(fresh.c_str(), path.c_str()) != 0) {
            const int error = errno;
            unlink(fresh.c_str());
            return Failed("cannot replace the link", error);
        }
    } else {
        return Describe(info, path) + "; it is left alone";
    }
    m_path = path;
    m_target = target;
    return {};
}

void SimPtyLink::Remove() {
    if (m_path.empty()) {
        return;
    }
    if (LinkTarget(m_path) == m_target) {
        unlink(m_path.c_str());
    }
    m_path.clear();
    m_target.clear();
}
