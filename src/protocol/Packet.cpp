#include "protocol/Packet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/MessageBoxFlags.h"
#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"

namespace {

void FrameHeader(LinkState& link, uint16_t wPrefix, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId,
                 uint16_t wDataLen) {
    PutU16(link.m_packetBuffer + PKT_PREFIX, wPrefix);
    link.m_packetBuffer[PKT_SRC_ID] = bySrcId;
    link.m_packetBuffer[PKT_DST_ID] = byDstId;
    PutU16(link.m_packetBuffer + PKT_COMMAND, wCmd);
    PutU16(link.m_packetBuffer + PKT_LENGTH, wDataLen);
}

bool WritePacket(LinkState& link) {
    uint32_t written = 0;
    const auto length = static_cast<uint32_t>(link.m_packetLength);
    return link.m_serialPort.Write(link.m_packetBuffer, length, &written, nullptr, link.m_timeouts.writeMs) ==
               ERROR_SUCCESS &&
           written == length;
}

// Reads exactly length bytes: the first Read waits at most firstWaitMs for bytes to begin, every further
// one restWaitMs. The earlier edition takes each piece of a packet from one Read: whatever it does not
// deliver keeps the driver's fill bytes, and the packet then fails its check.
bool ReadPiece(LinkState& link, uint8_t* destination, int32_t length, uint32_t firstWaitMs,
               uint32_t restWaitMs) {
    if (length <= 0) {
        return true;
    }
    if (link.m_bLegacy) {
        return link.m_serialPort.Read(destination, static_cast<uint32_t>(length), nullptr, nullptr,
                                      firstWaitMs) == ERROR_SUCCESS;
    }
    return ReadExact(link.m_serialPort, destination, length, restWaitMs, firstWaitMs);
}

// Milliseconds left of a wait on the line that may last timeoutMs. It runs on the steady clock, as the
// serial driver's own waits do, so that the two always agree.
class WaitClock {
public:
    explicit WaitClock(uint32_t timeoutMs)
        : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)) {}
    // 0 once the wait is over.
    uint32_t Left() const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        return left.count() <= 0 ? 0 : static_cast<uint32_t>(left.count());
    }

private:
    std::chrono::steady_clock::time_point m_end;
};

// The packet a wait is for, how long it may take, and what the window shows when it does not come.
struct Awaited {
    uint16_t prefix;  // PREFIX_RESPONSE or PREFIX_RESPONSE_DATA
    uint16_t command;
    const uint8_t* hostId;    // a response must be addressed to it; null: data packets are not checked
    uint32_t timeoutMs;       // for the packet to begin, passed-over packets included
    uint32_t pieceMs;         // for each further piece once it has begun
    const char* missingText;  // the message box for a packet that does not come; null for none
    const char* missingCaption;
};

// Reads the body of the response data packet whose head is in the buffer. A length that would not fit
// the packet buffer cannot come from a sound module: the bytes are left unread and the receive fails.
bool ReadDataBody(LinkState& link) {
    const int32_t n = GetU16(link.m_packetBuffer + PKT_LENGTH);
    if (n > MAX_DATA_PACKET_LENGTH) {
        return false;
    }
    const uint32_t waitMs = link.m_timeouts.dataReadMs;
    if (!ReadPiece(link, link.m_packetBuffer + DATA_PACKET_HEAD_SIZE, n + 2, waitMs, waitMs)) {
        return false;
    }
    link.m_packetLength = n + DATA_PACKET_OVERHEAD;
    return true;
}

// Reads one packet whole into the buffer: its head, then what its prefix calls for, the rest of a response
// or the body of a data packet; a head of any other prefix is read as the kind awaited. The earlier
// edition reads the kind awaited in its pieces, a response in one.
bool ReadPacket(LinkState& link, const Awaited& awaited, uint32_t waitMs) {
    uint8_t* buffer = link.m_packetBuffer;
    const bool oneResponsePiece = link.m_bLegacy && awaited.prefix == PREFIX_RESPONSE;
    const int32_t head = oneResponsePiece ? FIXED_PACKET_SIZE : DATA_PACKET_HEAD_SIZE;
    if (!ReadPiece(link, buffer, head, waitMs, awaited.pieceMs)) {
        return false;
    }
    const uint16_t prefix = GetU16(buffer + PKT_PREFIX);
    const bool known = prefix == PREFIX_RESPONSE || prefix == PREFIX_RESPONSE_DATA;
    const uint16_t kind = link.m_bLegacy || !known ? awaited.prefix : prefix;
    if (kind != PREFIX_RESPONSE) {
        return ReadDataBody(link);
    }
    if (!ReadPiece(link, buffer + head, FIXED_PACKET_SIZE - head, awaited.pieceMs, awaited.pieceMs)) {
        return false;
    }
    link.m_packetLength = FIXED_PACKET_SIZE;
    return true;
}

enum class Receipt { Taken, PassedOver, Failed };

// What the link does with the packet it read: takes it, passes it over (someone else's answer), or fails
// the exchange for it.
Receipt Judge(LinkState& link, const Awaited& awaited) {
    const uint8_t* packet = link.m_packetBuffer;
    if (IsLeftOverAnswer(packet, link.m_packetLength, awaited.prefix, awaited.command)) {
        link.Notify(PacketDirection::Received, PacketFate::Stale);
        return Receipt::PassedOver;
    }
    if (!CheckPacket(packet, link.m_packetLength, awaited.prefix, awaited.command)) {
        link.Notify(PacketDirection::Received);
        link.Fail(MakeLinkFailure(LinkFailureKind::BadAnswer));
        return Receipt::Failed;
    }
    if (awaited.hostId != nullptr && packet[PKT_DST_ID] != *awaited.hostId) {
        // An answer to another host on the same line.
        link.Notify(PacketDirection::Received, PacketFate::Foreign);
        return Receipt::PassedOver;
    }
    link.Notify(PacketDirection::Received);
    return Receipt::Taken;
}

// Records the packet that did not come, with the system's reason.
void FailMissing(LinkState& link, const Awaited& awaited, int32_t error) {
    LinkFailure failure = MakeLinkFailure(LinkFailureKind::NoAnswer, error);
    if (awaited.missingText != nullptr) {
        failure.text = awaited.missingText;
        failure.caption = awaited.missingCaption;
        failure.boxFlags = MB_OK | MB_ICONWARNING;
    }
    link.Fail(std::move(failure));
}

// Receives packets until the one awaited comes (true), or one fails its checks, or none comes in time
// (false, recorded). Packets passed over give the wait no more time.
bool Await(LinkState& link, const Awaited& awaited) {
    const WaitClock wait(awaited.timeoutMs);
    for (uint32_t left = wait.Left(); left > 0; left = wait.Left()) {
        if (!ReadPacket(link, awaited, left)) {
            FailMissing(link, awaited, link.m_serialPort.GetLastError());
            return false;
        }
        const Receipt receipt = Judge(link, awaited);
        if (receipt != Receipt::PassedOver) {
            return receipt == Receipt::Taken;
        }
    }
    FailMissing(link, awaited, ERROR_TIMEOUT);
    return false;
}

}  // namespace

uint32_t ResponseTimeoutMs(const LinkState& link, uint16_t wCmd) {
    if (wCmd == CMD_TEST_CONNECTION) {
        return link.m_timeouts.testConnectionMs;
    }
    if (wCmd == CMD_ADJUST_SENSOR && !link.m_bLegacy) {
        return link.m_timeouts.adjustSensorMs;
    }
    return link.m_timeouts.defaultMs;
}

bool MakeCommandPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId,
                       const uint8_t* pbyData, uint16_t wDataLen) {
    std::memset(link.m_packetBuffer, 0, sizeof(link.m_packetBuffer));
    if (wDataLen > FIXED_DATA_SIZE) {
        link.m_packetLength = 0;
        link.Fail(MakeLinkFailure(LinkFailureKind::FrameRefused));
        return false;
    }
    FrameHeader(link, PREFIX_COMMAND, wCmd, bySrcId, byDstId, wDataLen);
    if (wDataLen != 0 && pbyData != nullptr) {
        std::memcpy(link.m_packetBuffer + PKT_DATA, pbyData, wDataLen);
    }
    PutU16(link.m_packetBuffer + FIXED_CHECKSUM_OFFSET,
           PacketChecksum(link.m_packetBuffer, FIXED_CHECKSUM_OFFSET));
    link.m_packetLength = FIXED_PACKET_SIZE;
    return true;
}

bool MakeDataPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId, const uint8_t* pbyData,
                    uint16_t wDataLen) {
    if (wDataLen > MAX_DATA_PACKET_LENGTH) {
        link.m_packetLength = 0;
        link.Fail(MakeLinkFailure(LinkFailureKind::FrameRefused));
        return false;
    }
    FrameHeader(link, PREFIX_COMMAND_DATA, wCmd, bySrcId, byDstId, wDataLen);
    if (wDataLen != 0 && pbyData != nullptr) {
        std::memmove(link.m_packetBuffer + PKT_DATA, pbyData, wDataLen);
    }
    const int checksumOffset = PKT_DATA + wDataLen;
    PutU16(link.m_packetBuffer + checksumOffset, PacketChecksum(link.m_packetBuffer, checksumOffset));
    link.m_packetLength = wDataLen + DATA_PACKET_OVERHEAD;
    return true;
}

bool IsLeftOverAnswer(const uint8_t* pbyPacket, int32_t nSize, uint16_t wAwaitedPrefix, uint16_t wCmd) {
    if (pbyPacket == nullptr || nSize < DATA_PACKET_OVERHEAD) {
        return false;
    }
    const uint16_t prefix = GetU16(pbyPacket + PKT_PREFIX);
    const uint16_t command = GetU16(pbyPacket + PKT_COMMAND);
    if (prefix != PREFIX_RESPONSE && prefix != PREFIX_RESPONSE_DATA) {
        return false;
    }
    const bool dataBeforeResponse = prefix == PREFIX_RESPONSE_DATA && wAwaitedPrefix == PREFIX_RESPONSE;
    return (command != wCmd || dataBeforeResponse) && CheckPacket(pbyPacket, nSize, prefix, command);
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

bool SendCommandPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId) {
    (void)byDstId;
    link.m_serialPort.Purge();
    link.Notify(PacketDirection::Sent);
    if (!WritePacket(link)) {
        link.Fail(MakeLinkFailure(LinkFailureKind::SendFailed, link.m_serialPort.GetLastError()));
        return false;
    }
    return ReceiveResponsePacket(link, wCmd, bySrcId);
}

bool ReceiveResponsePacket(LinkState& link, uint16_t wCmd, uint8_t byHostId) {
    const uint32_t timeoutMs = ResponseTimeoutMs(link, wCmd);
    return Await(link, {PREFIX_RESPONSE, wCmd, &byHostId, timeoutMs, timeoutMs, nullptr, nullptr});
}

bool ReceiveDataPacket(LinkState& link, uint16_t wCmd) {
    const uint32_t timeoutMs = link.m_timeouts.dataReadMs;
    return Await(link, {PREFIX_RESPONSE_DATA, wCmd, nullptr, timeoutMs, timeoutMs,
                        "Please check connection with device", "Err"});
}

bool SendDataPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId) {
    (void)bySrcId;
    (void)byDstId;
    link.Notify(PacketDirection::Sent);
    if (!WritePacket(link)) {
        LinkFailure failure = MakeLinkFailure(LinkFailureKind::SendFailed, link.m_serialPort.GetLastError());
        failure.text = "Fail in sending a command packet !";
        failure.caption = "Communication Error";
        failure.boxFlags = MB_OK | MB_ICONWARNING;
        link.Fail(std::move(failure));
        return false;
    }
    return ReceiveDataPacket(link, wCmd);
}

void DiscardIncoming(LinkState& link, uint32_t quietMs, uint32_t limitMs) {
    const uint32_t start = GetTickCount();
    // Each read must end well within the quiet time while bytes keep coming, even at the slowest line
    // rate (9600 baud, about a byte a millisecond): a read that is still filling when its time runs out
    // reports a time-out, and a stream still arriving would be taken for a quiet line.
    uint8_t scratch[4096];
    const uint32_t piece = std::clamp<uint32_t>(quietMs / 2, 1, sizeof(scratch));
    while (GetTickCount() - start < limitMs) {
        uint32_t count = 0;
        if (link.m_serialPort.Read(scratch, piece, &count, nullptr, quietMs) != ERROR_SUCCESS) {
            return;
        }
    }
}
