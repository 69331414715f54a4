/*
 * Drives each USB operation against SimScsiBackend over a simulated module and compares every
 * vendor request the drive received with an expected list. Describe writes each request as six
 * command-block bytes, the direction, the transfer size and the time-out. Each case first brings
 * the module to the state its operation needs through prepare; those requests are cleared, so only
 * the operation's own requests are compared. The cases cover the command/answer pair and its
 * time-out per command and edition, data packets in both directions, image transfers in halves or
 * whole, and firmware in chunks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/Edition.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/UsbPacketExchange.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "support/TestSupport.h"
#include "transport/UsbTransport.h"

// The vendor command blocks, transfer sizes and time-outs of every USB operation, as the drive sees them.

namespace {

// Source and destination IDs written into every command and data packet.
constexpr uint8_t HOST = 0;
constexpr uint8_t MODULE = 1;
constexpr int32_t IMAGE_SIZE = 256 * 288;  // 73728: the size read in two halves

// "EF 11 00 00 1A 00 out 26 5s"
std::string Describe(const SimScsiRequest& request) {
    char text[80];
    std::snprintf(text, sizeof(text), "%02X %02X %02X %02X %02X %02X %s %u %us", request.cdb[0],
                  request.cdb[1], request.cdb[2], request.cdb[3], request.cdb[4], request.cdb[5],
                  request.direction == ScsiDirection::In ? "in" : "out", request.count,
                  request.timeoutSeconds);
    return text;
}

// Builds and sends a command packet, and reports success only when the module's answer also
// carries result 0. A prepare step the module rejects therefore stops the case at its ASSERT.
bool Command(LinkState& link, SimScsiBackend& drive, uint16_t command, std::vector<uint8_t> payload = {}) {
    MakeCommandPacket(link, command, HOST, MODULE, payload.data(), static_cast<uint16_t>(payload.size()));
    return UsbSendCommandPacket(link, &drive, command) && link.PacketResult() == 0;
}

// Lets the module hold a 256 x 288 image, downloaded through the drive.
bool DownloadImage(LinkState& link, SimScsiBackend& drive, std::vector<uint8_t>& pixels) {
    // The payload holds 256 and 288 as little-endian 16-bit values, the image's width and height.
    pixels.assign(IMAGE_SIZE, 0x80);
    return Command(link, drive, CMD_DOWN_IMAGE, {0x00, 0x01, 0x20, 0x01}) &&
           UsbWriteImage(&drive, pixels.data(), IMAGE_SIZE);
}

// One operation, the edition it runs under, and the requests it must issue, in order.
struct CommandBytesCase {
    const char* what;
    Edition edition;
    // Brings the module to where the operation can run; its requests are not examined.
    std::function<bool(LinkState&, SimScsiBackend&)> prepare;
    std::function<bool(LinkState&, SimScsiBackend&)> operation;
    std::vector<std::string> requests;
};

bool Nothing(LinkState&, SimScsiBackend&) {
    return true;
}

// Shared by the image cases: DownloadImage fills it and UsbReadImage reads back into it, so it
// outlives each case's lambdas.
std::vector<uint8_t> testImage(IMAGE_SIZE);

const std::vector<uint8_t> SERIAL_NUMBER(MODULE_SN_SIZE, '7');

std::vector<CommandBytesCase> Cases() {
    // Every command sends a 26-byte block out with a 5 s time-out and reads a 26-byte answer. The
    // answer's time-out differs by command and edition, so the string leaves it to be appended.
    const std::string response = "EF 12 00 00 00 00 in 26 ";
    const std::string send = "EF 11 00 00 1A 00 out 26 5s";
    return {
        {"test connection",
         Edition::Whorlix,
         Nothing,
         [](LinkState& l, SimScsiBackend& d) { return Command(l, d, CMD_TEST_CONNECTION); },
         {send, response + "3s"}},
        {"test connection, earlier edition",
         Edition::Loopwell,
         Nothing,
         [](LinkState& l, SimScsiBackend& d) { return Command(l, d, CMD_TEST_CONNECTION); },
         {send, response + "3s"}},
        {"adjust sensor",
         Edition::Whorlix,
         Nothing,
         [](LinkState& l, SimScsiBackend& d) { return Command(l, d, CMD_ADJUST_SENSOR); },
         {send, response + "30s"}},
        {"adjust sensor, earlier edition",
         Edition::Loopwell,
         Nothing,
         [](LinkState& l, SimScsiBackend& d) { return Command(l, d, CMD_ADJUST_SENSOR); },
         {send, response + "5s"}},
        {"any other command",
         Edition::Whorlix,
         Nothing,
         [](LinkState& l, SimScsiBackend& d) {
             // This command has no time-out of its own, so the answer waits 5 s.
             return Command(l, d, CMD_GET_EMPTY_ID, {1, 0, 10, 0});
         },
         {send, response + "5s"}},
        {"data packet to the module",
         Edition::Whorlix,
         [](LinkState& l, SimScsiBackend& d) {
             return Command(l, d, CMD_SET_MODULE_SN, {16, 0});
         },
         [](LinkState& l, SimScsiBackend& d) {
             // Sending a data packet issues three requests: the 26-byte packet out, an 8-byte read
             // with a 5000 s time-out, then a 4-byte read.
             MakeDataPacket(l, CMD_SET_MODULE_SN, HOST, MODULE, SERIAL_NUMBER.data(), MODULE_SN_SIZE);
             return UsbSendDataPacket(l, &d, CMD_SET_MODULE_SN);
         },
         {"EF 13 00 00 1A 00 out 26 5s", "EF 15 00 00 00 00 in 8 5000s", "EF 14 00 00 00 00 in 4 5s"}},
        {"data packet from the module",
         Edition::Whorlix,
         [](LinkState& l, SimScsiBackend& d) { return Command(l, d, CMD_GET_MODULE_SN); },
         [](LinkState& l, SimScsiBackend& d) { return UsbReceiveDataPacket(l, &d, CMD_GET_MODULE_SN); },
         {"EF 15 00 00 00 00 in 8 5000s", "EF 14 00 00 00 00 in 20 5s"}},
        {"image to the module: bytes 4-5 carry the low 16 bits of its size",
         Edition::Whorlix,
         [](LinkState& l, SimScsiBackend& d) {
             return Command(l, d, CMD_DOWN_IMAGE, {0x00, 0x01, 0x20, 0x01});
         },
         [](LinkState&, SimScsiBackend& d) { return UsbWriteImage(&d, testImage.data(), IMAGE_SIZE); },
         {"EF 17 00 00 00 20 out 73728 5s"}},
        {"image from the module in halves",
         Edition::Whorlix,
         [](LinkState& l, SimScsiBackend& d) {
             return DownloadImage(l, d, testImage) && Command(l, d, CMD_UP_IMAGE, {0});
         },
         [](LinkState&, SimScsiBackend& d) {
             // Image type 0 with 73728 bytes is read as two 36864-byte requests, whose byte 2 is 0
             // and then 1.
             return UsbReadImage(&d, testImage.data(), IMAGE_SIZE, 0, false);
         },
         {"EF 16 00 00 00 00 in 36864 5s", "EF 16 01 00 00 00 in 36864 5s"}},
        {"image from the module in one piece, byte 2 the image type",
         Edition::Whorlix,
         [](LinkState& l, SimScsiBackend& d) {
             return DownloadImage(l, d, testImage) && Command(l, d, CMD_UP_IMAGE, {1});
         },
         [](LinkState&, SimScsiBackend& d) {
             // Image type 1 with 128 * 144 = 18432 bytes is read in one request, with byte 2 set
             // to 1.
             return UsbReadImage(&d, testImage.data(), 128 * 144, 1, false);
         },
         {"EF 16 01 00 00 00 in 18432 5s"}},
        {"firmware",
         Edition::Whorlix,
         [](LinkState& l, SimScsiBackend& d) {
             // The payload 0x70, 0x11, 0x01, 0x00 is 70000 in little-endian order, the size
             // written next.
             return Command(l, d, CMD_UPGRADE_FIRMWARE, {0x70, 0x11, 0x01, 0x00});
         },
         [](LinkState&, SimScsiBackend& d) {
             // The 70000 bytes go as a 61440-byte chunk and then the 8560 left over. Bytes 4-5 of
             // each block hold the chunk size's low 16 bits, 0xF000 and 0x2170.
             return UsbWriteFirmware(&d, std::vector<uint8_t>(70000, 0x5A).data(), 70000);
         },
         {"EF 18 00 00 00 F0 out 61440 5s", "EF 18 00 00 70 21 out 8560 5s"}},
    };
}

TEST(UsbCommandBytes, EveryOperationIssuesItsVendorCommands) {
    VirtualTime time;  // the pauses between polls
    for (const CommandBytesCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        LinkState link;
        // Only the Loopwell edition runs as legacy. In these cases that changes the adjust-sensor
        // answer's time-out from 30 s to 5 s.
        link.m_bLegacy = c.edition == Edition::Loopwell;
        SimModule module;
        SimScsiBackend drive(module);
        ASSERT_TRUE(c.prepare(link, drive));
        // Drops prepare's requests, so that issued holds only the operation's.
        drive.ClearRequests();
        EXPECT_TRUE(c.operation(link, drive));
        std::vector<std::string> issued;
        for (const SimScsiRequest& request : drive.Requests()) {
            issued.push_back(Describe(request));
        }
        EXPECT_EQ(issued, c.requests);
    }
}

}  // namespace
