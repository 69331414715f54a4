// Bulk transfers of the device link: firmware and finger images, in chunks over the serial line and as
// raw transfers over USB.
#include <cstring>

#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/Packet.h"
#include "transport/UsbTransport.h"

namespace {

// Offset of the pixels in the module's image data packets; the two bytes before them are not used.
constexpr int IMAGE_DATA_OFFSET = 12;

// After an upload broke off, how long the line must stay quiet before the next command, and the longest
// the rest of the stream is waited out.
constexpr uint32_t STREAM_QUIET_MS = 100;
constexpr uint32_t STREAM_DRAIN_LIMIT_MS = 10000;

}  // namespace

int CCommunication::UpgradeFirmware(const uint8_t* pbyData, uint32_t dwLength) {
    uint8_t payload[4];
    PutU32(payload, dwLength);
    const int result = Command(CMD_UPGRADE_FIRMWARE, payload, sizeof(payload));
    if (result != 0) {
        return result;
    }
    if (m_nMode != COMM_MODE_SERIAL) {
        return UsbWriteFirmware(m_hUsbDevice.get(), pbyData, dwLength) ? 0 : COMM_FAILED;
    }
    return UpgradeFirmwareSerial(pbyData, dwLength);
}

int CCommunication::UpgradeFirmwareSerial(const uint8_t* pbyData, uint32_t dwLength) {
    const uint32_t full = dwLength / FIRMWARE_CHUNK_SIZE;
    const uint32_t rest = dwLength % FIRMWARE_CHUNK_SIZE;
    for (uint32_t k = 0; k < full; ++k) {
        const int result =
            SendData(CMD_UPGRADE_FIRMWARE, pbyData + uint64_t{k} * FIRMWARE_CHUNK_SIZE, FIRMWARE_CHUNK_SIZE);
        if (result != 0) {
            return result;
        }
        Progress(uint64_t{k + 1} * FIRMWARE_CHUNK_SIZE, dwLength, PROGRESS_FIRMWARE);
        Sleep(CHUNK_PAUSE_MS);
    }
    if (rest > 0) {
        const int result = SendData(CMD_UPGRADE_FIRMWARE, pbyData + uint64_t{full} * FIRMWARE_CHUNK_SIZE,
                                    static_cast<uint16_t>(rest));
        if (result != 0) {
            return result;
        }
        Progress(dwLength, dwLength, PROGRESS_FIRMWARE);
    }
    return 0;
}

int CCommunication::UpImage(uint8_t byType, uint8_t* pbyImage, int nCapacity, int* pnWidth, int* pnHeight) {
    const int result = Command(CMD_UP_IMAGE, &byType, 1);
    if (result != 0) {
        return result;
    }
    const int width = GetU16(g_packetBuffer + PKT_VALUE);
    const int height = GetU16(g_packetBuffer + PKT_VALUE + 2);
    const int64_t total = int64_t{width} * height;
    if (total > nCapacity) {
        if (m_nMode == COMM_MODE_SERIAL) {
            DiscardIncoming(STREAM_QUIET_MS, STREAM_DRAIN_LIMIT_MS);
        }
        return COMM_FAILED;
    }
    if (m_nMode != COMM_MODE_SERIAL) {
        if (!UsbReadImage(m_hUsbDevice.get(), pbyImage, static_cast<int32_t>(total), byType)) {
            return COMM_FAILED;
        }
    } else {
        const int chunks = UpImageSerial(pbyImage, static_cast<int>(total));
        if (chunks != 0) {
            // The module goes on sending the image unasked; its rest must not meet the next command.
            DiscardIncoming(STREAM_QUIET_MS, STREAM_DRAIN_LIMIT_MS);
            return chunks;
        }
    }
    *pnWidth = width;
    *pnHeight = height;
    return 0;
}

int CCommunication::UpImageSerial(uint8_t* pbyImage, int nTotal) {
    for (int done = 0; done < nTotal;) {
        const int count = nTotal - done < IMAGE_CHUNK_SIZE ? nTotal - done : IMAGE_CHUNK_SIZE;
        const int result = ReceiveData(CMD_UP_IMAGE);
        if (result != 0) {
            return result;
        }
        // The module's packet must hold the pixels it stands for.
        if (g_packetLength - 2 < IMAGE_DATA_OFFSET + count) {
            return COMM_FAILED;
        }
        std::memcpy(pbyImage + done, g_packetBuffer + IMAGE_DATA_OFFSET, static_cast<size_t>(count));
        done += count;
        Progress(static_cast<uint64_t>(done), static_cast<uint64_t>(nTotal), PROGRESS_UP_IMAGE);
    }
    return 0;
}

int CCommunication::DownImage(const uint8_t* pbyImage, int nWidth, int nHeight) {
    if (nWidth < 0 || nWidth > 0xFFFF || nHeight < 0 || nHeight > 0xFFFF) {
        return ERR_INVALID_PARAM;
    }
    uint8_t payload[4];
    PutU16(payload, static_cast<uint16_t>(nWidth));
    PutU16(payload + 2, static_cast<uint16_t>(nHeight));
    const int result = Command(CMD_DOWN_IMAGE, payload, sizeof(payload));
    if (result != 0) {
        return result;
    }
    const int64_t total = int64_t{nWidth} * nHeight;
    if (total > INT32_MAX) {
        return COMM_FAILED;
    }
    if (m_nMode != COMM_MODE_SERIAL) {
        return UsbWriteImage(m_hUsbDevice.get(), pbyImage, static_cast<int32_t>(total)) ? 0 : COMM_FAILED;
    }
    return DownImageSerial(pbyImage, static_cast<int>(total));
}

int CCommunication::DownImageSerial(const uint8_t* pbyImage, int nTotal) {
    uint8_t chunk[2 + IMAGE_CHUNK_SIZE];
    for (int index = 0, done = 0; done < nTotal; ++index) {
        const int count = nTotal - done < IMAGE_CHUNK_SIZE ? nTotal - done : IMAGE_CHUNK_SIZE;
        PutU16(chunk, static_cast<uint16_t>(index));
        std::memcpy(chunk + 2, pbyImage + done, static_cast<size_t>(count));
        const int result = SendData(CMD_DOWN_IMAGE, chunk, static_cast<uint16_t>(count + 2));
        if (result != 0) {
            return result;
        }
        done += count;
        Progress(static_cast<uint64_t>(done), static_cast<uint64_t>(nTotal), PROGRESS_DOWN_IMAGE);
        if (count == IMAGE_CHUNK_SIZE) {
            Sleep(CHUNK_PAUSE_MS);
        }
    }
    return 0;
}
