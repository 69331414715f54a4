#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Puts the right checksum into packets that a fuzz input writes for the module, so that mutations of
// their fields reach past the check; an input keeps wrong checksums by leaving its repair flag off.

// Repairs every response packet (0xAA 0x55, 26 bytes) and response data packet (0xA5 0x5A, n + 10 bytes)
// found in the stream, from its start: bytes that begin no packet are passed over one by one, and a data
// packet cut short by the end of the stream is left as it is.
void RepairModulePackets(std::vector<uint8_t>& stream);

// Puts the checksum of the 26-byte response packet at its end.
void RepairResponsePacket(uint8_t* packet);

// Puts the checksum of a response data packet whose 8-byte head went out before, into the last two bytes
// of its body (data and checksum, bodySize bytes).
void RepairDataPacketBody(const uint8_t (&head)[8], uint8_t* body, size_t bodySize);
