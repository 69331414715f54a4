#pragma once
#include <cstdint>

// Bulk transfers (images and firmware) move as many data packets on the serial line and as raw transfers
// over USB, which are no packets. So that a packet monitor can show each as one row, the packet ports
// tell the link's observers when one begins and when it ends.
struct BulkTransferNote {
    uint16_t command = 0;     // CMD_UP_IMAGE, CMD_DOWN_IMAGE or CMD_UPGRADE_FIRMWARE
    bool toModule = false;    // the direction of the data
    bool usb = false;         // raw transfers through the module's drive rather than data packets
    uint64_t totalBytes = 0;  // what the transfer was to move
    uint64_t startMs = 0;     // GetTickCount64() when it began
    uint64_t durationMs = 0;  // at the end: how long it took
    // At the end: what was moved, in how many data packets (serial) or raw transfers (USB), and how it
    // ended: 0, the module's result code or COMM_FAILED.
    uint64_t movedBytes = 0;
    uint32_t chunks = 0;
    int32_t result = 0;
};

struct LinkState;

// Tells the link's observers of one transfer: the beginning when made, the end once, with what was
// counted as moved in between. A negative total counts as none.
class BulkTransferAnnouncer {
public:
    BulkTransferAnnouncer(LinkState& link, uint16_t wCmd, bool bToModule, bool bUsb, int64_t nTotalBytes);
    void Moved(uint64_t nBytes, uint32_t nChunks = 1) {
        m_note.movedBytes += nBytes;
        m_note.chunks += nChunks;
    }
    // Sends the end with the result and passes the result on.
    int End(int nResult);

private:
    LinkState& m_link;
    BulkTransferNote m_note;
};
