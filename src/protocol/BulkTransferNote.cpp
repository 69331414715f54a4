/*
 * Sends a transfer's beginning to the link's observers when the announcer is built, then its end,
 * with the result and the elapsed time, when End runs.
 */
#include "protocol/BulkTransferNote.h"

#include "platform/Ticks.h"
#include "protocol/LinkState.h"

BulkTransferAnnouncer::BulkTransferAnnouncer(LinkState& link, uint16_t wCmd, bool bToModule, bool bUsb,
                                             int64_t nTotalBytes)
    : m_link(link) {
    m_note.command = wCmd;
    m_note.toModule = bToModule;
    m_note.usb = bUsb;
    m_note.totalBytes = nTotalBytes > 0 ? static_cast<uint64_t>(nTotalBytes) : 0;
    m_note.startMs = GetTickCount64();
    m_link.NotifyTransfer(LinkEventKind::TransferBegin, m_note);
}

int BulkTransferAnnouncer::End(int nResult) {
    m_note.result = nResult;
    // The 64-bit tick count keeps long transfers from wrapping.
    m_note.durationMs = GetTickCount64() - m_note.startMs;
    m_link.NotifyTransfer(LinkEventKind::TransferEnd, m_note);
    return nResult;
}
