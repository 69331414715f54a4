/*
 * Builds the module's response and response-data packets and checks host packets. Each builder
 * fills a zeroed packet through PutHeader, writes the result code and the payload, then puts the
 * checksum of every byte before it at its end. HostPacketKind accepts a host packet only when its
 * prefix, its exact size and its checksum all agree.
 */
#include "sim/SimFraming.h"

#include <algorithm>

#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"

namespace {

void PutHeader(uint8_t* p, uint16_t prefix, uint8_t source, uint8_t destination, uint16_t command,
               uint16_t length) {
    PutU16(p + PKT_PREFIX, prefix);
    p[PKT_SRC_ID] = source;
    p[PKT_DST_ID] = destination;
    PutU16(p + PKT_COMMAND, command);
    PutU16(p + PKT_LENGTH, length);
}

}  // namespace

SimPacket MakeSimResponse(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                          const uint8_t* values, size_t valueCount) {
    SimPacket packet(FIXED_PACKET_SIZE, 0);
    // Extra values are cut off rather than refused, so the 2-byte result code and the values
    // always fit the fixed data area.
    valueCount = std::min<size_t>(valueCount, FIXED_DATA_SIZE - 2);
    PutHeader(packet.data(), PREFIX_RESPONSE, source, destination, command,
              static_cast<uint16_t>(2 + valueCount));
    PutU16(&packet[PKT_RESULT], result);
    if (values != nullptr && valueCount > 0) {
        std::copy(values, values + valueCount, packet.begin() + PKT_VALUE);
    }
    PutU16(&packet[FIXED_CHECKSUM_OFFSET], PacketChecksum(packet.data(), FIXED_CHECKSUM_OFFSET));
    return packet;
}

SimPacket MakeSimResponseData(uint16_t command, uint8_t source, uint8_t destination, uint16_t result,
                              const uint8_t* data, size_t size) {
    // The payload is capped so that the length, 2 plus its size, stays within the largest data
    // packet length.
    size = std::min<size_t>(size, MAX_DATA_PACKET_LENGTH - 2);
    const size_t length = 2 + size;
    SimPacket packet(DATA_PACKET_OVERHEAD + length, 0);
    PutHeader(packet.data(), PREFIX_RESPONSE_DATA, source, destination, command,
              static_cast<uint16_t>(length));
    PutU16(&packet[PKT_RESULT], result);
    if (data != nullptr && size > 0) {
        std::copy(data, data + size, packet.begin() + PKT_VALUE);
    }
    const size_t checksumAt = DATA_PACKET_HEAD_SIZE + length;
    PutU16(&packet[checksumAt], PacketChecksum(packet.data(), checksumAt));
    return packet;
}

uint16_t HostPacketKind(const uint8_t* bytes, size_t size) {
    // The size is checked first, so the header reads below never go past the buffer.
    if (bytes == nullptr || size < DATA_PACKET_OVERHEAD) {
        return 0;
    }
    const uint16_t prefix = GetU16(bytes + PKT_PREFIX);
    size_t expected = 0;
    if (prefix == PREFIX_COMMAND) {
        expected = FIXED_PACKET_SIZE;
    } else if (prefix == PREFIX_COMMAND_DATA) {
        // A data packet's size comes from its own length field, so a length that disagrees with
        // the received byte count rejects it below.
        expected = DATA_PACKET_OVERHEAD + GetU16(bytes + PKT_LENGTH);
    } else {
        return 0;
    }
    // The last two bytes must equal the checksum of all the bytes before them.
    if (size != expected || GetU16(bytes + size - 2) != PacketChecksum(bytes, size - 2)) {
        return 0;
    }
    return prefix;
}
