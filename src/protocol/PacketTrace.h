#pragma once
#include <cstdint>
#include <string>

// One packet taken apart for a reader: what the trace of the command-line tool prints and a packet monitor
// shows. The bytes may be anything the line carried; nothing is read outside the size given.

enum class PacketKind { Command, Response, CommandData, ResponseData, Unknown };
enum class PacketDirection { Sent, Received };

// Bytes shown in hex; more are marked with an ellipsis.
constexpr int TRACE_HEX_BYTES = 64;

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
std::string FormatPacketTrace(const PacketFields& packet, PacketDirection direction, const std::string& time);
