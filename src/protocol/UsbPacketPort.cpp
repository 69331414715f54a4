/*
 * Carries the link's traffic over its USB drive. Packet calls pass the link's state and drive to
 * the polling exchange. Image and firmware calls run a raw transfer inside a bulk-transfer
 * announcer, which is ended with 0 or the failure code. Each transfer fetches the drive anew from
 * the link and sets it to wait as the link does. Bytes reach the link's observers only after a raw
 * transfer succeeded, cut into the pieces the drive moved.
 */
#include "protocol/UsbPacketPort.h"

#include "platform/StopEvent.h"
#include "protocol/BulkTransferNote.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/UsbPacketExchange.h"
#include "transport/UsbTransport.h"

// Drops the link's drive handle; Drive then yields null until the link holds another.
void UsbPacketPort::Close() {
    m_link.m_hUsbDevice.reset();
}

ScsiBackend* UsbPacketPort::Drive() {
    ScsiBackend* drive = m_link.m_hUsbDevice.get();
    if (drive != nullptr) {
        // Set on every call, so the drive follows the link's current wait settings and stop
        // request.
        drive->SetWait(&m_link.State().m_wait);
    }
    return drive;
}

int UsbPacketPort::TransferFailed() {
    // Otherwise no failure is recorded here; either way the caller gets COMM_FAILED.
    if (StopFdRaised(m_link.State().m_wait.stopFd)) {
        m_link.State().Fail(MakeLinkFailure(LinkFailureKind::Stopped));
    }
    return COMM_FAILED;
}

bool UsbPacketPort::SendCommand(uint16_t wCmd) {
    return UsbSendCommandPacket(m_link.State(), Drive(), wCmd);
}

bool UsbPacketPort::ReceiveData(uint16_t wCmd) {
    return UsbReceiveDataPacket(m_link.State(), Drive(), wCmd);
}

bool UsbPacketPort::SendData(uint16_t wCmd) {
    return UsbSendDataPacket(m_link.State(), Drive(), wCmd);
}

// Raw transfers tell nothing of how far a failed one got: only a whole transfer counts as moved, and only
// the bytes of transfers that went through are told to the link's observers, one event per raw transfer
// of the drive, once the call that made them succeeded.

namespace {

void TellRawTransfers(LinkState& link, uint16_t wCmd, bool bToModule, const uint8_t* pbyData, uint64_t nTotal,
                      uint64_t nPiece) {
    if (!link.m_observers.AnyWantsRawTransfers()) {
        return;
    }
    // nPiece must be nonzero whenever nTotal is; 10 bytes in pieces of 4 give events of 4, 4 and 2
    // bytes, and 0 bytes give none.
    for (uint64_t offset = 0; offset < nTotal; offset += nPiece) {
        const uint64_t count = nTotal - offset < nPiece ? nTotal - offset : nPiece;
        link.NotifyRawTransfer(wCmd, bToModule, pbyData + offset, static_cast<size_t>(count));
    }
}

}  // namespace

int UsbPacketPort::ReadImage(uint8_t byType, uint8_t* pbyImage, int32_t nTotal) {
    // A negative or zero count is told as 0 bytes moved.
    const uint64_t total = nTotal > 0 ? static_cast<uint64_t>(nTotal) : 0;
    BulkTransferAnnouncer transfer(m_link.State(), CMD_UP_IMAGE, false, true, nTotal);
    if (!UsbReadImage(Drive(), pbyImage, nTotal, byType, m_link.IsLegacy())) {
        return transfer.End(TransferFailed());
    }
    // An image of exactly two halves is told as two events of one half each; any other size as a
    // single event.
    const bool halves = total == uint64_t{2} * USB_IMAGE_HALF;
    TellRawTransfers(m_link.State(), CMD_UP_IMAGE, false, pbyImage, total, halves ? USB_IMAGE_HALF : total);
    transfer.Moved(total, halves ? 2 : 1);
    return transfer.End(0);
}

int UsbPacketPort::WriteImage(const uint8_t* pbyImage, int32_t nTotal) {
    const uint64_t total = nTotal > 0 ? static_cast<uint64_t>(nTotal) : 0;
    BulkTransferAnnouncer transfer(m_link.State(), CMD_DOWN_IMAGE, true, true, nTotal);
    if (!UsbWriteImage(Drive(), pbyImage, nTotal)) {
        return transfer.End(TransferFailed());
    }
    TellRawTransfers(m_link.State(), CMD_DOWN_IMAGE, true, pbyImage, total, total);
    transfer.Moved(total);
    return transfer.End(0);
}

int UsbPacketPort::WriteFirmware(const uint8_t* pbyData, uint32_t dwLength) {
    BulkTransferAnnouncer transfer(m_link.State(), CMD_UPGRADE_FIRMWARE, true, true, dwLength);
    if (!UsbWriteFirmware(Drive(), pbyData, dwLength, m_link.m_pStop)) {
        return transfer.End(TransferFailed());
    }
    // Two and a half chunks of firmware count as three transfers, the last half a chunk; 0 bytes
    // count as none.
    TellRawTransfers(m_link.State(), CMD_UPGRADE_FIRMWARE, true, pbyData, dwLength, USB_FIRMWARE_CHUNK);
    transfer.Moved(dwLength,
                   static_cast<uint32_t>((uint64_t{dwLength} + USB_FIRMWARE_CHUNK - 1) / USB_FIRMWARE_CHUNK));
    return transfer.End(0);
}
