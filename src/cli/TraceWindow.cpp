/*
 * Prints a trace line for each relevant window message. A transfer's begin message records the
 * tick count, and its end message prints a summary timed from that mark. Each sent or received
 * packet message decodes the shared packet buffer into one line. Other messages are ignored.
 */
#include "cli/TraceWindow.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/Ticks.h"
#include "protocol/BulkTransferNote.h"
#include "protocol/Packet.h"
#include "protocol/PacketTrace.h"

std::string TraceTimeNow() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    return text;
}

intptr_t TraceWindow::WindowProc(uint32_t message, uintptr_t /*wParam*/, intptr_t lParam) {
    if (message == WM_BULK_TRANSFER_BEGIN) {
        // Only one start is kept, so an end is timed from the most recent begin.
        m_transferStartMs = GetTickCount64();
        return 0;
    }
    // lParam carries a pointer to the transfer's note; an end message without one is ignored.
    if (message == WM_BULK_TRANSFER_END && lParam != 0) {
        const auto& note = *reinterpret_cast<const BulkTransferNote*>(lParam);
        const TransferSummary transfer = SummariseTransfer(note, GetTickCount64() - m_transferStartMs);
        std::fprintf(stderr, "%s\n", FormatTransferTrace(transfer, TraceTimeNow()).c_str());
        return 0;
    }
    if (message != WM_PACKET_SENT && message != WM_PACKET_RECEIVED) {
        return 0;
    }
    const PacketDirection direction =
        message == WM_PACKET_SENT ? PacketDirection::Sent : PacketDirection::Received;
    // The bytes come from g_packetBuffer, not from the message, so the buffer must still hold this
    // packet when the message is handled.
    const std::string line =
        FormatPacketTrace(DecodePacket(g_packetBuffer, PacketBytesToShow()), direction, TraceTimeNow());
    std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}
