#include "ScriptedSerialModule.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// How long the thread naps while neither side has anything to do.
constexpr long kNapNs = 100'000;
// Without a view of the host's thread: the quiet time that counts as a wait. With one, a quiet time so
// long that the host cannot be doing anything else: nothing must wait for the host's time-outs.
constexpr auto kQuietWait = std::chrono::milliseconds(5);
constexpr auto kLongQuiet = std::chrono::milliseconds(250);

void MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

}  // namespace

ScriptedSerialModule::ScriptedSerialModule(std::vector<std::vector<uint8_t>> answers)
    : m_answers(std::move(answers)), m_hostThread(static_cast<pid_t>(syscall(SYS_gettid))) {}

ScriptedSerialModule::~ScriptedSerialModule() {
    Stop();
}

bool ScriptedSerialModule::Start() {
    char name[PATH_MAX] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return false;
    }
    m_path = name;
    // Raw before the host opens it, or the slave's echo would bounce the host's packets back.
    MakeRaw(m_master);
    MakeRaw(m_slave);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/syscall", static_cast<int>(m_hostThread));
    m_syscallFile = open(path, O_RDONLY | O_CLOEXEC);
    m_quietSince = Clock::now();
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void ScriptedSerialModule::Stop() {
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    CloseAll();
}

void ScriptedSerialModule::CloseAll() {
    for (int* fd : {&m_master, &m_slave, &m_syscallFile}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void ScriptedSerialModule::HangUp() {
    // Closing the master side hangs the terminal up for the host, which still has the slave open.
    close(m_master);
    m_master = -1;
}

bool ScriptedSerialModule::InputQueueEmpty() {
    // A poll of the slave moves bytes still in the terminal's buffers into its input queue.
    pollfd pfd{m_slave, POLLIN, 0};
    if (poll(&pfd, 1, 0) < 0) {
        return false;
    }
    int queued = 0;
    return (pfd.revents & POLLIN) == 0 && ioctl(m_slave, FIONREAD, &queued) == 0 && queued == 0;
}

long ScriptedSerialModule::HostSystemCall() {
    if (m_syscallFile < 0) {
        return -1;
    }
    char text[128];
    const ssize_t got = pread(m_syscallFile, text, sizeof(text) - 1, 0);
    if (got <= 0) {
        return -1;
    }
    text[got] = '\0';
    // "running", or the number of the call followed by its arguments.
    if (text[0] < '0' || text[0] > '9') {
        return -2;
    }
    return std::strtol(text, nullptr, 10);
}

bool ScriptedSerialModule::HostWaits() {
    const Clock::time_point now = Clock::now();
    if (!m_pending.empty() || !InputQueueEmpty()) {
        m_quietSince = now;
        return false;
    }
    const long call = HostSystemCall();
    if (call == -1) {
        return now - m_quietSince >= kQuietWait;
    }
    return call == SYS_poll || call == SYS_ppoll || now - m_quietSince >= kLongQuiet;
}

void ScriptedSerialModule::Run() {
    uint8_t scratch[4096];
    const timespec nap{0, kNapNs};
    while (!m_stop && m_master >= 0) {
        // What the host sends is of no interest: the script answers whatever it is.
        ssize_t got = 0;
        while ((got = read(m_master, scratch, sizeof(scratch))) > 0) {
            m_quietSince = Clock::now();
        }
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return;
        }
        if (!m_pending.empty()) {
            const ssize_t written = write(m_master, m_pending.data() + m_sent, m_pending.size() - m_sent);
            if (written > 0) {
                m_sent += static_cast<size_t>(written);
                if (m_sent == m_pending.size()) {
                    m_pending.clear();
                    m_sent = 0;
                }
                continue;
            }
            // The line is full until the host reads or purges it.
        } else if (HostWaits()) {
            if (m_next == m_answers.size()) {
                HangUp();
                return;
            }
            m_pending = std::move(m_answers[m_next++]);
            m_sent = 0;
            m_quietSince = Clock::now();
            continue;
        }
        pollfd pfd{m_master, POLLIN, 0};
        ppoll(&pfd, 1, &nap, nullptr);
    }
}
