#pragma once
#include <cstdint>
#include <functional>

#include "app/monitor/PacketRecord.h"

// Turns the notifications of the packet layer into records: one per packet, and one per bulk transfer in
// place of the chunks it moved. It copies each packet out of g_packetBuffer at once, as the next packet
// overwrites it, and does nothing more while the exchange waits: decoding is left to whoever shows it.
class PacketCapture {
public:
    using Sink = std::function<void(PacketRecord&& record)>;

    explicit PacketCapture(Sink sink);

    // Times count from now on.
    void MarkConnect();
    // Takes one window message; true when it was one of the notifications the capture reads.
    bool Take(uint32_t message, intptr_t lParam);

private:
    uint32_t Now() const;

    Sink m_sink;
    uint64_t m_connectMs;
    bool m_inTransfer = false;
    uint64_t m_transferStartMs = 0;
};
