#pragma once
// whorlix-cli run as its own process, as a script runs it: arguments, environment, stdin; stdout and stderr
// read through pipes (or stderr through a terminal, to see what a user at a terminal sees). For the tests
// whose point is the process itself: signals, the two streams as a shell sees them, a full disk on stdout,
// the environment the program starts with. Every other test runs the program in this process
// (CliInProcess.h), which is much cheaper.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CliOutcome.h"

extern char** environ;

class CliProcess {
public:
    using Options = CliRunOptions;

    CliProcess(const std::vector<std::string>& args, const Options& options) { Start(args, options); }
    explicit CliProcess(const std::vector<std::string>& args) : CliProcess(args, Options{}) {}
    ~CliProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait(5000);
        }
        CloseAll();
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const { kill(m_pid, signal); }

    // Reads what the program writes until it ends or the time is up (then it is killed).
    CliOutcome Wait(int timeoutMs = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_out >= 0 || m_err >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(m_pid, SIGKILL);
                break;
            }
            Pump(static_cast<int>(std::min<long>(left.count(), 100)));
        }
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) {
            m_outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        m_pid = -1;
        CloseAll();
        return m_outcome;
    }

    // Reads what is there for up to the time; the text so far.
    const std::string& ErrSoFar(int timeoutMs) {
        Pump(timeoutMs);
        return m_outcome.err;
    }
    const std::string& OutSoFar(int timeoutMs) {
        Pump(timeoutMs);
        return m_outcome.out;
    }

private:
    void Start(const std::vector<std::string>& args, const Options& options) {
        int out[2];
        int err[2] = {-1, -1};
        int in[2];
        if (pipe(out) != 0 || pipe(in) != 0) {
            return;
        }
        int terminalSlave = -1;
        if (options.stderrTerminal) {
            if (openpty(&err[0], &terminalSlave, nullptr, nullptr, nullptr) != 0) {
                return;
            }
            err[1] = terminalSlave;
        } else if (pipe(err) != 0) {
            return;
        }
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "WHORLIX_", 8) != 0) {
                environment.push_back(*e);
            }
        }
        environment.insert(environment.end(), options.environment.begin(), options.environment.end());
        std::vector<char*> argv{const_cast<char*>(WHORLIX_CLI_PATH)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (!options.stdoutPath.empty()) {
                const int file = open(options.stdoutPath.c_str(), O_WRONLY);
                if (file >= 0) {
                    dup2(file, 1);
                }
            }
            dup2(err[1], 2);
            for (int fd = 3; fd < 1024; ++fd) {
                close(fd);
            }
            execve(WHORLIX_CLI_PATH, argv.data(), envp.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        if (!options.input.empty()) {
            (void)!write(in[1], options.input.data(), options.input.size());
        }
        close(in[1]);
        m_out = out[0];
        m_err = err[0];
    }

    void Pump(int timeoutMs) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0) {
            return;
        }
        ReadInto(fds[0], m_out, m_outcome.out);
        ReadInto(fds[1], m_err, m_outcome.err);
    }

    static void ReadInto(const pollfd& p, int& fd, std::string& text) {
        if (fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else {
            close(fd);  // end of the pipe; a terminal's master reports EIO once the slave is gone
            fd = -1;
        }
    }

    void CloseAll() {
        for (int* fd : {&m_out, &m_err}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    CliOutcome m_outcome;
};

// Runs the program as a process of its own to its end.
inline CliOutcome RunCliProcess(const std::vector<std::string>& args, const CliRunOptions& options = {}) {
    CliProcess process(args, options);
    return process.Wait();
}

// Polls the condition every few milliseconds until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
