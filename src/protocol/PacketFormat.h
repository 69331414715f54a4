#pragma once
#include <cstddef>
#include <cstdint>

// The packet format shared by host and module: prefixes, field offsets, sizes and the checksum. Pure
// functions only; the host's packet buffer and exchanges live in protocol/Packet.h.

constexpr uint16_t PREFIX_COMMAND = 0xAA55;        // host to module, 26 bytes
constexpr uint16_t PREFIX_RESPONSE = 0x55AA;       // module to host, 26 bytes
constexpr uint16_t PREFIX_COMMAND_DATA = 0xA55A;   // host to module, n + 10 bytes
constexpr uint16_t PREFIX_RESPONSE_DATA = 0x5AA5;  // module to host, n + 10 bytes

constexpr int PKT_PREFIX = 0;
constexpr int PKT_SRC_ID = 2;
constexpr int PKT_DST_ID = 3;
constexpr int PKT_COMMAND = 4;
constexpr int PKT_LENGTH = 6;
constexpr int PKT_DATA = 8;
constexpr int PKT_RESULT = 8;  // result code of responses
constexpr int PKT_VALUE = 10;  // first response value

constexpr int FIXED_PACKET_SIZE = 26;
constexpr int FIXED_DATA_SIZE = 16;
constexpr int FIXED_CHECKSUM_OFFSET = 24;
constexpr int DATA_PACKET_HEAD_SIZE = 8;
constexpr int DATA_PACKET_OVERHEAD = 10;

constexpr int PACKET_BUFFER_SIZE = 65536;
// The largest data area a data packet can carry within the packet buffer.
constexpr int MAX_DATA_PACKET_LENGTH = PACKET_BUFFER_SIZE - DATA_PACKET_OVERHEAD;

// Sum of the bytes, modulo 65536.
uint16_t PacketChecksum(const uint8_t* bytes, size_t count);
