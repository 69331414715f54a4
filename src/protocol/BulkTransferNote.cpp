#include "protocol/BulkTransferNote.h"

#include "protocol/Packet.h"

BulkTransferAnnouncer::BulkTransferAnnouncer(uint16_t wCmd, bool bToModule, bool bUsb, uint64_t nTotalBytes) {
    m_note.command = wCmd;
    m_note.toModule = bToModule;
    m_note.usb = bUsb;
    m_note.totalBytes = nTotalBytes;
    SendMessage(g_hwndNotify, WM_BULK_TRANSFER_BEGIN, 0, reinterpret_cast<intptr_t>(&m_note));
}

int BulkTransferAnnouncer::End(int nResult) {
    m_note.result = nResult;
    SendMessage(g_hwndNotify, WM_BULK_TRANSFER_END, 0, reinterpret_cast<intptr_t>(&m_note));
    return nResult;
}
