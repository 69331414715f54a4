#include "app/monitor/PacketCapture.h"

#include "platform/Ticks.h"
#include "protocol/BulkTransferNote.h"
#include "protocol/Packet.h"

namespace {

uint32_t Clamp32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace

PacketCapture::PacketCapture(Sink sink) : m_sink(std::move(sink)), m_connectMs(GetTickCount64()) {}

void PacketCapture::MarkConnect() {
    m_connectMs = GetTickCount64();
}

uint32_t PacketCapture::Now() const {
    return Clamp32(GetTickCount64() - m_connectMs);
}

bool PacketCapture::Take(uint32_t message, intptr_t lParam) {
    switch (message) {
        case WM_PACKET_SENT:
        case WM_PACKET_RECEIVED: {
            // The chunks of a transfer are summed up in its own row.
            if (m_inTransfer) {
                return true;
            }
            PacketRecord record;
            record.timeMs = Now();
            record.direction = message == WM_PACKET_SENT ? PacketDirection::Sent : PacketDirection::Received;
            record.bytes.assign(g_packetBuffer, g_packetBuffer + PacketBytesToShow());
            m_sink(std::move(record));
            return true;
        }
        case WM_BULK_TRANSFER_BEGIN:
            m_inTransfer = true;
            m_transferStartMs = GetTickCount64();
            return true;
        case WM_BULK_TRANSFER_END: {
            m_inTransfer = false;
            if (lParam == 0) {
                return true;
            }
            const auto& note = *reinterpret_cast<const BulkTransferNote*>(lParam);
            PacketRecord record;
            record.timeMs = Clamp32(m_transferStartMs - m_connectMs);
            record.direction = note.toModule ? PacketDirection::Sent : PacketDirection::Received;
            record.transfer = std::make_shared<const TransferSummary>(
                SummariseTransfer(note, GetTickCount64() - m_transferStartMs));
            m_sink(std::move(record));
            return true;
        }
        default:
            return false;
    }
}
