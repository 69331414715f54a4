#pragma once
#include <cstdint>

#include "protocol/LinkState.h"
#include "protocol/PacketFormat.h"

// The host's packet layer over one link: every packet is framed, sent and received in the link's packet
// buffer, and the serial-line exchanges go over the link's serial port.

// Time the serial line waits for the response packet of a command.
uint32_t ResponseTimeoutMs(const LinkState& link, uint16_t wCmd);

// Frames a command packet. A payload of more than 16 bytes does not fit the packet: nothing is framed,
// the length becomes 0 and the result is false.
bool MakeCommandPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId,
                       const uint8_t* pbyData = nullptr, uint16_t wDataLen = 0);

// Frames a command data packet. A payload larger than a data packet can carry is refused the same way.
bool MakeDataPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId, const uint8_t* pbyData,
                    uint16_t wDataLen);

// True when the packet is well formed (a module's prefix and a right checksum) but is not the one awaited:
// it answers another command, or it is a data packet where a response is awaited (a data packet never comes
// before its response). The link passes such an answer over: it came late, or was left over.
bool IsLeftOverAnswer(const uint8_t* pbyPacket, int32_t nSize, uint16_t wAwaitedPrefix, uint16_t wCmd);

// True when the prefix, the checksum over all but the last two bytes, and the command code all match.
bool CheckPacket(const uint8_t* pbyPacket, int32_t nSize, uint16_t wPrefix, uint16_t wCmd);

// The exchanges on the serial line. A left-over answer, or a response addressed to another host, is passed
// over (and shown to the observers as such) while the wait goes on within the same time-out: a late answer
// costs only the command it was late for. Each failure is recorded in the link.
bool SendCommandPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId);
bool ReceiveResponsePacket(LinkState& link, uint16_t wCmd, uint8_t byHostId);
bool SendDataPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId);
bool ReceiveDataPacket(LinkState& link, uint16_t wCmd);

// Reads and drops what the module still sends, until the line has been quiet for quietMs or limitMs have
// passed: after a stream of packets broke off, the rest of it must not be taken for the next answer.
void DiscardIncoming(LinkState& link, uint32_t quietMs, uint32_t limitMs);
