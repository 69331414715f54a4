#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Files of the kinds a user may pick besides regular ones, and the means to see that the programs neither
// wait on them nor destroy the file that was there when a write fails.
namespace filekinds {

// Runs the call on this thread while a watchdog waits beside it. Should the call still be busy after a
// generous while (waiting in the open of the pipe, say), the watchdog opens the pipe's other end, again
// and again, until the call returns, so that a test of a program that blocks fails instead of hanging.
// True when the call returned on its own.
inline bool ReturnsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& call) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool freed = false;
    // A writer freed this way writes into a pipe that is then closed: no signal may end the test.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            return;
        }
        freed = true;
        while (!done) {
            lock.unlock();
            const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            char drain[4096];
            for (int i = 0; i < 20 && fd >= 0; ++i) {
                while (::read(fd, drain, sizeof(drain)) > 0) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd >= 0) {
                ::close(fd);
            }
            lock.lock();
        }
    });
    call();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    ::sigaction(SIGPIPE, &previous, nullptr);
    return !freed;
}

// Keeps the files this process writes to at most the given size while it lives: a longer write fails as
// on a full disk (with EFBIG, the signal ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_previousAction);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::sigaction(SIGXFSZ, &m_previousAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_previous{};
    struct sigaction m_previousAction {};
    bool m_set = false;
};

// The names in a folder, sorted.
inline std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ContentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool IsFifo(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// The permission bits of a file.
inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The process's umask, read without changing it for good.
inline mode_t CurrentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Bytes this process has read through read calls so far.
inline uint64_t BytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

}  // namespace filekinds
