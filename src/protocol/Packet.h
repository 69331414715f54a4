#pragma once
#include <cstdint>

#include "platform/Window.h"
#include "protocol/PacketFormat.h"

// The host's packet layer: the one packet buffer in which every packet is framed, sent and received, and
// the serial-line exchanges over g_serialPort.

constexpr uint32_t WM_PACKET_SENT = WM_USER + 10;
constexpr uint32_t WM_PACKET_RECEIVED = WM_USER + 11;

// The packet being framed, sent or received. A response overwrites the command it answers.
extern uint8_t g_packetBuffer[PACKET_BUFFER_SIZE];
// Valid bytes in g_packetBuffer.
extern int32_t g_packetLength;

// g_packetLength within the buffer: what an observer of the packet may read, whatever the count says.
inline int32_t PacketBytesToShow() {
    return g_packetLength < 0 ? 0 : g_packetLength > PACKET_BUFFER_SIZE ? PACKET_BUFFER_SIZE : g_packetLength;
}
// Receives WM_PACKET_SENT and WM_PACKET_RECEIVED; null for nobody.
extern HWND g_hwndNotify;

// Response time-outs on the serial line.
constexpr uint32_t TIMEOUT_TEST_CONNECTION_MS = 2000;
constexpr uint32_t TIMEOUT_ADJUST_SENSOR_MS = 30000;
constexpr uint32_t TIMEOUT_DEFAULT_MS = 5000;

// Time the serial line waits for the response packet of a command.
uint32_t ResponseTimeoutMs(uint16_t wCmd);

// Frames a command packet. A payload of more than 16 bytes does not fit the packet: nothing is framed,
// g_packetLength becomes 0 and the result is false.
bool MakeCommandPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId, const uint8_t* pbyData = nullptr,
                       uint16_t wDataLen = 0);

// Frames a command data packet. A payload larger than a data packet can carry is refused the same way.
bool MakeDataPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId, const uint8_t* pbyData,
                    uint16_t wDataLen);

// True when the prefix, the checksum over all but the last two bytes, and the command code all match.
bool CheckPacket(const uint8_t* pbyPacket, int32_t nSize, uint16_t wPrefix, uint16_t wCmd);

bool SendCommandPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId);
bool ReceiveResponsePacket(uint16_t wCmd, uint8_t byHostId);
bool SendDataPacket(uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId);
bool ReceiveDataPacket(uint16_t wCmd);

// Reads and drops what the module still sends, until the line has been quiet for quietMs or limitMs have
// passed: after a stream of packets broke off, the rest of it must not be taken for the next answer.
void DiscardIncoming(uint32_t quietMs, uint32_t limitMs);

// Result code of the packet in g_packetBuffer.
inline int32_t PacketResult() {
    return g_packetBuffer[PKT_RESULT] | (g_packetBuffer[PKT_RESULT + 1] << 8);
}
