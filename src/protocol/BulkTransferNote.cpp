#include "protocol/BulkTransferNote.h"

#include "protocol/Packet.h"

BulkTransferAnnouncer::BulkTransferAnnouncer(uint16_t wCmd, bool bToModule, bool bUsb, int64_t nTotalBytes) {
    m_note.command = wCmd;
    m_note.toModule = bToModule;
    m_note.usb = bUsb;
    m_note.totalBytes = nTotalBytes > 0 ? static_cast<uint64_t>(nTotalBytes) : 0;
    SendMessage(g_hwndNotify, WM_BULK_TRANSFER_BEGIN, 0, reinterpret_cast<intptr_t>(&m_note));
}

int BulkTransferAnnouncer::End(int nResult) {
    m_note.result = nResult;
    SendMessage(g_hwndNotify, WM_BULK_TRANSFER_END, 0, reinterpret_cast<intptr_t>(&m_note));
    return nResult;
}
