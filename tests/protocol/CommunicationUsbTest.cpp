/*
 * Runs CCommunication over the USB path. A SimDriveSource offers the simulated module as a drive
 * named sdc, and the opened handle is reached as a SimScsiBackend through Drive(). The tests cover
 * commands with and without data phases, images and firmware moved as raw transfers with no
 * progress steps, drives that move only part of a transfer or unplug, a closed link, and legacy ID
 * notes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimDriveSource.h"
#include "sim/SimScsiBackend.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"
#include "transport/UsbTransport.h"

namespace {

// The device link over the USB path, against the simulated module's drive.
class CommunicationUsb : public testing::Test {
protected:
    void SetUp() override {
        m_drives.AddModuleDrive("sdc", m_module);
        // The drive source must be set before OpenConnection, which creates the handle held in
        // m_hUsbDevice; the last argument selects the module by its device ID.
        m_link.m_pDriveSource = &m_drives;
        ASSERT_EQ(m_link.OpenConnection(COMM_MODE_USB, "", 0, 0, m_module.DeviceId()), OPEN_OK);
        m_link.SetProgressWindow(&m_progress);
    }
    void TearDown() override { m_link.CloseConnection(); }
    // Gives the simulated backend behind the open handle, so tests can set short transfers, unplug
    // it, or read the requests it received.
    SimScsiBackend& Drive() { return *dynamic_cast<SimScsiBackend*>(m_link.m_hUsbDevice.get()); }

    // The pause after each poll is slept on the virtual clock.
    VirtualTime m_time;
    SimModule m_module;
    SimDriveSource m_drives;
    CCommunication m_link;
    ProgressRecorder m_progress;
};

TEST_F(CommunicationUsb, CommandsWithAndWithoutDataPhases) {
    EXPECT_EQ(m_link.TestConnection(), 0);
    uint32_t value = 0;
    EXPECT_EQ(m_link.SetParam(PARAM_AUTO_LEARN, 1), 0);
    EXPECT_EQ(m_link.GetParam(PARAM_AUTO_LEARN, &value), 0);
    EXPECT_EQ(value, 1u);

    const uint8_t sn[16] = {'U', 'S', 'B', '-', '7'};
    EXPECT_EQ(m_link.SetModuleSN(sn), 0);
    // Presetting the first byte to 1 shows GetModuleSN wrote it, because sn[0] differs; the bytes
    // after "USB-7" are zero on both sides.
    uint8_t back[16] = {1};
    EXPECT_EQ(m_link.GetModuleSN(back), 0);
    EXPECT_EQ(std::memcmp(back, sn, 16), 0);

    m_module.SetDeviceInfo("module over usb");
    char info[256] = {};
    EXPECT_EQ(m_link.GetDeviceInfo(info, sizeof(info)), 0);
    EXPECT_STREQ(info, "module over usb");

    m_module.EnrollFinger(2, 20);
    m_module.EnrollFinger(9, 90);
    int ids[5000];
    int count = 0;
    EXPECT_EQ(m_link.GetEnrolledIdList(&count, ids, 5000), 0);
    EXPECT_EQ(std::vector<int>(ids, ids + count), (std::vector<int>{2, 9}));

    uint8_t tmpl[TEMPLATE_SIZE];
    EXPECT_EQ(m_link.LoadTemplate(9, 0), 0);
    EXPECT_EQ(m_link.UpTemplate(0, tmpl), 0);
    // With the duplication check off, template 9 copied into buffer 2 can be stored as ID 10.
    m_module.SetParam(PARAM_DUPLICATION_CHECK, 0);
    EXPECT_EQ(m_link.DownTemplate(2, tmpl), 0);
    int dup = 0;
    EXPECT_EQ(m_link.StoreTemplate(10, 2, &dup), 0);
    // Deleting 1..3000 removes IDs 2, 9 and 10, so the count over that range comes to 0.
    EXPECT_EQ(m_link.DeleteId(1, 3000), 0);
    EXPECT_EQ(m_link.GetUserCount(1, 3000, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(CommunicationUsb, ImagesMoveAsRawTransfersWithoutProgress) {
    m_module.PressFinger(5);
    ASSERT_EQ(m_link.SwitchSensor(1), 0);
    ASSERT_EQ(m_link.CaptureImage(), 0);
    std::vector<uint8_t> image(64372);
    int width = 0, height = 0;
    ASSERT_EQ(m_link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height), 0);
    EXPECT_EQ(width, 242);
    EXPECT_EQ(height, 266);
    EXPECT_EQ(image, m_module.CurrentImage().pixels);

    ASSERT_EQ(m_link.DownImage(image.data(), 242, 266), 0);
    EXPECT_EQ(m_module.LastDownloadedImage().pixels, image);
    EXPECT_TRUE(m_progress.steps.empty());
}

TEST_F(CommunicationUsb, FirmwareInLargeTransfers) {
    std::vector<uint8_t> firmware(150000);
    for (size_t i = 0; i < firmware.size(); ++i) {
        firmware[i] = static_cast<uint8_t>(i * 31);
    }
    // Cleared so the count below covers only this upgrade's requests.
    Drive().ClearRequests();
    ASSERT_EQ(m_link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())), 0);
    EXPECT_EQ(m_module.ReceivedFirmware(), firmware);
    EXPECT_TRUE(m_progress.steps.empty());
    int rawTransfers = 0;
    for (const SimScsiRequest& request : Drive().Requests()) {
        rawTransfers += request.SubCode() == 0x18;
    }
    // The 150000 bytes go out in exactly 3 raw transfers with sub-code 0x18.
    EXPECT_EQ(rawTransfers, 3);
}

// A drive that ends a raw transfer with GOOD status but moves only part of it: the command fails as a
// failed exchange, and a bulk transfer stops there.
TEST_F(CommunicationUsb, RawTransferThatMovesPartOfItsBytesFailsTheCommand) {
    m_module.PressFinger(5);
    ASSERT_EQ(m_link.SwitchSensor(1), 0);
    ASSERT_EQ(m_link.CaptureImage(), 0);
    Drive().SetShortTransfer(USB_READ_IMAGE, 40000);
    std::vector<uint8_t> image(64372, 0x5C);
    int width = -1, height = -1;
    EXPECT_EQ(m_link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height), COMM_FAILED);
    EXPECT_EQ(width, -1) << "no size is reported for an image that did not arrive";
    EXPECT_EQ(height, -1);

    Drive().SetShortTransfer(USB_WRITE_IMAGE, 40000);
    EXPECT_EQ(m_link.DownImage(image.data(), 242, 266), COMM_FAILED);

    // Two full chunks plus 5000 bytes would take three transfers. The first is cut to 1000 bytes,
    // so the module holds 1000 bytes, the upgrade is incomplete and no second transfer is sent.
    std::vector<uint8_t> firmware(2 * USB_FIRMWARE_CHUNK + 5000, 0x3A);
    Drive().SetShortTransfer(USB_WRITE_FIRMWARE, 1000);
    Drive().ClearRequests();
    EXPECT_EQ(m_link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())), COMM_FAILED);
    int rawTransfers = 0;
    for (const SimScsiRequest& request : Drive().Requests()) {
        rawTransfers += request.SubCode() == USB_WRITE_FIRMWARE;
    }
    EXPECT_EQ(rawTransfers, 1) << "nothing follows the transfer the module took only part of";
    EXPECT_EQ(m_module.ReceivedFirmware().size(), 1000u);
    EXPECT_FALSE(m_module.FirmwareComplete());
    EXPECT_TRUE(m_progress.steps.empty());

    Drive().ClearShortTransfers();
    EXPECT_EQ(m_link.TestConnection(), 0) << "the next command goes through";
}

TEST_F(CommunicationUsb, UnpluggedDriveFailsThisCommandAndTheNext) {
    // With UnplugAfter(0) even the first exchange fails, and the second call shows the link does
    // not recover on its own.
    Drive().UnplugAfter(0);
    EXPECT_EQ(m_link.TestConnection(), COMM_FAILED);
    EXPECT_EQ(m_link.TestConnection(), COMM_FAILED);
}

TEST_F(CommunicationUsb, NothingOpenFailsTheFirstExchange) {
    m_link.CloseConnection();
    // CloseConnection clears m_hUsbDevice; TearDown then closes a second time on the already
    // closed link.
    EXPECT_EQ(m_link.m_hUsbDevice, nullptr);
    EXPECT_EQ(m_link.TestConnection(), COMM_FAILED);
}

TEST_F(CommunicationUsb, EarlierEditionIdNotes) {
    m_link.SetLegacy(true);
    uint8_t note[64] = {};
    std::memcpy(note, "over usb", 8);
    EXPECT_EQ(m_link.SetIdNote(4, note), 0);
    uint8_t back[64];
    // Filling with 0xFF means GetIdNote must also write the zero bytes after "over usb" for memcmp
    // to pass.
    std::memset(back, 0xFF, sizeof(back));
    EXPECT_EQ(m_link.GetIdNote(4, back), 0);
    EXPECT_EQ(std::memcmp(back, note, 64), 0);
}

}  // namespace
