#include "protocol/UsbPacketExchange.h"

#include <algorithm>
#include <cstring>

#include "platform/StopEvent.h"
#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "transport/UsbTransport.h"

namespace {

constexpr uint32_t TIMEOUT_SEND_SECONDS = 5;
constexpr uint32_t TIMEOUT_DATA_HEAD_SECONDS = 5000;
constexpr uint32_t POLL_LIMIT = 150;
constexpr uint32_t POLL_LIMIT_ADJUST_SENSOR = 65535;
constexpr uint32_t POLL_LIMIT_LEGACY = 100;

// Each poll for a response waits this long for its answer.
uint32_t ResponsePollTimeoutSeconds(const LinkState& link, uint16_t wCmd) {
    if (wCmd == CMD_TEST_CONNECTION) {
        return 3;
    }
    if (wCmd == CMD_ADJUST_SENSOR && !link.m_bLegacy) {
        return 30;
    }
    return 5;
}

bool AllFiller(const uint8_t* bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == USB_FILLER; });
}

// Pushes the packet framed in the link's buffer to the module.
bool SendFramedPacket(LinkState& link, ScsiBackend* hDevice, uint8_t subCode) {
    link.Notify(PacketDirection::Sent);
    if (link.m_packetLength <= 0 || link.m_packetLength > PACKET_BUFFER_SIZE) {
        link.Fail(MakeLinkFailure(LinkFailureKind::FrameRefused));
        return false;
    }
    const auto length = static_cast<uint32_t>(link.m_packetLength);
    if (!ScsiPassThroughOut(hDevice, VendorCommand(subCode).WithCount(length).cdb, link.m_packetBuffer,
                            length, TIMEOUT_SEND_SECONDS)) {
        link.Fail(MakeLinkFailure(LinkFailureKind::SendFailed));
        return false;
    }
    return true;
}

// Counts the polls of one answer against the command's limit.
class PollCount {
public:
    explicit PollCount(uint32_t limit) : m_limit(limit) {}
    // False once the limit is passed.
    bool Next() { return ++m_polls <= m_limit; }

private:
    uint32_t m_limit;
    uint32_t m_polls = 0;
};

// The pause before the next poll, in slices short enough for the link's pump to run on its schedule.
void PauseBetweenPolls(const LinkState& link, WaitPacer& pacer) {
    if (!link.m_wait.pump) {
        Sleep(USB_POLL_INTERVAL_MS);
        return;
    }
    for (uint32_t slept = 0; slept < USB_POLL_INTERVAL_MS; slept += WAIT_PUMP_EVERY_MS) {
        Sleep(std::min(WAIT_PUMP_EVERY_MS, USB_POLL_INTERVAL_MS - slept));
        pacer.Tick();
        if (StopFdRaised(link.m_wait.stopFd)) {
            return;
        }
    }
}

// Polls with the vendor sub-code until the first nCount bytes of the buffer hold something other than
// filler; false when a poll fails or the limit is passed.
bool PollUntilAnswered(LinkState& link, ScsiBackend* hDevice, PollCount& polls, uint8_t subCode,
                       uint32_t nCount, uint32_t timeoutSeconds) {
    const VendorCommand poll(subCode);
    const uint32_t start = GetTickCount();
    WaitPacer pacer(&link.m_wait);
    for (;;) {
        if (StopFdRaised(link.m_wait.stopFd)) {
            link.Fail(MakeLinkFailure(LinkFailureKind::Stopped));
            return false;
        }
        // A head cut short would leave the bytes of the last packet in place of this one's.
        if (!ScsiReadWhole(hDevice, poll.cdb, link.m_packetBuffer, nCount, timeoutSeconds)) {
            const bool stopped = StopFdRaised(link.m_wait.stopFd);
            link.Fail(MakeLinkFailure(stopped ? LinkFailureKind::Stopped : LinkFailureKind::NoAnswer));
            return false;
        }
        PauseBetweenPolls(link, pacer);
        if (!polls.Next() || (link.m_wait.capMs != 0 && GetTickCount() - start >= link.m_wait.capMs)) {
            link.Fail(MakeLinkFailure(LinkFailureKind::NoAnswer, ERROR_TIMEOUT));
            return false;
        }
        if (!AllFiller(link.m_packetBuffer, nCount)) {
            return true;
        }
    }
}

}  // namespace

uint32_t UsbPollLimit(const LinkState& link, uint16_t wCmd) {
    if (link.m_bLegacy) {
        return POLL_LIMIT_LEGACY;
    }
    return wCmd == CMD_ADJUST_SENSOR ? POLL_LIMIT_ADJUST_SENSOR : POLL_LIMIT;
}

bool UsbSendCommandPacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd) {
    return SendFramedPacket(link, hDevice, USB_SEND_COMMAND) && UsbReceiveResponsePacket(link, hDevice, wCmd);
}

bool UsbReceiveResponsePacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd) {
    std::memset(link.m_packetBuffer, 0, sizeof(link.m_packetBuffer));
    PollCount polls(UsbPollLimit(link, wCmd));
    for (;;) {
        // A response and a filler answer both fill all 26 bytes.
        if (!PollUntilAnswered(link, hDevice, polls, USB_RECEIVE_RESPONSE, FIXED_PACKET_SIZE,
                               ResponsePollTimeoutSeconds(link, wCmd))) {
            return false;
        }
        link.m_packetLength = FIXED_PACKET_SIZE;
        if (IsLeftOverAnswer(link.m_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd)) {
            link.Notify(PacketDirection::Received, PacketFate::Stale);
            continue;
        }
        link.Notify(PacketDirection::Received);
        if (!CheckPacket(link.m_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd)) {
            link.Fail(MakeLinkFailure(LinkFailureKind::BadAnswer));
            return false;
        }
        return true;
    }
}

bool UsbSendDataPacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd) {
    return SendFramedPacket(link, hDevice, USB_SEND_DATA) && UsbReceiveDataPacket(link, hDevice, wCmd);
}

bool UsbReceiveDataPacket(LinkState& link, ScsiBackend* hDevice, uint16_t wCmd) {
    // Bounded like the response polls, so that a module that only ever sends filler cannot hold the
    // caller for good.
    PollCount polls(UsbPollLimit(link, wCmd));
    if (!PollUntilAnswered(link, hDevice, polls, USB_RECEIVE_DATA_HEAD, DATA_PACKET_HEAD_SIZE,
                           TIMEOUT_DATA_HEAD_SECONDS)) {
        return false;
    }
    // Data and checksum. A length that would not fit the packet buffer cannot come from a sound module.
    const uint32_t bodySize = GetU16(link.m_packetBuffer + PKT_LENGTH) + 2u;
    if (DATA_PACKET_HEAD_SIZE + bodySize > static_cast<uint32_t>(PACKET_BUFFER_SIZE)) {
        link.Fail(MakeLinkFailure(LinkFailureKind::BadAnswer));
        return false;
    }
    if (!UsbReadDataBody(hDevice, link.m_packetBuffer + DATA_PACKET_HEAD_SIZE, bodySize)) {
        link.Fail(MakeLinkFailure(LinkFailureKind::NoAnswer));
        return false;
    }
    link.m_packetLength = static_cast<int32_t>(DATA_PACKET_HEAD_SIZE + bodySize);
    link.Notify(PacketDirection::Received);
    if (!CheckPacket(link.m_packetBuffer, link.m_packetLength, PREFIX_RESPONSE_DATA, wCmd)) {
        link.Fail(MakeLinkFailure(LinkFailureKind::BadAnswer));
        return false;
    }
    return true;
}
