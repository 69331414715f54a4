/*
 * Reassembles host packets from a stream that may arrive in chunks of any size. Feed appends bytes
 * to m_buffer, SkipToPrefix drops bytes until a possible prefix, and PendingSize works out how
 * long the packet at the front must be. A complete packet is kept only if HostPacketKind accepts
 * it. A rejected candidate loses only its first byte, so a prefix hidden inside it is found on the
 * next pass.
 */
#include "sim/SimPacketReader.h"

#include <algorithm>
#include <cstdint>

#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"

namespace {

constexpr uint8_t kCommandFirst = 0x55;
constexpr uint8_t kCommandSecond = 0xAA;
constexpr uint8_t kDataFirst = 0x5A;
constexpr uint8_t kDataSecond = 0xA5;

}  // namespace

void SimPacketReader::Reset() {
    m_buffer.clear();
}

void SimPacketReader::SkipToPrefix() {
    size_t at = 0;
    while (at < m_buffer.size()) {
        const uint8_t b = m_buffer[at];
        if (b == kCommandFirst || b == kDataFirst) {
            // A lone first byte at the end of the buffer may still turn out to be a prefix once
            // the next byte arrives, so it is kept.
            if (at + 1 == m_buffer.size()) {
                break;
            }
            const uint8_t next = m_buffer[at + 1];
            if ((b == kCommandFirst && next == kCommandSecond) || (b == kDataFirst && next == kDataSecond)) {
                break;
            }
        }
        ++at;
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(at));
}

size_t SimPacketReader::PendingSize() const {
    if (m_buffer.size() < 2) {
        return 0;
    }
    // Command packets have a fixed size. A data packet's size is only known once its head, which
    // carries the length, has arrived.
    if (m_buffer[0] == kCommandFirst) {
        return FIXED_PACKET_SIZE;
    }
    if (m_buffer.size() < DATA_PACKET_HEAD_SIZE) {
        return 0;
    }
    const size_t length = GetU16(m_buffer.data() + PKT_LENGTH);
    // An oversized length yields SIZE_MAX, so Feed drops the first byte at once instead of waiting
    // for bytes that could never form an accepted packet.
    return length > SIM_MAX_COMMAND_DATA ? SIZE_MAX : DATA_PACKET_OVERHEAD + length;
}

void SimPacketReader::Feed(const uint8_t* bytes, size_t size, std::vector<Packet>& out) {
    for (size_t i = 0; i < size;) {
        // Take only what the packet in progress can still use, so that its end is known to the byte.
        size_t want = 1;
        const size_t pending = PendingSize();
        if (pending != 0 && pending != SIZE_MAX && pending > m_buffer.size()) {
            // For example, a data packet of length 100 needs 8 + 100 + 2 = 110 bytes; with 40
            // buffered, up to 70 more are taken.
            want = pending - m_buffer.size();
        }
        const size_t take = std::min(want, size - i);
        m_buffer.insert(m_buffer.end(), bytes + i, bytes + i + take);
        i += take;
        for (;;) {
            SkipToPrefix();
            const size_t packetSize = PendingSize();
            if (packetSize == 0 || (packetSize != SIZE_MAX && m_buffer.size() < packetSize)) {
                break;
            }
            if (packetSize != SIZE_MAX && HostPacketKind(m_buffer.data(), packetSize) != 0) {
                out.push_back(
                    {SimPacket(m_buffer.begin(), m_buffer.begin() + static_cast<long>(packetSize)), i});
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(packetSize));
            } else {
                // Not a packet after all: look again from the next byte.
                m_buffer.erase(m_buffer.begin());
            }
        }
    }
}
