#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Pcapng.h"

// What a replay plays: the module's side of one link of a capture, as the commands the host will send and
// the module's answers to each.

// The longest a replayed answer is held back.
constexpr uint32_t SIM_REPLAY_MAX_DELAY_MS = 600000;

struct SimReplayAnswer {
    std::vector<uint8_t> bytes;
    uint32_t afterMs = 0;  // after the command, as captured
};

struct SimReplayStep {
    // The command's packet number in the capture, counted from 1 over all its packets, as Wireshark counts.
    size_t number = 0;
    std::vector<uint8_t> command;
    // The command's payload was written as zeros: only its header (prefix, IDs, command, length) tells.
    bool payloadLeftOut = false;
    // Everything the module sent after the command until the host's next packet, the packets the host
    // passed over too. None: the command met silence.
    std::vector<SimReplayAnswer> answers;
    // The module hung the line up after these answers.
    bool hangUpAfter = false;
};

struct SimReplayScript {
    std::vector<SimReplayStep> steps;
    // The line was hung up before the module sent anything.
    bool hangUpAtStart = false;
    // The line rate of the interface, in bits per second; 0 when the capture does not give it.
    uint64_t lineRate = 0;
    // Some template or image payloads were written as zeros.
    bool payloadsLeftOut = false;
    // Records that have no place on a serial line, or come before the host's first packet.
    size_t rawTransfersLeftOut = 0;
    size_t answersBeforeFirstCommand = 0;
    // From the file: it ends inside a block; blocks that failed their checks.
    bool truncated = false;
    int badBlocks = 0;
};

// The script of the interface with this ID. The hang-up of the line comes right after the last packet the
// module sent before the capture noted it: commands the host sent after that found the line gone.
SimReplayScript BuildReplayScript(const CaptureFile& file, uint32_t interfaceId);

// Reads the capture at path and builds the script of the interface. Empty on success; otherwise why the
// capture cannot be replayed ("run.pcapng: not a pcapng capture").
std::string LoadReplayScript(const std::string& path, uint32_t interfaceId, SimReplayScript& script);

// The lines a replay starts with, telling what of the capture it cannot play as it was.
std::vector<std::string> ReplayScriptNotes(const SimReplayScript& script);
