#pragma once
#include <cstdint>

#include "platform/Window.h"

// Bulk transfers (images and firmware) move as many data packets on the serial line and as raw transfers
// over USB, which raise no packet notification. So that a packet monitor can show each as one row, the
// packet ports tell g_hwndNotify when one begins and when it ends, synchronously like the packet
// notifications. lParam points at the transfer's note, valid for the call only; wParam is 0.
constexpr uint32_t WM_BULK_TRANSFER_BEGIN = WM_USER + 13;
constexpr uint32_t WM_BULK_TRANSFER_END = WM_USER + 14;

struct BulkTransferNote {
    uint16_t command = 0;     // CMD_UP_IMAGE, CMD_DOWN_IMAGE or CMD_UPGRADE_FIRMWARE
    bool toModule = false;    // the direction of the data
    bool usb = false;         // raw transfers through the module's drive rather than data packets
    uint64_t totalBytes = 0;  // what the transfer was to move
    // At the end: what was moved, in how many data packets (serial) or raw transfers (USB), and how it
    // ended: 0, the module's result code or COMM_FAILED.
    uint64_t movedBytes = 0;
    uint32_t chunks = 0;
    int32_t result = 0;
};

// Tells g_hwndNotify of one transfer: the beginning when made, the end once, with what was counted as
// moved in between. Nothing is sent while nobody listens. A negative total counts as none.
class BulkTransferAnnouncer {
public:
    BulkTransferAnnouncer(uint16_t wCmd, bool bToModule, bool bUsb, int64_t nTotalBytes);
    void Moved(uint64_t nBytes, uint32_t nChunks = 1) {
        m_note.movedBytes += nBytes;
        m_note.chunks += nChunks;
    }
    // Sends the end with the result and passes the result on.
    int End(int nResult);

private:
    BulkTransferNote m_note;
};
