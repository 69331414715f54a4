#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "sim/SimPacketHandler.h"
#include "sim/SimReplayScript.h"

struct SimReplayOptions {
    // Holds each answer back as long after its command as the capture has it; otherwise answers at once.
    bool keepTiming = false;
    // The line rate when the capture does not give one the module takes.
    uint32_t lineRate = 115200;
};

// Plays the module's side of a script. Each host packet is compared with the command the script has next:
// the same bytes (only the header where the capture left the payload out) are answered with the captured
// answers and the script moves on; any other packet departs from the capture, is told to the report and
// refused with ERR_INVALID_OPERATION_MODE, and the next packet is compared with the same command again, so
// that a host that tries again gets back on track. Once the script is played, every packet departs.
class SimReplay : public SimPacketHandler {
public:
    using Report = std::function<void(const std::string& line)>;

    SimReplay(SimReplayScript script, const SimReplayOptions& options, Report report);

    uint32_t LineRate() const override;
    SimAnswer Answer(const uint8_t* bytes, size_t size) override;
    bool HangUpDue() const override;

    // Commands answered as captured, and packets that departed from the capture.
    size_t Played() const;
    size_t Departures() const;

private:
    bool Matches(const SimReplayStep& step, const uint8_t* bytes, size_t size) const;
    SimAnswer Depart(const uint8_t* bytes, size_t size);
    // A successful change of the line rate moves the replay to the new rate, after its answer.
    void FollowRateChange(const SimReplayStep& step);

    mutable std::mutex m_mutex;
    const SimReplayScript m_script;
    const SimReplayOptions m_options;
    const Report m_report;
    uint32_t m_lineRate = 0;
    size_t m_next = 0;
    size_t m_departures = 0;
};
