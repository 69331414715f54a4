/*
 * Tests the USB raw-transfer helpers for image reads, image writes and firmware uploads against a
 * simulated SCSI drive wired to a simulated module. A test first sets up module state where needed
 * by sending a command packet through Command. It then clears the drive's request log and checks
 * the SCSI requests the helper issued (sub-code, parameter byte, byte count) and the bytes that
 * arrived. The fixture's link, module and drive are shared by a whole test, so loops that need a
 * clean request log or short-transfer setting build their own drive, or clear the log, per case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/Edition.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/UsbPacketExchange.h"
#include "sim/SimImage.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "transport/UsbTransport.h"

// Raw image and firmware transfers.

namespace {

constexpr uint8_t HOST = 0;
constexpr uint8_t MODULE = 1;
// Buffers are pre-filled with this byte so a test can tell which bytes a read wrote.
constexpr uint8_t UNTOUCHED = 0x5C;
// A full image, which goes over the bus as two transfers of USB_IMAGE_HALF bytes each.
constexpr int32_t HALVES = 2 * USB_IMAGE_HALF;  // 73728

// Succeeds only if the send succeeds and the reply's result is zero. The payload is taken by value
// so a braced list can be passed, and its size is cast to 16 bits for the packet.
bool Command(LinkState& link, SimScsiBackend& drive, uint16_t command, std::vector<uint8_t> payload) {
    MakeCommandPacket(link, command, HOST, MODULE, payload.data(), static_cast<uint16_t>(payload.size()));
    return UsbSendCommandPacket(link, &drive, command) && link.PacketResult() == 0;
}

// Deterministic bytes where a misplaced offset shows up. Because 131 is odd, i * 131 runs through
// every byte value over 256 consecutive i, and i / 251 shifts the pattern every 251 bytes so it
// does not repeat every 256. Example: seed 7 gives 7 at i = 0 and 138 at i = 1.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 131 + i / 251 + seed) & 0xFF);
    }
    return bytes;
}

class UsbBulk : public testing::Test {
protected:
    // Keeps the drive's log order, so callers can compare transfer sequences directly.
    std::vector<SimScsiRequest> RequestsOf(uint8_t subCode) const {
        std::vector<SimScsiRequest> found;
        for (const SimScsiRequest& request : m_drive.Requests()) {
            if (request.SubCode() == subCode) {
                found.push_back(request);
            }
        }
        return found;
    }

    LinkState m_link;
    SimModule m_module;
    // Declared after m_module, so the module already exists when the drive is built from it.
    SimScsiBackend m_drive{m_module};
};

struct Transfer {
    // Expected in cdb[2] of the request.
    uint8_t parameter;  // byte 2
    uint32_t count;
};

// As the table reads: with the earlier-edition flag off, exactly HALVES bytes go as two transfers
// with parameters 0 then 1 whatever the type. Other sizes below 65536 go as one transfer carrying
// the type, and 65536 or more issue nothing. With the flag on, single transfers always carry
// parameter 0, and 36864 and 16093 are refused.
TEST_F(UsbBulk, ImageSizesDecideTheTransfers) {
    const struct {
        Edition edition;
        int32_t size;
        uint8_t type;
        std::vector<Transfer> transfers;
    } cases[] = {
        {Edition::Whorlix, HALVES, 0, {{0, USB_IMAGE_HALF}, {1, USB_IMAGE_HALF}}},
        {Edition::Whorlix, HALVES, 1, {{0, USB_IMAGE_HALF}, {1, USB_IMAGE_HALF}}},
        {Edition::Whorlix, 36864, 1, {{1, 36864}}},
        {Edition::Whorlix, 64372, 0, {{0, 64372}}},
        {Edition::Whorlix, 65535, 3, {{3, 65535}}},
        {Edition::Whorlix, 65536, 0, {}},
        {Edition::Whorlix, 80000, 0, {}},
        {Edition::Loopwell, 52116, 1, {{0, 52116}}},
        {Edition::Loopwell, 59904, 0, {{0, 59904}}},
        {Edition::Loopwell, 64372, 1, {{0, 64372}}},
        {Edition::Loopwell, HALVES, 1, {{0, USB_IMAGE_HALF}, {1, USB_IMAGE_HALF}}},
        {Edition::Loopwell, 36864, 1, {}},
        {Edition::Loopwell, 16093, 0, {}},
    };
    const std::vector<uint8_t> image = Pattern(80000, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.edition == Edition::Loopwell ? "earlier edition, " : "") << c.size);
        SimScsiBackend drive(m_module);
        // Serves exactly the requested size, capped at the 80000 bytes the pattern holds.
        drive.ServeRawImage(std::vector<uint8_t>(image.begin(), image.begin() + std::min(c.size, 80000)));
        // Larger than any case size, so a write past the requested size would land in UNTOUCHED
        // bytes.
        std::vector<uint8_t> buffer(90000, UNTOUCHED);

        // A size that moves no bytes fails rather than pass the old buffer off as the new image.
        EXPECT_EQ(UsbReadImage(&drive, buffer.data(), c.size, c.type, c.edition == Edition::Loopwell),
                  !c.transfers.empty());

        const std::vector<SimScsiRequest> requests = drive.Requests();
        ASSERT_EQ(requests.size(), c.transfers.size());
        for (size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].SubCode(), USB_READ_IMAGE);
            EXPECT_EQ(requests[i].cdb[2], c.transfers[i].parameter);
            EXPECT_EQ(requests[i].count, c.transfers[i].count);
        }
        // A refused size counts as zero bytes read, so the whole buffer must still be UNTOUCHED.
        const size_t read = c.transfers.empty() ? 0 : static_cast<size_t>(c.size);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<long>(read), image.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(read), buffer.end(), [](uint8_t b) {
            return b == UNTOUCHED;
        })) << "nothing is written past what was read";
    }
}

TEST_F(UsbBulk, ImageGoesDownAndComesBackUpInHalves) {
    const std::vector<uint8_t> pixels = Pattern(HALVES, 3);
    // Little-endian width 0x0100 = 256 and height 0x0120 = 288 multiply to 73728, the HALVES size.
    ASSERT_TRUE(Command(m_link, m_drive, CMD_DOWN_IMAGE, {0x00, 0x01, 0x20, 0x01}));  // 256 x 288
    ASSERT_TRUE(UsbWriteImage(&m_drive, pixels.data(), HALVES));
    EXPECT_EQ(m_module.LastDownloadedImage().pixels, pixels);

    ASSERT_TRUE(Command(m_link, m_drive, CMD_UP_IMAGE, {0}));
    // The reply reports width and height, and their product must match the image just written.
    EXPECT_EQ(m_link.Value16(PKT_VALUE) * m_link.Value16(PKT_VALUE + 2), HALVES);
    std::vector<uint8_t> back(HALVES);
    ASSERT_TRUE(UsbReadImage(&m_drive, back.data(), HALVES, 0, false));
    EXPECT_EQ(back, pixels);

    // Type 1 asks for the quarter image, checked against QuarterImage of the module's current
    // image.
    ASSERT_TRUE(Command(m_link, m_drive, CMD_UP_IMAGE, {1}));
    const SimImage quarter = QuarterImage(m_module.CurrentImage());
    std::vector<uint8_t> small(quarter.pixels.size());
    ASSERT_TRUE(UsbReadImage(&m_drive, small.data(), static_cast<int32_t>(small.size()), 1, false));
    EXPECT_EQ(small, quarter.pixels);
}

TEST_F(UsbBulk, FailedFirstHalfStopsTheRead) {
    std::vector<uint8_t> buffer(HALVES, UNTOUCHED);
    // Nothing was served on this fresh drive, so the first half fails and the second is never
    // requested, leaving one request.
    EXPECT_FALSE(UsbReadImage(&m_drive, buffer.data(), HALVES, 0, false));  // the module announced no image
    EXPECT_EQ(m_drive.Requests().size(), 1u);
}

// The drive ends each of these transfers with GOOD status but moves only part of the bytes: the transfer
// fails, and nothing after it is asked for.
TEST_F(UsbBulk, TransfersThatMovePartOfTheirBytesFail) {
    constexpr uint32_t IMAGE = 64372;
    constexpr uint32_t FIRMWARE = 2 * USB_FIRMWARE_CHUNK + 1000;
    enum class Kind { ReadImage, WriteImage, WriteFirmware };
    const struct {
        const char* what;
        Kind kind;
        uint32_t size;
        uint32_t moved;       // bytes the short transfer moves
        // Used as the count of full transfers the simulated drive serves before shortening one.
        uint32_t wholeFirst;  // transfers of that kind served in full before it
        size_t transfers;     // transfers issued in all
    } cases[] = {
        {"image read of 40000 of 64372 bytes", Kind::ReadImage, IMAGE, 40000, 0, 1},
        {"image read one byte short", Kind::ReadImage, IMAGE, IMAGE - 1, 0, 1},
        {"image read that moves nothing", Kind::ReadImage, IMAGE, 0, 0, 1},
        {"short first half", Kind::ReadImage, HALVES, USB_IMAGE_HALF - 1, 0, 1},
        {"short second half", Kind::ReadImage, HALVES, 100, 1, 2},
        {"image write", Kind::WriteImage, IMAGE, 40000, 0, 1},
        {"first firmware transfer", Kind::WriteFirmware, FIRMWARE, 1000, 0, 1},
        {"second firmware transfer", Kind::WriteFirmware, FIRMWARE, USB_FIRMWARE_CHUNK - 1, 1, 2},
        {"firmware remainder", Kind::WriteFirmware, FIRMWARE, 999, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimModule module;
        SimScsiBackend drive(module);
        // Seeding with c.moved only varies the content from case to case.
        const std::vector<uint8_t> bytes = Pattern(c.size, c.moved);
        uint8_t subCode = USB_READ_IMAGE;
        if (c.kind == Kind::ReadImage) {
            drive.ServeRawImage(bytes);
        } else if (c.kind == Kind::WriteImage) {
            // 0x00F2 = 242 by 0x010A = 266, which is 64372 bytes, the IMAGE size.
            ASSERT_TRUE(Command(m_link, drive, CMD_DOWN_IMAGE, {0xF2, 0x00, 0x0A, 0x01}));  // 242 x 266
            subCode = USB_WRITE_IMAGE;
        } else {
            uint8_t length[4];
            PutU32(length, c.size);
            ASSERT_TRUE(Command(m_link, drive, CMD_UPGRADE_FIRMWARE, {length, length + 4}));
            subCode = USB_WRITE_FIRMWARE;
        }
        // Drops the setup command's requests so the count below covers only the transfers under
        // test.
        drive.ClearRequests();
        drive.SetShortTransfer(subCode, c.moved, c.wholeFirst);
        std::vector<uint8_t> buffer(c.size, UNTOUCHED);

        bool done = true;
        switch (c.kind) {
            case Kind::ReadImage:
                done = UsbReadImage(&drive, buffer.data(), static_cast<int32_t>(c.size), 0, false);
                break;
            case Kind::WriteImage:
                done = UsbWriteImage(&drive, bytes.data(), static_cast<int32_t>(c.size));
                break;
            case Kind::WriteFirmware:
                done = UsbWriteFirmware(&drive, bytes.data(), c.size);
                break;
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(drive.Requests().size(), c.transfers);
        if (c.kind == Kind::WriteFirmware) {
            // The module keeps what every transfer moved, including the short one. For the
            // remainder case that is 2 * USB_FIRMWARE_CHUNK + 999 bytes.
            EXPECT_EQ(module.ReceivedFirmware().size(), c.wholeFirst * USB_FIRMWARE_CHUNK + c.moved);
            EXPECT_FALSE(module.FirmwareComplete());
        }
    }
}

TEST_F(UsbBulk, NegativeImageSizeMovesNothing) {
    std::vector<uint8_t> buffer(16);
    // A negative size is rejected before any request reaches the drive.
    EXPECT_FALSE(UsbReadImage(&m_drive, buffer.data(), -1, 0, false));
    EXPECT_FALSE(UsbWriteImage(&m_drive, buffer.data(), -1));
    EXPECT_TRUE(m_drive.Requests().empty());
}

TEST_F(UsbBulk, FirmwareGoesOutInFullTransfersAndARemainder) {
    const struct {
        uint32_t size;
        std::vector<uint32_t> transfers;
    } cases[] = {
        {2 * USB_FIRMWARE_CHUNK + 1000, {USB_FIRMWARE_CHUNK, USB_FIRMWARE_CHUNK, 1000}},
        {2 * USB_FIRMWARE_CHUNK, {USB_FIRMWARE_CHUNK, USB_FIRMWARE_CHUNK}},
        {1, {1}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<uint8_t> firmware = Pattern(c.size, c.size);
        uint8_t length[4];
        PutU32(length, c.size);
        ASSERT_TRUE(Command(m_link, m_drive, CMD_UPGRADE_FIRMWARE, {length, length + 4}));
        // The upgrade command has already told the module the length, so it can accept exactly
        // that many bytes.
        m_drive.ClearRequests();

        EXPECT_TRUE(UsbWriteFirmware(&m_drive, firmware.data(), c.size));
        std::vector<uint32_t> transfers;
        for (const SimScsiRequest& request : RequestsOf(USB_WRITE_FIRMWARE)) {
            transfers.push_back(request.count);
            // Bytes 4 and 5 of the command block carry the transfer length, read with GetU16.
            EXPECT_EQ(GetU16(request.cdb.data() + 4), static_cast<uint16_t>(request.count));
        }
        EXPECT_EQ(transfers, c.transfers);
        EXPECT_EQ(m_drive.Requests().size(), c.transfers.size());
        EXPECT_EQ(m_module.ReceivedFirmware(), firmware);
        EXPECT_TRUE(m_module.FirmwareComplete());
    }
}

TEST_F(UsbBulk, FirstRefusedFirmwareTransferStopsTheRest) {
    // The module expects less than the host sends: it refuses the second transfer.
    uint8_t length[4];
    PutU32(length, USB_FIRMWARE_CHUNK + 100);
    ASSERT_TRUE(Command(m_link, m_drive, CMD_UPGRADE_FIRMWARE, {length, length + 4}));
    m_drive.ClearRequests();

    const std::vector<uint8_t> firmware = Pattern(2 * USB_FIRMWARE_CHUNK + 1000, 1);
    EXPECT_FALSE(UsbWriteFirmware(&m_drive, firmware.data(), static_cast<uint32_t>(firmware.size())));
    // The first full chunk is accepted and the second is refused, so the remainder is never sent.
    EXPECT_EQ(m_drive.Requests().size(), 2u);
    EXPECT_FALSE(m_module.FirmwareComplete());
}

}  // namespace
