#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The module's side of a serial line, played from a script: a pseudo-terminal pair whose slave the host
// opens as its port, and a thread on the master side that hands the host the next answer of the script
// each time the host waits for the module, whatever the host sent. What the host writes is read and
// dropped. When the script has run out and the host waits once more, the line is hung up: the host's
// read fails at once, and no input ever waits for a time-out.
//
// The host waits when everything handed to it has been read from its input queue and its thread sits in
// poll(), as the serial driver does while it waits for bytes. The thread is seen through
// /proc/self/task/<id>/syscall; where that cannot be read, a line that stays quiet for a few milliseconds
// counts as a wait.
class ScriptedSerialModule {
public:
    // To be made on the thread that runs the host: that thread is the one watched.
    explicit ScriptedSerialModule(std::vector<std::vector<uint8_t>> answers);
    ~ScriptedSerialModule();
    ScriptedSerialModule(const ScriptedSerialModule&) = delete;
    ScriptedSerialModule& operator=(const ScriptedSerialModule&) = delete;

    // Opens the pair and starts answering; false when no pair could be opened.
    bool Start();
    // The terminal the host opens.
    const std::string& DevicePath() const { return m_path; }
    // Stops answering and closes the pair; safe to call more than once.
    void Stop();

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    // True when the host has read everything it was given and waits for more.
    bool HostWaits();
    // True when the host's input queue holds nothing; bytes still on their way into it are put there
    // first.
    bool InputQueueEmpty();
    // The system call the host's thread is blocked in, -2 while it runs, -1 when it cannot be seen.
    long HostSystemCall();
    void HangUp();
    void CloseAll();

    std::vector<std::vector<uint8_t>> m_answers;
    size_t m_next = 0;
    std::vector<uint8_t> m_pending;
    size_t m_sent = 0;

    pid_t m_hostThread;
    int m_syscallFile = -1;
    int m_master = -1;
    // Kept open: it holds the pair together and shows the host's input queue.
    int m_slave = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    Clock::time_point m_quietSince;
};
