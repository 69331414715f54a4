#pragma once
#include <cstdint>
#include <functional>

#include "app/monitor/PacketRecord.h"
#include "protocol/LinkObservers.h"

// Turns the events of a link into records: one per packet, and one per bulk transfer in place of the chunks
// it moved. Decoding is left to whoever shows them.
class PacketCapture {
public:
    using Sink = std::function<void(PacketRecord&& record)>;

    explicit PacketCapture(Sink sink);

    // Times count from now on.
    void MarkConnect();
    // Takes one event of the link.
    void Take(const LinkEvent& event);

private:
    uint32_t Since(uint64_t tickMs) const;

    Sink m_sink;
    uint64_t m_connectMs;
    bool m_inTransfer = false;
};
