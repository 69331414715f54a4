// A raw transfer that ends with GOOD status but moves fewer bytes than asked is a failed request, and the
// trace names it: the command block and how many bytes moved.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/UsbPacketExchange.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "support/TestSupport.h"
#include "transport/UsbTransport.h"

namespace {

TEST(UsbShortTransferTrace, NamesTheRequestAndTheBytesMovedInEitherDirection) {
    VirtualTime time;  // the pauses between polls
    SimModule module;
    {
        SimScsiBackend drive(module);
        drive.ServeRawImage(std::vector<uint8_t>(64372, 0x33));
        drive.SetShortTransfer(USB_READ_IMAGE, 40000);
        std::vector<uint8_t> buffer(64372);
        TraceCapture trace;
        EXPECT_FALSE(UsbReadImage(&drive, buffer.data(), 64372, 1, false));
        EXPECT_TRUE(
            trace.OneLineEndingWith("ScsiReadWhole - EF 16 01 00 00 00: the drive gave 40000 of 64372 bytes"))
            << testing::PrintToString(trace.Lines());
    }
    {
        SimScsiBackend drive(module);
        LinkState link;
        const uint8_t size[4] = {0xF2, 0x00, 0x0A, 0x01};  // 242 x 266
        ASSERT_TRUE(MakeCommandPacket(link, CMD_DOWN_IMAGE, 0, module.DeviceId(), size, sizeof(size)));
        ASSERT_TRUE(UsbSendCommandPacket(link, &drive, CMD_DOWN_IMAGE));
        drive.SetShortTransfer(USB_WRITE_IMAGE, 1000);
        const std::vector<uint8_t> image(64372, 0x44);
        TraceCapture trace;
        EXPECT_FALSE(UsbWriteImage(&drive, image.data(), 64372));
        // 64372 is 0xFB74: its low 16 bits travel in bytes 4 and 5.
        EXPECT_TRUE(trace.OneLineEndingWith(
            "ScsiPassThroughOut - EF 17 00 00 74 FB: the drive took 1000 of 64372 bytes"))
            << testing::PrintToString(trace.Lines());
    }
}

}  // namespace
