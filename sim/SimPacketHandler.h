#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/SimFraming.h"

// One packet the module sends in answer, and how long after the host's packet came in it leaves (0: at
// once, right behind the one before it).
struct SimReply {
    SimPacket packet;
    uint32_t afterMs = 0;
};

// Everything sent in answer to one host packet, in order; hangUpAfter closes the line once it is out.
struct SimAnswer {
    std::vector<SimReply> replies;
    bool hangUpAfter = false;
};

// The module's side of a line as a serving endpoint sees it: the simulated module, or the replay of a
// capture. The endpoint calls it from its serving thread only.
class SimPacketHandler {
public:
    virtual ~SimPacketHandler() = default;
    // The line speed it listens at now; a host at another speed is not heard.
    virtual uint32_t LineRate() const = 0;
    // One complete, intact host packet in; the answer out.
    virtual SimAnswer Answer(const uint8_t* bytes, size_t size) = 0;
    // True when the line is to be hung up now, before anything more arrives.
    virtual bool HangUpDue() const { return false; }
};
