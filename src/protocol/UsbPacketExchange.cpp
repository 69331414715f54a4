#include "protocol/UsbPacketExchange.h"

#include <algorithm>
#include <cstring>

#include "platform/Edition.h"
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
uint32_t ResponsePollTimeoutSeconds(uint16_t wCmd) {
    if (wCmd == CMD_TEST_CONNECTION) {
        return 3;
    }
    if (wCmd == CMD_ADJUST_SENSOR && !IsLegacyEdition()) {
        return 30;
    }
    return 5;
}

bool AllFiller(const uint8_t* bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == USB_FILLER; });
}

// Pushes the packet framed in g_packetBuffer to the module.
bool SendFramedPacket(ScsiBackend* hDevice, uint8_t subCode) {
    SendMessage(g_hwndNotify, WM_PACKET_SENT, 0, 0);
    if (g_packetLength <= 0 || g_packetLength > PACKET_BUFFER_SIZE) {
        return false;
    }
    const auto length = static_cast<uint32_t>(g_packetLength);
    return ScsiPassThroughOut(hDevice, VendorCommand(subCode).WithCount(length).cdb, g_packetBuffer, length,
                              TIMEOUT_SEND_SECONDS);
}

// Polls with the vendor sub-code until the first nCount bytes of g_packetBuffer hold something other
// than filler; false when a poll fails or the command's poll limit is passed.
bool PollUntilAnswered(ScsiBackend* hDevice, uint16_t wCmd, uint8_t subCode, uint32_t nCount,
                       uint32_t timeoutSeconds) {
    const uint32_t limit = UsbPollLimit(wCmd);
    const VendorCommand poll(subCode);
    for (uint32_t polls = 0;;) {
        // A head cut short would leave the bytes of the last packet in place of this one's.
        if (!ScsiReadWhole(hDevice, poll.cdb, g_packetBuffer, nCount, timeoutSeconds)) {
            return false;
        }
        Sleep(USB_POLL_INTERVAL_MS);
        if (++polls > limit) {
            return false;
        }
        if (!AllFiller(g_packetBuffer, nCount)) {
            return true;
        }
    }
}

}  // namespace

uint32_t UsbPollLimit(uint16_t wCmd) {
    if (IsLegacyEdition()) {
        return POLL_LIMIT_LEGACY;
    }
    return wCmd == CMD_ADJUST_SENSOR ? POLL_LIMIT_ADJUST_SENSOR : POLL_LIMIT;
}

bool UsbSendCommandPacket(ScsiBackend* hDevice, uint16_t wCmd) {
    return SendFramedPacket(hDevice, USB_SEND_COMMAND) && UsbReceiveResponsePacket(hDevice, wCmd);
}

bool UsbReceiveResponsePacket(ScsiBackend* hDevice, uint16_t wCmd) {
    std::memset(g_packetBuffer, 0, sizeof(g_packetBuffer));
    // A response and a filler answer both fill all 26 bytes.
    if (!PollUntilAnswered(hDevice, wCmd, USB_RECEIVE_RESPONSE, FIXED_PACKET_SIZE,
                           ResponsePollTimeoutSeconds(wCmd))) {
        return false;
    }
    g_packetLength = FIXED_PACKET_SIZE;
    SendMessage(g_hwndNotify, WM_PACKET_RECEIVED, 0, 0);
    return CheckPacket(g_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd);
}

bool UsbSendDataPacket(ScsiBackend* hDevice, uint16_t wCmd) {
    return SendFramedPacket(hDevice, USB_SEND_DATA) && UsbReceiveDataPacket(hDevice, wCmd);
}

bool UsbReceiveDataPacket(ScsiBackend* hDevice, uint16_t wCmd) {
    // Bounded like the response polls, so that a module that only ever sends filler cannot hold the
    // caller for good.
    if (!PollUntilAnswered(hDevice, wCmd, USB_RECEIVE_DATA_HEAD, DATA_PACKET_HEAD_SIZE,
                           TIMEOUT_DATA_HEAD_SECONDS)) {
        return false;
    }
    // Data and checksum. A length that would not fit the packet buffer cannot come from a sound module.
    const uint32_t bodySize = GetU16(g_packetBuffer + PKT_LENGTH) + 2u;
    if (DATA_PACKET_HEAD_SIZE + bodySize > static_cast<uint32_t>(PACKET_BUFFER_SIZE)) {
        return false;
    }
    if (!UsbReadDataBody(hDevice, g_packetBuffer + DATA_PACKET_HEAD_SIZE, bodySize)) {
        return false;
    }
    g_packetLength = static_cast<int32_t>(DATA_PACKET_HEAD_SIZE + bodySize);
    SendMessage(g_hwndNotify, WM_PACKET_RECEIVED, 0, 0);
    return CheckPacket(g_packetBuffer, g_packetLength, PREFIX_RESPONSE_DATA, wCmd);
}
