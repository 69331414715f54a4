// Commands of the device link with a data phase: data packets from the module and to it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/PacketPort.h"

namespace {

// Data bytes the response data packet in the link's buffer carries after its result code.
int ReceivedDataBytes(const LinkState& link) {
    return std::max(0, link.m_packetLength - DATA_PACKET_OVERHEAD - 2);
}

}  // namespace

int CCommunication::ReceiveDataAfter(uint16_t wCmd, int commandResult) {
    const int result = commandResult == 0 ? ReceiveData(wCmd) : commandResult;
    if (result == COMM_FAILED) {
        // A response the host could not take (damaged, late, for another host) still has the data
        // packet behind it, and a data packet that broke off may have the rest of it to come: waited out
        // as the rest of a refused image is.
        m_port->DiscardRestOfAnswer();
    }
    return result;
}

int CCommunication::CommandWithData(uint16_t wCmd, const uint8_t* pbyPayload, uint16_t wLength,
                                    uint8_t* pbyOut, int nSize) {
    const int result = ReceiveDataAfter(wCmd, Command(wCmd, pbyPayload, wLength));
    if (result != 0) {
        return result;
    }
    // A packet too short for what the command carries is as broken as one with a bad checksum.
    if (ReceivedDataBytes(*m_pState) < nSize) {
        return COMM_FAILED;
    }
    std::memcpy(pbyOut, m_pState->m_packetBuffer + PKT_VALUE, static_cast<size_t>(nSize));
    return 0;
}

int CCommunication::CommandThenData(uint16_t wCmd, const uint8_t* pbyData, uint16_t wLength) {
    uint8_t announce[2];
    PutU16(announce, wLength);
    const int result = Command(wCmd, announce, sizeof(announce));
    if (result != 0) {
        return result;
    }
    Sleep(DATA_PHASE_PAUSE_MS);
    return SendData(wCmd, pbyData, wLength);
}

int CCommunication::GetDeviceInfo(char* pBuffer, int nCapacity) {
    const int commandResult = Command(CMD_GET_DEVICE_INFO);
    const int announced = commandResult == 0 ? GetU16(m_pState->m_packetBuffer + PKT_VALUE) : 0;
    const int result = ReceiveDataAfter(CMD_GET_DEVICE_INFO, commandResult);
    if (result != 0 || pBuffer == nullptr || nCapacity <= 0) {
        return result;
    }
    const int count = std::min({announced, ReceivedDataBytes(*m_pState), nCapacity - 1});
    std::memcpy(pBuffer, m_pState->m_packetBuffer + PKT_VALUE, static_cast<size_t>(count));
    pBuffer[count] = '\0';
    return 0;
}

int CCommunication::SetModuleSN(const uint8_t* pbySN) {
    return CommandThenData(CMD_SET_MODULE_SN, pbySN, MODULE_SN_SIZE);
}

int CCommunication::GetModuleSN(uint8_t* pbySN) {
    return CommandWithData(CMD_GET_MODULE_SN, nullptr, 0, pbySN, MODULE_SN_SIZE);
}

int CCommunication::UpTemplate(int nRamBuffer, uint8_t* pbyTemplate) {
    uint8_t payload[2];
    PutU16(payload, static_cast<uint16_t>(nRamBuffer));
    return CommandWithData(CMD_UP_TEMPLATE, payload, sizeof(payload), pbyTemplate, TEMPLATE_SIZE);
}

int CCommunication::DownTemplate(int nRamBuffer, const uint8_t* pbyTemplate) {
    uint8_t data[2 + TEMPLATE_SIZE];
    PutU16(data, static_cast<uint16_t>(nRamBuffer));
    std::memcpy(data + 2, pbyTemplate, TEMPLATE_SIZE);
    return CommandThenData(CMD_DOWN_TEMPLATE, data, sizeof(data));
}

int CCommunication::GetEnrolledIdList(int* pnCount, int* pnIds, int nCapacity) {
    const int commandResult = Command(CMD_GET_ENROLLED_ID_LIST);
    const int announced = commandResult == 0 ? GetU16(m_pState->m_packetBuffer + PKT_VALUE) : 0;
    const int result = ReceiveDataAfter(CMD_GET_ENROLLED_ID_LIST, commandResult);
    if (result != 0) {
        return result;
    }
    const int size = std::min(announced, ReceivedDataBytes(*m_pState));
    const std::vector<uint8_t> bitmap(m_pState->m_packetBuffer + PKT_VALUE,
                                      m_pState->m_packetBuffer + PKT_VALUE + size);
    int count = 0;
    for (int id = 1; id < 8 * size; ++id) {
        if ((bitmap[id / 8] >> (id % 8)) & 1) {
            if (count < nCapacity) {
                pnIds[count] = id;
            }
            ++count;
        }
        if (id >= m_nFpCount) {
            break;
        }
    }
    *pnCount = std::min(count, nCapacity);
    return 0;
}

int CCommunication::SetIdNote(int nId, const uint8_t* pbyNote) {
    uint8_t data[2 + ID_NOTE_SIZE];
    PutU16(data, static_cast<uint16_t>(nId));
    std::memcpy(data + 2, pbyNote, ID_NOTE_SIZE);
    return CommandThenData(CMD_SET_ID_NOTE, data, sizeof(data));
}

int CCommunication::GetIdNote(int nId, uint8_t* pbyNote) {
    uint8_t payload[2];
    PutU16(payload, static_cast<uint16_t>(nId));
    return CommandWithData(CMD_GET_ID_NOTE, payload, sizeof(payload), pbyNote, ID_NOTE_SIZE);
}
