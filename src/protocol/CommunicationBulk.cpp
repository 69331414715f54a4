// Bulk transfers of the device link: firmware and finger images. The command phase is the link's; the
// data moves through the packet port, in chunks on the serial line and as raw transfers over USB.
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/PacketPort.h"

int CCommunication::UpgradeFirmware(const uint8_t* pbyData, uint32_t dwLength) {
    uint8_t payload[4];
    PutU32(payload, dwLength);
    const int result = Command(CMD_UPGRADE_FIRMWARE, payload, sizeof(payload));
    if (result != 0) {
        return result;
    }
    return m_port->WriteFirmware(pbyData, dwLength);
}

int CCommunication::UpImage(uint8_t byType, uint8_t* pbyImage, int nCapacity, int* pnWidth, int* pnHeight) {
    const int result = Command(CMD_UP_IMAGE, &byType, 1);
    if (result == COMM_FAILED) {
        // The answer may have come late, or addressed to another host, with the image stream behind it:
        // what is left of the stream must not meet the next command.
        m_port->DiscardRestOfAnswer();
    }
    if (result != 0) {
        return result;
    }
    const int width = GetU16(m_pState->m_packetBuffer + PKT_VALUE);
    const int height = GetU16(m_pState->m_packetBuffer + PKT_VALUE + 2);
    const int64_t total = int64_t{width} * height;
    if (total > nCapacity) {
        m_port->DiscardRestOfAnswer();
        return IMAGE_SIZE_REFUSED;
    }
    const int read = m_port->ReadImage(byType, pbyImage, static_cast<int32_t>(total));
    if (read != 0) {
        return read;
    }
    *pnWidth = width;
    *pnHeight = height;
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
    return m_port->WriteImage(pbyImage, static_cast<int32_t>(total));
}
