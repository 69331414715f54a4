#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimFaults.h"
#include "sim/SimModule.h"
#include "sim/SimPacketHandler.h"
#include "sim/SimPacketReader.h"

struct SimSerialOptions {
    // Moves bytes no faster than the module's baud rate allows, 10 bits per byte, both ways.
    bool pace = false;
    // Optional symbolic link to the device path.
    std::string linkPath;
};

// Serves a SimModule (or another packet handler, such as a replay) on a pseudo-terminal, so that the host
// opens a real terminal device. The module listens at its own baud rate: while the host's line is set to
// another speed it cannot make out what arrives and answers nothing. One thread reads, hands complete
// packets to the module and writes its answers; faults can be switched at any time through Faults().
class SimSerialEndpoint {
public:
    explicit SimSerialEndpoint(SimModule& module);
    explicit SimSerialEndpoint(SimPacketHandler& handler);
    ~SimSerialEndpoint();
    SimSerialEndpoint(const SimSerialEndpoint&) = delete;
    SimSerialEndpoint& operator=(const SimSerialEndpoint&) = delete;

    // Opens the pseudo-terminal and starts serving. 0, or the errno of the step that failed.
    int Start(const SimSerialOptions& options = {});
    // Stops serving, closes the terminal and removes the link. Safe to call more than once.
    void Stop();
    // False after Stop or after a hang-up.
    bool IsRunning() const { return m_running; }
    // The terminal device the host opens.
    const std::string& DevicePath() const { return m_path; }
    SimFaults& Faults() { return m_faults; }

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    // Takes in what the host sent, read at readAt, and answers every packet it completes.
    void Serve(const uint8_t* bytes, size_t size, Clock::time_point readAt);
    // Holds the answers back as the faults ask, then sends them, each no earlier than it asks counting from
    // arrivedAt. False when the line was hung up while answering.
    bool Answer(SimAnswer& answer, uint32_t baudRate, Clock::time_point arrivedAt);
    bool SendAnswers(SimAnswer& answer, uint32_t baudRate, Clock::time_point arrivedAt);
    bool Write(const uint8_t* bytes, size_t size, uint32_t baudRate);
    bool WaitWritable();
    // Sleeps until the time or until Stop, whichever comes first.
    void SleepUntil(Clock::time_point when);
    uint32_t HostLineSpeed() const;
    // Closes the line; with drain, first lets the host read what was already sent.
    void HangUp(bool drain);
    void CloseAll();

    // Set when the endpoint serves a SimModule: the handler that answers for it.
    std::unique_ptr<SimPacketHandler> m_moduleHandler;
    SimPacketHandler& m_handler;
    SimFaults m_faults;
    SimPacketReader m_reader;
    SimSerialOptions m_options;
    int m_master = -1;
    int m_slave = -1;
    int m_wake = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    Clock::time_point m_inClock;
    Clock::time_point m_outClock;
    std::vector<SimPacketReader::Packet> m_packets;
};
