#pragma once
#include <cstdint>
#include <functional>

#include "app/monitor/PacketRecord.h"
#include "protocol/ExchangeFolder.h"
#include "protocol/LinkObservers.h"

// Turns the events of a link into records: one per packet, one per bulk transfer in place of the chunks it
// moved, and one for the repeats of a run of identical exchanges (the polls of a finger wait), which are
// folded into the first of them. Decoding is left to whoever shows them.
class PacketCapture {
public:
    using Sink = std::function<void(PacketRecord&& record)>;

    explicit PacketCapture(Sink sink);

    // Times count from now on, and the records are of that connection (the log's link of that number).
    void MarkConnect(uint32_t link = 0);
    // Takes one event of the link.
    void Take(const LinkEvent& event);

private:
    uint32_t Since(uint64_t tickMs) const;
    void Record(const LinkEvent& event);

    Sink m_sink;
    uint64_t m_connectMs;
    uint32_t m_link = 0;
    bool m_inTransfer = false;
    ExchangeFolder m_folder;
};
