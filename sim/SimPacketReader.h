#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/PacketFormat.h"
#include "sim/SimFraming.h"

// Cuts the byte stream from the host into packets, as the module's receiver does: it syncs on the
// prefixes of command packets (0x55 0xAA, 26 bytes) and command data packets (0x5A 0xA5, 8 + n + 2
// bytes), skips anything before a prefix, and drops a candidate whose checksum fails or whose length is
// more than the module takes, then looks for the next prefix from the byte after the dropped one. It
// never holds more than one packet of the largest size.
class SimPacketReader {
public:
    struct Packet {
        SimPacket bytes;
        // How many bytes of the chunk passed to Feed had been read when the packet was complete.
        size_t completedAt = 0;
    };

    // Takes the next bytes of the stream and appends every packet they complete to out.
    void Feed(const uint8_t* bytes, size_t size, std::vector<Packet>& out);
    // Forgets a partly received packet.
    void Reset();
    size_t Buffered() const { return m_buffer.size(); }

    static constexpr size_t MAX_PACKET_SIZE = DATA_PACKET_OVERHEAD + SIM_MAX_COMMAND_DATA;

private:
    // Drops bytes until the buffer starts with a prefix (or with the first byte of one).
    void SkipToPrefix();
    // The size of the packet that starts the buffer, 0 while unknown, SIZE_MAX when it cannot be one.
    size_t PendingSize() const;

    std::vector<uint8_t> m_buffer;
};
