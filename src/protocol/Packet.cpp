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
// one restWaitMs, as a packet that has begun to arrive is given its whole time to end. The earlier edition
// takes each piece of a packet from one Read: whatever it does not deliver keeps the driver's fill bytes,
// and the packet then fails its check.
bool ReadPiece(LinkState& link, uint8_t* destination, int32_t length, uint32_t firstWaitMs,
               uint32_t restWaitMs) {
    if (length <= 0) {
        return true;
    }
    if (link.m_bLegacy) {
        return link.m_serialPort.Read(destination, static_cast<uint32_t>(length), nullptr, nullptr,
                                      firstWaitMs) == ERROR_SUCCESS;
    }
    int32_t received = 0;
    while (received < length) {
        const auto missing = static_cast<uint32_t>(length - received);
        uint32_t count = 0;
        const uint32_t waitMs = received == 0 ? firstWaitMs : restWaitMs;
        if (link.m_serialPort.Read(destination + received, missing, &count, nullptr, waitMs) !=
                ERROR_SUCCESS ||
            count > missing) {
            return false;
        }
        received += static_cast<int32_t>(count);
    }
    return true;
}

// Milliseconds left of a wait on the line that may last timeoutMs; at least 1 while any is left. It runs
// on the steady clock, as the serial driver's own waits do, so that the two always agree.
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

// True when the packet of the given size has the prefix and a right checksum but answers another command:
// an answer that came late or was left over, which the link passes over.
bool AnswersOtherCommand(const uint8_t* pbyPacket, int32_t nSize, uint16_t wPrefix, uint16_t wCmd) {
    return GetU16(pbyPacket + PKT_COMMAND) != wCmd &&
           CheckPacket(pbyPacket, nSize, wPrefix, GetU16(pbyPacket + PKT_COMMAND));
}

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

// Failed: the failure is recorded; Unread: the bytes of the packet did not come.
enum class Receipt { Taken, PassedOver, Failed, Unread };

// One packet while a response is awaited: the response, someone else's packet, or a failure.
Receipt ReceiveOneResponse(LinkState& link, uint16_t wCmd, uint8_t byHostId, uint32_t waitMs) {
    const uint32_t pieceMs = ResponseTimeoutMs(link, wCmd);
    const bool byHead = !link.m_bLegacy;
    const int32_t first = byHead ? DATA_PACKET_HEAD_SIZE : FIXED_PACKET_SIZE;
    if (!ReadPiece(link, link.m_packetBuffer, first, waitMs, pieceMs)) {
        return Receipt::Unread;
    }
    // A data packet is never the response: one that came late for another command is read whole and
    // passed over.
    if (byHead && GetU16(link.m_packetBuffer + PKT_PREFIX) == PREFIX_RESPONSE_DATA) {
        if (!ReadDataBody(link)) {
            return Receipt::Unread;
        }
        link.Notify(PacketDirection::Received, PacketFate::Stale);
        return Receipt::PassedOver;
    }
    if (byHead &&
        !ReadPiece(link, link.m_packetBuffer + first, FIXED_PACKET_SIZE - first, pieceMs, pieceMs)) {
        return Receipt::Unread;
    }
    link.m_packetLength = FIXED_PACKET_SIZE;
    if (AnswersOtherCommand(link.m_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd)) {
        link.Notify(PacketDirection::Received, PacketFate::Stale);
        return Receipt::PassedOver;
    }
    if (!CheckPacket(link.m_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd)) {
        link.Notify(PacketDirection::Received);
        link.Fail(MakeLinkFailure(LinkFailureKind::BadAnswer));
        return Receipt::Failed;
    }
    if (link.m_packetBuffer[PKT_DST_ID] != byHostId) {
        // An answer to another host on the same line.
        link.Notify(PacketDirection::Received, PacketFate::Foreign);
        return Receipt::PassedOver;
    }
    link.Notify(PacketDirection::Received);
    return Receipt::Taken;
}

// One packet while a data packet is awaited.
Receipt ReceiveOneDataPacket(LinkState& link, uint16_t wCmd, uint32_t waitMs) {
    const uint32_t pieceMs = link.m_timeouts.dataReadMs;
    if (!ReadPiece(link, link.m_packetBuffer, DATA_PACKET_HEAD_SIZE, waitMs, pieceMs)) {
        return Receipt::Unread;
    }
    // A response that answers another command came late for it: read whole and passed over.
    if (!link.m_bLegacy && GetU16(link.m_packetBuffer + PKT_PREFIX) == PREFIX_RESPONSE) {
        if (!ReadPiece(link, link.m_packetBuffer + DATA_PACKET_HEAD_SIZE,
                       FIXED_PACKET_SIZE - DATA_PACKET_HEAD_SIZE, pieceMs, pieceMs)) {
            return Receipt::Unread;
        }
        link.m_packetLength = FIXED_PACKET_SIZE;
        if (AnswersOtherCommand(link.m_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd)) {
            link.Notify(PacketDirection::Received, PacketFate::Stale);
            return Receipt::PassedOver;
        }
        link.Notify(PacketDirection::Received);
        link.Fail(MakeLinkFailure(LinkFailureKind::BadAnswer));
        return Receipt::Failed;
    }
    if (!ReadDataBody(link)) {
        return Receipt::Unread;
    }
    if (!link.m_bLegacy &&
        AnswersOtherCommand(link.m_packetBuffer, link.m_packetLength, PREFIX_RESPONSE_DATA, wCmd)) {
        link.Notify(PacketDirection::Received, PacketFate::Stale);
        return Receipt::PassedOver;
    }
    link.Notify(PacketDirection::Received);
    if (!CheckPacket(link.m_packetBuffer, link.m_packetLength, PREFIX_RESPONSE_DATA, wCmd)) {
        link.Fail(MakeLinkFailure(LinkFailureKind::BadAnswer));
        return Receipt::Failed;
    }
    return Receipt::Taken;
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
        link.FailSerial(LinkFailureKind::SendFailed);
        return false;
    }
    return ReceiveResponsePacket(link, wCmd, bySrcId);
}

bool ReceiveResponsePacket(LinkState& link, uint16_t wCmd, uint8_t byHostId) {
    const WaitClock wait(ResponseTimeoutMs(link, wCmd));
    for (uint32_t left = wait.Left(); left > 0; left = wait.Left()) {
        const Receipt receipt = ReceiveOneResponse(link, wCmd, byHostId, left);
        if (receipt == Receipt::Unread) {
            link.FailSerial(LinkFailureKind::NoAnswer);
        }
        if (receipt != Receipt::PassedOver) {
            return receipt == Receipt::Taken;
        }
    }
    link.Fail(MakeLinkFailure(LinkFailureKind::NoAnswer, ERROR_TIMEOUT, "timed out"));
    return false;
}

bool ReceiveDataPacket(LinkState& link, uint16_t wCmd) {
    const WaitClock wait(link.m_timeouts.dataReadMs);
    for (uint32_t left = wait.Left(); left > 0; left = wait.Left()) {
        switch (ReceiveOneDataPacket(link, wCmd, left)) {
            case Receipt::Taken:
                return true;
            case Receipt::PassedOver:
                continue;
            case Receipt::Failed:
                return false;
            case Receipt::Unread:
                link.FailSerial(LinkFailureKind::NoAnswer, "Please check connection with device", "Err",
                                MB_OK | MB_ICONWARNING);
                return false;
        }
    }
    LinkFailure failure = MakeLinkFailure(LinkFailureKind::NoAnswer, ERROR_TIMEOUT, "timed out");
    failure.text = "Please check connection with device";
    failure.caption = "Err";
    failure.boxFlags = MB_OK | MB_ICONWARNING;
    link.Fail(std::move(failure));
    return false;
}

bool SendDataPacket(LinkState& link, uint16_t wCmd, uint8_t bySrcId, uint8_t byDstId) {
    (void)bySrcId;
    (void)byDstId;
    link.Notify(PacketDirection::Sent);
    if (!WritePacket(link)) {
        link.FailSerial(LinkFailureKind::SendFailed, "Fail in sending a command packet !",
                        "Communication Error", MB_OK | MB_ICONWARNING);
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
