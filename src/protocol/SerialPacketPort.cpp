/*
 * Implements PacketPort over the link's serial port. Single packets go straight to the packet
 * functions, using the link's state and the source and destination IDs. Bulk transfers (firmware,
 * image upload, image download) are split into chunks, and each chunk is a full exchange answered
 * by the module. A BulkTransferAnnouncer brackets every transfer, and every return goes through
 * its End with the result. After each chunk the progress window gets a percentage; writes check
 * the stop request before each chunk and pause after each full one. A failed image read drains the
 * rest of the module's stream before returning.
 */
#include "protocol/SerialPacketPort.h"

#include <cstring>

#include "platform/Ticks.h"
#include "protocol/BulkTransferNote.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"

namespace {

// Offset of the pixels in the module's image data packets; the two bytes before them are not used.
constexpr int IMAGE_DATA_OFFSET = 12;

// After an image stream broke off, how long the line must stay quiet before the next command, and the
// longest the rest of the stream is waited out.
constexpr uint32_t STREAM_QUIET_MS = 100;
constexpr uint32_t STREAM_DRAIN_LIMIT_MS = 10000;

// With a chunk of 256, 600 remaining bytes go as 256, 256 and then 88.
int ChunkSize(int64_t remaining, int chunk) {
    return remaining < chunk ? static_cast<int>(remaining) : chunk;
}

}  // namespace

void SerialPacketPort::Close() {
    m_link.SerialPort().Close();
}

bool SerialPacketPort::SendCommand(uint16_t wCmd) {
    return SendCommandPacket(m_link.State(), wCmd, m_link.m_bySrcId, m_link.m_byDstId);
}

bool SerialPacketPort::ReceiveData(uint16_t wCmd) {
    return ReceiveDataPacket(m_link.State(), wCmd);
}

bool SerialPacketPort::SendData(uint16_t wCmd) {
    return SendDataPacket(m_link.State(), wCmd, m_link.m_bySrcId, m_link.m_byDstId);
}

// Waits until the line has been quiet for 100 ms, and for 10 seconds at most.
void SerialPacketPort::DiscardRestOfAnswer() {
    DiscardIncoming(m_link.State(), STREAM_QUIET_MS, STREAM_DRAIN_LIMIT_MS);
}

// The packet is framed into the link state before it is sent. Callers treat a result of 0 as the
// chunk being accepted.
int SerialPacketPort::SendChunk(uint16_t wCmd, const uint8_t* pbyData, uint16_t wLength) {
    if (!MakeDataPacket(m_link.State(), wCmd, m_link.m_bySrcId, m_link.m_byDstId, pbyData, wLength)) {
        return COMM_FAILED;
    }
    return SendData(wCmd) ? m_link.State().PacketResult() : COMM_FAILED;
}

// Sends a whole percentage: 300 of 1200 gives 25. A zero total is skipped, which also avoids a
// division by zero.
void SerialPacketPort::Progress(uint64_t done, uint64_t total, int nKind) const {
    if (m_link.m_hwndProgress == nullptr || total == 0) {
        return;
    }
    SendMessage(m_link.m_hwndProgress, WM_TRANSFER_PROGRESS, static_cast<uintptr_t>(done * 100 / total),
                nKind);
}

bool SerialPacketPort::StopRequested() const {
    return m_link.m_pStop != nullptr && *m_link.m_pStop != 0;
}

// Only full chunks are followed by a pause, so the last short chunk is not.
int SerialPacketPort::WriteFirmware(const uint8_t* pbyData, uint32_t dwLength) {
    BulkTransferAnnouncer transfer(m_link.State(), CMD_UPGRADE_FIRMWARE, true, false, dwLength);
    for (uint32_t done = 0; done < dwLength;) {
        // Between two acknowledged chunks the module waits for the next one or for a new command.
        if (StopRequested()) {
            return transfer.End(COMM_FAILED);
        }
        const int count = ChunkSize(dwLength - done, FIRMWARE_CHUNK_SIZE);
        const int result = SendChunk(CMD_UPGRADE_FIRMWARE, pbyData + done, static_cast<uint16_t>(count));
        if (result != 0) {
            return transfer.End(result);
        }
        done += static_cast<uint32_t>(count);
        transfer.Moved(static_cast<uint64_t>(count));
        Progress(done, dwLength, PROGRESS_FIRMWARE);
        if (count == FIRMWARE_CHUNK_SIZE) {
            Sleep(CHUNK_PAUSE_MS);
        }
    }
    return transfer.End(0);
}

// There is no stop check in this loop because the module streams the image without being asked for
// each packet. Stopping partway would leave the rest of the stream on the line.
int SerialPacketPort::ReadImage(uint8_t /*byType*/, uint8_t* pbyImage, int32_t nTotal) {
    BulkTransferAnnouncer transfer(m_link.State(), CMD_UP_IMAGE, false, false, nTotal);
    for (int32_t done = 0; done < nTotal;) {
        const int count = ChunkSize(nTotal - done, IMAGE_CHUNK_SIZE);
        const LinkState& state = m_link.State();
        int result = ReceiveData(CMD_UP_IMAGE) ? state.PacketResult() : COMM_FAILED;
        // The module's packet must hold the pixels it stands for.
        if (result == 0 && state.m_packetLength - 2 < IMAGE_DATA_OFFSET + count) {
            result = COMM_FAILED;
        }
        if (result != 0) {
            // The module goes on sending the image unasked; its rest must not meet the next command.
            DiscardRestOfAnswer();
            return transfer.End(result);
        }
        std::memcpy(pbyImage + done, state.m_packetBuffer + IMAGE_DATA_OFFSET, static_cast<size_t>(count));
        done += count;
        transfer.Moved(static_cast<uint64_t>(count));
        Progress(static_cast<uint64_t>(done), static_cast<uint64_t>(nTotal), PROGRESS_UP_IMAGE);
    }
    return transfer.End(0);
}

// Each chunk goes out as a 2-byte index counting from 0, followed by up to IMAGE_CHUNK_SIZE
// pixels; the buffer holds both.
int SerialPacketPort::WriteImage(const uint8_t* pbyImage, int32_t nTotal) {
    BulkTransferAnnouncer transfer(m_link.State(), CMD_DOWN_IMAGE, true, false, nTotal);
    uint8_t chunk[2 + IMAGE_CHUNK_SIZE];
    for (int32_t index = 0, done = 0; done < nTotal; ++index) {
        if (StopRequested()) {
            return transfer.End(COMM_FAILED);
        }
        const int count = ChunkSize(nTotal - done, IMAGE_CHUNK_SIZE);
        PutU16(chunk, static_cast<uint16_t>(index));
        std::memcpy(chunk + 2, pbyImage + done, static_cast<size_t>(count));
        const int result = SendChunk(CMD_DOWN_IMAGE, chunk, static_cast<uint16_t>(count + 2));
        if (result != 0) {
            return transfer.End(result);
        }
        done += count;
        transfer.Moved(static_cast<uint64_t>(count));
        Progress(static_cast<uint64_t>(done), static_cast<uint64_t>(nTotal), PROGRESS_DOWN_IMAGE);
        if (count == IMAGE_CHUNK_SIZE) {
            Sleep(CHUNK_PAUSE_MS);
        }
    }
    return transfer.End(0);
}
