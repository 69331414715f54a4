/*
 * Filters link events and passes the rest through ExchangeFolder, which reports runs of repeated
 * exchanges; each event it shows becomes a PacketRecord handed to the sink, timed in milliseconds
 * since the last MarkConnect. Packets inside a bulk transfer are left out, since the transfer's
 * end yields one summary record. m_inTransfer carries that state between Take calls, so events
 * must come in link order.
 */
#include "app/monitor/PacketCapture.h"

#include "platform/Ticks.h"

PacketCapture::PacketCapture(Sink sink) : m_sink(std::move(sink)), m_connectMs(GetTickCount64()) {}

void PacketCapture::MarkConnect(uint32_t link) {
    m_connectMs = GetTickCount64();
    m_link = link;
}

// A tick before the connect mark gives 0; more than UINT32_MAX milliseconds, about 49.7 days,
// gives UINT32_MAX.
uint32_t PacketCapture::Since(uint64_t tickMs) const {
    const uint64_t ms = tickMs > m_connectMs ? tickMs - m_connectMs : 0;
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

void PacketCapture::Take(const LinkEvent& event) {
    if (event.kind == LinkEventKind::TransferBegin) {
        m_inTransfer = true;
        return;
    }
    // The transfer's own row sums up its raw transfers too.
    if (event.kind == LinkEventKind::RawTransfer) {
        return;
    }
    // The chunks of a transfer are summed up in its own row.
    if (event.kind == LinkEventKind::Packet && m_inTransfer) {
        return;
    }
    if (event.kind == LinkEventKind::TransferEnd) {
        m_inTransfer = false;
    }
    const ExchangeFolder::Step step = m_folder.Take(event);
    // A run of repeats that just ended is recorded first, stamped with this event's time, so it
    // comes before what the folder shows now.
    if (step.endedRepeats > 0) {
        PacketRecord record;
        record.timeMs = Since(event.timeMs);
        record.repeats = step.endedRepeats;
        record.link = m_link;
        m_sink(std::move(record));
    }
    for (const LinkEvent& shown : step.show) {
        Record(shown);
    }
}

void PacketCapture::Record(const LinkEvent& event) {
    PacketRecord record;
    record.link = m_link;
    if (event.kind == LinkEventKind::Packet) {
        record.timeMs = Since(event.timeMs);
        record.timeUs = event.timeUs;
        record.direction = event.direction;
        record.fate = event.fate;
        record.bytes = event.bytes;
    } else {
        // Any other event reaching here is taken as a transfer: its row takes the transfer's start
        // time and a summary held by a shared pointer.
        const BulkTransferNote& note = event.transfer;
        record.timeMs = Since(note.startMs);
        record.direction = event.direction;
        record.transfer = std::make_shared<const TransferSummary>(SummariseTransfer(note, note.durationMs));
    }
    m_sink(std::move(record));
}
