#include "protocol/Packet.h"

#include <algorithm>
#include <cstring>

#include "platform/Edition.h"
#include "platform/MessageBox.h"
#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "transport/Serial.h"

uint8_t g_packetBuffer[PACKET_BUFFER_SIZE];
int32_t g_packetLength = 0;
HWND g_hwndNotify = nullptr;

namespace {

constexpr uint32_t WRITE_TIMEOUT_MS = 5000;
constexpr uint32_t DATA_READ_TIMEOUT_MS = 5000;

void FrameHeader(uint16_t wPrefix, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId, uint16_t wDataLen) {
    PutU16(g_packetBuffer + PKT_PREFIX, wPrefix);
    g_packetBuffer[PKT_SRC_ID] = bySrcId;
    g_packetBuffer[PKT_DST_ID] = byDstId;
    PutU16(g_packetBuffer + PKT_COMMAND, wCmd);
    PutU16(g_packetBuffer + PKT_LENGTH, wDataLen);
}

bool WritePacket() {
    uint32_t written = 0;
    const auto length = static_cast<uint32_t>(g_packetLength);
    return g_serialPort.Write(g_packetBuffer, length, &written, nullptr, WRITE_TIMEOUT_MS) == ERROR_SUCCESS &&
           written == length;
}

// The earlier edition takes each piece of a packet from one Read: whatever it does not deliver keeps the
// driver's fill bytes, and the packet then fails its check.
bool ReadPiece(uint8_t* destination, int32_t length, uint32_t timeoutMs) {
    if (!IsLegacyEdition()) {
        return ReadExact(destination, length, timeoutMs);
    }
    if (length <= 0) {
        return true;
    }
    return g_serialPort.Read(destination, static_cast<uint32_t>(length), nullptr, nullptr, timeoutMs) ==
           ERROR_SUCCESS;
}

// Reads the body of the response data packet whose head is in g_packetBuffer. A length that would not fit
// the packet buffer cannot come from a sound module: the bytes are left unread and the receive fails.
bool ReadDataBody(int32_t* pnLength) {
    const int32_t n = GetU16(g_packetBuffer + PKT_LENGTH);
    if (n > MAX_DATA_PACKET_LENGTH) {
        return false;
    }
    *pnLength = n;
    return ReadPiece(g_packetBuffer + DATA_PACKET_HEAD_SIZE, n + 2, DATA_READ_TIMEOUT_MS);
}

}  // namespace

uint32_t ResponseTimeoutMs(uint16_t wCmd) {
    if (wCmd == CMD_TEST_CONNECTION) {
        return TIMEOUT_TEST_CONNECTION_MS;
    }
    if (wCmd == CMD_ADJUST_SENSOR && !IsLegacyEdition()) {
        return TIMEOUT_ADJUST_SENSOR_MS;
    }
    return TIMEOUT_DEFAULT_MS;
}

bool MakeCommandPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId, const uint8_t* pbyData,
                       uint16_t wDataLen) {
    std::memset(g_packetBuffer, 0, sizeof(g_packetBuffer));
    if (wDataLen > FIXED_DATA_SIZE) {
        g_packetLength = 0;
        return false;
    }
    FrameHeader(PREFIX_COMMAND, wCmd, bySrcId, byDstId, wDataLen);
    if (wDataLen != 0 && pbyData != nullptr) {
        std::memcpy(g_packetBuffer + PKT_DATA, pbyData, wDataLen);
    }
    PutU16(g_packetBuffer + FIXED_CHECKSUM_OFFSET, PacketChecksum(g_packetBuffer, FIXED_CHECKSUM_OFFSET));
    g_packetLength = FIXED_PACKET_SIZE;
    return true;
}

bool MakeDataPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId, const uint8_t* pbyData,
                    uint16_t wDataLen) {
    if (wDataLen > MAX_DATA_PACKET_LENGTH) {
        g_packetLength = 0;
        return false;
    }
    FrameHeader(PREFIX_COMMAND_DATA, wCmd, bySrcId, byDstId, wDataLen);
    if (wDataLen != 0 && pbyData != nullptr) {
        std::memmove(g_packetBuffer + PKT_DATA, pbyData, wDataLen);
    }
    const int checksumOffset = PKT_DATA + wDataLen;
    PutU16(g_packetBuffer + checksumOffset, PacketChecksum(g_packetBuffer, checksumOffset));
    g_packetLength = wDataLen + DATA_PACKET_OVERHEAD;
    return true;
}

bool CheckPacket(const uint8_t* pbyPacket, int32_t nSize, uint16_t wPrefix, uint16_t wCmd) {
    if (pbyPacket == nullptr || nSize < DATA_PACKET_OVERHEAD) {
        return false;
    }
    if (GetU16(pbyPacket + PKT_PREFIX) != wPrefix) {
        return false;
    }
    if (PacketChecksum(pbyPacket, static_cast<size_t>(nSize - 2)) != GetU16(pbyPacket + nSize - 2)) {
        return false;
    }
    return GetU16(pbyPacket + PKT_COMMAND) == wCmd;
}

bool SendCommandPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId) {
    (void)byDstId;
    g_serialPort.Purge();
    SendMessage(g_hwndNotify, WM_PACKET_SENT, 0, 0);
    if (!WritePacket()) {
        return false;
    }
    return ReceiveResponsePacket(wCmd, bySrcId);
}

bool ReceiveResponsePacket(uint16_t wCmd, uint8_t byHostId) {
    const uint32_t timeoutMs = ResponseTimeoutMs(wCmd);
    for (;;) {
        if (!ReadPiece(g_packetBuffer, FIXED_PACKET_SIZE, timeoutMs)) {
            return false;
        }
        g_packetLength = FIXED_PACKET_SIZE;
        SendMessage(g_hwndNotify, WM_PACKET_RECEIVED, 0, 0);
        if (!CheckPacket(g_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd)) {
            return false;
        }
        if (g_packetBuffer[PKT_DST_ID] == byHostId) {
            return true;
        }
        // An answer to another host on the same line: keep listening.
    }
}

bool ReceiveDataPacket(uint16_t wCmd) {
    int32_t n = 0;
    if (!ReadPiece(g_packetBuffer, DATA_PACKET_HEAD_SIZE, DATA_READ_TIMEOUT_MS) || !ReadDataBody(&n)) {
        ShowMessageBox("Please check connection with device", "Err", MB_OK | MB_ICONWARNING);
        return false;
    }
    g_packetLength = n + DATA_PACKET_OVERHEAD;
    SendMessage(g_hwndNotify, WM_PACKET_RECEIVED, 0, 0);
    return CheckPacket(g_packetBuffer, g_packetLength, PREFIX_RESPONSE_DATA, wCmd);
}

bool SendDataPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId) {
    (void)bySrcId;
    (void)byDstId;
    SendMessage(g_hwndNotify, WM_PACKET_SENT, 0, 0);
    if (!WritePacket()) {
        ShowMessageBox("Fail in sending a command packet !", "Communication Error", MB_OK | MB_ICONWARNING);
        return false;
    }
    return ReceiveDataPacket(wCmd);
}

void DiscardIncoming(uint32_t quietMs, uint32_t limitMs) {
    const uint32_t start = GetTickCount();
    // Each read must end well within the quiet time while bytes keep coming, even at the slowest line
    // rate (9600 baud, about a byte a millisecond): a read that is still filling when its time runs out
    // reports a time-out, and a stream still arriving would be taken for a quiet line.
    uint8_t scratch[4096];
    const uint32_t piece = std::clamp<uint32_t>(quietMs / 2, 1, sizeof(scratch));
    while (GetTickCount() - start < limitMs) {
        uint32_t count = 0;
        if (g_serialPort.Read(scratch, piece, &count, nullptr, quietMs) != ERROR_SUCCESS) {
            return;
        }
    }
}
