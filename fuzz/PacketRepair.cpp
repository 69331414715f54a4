/*
 * Recomputes the checksums of module-bound packets with PacketChecksum and PutU16. A whole
 * response packet gets its sum at a fixed offset. A data packet body gets a sum from its
 * separately kept head plus its data. A stream is walked packet by packet, repairing each one it
 * can frame.
 */
#include "PacketRepair.h"

#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"

namespace {

bool StartsWith(const std::vector<uint8_t>& stream, size_t at, uint16_t prefix) {
    return at + 2 <= stream.size() && GetU16(&stream[at]) == prefix;
}

}  // namespace

void RepairResponsePacket(uint8_t* packet) {
    PutU16(packet + FIXED_CHECKSUM_OFFSET, PacketChecksum(packet, FIXED_CHECKSUM_OFFSET));
}

void RepairDataPacketBody(const uint8_t (&head)[8], uint8_t* body, size_t bodySize) {
    // A body under 2 bytes has no room for a checksum and is left untouched.
    if (bodySize < 2) {
        return;
    }
    const size_t dataSize = bodySize - 2;
    // The sum spans the 8-byte head and the data but not the last two bytes, and the two partial
    // sums are added modulo 2^16.
    const uint16_t sum =
        static_cast<uint16_t>(PacketChecksum(head, sizeof(head)) + PacketChecksum(body, dataSize));
    PutU16(body + dataSize, sum);
}

void RepairModulePackets(std::vector<uint8_t>& stream) {
    for (size_t at = 0; at < stream.size();) {
        if (StartsWith(stream, at, PREFIX_RESPONSE) && at + FIXED_PACKET_SIZE <= stream.size()) {
            RepairResponsePacket(&stream[at]);
            at += FIXED_PACKET_SIZE;
            continue;
        }
        if (StartsWith(stream, at, PREFIX_RESPONSE_DATA) && at + DATA_PACKET_HEAD_SIZE <= stream.size()) {
            // The length field counts only the data, so adding the fixed overhead gives the
            // packet's whole size, with the checksum in its last two bytes.
            const size_t size = DATA_PACKET_OVERHEAD + GetU16(&stream[at + PKT_LENGTH]);
            if (at + size <= stream.size()) {
                const size_t checksumAt = at + size - 2;
                PutU16(&stream[checksumAt], PacketChecksum(&stream[at], size - 2));
                at += size;
                continue;
            }
        }
        // No packet starts here, or a data packet runs past the end, so the scan moves on by one
        // byte.
        ++at;
    }
}
