#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Packets as the module frames them, and the check it applies to what the host sends.
using SimPacket = std::vector<uint8_t>;

// A response packet: 26 bytes, the result code at offset 8 and up to 14 value bytes from offset 10.
// The length field counts the result code and the values.
SimPacket MakeSimResponse(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                          const uint8_t* values = nullptr, size_t valueCount = 0);

// A response data packet: the result code at offset 8, then the data; n = 2 + data size.
SimPacket MakeSimResponseData(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                              const uint8_t* data = nullptr, size_t size = 0);

// The largest data area of a command data packet the module takes in.
constexpr size_t SIM_MAX_COMMAND_DATA = 1024;

// The kind of a complete, intact host packet (command or command data packet), or 0 when the bytes are
// not one: wrong prefix, wrong size for the kind, or a bad checksum.
uint16_t HostPacketKind(const uint8_t* bytes, size_t size);
