#include "transport/UsbTransport.h"

#include <algorithm>
#include <cstring>

#include "platform/Edition.h"
#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"

namespace {

constexpr uint32_t TIMEOUT_SEND_SECONDS = 5;
constexpr uint32_t TIMEOUT_DATA_SECONDS = 5;
constexpr uint32_t TIMEOUT_DATA_HEAD_SECONDS = 5000;
constexpr uint32_t TIMEOUT_RAW_SECONDS = 5;
constexpr uint32_t POLL_LIMIT = 150;
constexpr uint32_t POLL_LIMIT_ADJUST_SENSOR = 65535;
constexpr uint32_t POLL_LIMIT_LEGACY = 100;
constexpr int32_t IMAGE_IN_HALVES = 2 * USB_IMAGE_HALF;
// The earlier edition reads only these image sizes in one transfer.
constexpr int32_t LEGACY_SINGLE_IMAGE_SIZES[] = {52116, 59904, 64372};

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

// A vendor command; transfers to the module carry the low 16 bits of their byte count in bytes 4 and 5.
struct VendorCommand {
    uint8_t cdb[6] = {USB_VENDOR_OPCODE, 0, 0, 0, 0, 0};

    explicit VendorCommand(uint8_t subCode, uint8_t parameter = 0) {
        cdb[1] = subCode;
        cdb[2] = parameter;
    }
    VendorCommand& WithCount(uint32_t count) {
        PutU16(cdb + 4, static_cast<uint16_t>(count));
        return *this;
    }
};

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

bool ReadRaw(ScsiBackend* hDevice, uint8_t parameter, uint8_t* pBuffer, uint32_t dwCount) {
    return ScsiPassThroughIn(hDevice, VendorCommand(USB_READ_IMAGE, parameter).cdb, pBuffer, &dwCount,
                             TIMEOUT_RAW_SECONDS);
}

bool ReadImageInHalves(ScsiBackend* hDevice, uint8_t* pBuffer) {
    return ReadRaw(hDevice, 0, pBuffer, USB_IMAGE_HALF) &&
           ReadRaw(hDevice, 1, pBuffer + USB_IMAGE_HALF, USB_IMAGE_HALF);
}

bool IsLegacySingleImageSize(int32_t nSize) {
    return std::find(std::begin(LEGACY_SINGLE_IMAGE_SIZES), std::end(LEGACY_SINGLE_IMAGE_SIZES), nSize) !=
           std::end(LEGACY_SINGLE_IMAGE_SIZES);
}

}  // namespace

uint32_t UsbPollLimit(uint16_t wCmd) {
    if (IsLegacyEdition()) {
        return POLL_LIMIT_LEGACY;
    }
    return wCmd == CMD_ADJUST_SENSOR ? POLL_LIMIT_ADJUST_SENSOR : POLL_LIMIT;
}

bool ScsiPassThroughIn(ScsiBackend* hDevice, const uint8_t (&cdb)[6], uint8_t* pBuffer, uint32_t* pdwCount,
                       uint32_t dwTimeoutSeconds) {
    if (hDevice == nullptr || pdwCount == nullptr) {
        return false;
    }
    const uint32_t requested = *pdwCount;
    const ScsiOutcome outcome = hDevice->Issue(cdb, ScsiDirection::In, pBuffer, requested, dwTimeoutSeconds);
    // Handed back whether or not the request succeeded; never more than was asked for.
    *pdwCount = std::min(outcome.transferred, requested);
    return outcome.completed && outcome.status == 0;
}

bool ScsiPassThroughOut(ScsiBackend* hDevice, const uint8_t (&cdb)[6], const uint8_t* pBuffer,
                        uint32_t dwCount, uint32_t dwTimeoutSeconds) {
    if (hDevice == nullptr) {
        return false;
    }
    // A data-out request only reads the buffer.
    const ScsiOutcome outcome =
        hDevice->Issue(cdb, ScsiDirection::Out, const_cast<uint8_t*>(pBuffer), dwCount, dwTimeoutSeconds);
    return outcome.completed && outcome.status == 0;
}

bool UsbSendCommandPacket(ScsiBackend* hDevice, uint16_t wCmd) {
    return SendFramedPacket(hDevice, USB_SEND_COMMAND) && UsbReceiveResponsePacket(hDevice, wCmd);
}

bool UsbReceiveResponsePacket(ScsiBackend* hDevice, uint16_t wCmd) {
    const uint32_t timeoutSeconds = ResponsePollTimeoutSeconds(wCmd);
    const uint32_t limit = UsbPollLimit(wCmd);
    const VendorCommand poll(USB_RECEIVE_RESPONSE);
    uint32_t count = 0;
    for (uint32_t polls = 0;;) {
        std::memset(g_packetBuffer, 0, sizeof(g_packetBuffer));
        count = FIXED_PACKET_SIZE;
        if (!ScsiPassThroughIn(hDevice, poll.cdb, g_packetBuffer, &count, timeoutSeconds)) {
            return false;
        }
        Sleep(USB_POLL_INTERVAL_MS);
        if (++polls > limit) {
            return false;
        }
        if (!AllFiller(g_packetBuffer, FIXED_PACKET_SIZE)) {
            break;
        }
    }
    g_packetLength = static_cast<int32_t>(count);
    SendMessage(g_hwndNotify, WM_PACKET_RECEIVED, 0, 0);
    return CheckPacket(g_packetBuffer, FIXED_PACKET_SIZE, PREFIX_RESPONSE, wCmd);
}

bool UsbSendDataPacket(ScsiBackend* hDevice, uint16_t wCmd) {
    return SendFramedPacket(hDevice, USB_SEND_DATA) && UsbReceiveDataPacket(hDevice, wCmd);
}

bool UsbReceiveDataPacket(ScsiBackend* hDevice, uint16_t wCmd) {
    // Bounded like the response polls, so that a module that only ever sends filler cannot hold the
    // caller for good.
    const uint32_t limit = UsbPollLimit(wCmd);
    const VendorCommand poll(USB_RECEIVE_DATA_HEAD);
    for (uint32_t polls = 0;;) {
        uint32_t count = DATA_PACKET_HEAD_SIZE;
        if (!ScsiPassThroughIn(hDevice, poll.cdb, g_packetBuffer, &count, TIMEOUT_DATA_HEAD_SECONDS)) {
            return false;
        }
        Sleep(USB_POLL_INTERVAL_MS);
        if (++polls > limit) {
            return false;
        }
        if (!AllFiller(g_packetBuffer, DATA_PACKET_HEAD_SIZE)) {
            break;
        }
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

bool UsbReadDataBody(ScsiBackend* hDevice, uint8_t* pBuffer, uint32_t dwCount) {
    return ScsiPassThroughIn(hDevice, VendorCommand(USB_READ_DATA_BODY).cdb, pBuffer, &dwCount,
                             TIMEOUT_DATA_SECONDS);
}

bool UsbReadImage(ScsiBackend* hDevice, uint8_t* pBuffer, int32_t nSize, uint8_t byImageType) {
    if (nSize < 0) {
        return false;
    }
    if (nSize == IMAGE_IN_HALVES) {
        return ReadImageInHalves(hDevice, pBuffer);
    }
    if (IsLegacyEdition()) {
        // The earlier edition knows no image types.
        return IsLegacySingleImageSize(nSize) && ReadRaw(hDevice, 0, pBuffer, static_cast<uint32_t>(nSize));
    }
    if (nSize < 65536) {
        return ReadRaw(hDevice, byImageType, pBuffer, static_cast<uint32_t>(nSize));
    }
    // A size the module does not send this way: nothing is read. That is a failure, or the caller would
    // take the image it already had for the one it asked for.
    return false;
}

bool UsbWriteImage(ScsiBackend* hDevice, const uint8_t* pBuffer, int32_t nSize) {
    if (hDevice == nullptr || nSize < 0) {
        return false;
    }
    const auto size = static_cast<uint32_t>(nSize);
    return ScsiPassThroughOut(hDevice, VendorCommand(USB_WRITE_IMAGE).WithCount(size).cdb, pBuffer, size,
                              TIMEOUT_RAW_SECONDS);
}

bool UsbWriteFirmware(ScsiBackend* hDevice, const uint8_t* pBuffer, uint32_t dwSize) {
    if (hDevice == nullptr || (pBuffer == nullptr && dwSize != 0)) {
        return false;
    }
    for (uint32_t sent = 0; sent < dwSize;) {
        const uint32_t chunk = std::min(USB_FIRMWARE_CHUNK, dwSize - sent);
        if (!ScsiPassThroughOut(hDevice, VendorCommand(USB_WRITE_FIRMWARE).WithCount(chunk).cdb,
                                pBuffer + sent, chunk, TIMEOUT_RAW_SECONDS)) {
            return false;
        }
        sent += chunk;
    }
    return true;
}
