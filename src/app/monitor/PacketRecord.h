#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/PacketTrace.h"

// One row of the packet log: a packet as it went over the line, or a bulk transfer summed up in place of
// its chunks.
struct PacketRecord {
    uint32_t timeMs = 0;  // since the connection was opened
    uint64_t timeUs = 0;  // the wall clock when it passed: microseconds since 1970-01-01 UTC
    PacketDirection direction = PacketDirection::Sent;
    PacketFate fate = PacketFate::Taken;              // what the link did with a packet it received
    std::vector<uint8_t> bytes;                       // the whole packet; empty for a transfer
    std::shared_ptr<const TransferSummary> transfer;  // set for a transfer only
    uint64_t repeats = 0;  // a row for this many repeats of the exchange above it, folded (no bytes)
    uint32_t link = 0;     // the connection it passed on: its number among the log's links (AddLink)

    bool IsTransfer() const { return transfer != nullptr; }
    bool IsRepeats() const { return repeats > 0; }
    // The command code: the packet's (when it is long enough to have one) or the transfer's; -1 for none.
    int Command() const;
    // The packet taken apart; for a transfer an empty packet.
    PacketFields Decode() const;
};

// The line a record makes in the text log and on the clipboard: the trace line of the command-line tool,
// with the time since connecting ("   12345 ms") in place of the time of day.
std::string PacketRecordLine(const PacketRecord& record);

// The kind of a row: the packet's ("response"), marked when the link passed it over, or "transfer".
std::string RecordKindText(const PacketRecord& record, const PacketFields& packet);

// "12345 ms", right-aligned to eight digits.
std::string RecordTimeText(uint32_t timeMs);
