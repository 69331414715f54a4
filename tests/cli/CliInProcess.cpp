#include "CliInProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "cli/CliMain.h"
#include "cli/Output.h"
#include "platform/Edition.h"
#include "platform/ScsiBackend.h"
#include "platform/Trace.h"

extern char** environ;

namespace {

// The environment of the run under way, read by the program through RunCli's lookup.
std::map<std::string, std::string> g_environment;
bool g_running = false;

const char* RunEnvironment(const char* name) {
    const auto found = g_environment.find(name);
    return found == g_environment.end() ? nullptr : found->second.c_str();
}

void AddEntry(std::map<std::string, std::string>& environment, const std::string& entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
        ADD_FAILURE() << "not NAME=value: " << entry;
        return;
    }
    environment[entry.substr(0, equals)] = entry.substr(equals + 1);
}

// The test's own environment less WHORLIX_*, then the entries; a later entry wins.
std::map<std::string, std::string> RunEnvironmentOf(const std::vector<std::string>& entries) {
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "WHORLIX_", 8) != 0) {
            AddEntry(environment, *e);
        }
    }
    for (const std::string& entry : entries) {
        AddEntry(environment, entry);
    }
    return environment;
}

// A file in memory that holds the bytes, to be read from its start; -1 when none could be made.
int MemoryFile(const char* name, const std::string& bytes = {}) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string ReadFromStart(int fd) {
    std::string text;
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return text;
        }
    }
}

// One of the standard descriptors pointed elsewhere for the run, and back at what it was after it.
class Redirect {
public:
    Redirect(int target, int fd) : m_target(target), m_saved(fcntl(target, F_DUPFD_CLOEXEC, 3)) {
        m_ok = m_saved >= 0 && fd >= 0 && dup2(fd, target) == target;
    }
    ~Redirect() {
        if (m_saved >= 0) {
            dup2(m_saved, m_target);
            close(m_saved);
        }
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    bool Ok() const { return m_ok; }

private:
    int m_target;
    int m_saved;
    bool m_ok = false;
};

// A pseudo-terminal whose other side is read by a thread of its own while the program writes, so that a
// full terminal never holds the program up. The text is whole once every descriptor of the terminal's
// side is closed.
class TerminalReader {
public:
    TerminalReader() {
        if (openpty(&m_master, &m_terminal, nullptr, nullptr, nullptr) != 0) {
            m_master = m_terminal = -1;
            return;
        }
        fcntl(m_master, F_SETFD, FD_CLOEXEC);
        fcntl(m_terminal, F_SETFD, FD_CLOEXEC);
        m_reader = std::thread([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(m_master, buffer, sizeof(buffer));
                if (n > 0) {
                    m_text.append(buffer, static_cast<size_t>(n));
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    return;  // EIO: the terminal's side is closed and everything written was read
                }
            }
        });
    }
    ~TerminalReader() {
        CloseTerminal();
        if (m_reader.joinable()) {
            m_reader.join();
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }
    TerminalReader(const TerminalReader&) = delete;
    TerminalReader& operator=(const TerminalReader&) = delete;

    int Terminal() const { return m_terminal; }
    void CloseTerminal() {
        if (m_terminal >= 0) {
            close(m_terminal);
            m_terminal = -1;
        }
    }
    // Once every descriptor of the terminal's side is closed: all that was written to it.
    std::string Text() {
        CloseTerminal();
        if (m_reader.joinable()) {
            m_reader.join();
        }
        return m_text;
    }

private:
    int m_master = -1;
    int m_terminal = -1;
    std::thread m_reader;
    std::string m_text;
};

// What the program changes in the process and a test may hold a value of its own for: put back as it was.
class KeptProcessState {
public:
    KeptProcessState() : m_edition(g_edition) {
        sigaction(SIGINT, nullptr, &m_sigint);
        sigaction(SIGTERM, nullptr, &m_sigterm);
        sigaction(SIGPIPE, nullptr, &m_sigpipe);
        m_drives = SetScsiDriveSource(nullptr);
        SetScsiDriveSource(m_drives);
        m_trace = SetTraceSink([](const std::string&) {});
    }
    ~KeptProcessState() {
        SetTraceSink(std::move(m_trace));
        SetScsiDriveSource(m_drives);
        sigaction(SIGINT, &m_sigint, nullptr);
        sigaction(SIGTERM, &m_sigterm, nullptr);
        sigaction(SIGPIPE, &m_sigpipe, nullptr);
        g_edition = m_edition;
    }
    KeptProcessState(const KeptProcessState&) = delete;
    KeptProcessState& operator=(const KeptProcessState&) = delete;

private:
    Edition m_edition;
    struct sigaction m_sigint {};
    struct sigaction m_sigterm {};
    struct sigaction m_sigpipe {};
    ScsiDriveSource* m_drives = nullptr;
    TraceSink m_trace;
};

// Flushes what the test wrote before the streams change, and drops what the program could not write.
void SettleStdio() {
    std::fflush(stderr);
    if (std::fflush(stdout) != 0) {
        __fpurge(stdout);
    }
    clearerr(stdout);
    clearerr(stderr);
    __fpurge(stdin);
    clearerr(stdin);
}

}  // namespace

CliOutcome RunCli(const std::vector<std::string>& args, const CliRunOptions& options) {
    CliOutcome outcome;
    if (g_running) {
        ADD_FAILURE() << "RunCli is already running";
        return outcome;
    }
    for (const std::string& entry : options.environment) {
        if (entry.rfind("WHORLIX_DEBUG=", 0) == 0) {
            ADD_FAILURE() << "WHORLIX_DEBUG is read by the process at its start: run it with CliProcess";
            return outcome;
        }
    }
    std::vector<std::string> words{WHORLIX_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const int in = MemoryFile("whorlix-cli-stdin", options.input);
    const int out = options.stdoutPath.empty() ? MemoryFile("whorlix-cli-stdout")
                                               : open(options.stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
    const int err = options.stderrTerminal ? -1 : MemoryFile("whorlix-cli-stderr");
    std::optional<TerminalReader> terminal;
    if (options.stderrTerminal) {
        terminal.emplace();
        EXPECT_GE(terminal->Terminal(), 0) << "no pseudo-terminal for stderr: " << std::strerror(errno);
    }

    g_running = true;
    g_environment = RunEnvironmentOf(options.environment);
    SettleStdio();
    {
        KeptProcessState kept;
        ResetCliRunState();
        Redirect stdinTo(STDIN_FILENO, in);
        Redirect stdoutTo(STDOUT_FILENO, out);
        Redirect stderrTo(STDERR_FILENO, terminal ? terminal->Terminal() : err);
        if (stdinTo.Ok() && stdoutTo.Ok() && stderrTo.Ok()) {
            outcome.status =
                CheckOutputWritten(RunCli(static_cast<int>(argv.size() - 1), argv.data(), RunEnvironment));
        }
        SettleStdio();
        ResetCliRunState();
    }
    g_environment.clear();
    g_running = false;

    outcome.out = options.stdoutPath.empty() ? ReadFromStart(out) : std::string();
    outcome.err = terminal ? terminal->Text() : ReadFromStart(err);
    for (const int fd : {in, out, err}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    EXPECT_NE(outcome.status, -1) << "the standard streams could not be taken over";
    return outcome;
}
