#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/BulkTransferNote.h"

// One packet taken apart for a reader: what the trace of the command-line tool prints and a packet monitor
// shows. The bytes may be anything the line carried; nothing is read outside the size given. A bulk
// transfer is shown whole, as one summary, in place of its chunks.

enum class PacketKind { Command, Response, CommandData, ResponseData, Unknown };
enum class PacketDirection { Sent, Received };

// What the link did with a packet it received.
enum class PacketFate {
    Taken,    // the answer it waited for, or one it refused (a failed check shows in the bytes)
    Stale,    // passed over: an answer to another command, late or left over
    Foreign,  // passed over: addressed to another host on the same line
};

// " (passed over: answer to another command)" and the like, as the trace and the monitor mark a packet;
// empty for a packet taken.
std::string PacketFateMark(PacketFate fate);
// The same without its brackets and space, "passed over: answer to another command", as a capture's comment
// says it; empty for a packet taken.
std::string PacketFateText(PacketFate fate);

// Bytes shown in hex; more are marked with an ellipsis.
constexpr int TRACE_HEX_BYTES = 64;

// Bytes in hex, two capital digits each, apart by spaces: "55 AA 00 01".
std::string SpacedHex(const uint8_t* bytes, size_t count);

struct PacketFields {
    PacketKind kind = PacketKind::Unknown;  // by the prefix
    int32_t size = 0;                       // bytes of the packet
    bool hasHead = false;                   // the 8 bytes of prefix, IDs, command and length are there
    uint8_t srcId = 0;
    uint8_t dstId = 0;
    uint16_t command = 0;
    const char* commandName = nullptr;  // null for a code that names no command
    uint16_t length = 0;                // the length field: payload or data bytes
    bool hasResult = false;             // responses and response data carrying their result code
    int32_t result = 0;
    std::string resultText;
    bool checksumOk = false;
    std::string hex;  // "AA 55 01 ...", the first TRACE_HEX_BYTES bytes, then "…" if there are more
};

// Takes apart the first nSize bytes at pbyPacket (a negative size counts as 0).
PacketFields DecodePacket(const uint8_t* pbyPacket, int32_t nSize);

// "command", "response", "command data", "response data", "unknown".
const char* PacketKindName(PacketKind kind);

// One line without line break:
//   12:00:01.250 TX command       GetUserCount (0x48) 0->1 len 4  AA 55 00 01 48 00 04 00 ...
//   12:00:01.262 RX response      GetUserCount (0x48) 1->0 len 2 result 0 "Succcess"  55 AA ...
// The time is the caller's, so that both outputs of a packet show the same one.
// A packet the link passed over ends with its mark.
std::string FormatPacketTrace(const PacketFields& packet, PacketDirection direction, const std::string& time,
                              PacketFate fate = PacketFate::Taken);

// A bulk transfer as a whole, from its note and the time it took.
struct TransferSummary {
    uint16_t command = 0;
    const char* commandName = nullptr;  // null for a code that names no command
    bool toModule = false;
    bool usb = false;
    uint64_t totalBytes = 0;
    uint64_t movedBytes = 0;
    uint32_t chunks = 0;
    uint32_t durationMs = 0;
    int32_t result = 0;
    std::string resultText;
};

// A duration beyond what 32 bits hold shows as the most they hold.
TransferSummary SummariseTransfer(const BulkTransferNote& note, uint64_t durationMs);

// "transfer": the kind of a summary row.
extern const char* const TRANSFER_KIND_NAME;

// "79.3 kB/s" (1 kB = 1000 bytes); "-" when no time was measured.
std::string ThroughputText(uint64_t bytes, uint32_t durationMs);

// "64372 bytes in 130 chunks, 812 ms, 79.3 kB/s"; "40000 of 64372 bytes ..." for a transfer that broke
// off; "raw transfers" in place of chunks over USB.
std::string TransferFigures(const TransferSummary& transfer);

// One line without line break, in the columns of the packet lines:
//   12:00:02.100 RX transfer      UpImage (0x22) 64372 bytes in 130 chunks, 812 ms, 79.3 kB/s result 0
//   "Succcess"
std::string FormatTransferTrace(const TransferSummary& transfer, const std::string& time);
