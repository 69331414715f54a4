// The device link's stop request: the firmware upgrade and the image download stop before their next chunk,
// over the serial line and through the module's drive.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "platform/StopEvent.h"
#include "platform/Window.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/StopCleanup.h"
#include "protocol/UsbPacketExchange.h"
#include "sim/SimDriveSource.h"
#include "sim/SimScsiBackend.h"
#include "support/SimLink.h"
#include "transport/UsbTransport.h"
#include "transport/UsbVendorCodes.h"

namespace {

// Asks the link to stop once the transfer reported a given share.
class StopAfter : public IWindowTarget {
public:
    explicit StopAfter(int percent) : m_percent(percent) {}
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t) override {
        if (message == WM_TRANSFER_PROGRESS) {
            ++reports;
            if (static_cast<int>(wParam) >= m_percent) {
                stop = 1;
            }
        }
        return 0;
    }
    volatile std::sig_atomic_t stop = 0;
    int reports = 0;

private:
    int m_percent;
};

TEST(StopHook, SerialFirmwareStopsBetweenChunks) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    StopAfter stopper(10);
    sim.link.SetProgressWindow(&stopper);
    sim.link.m_pStop = &stopper.stop;
    const std::vector<uint8_t> firmware(100 * 512, 0x42);
    EXPECT_EQ(sim.link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())), COMM_FAILED);
    EXPECT_EQ(sim.module.ReceivedFirmware().size(), 10u * 512);
    EXPECT_EQ(stopper.reports, 10);
    // The next command is answered: the link is intact.
    EXPECT_EQ(sim.link.TestConnection(), 0);
    sim.link.m_pStop = nullptr;
}

TEST(StopHook, SerialImageDownloadStopsBetweenChunks) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    StopAfter stopper(50);
    sim.link.SetProgressWindow(&stopper);
    sim.link.m_pStop = &stopper.stop;
    const std::vector<uint8_t> image(242 * 266, 0x80);
    EXPECT_EQ(sim.link.DownImage(image.data(), 242, 266), COMM_FAILED);
    EXPECT_LT(stopper.reports, 130);
    EXPECT_EQ(sim.link.TestConnection(), 0);
    sim.link.m_pStop = nullptr;
}

TEST(StopHook, NoRequestLetsTheTransferRunToItsEnd) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    volatile std::sig_atomic_t never = 0;
    sim.link.m_pStop = &never;
    const std::vector<uint8_t> firmware(1000, 0x17);
    EXPECT_EQ(sim.link.UpgradeFirmware(firmware.data(), 1000), 0);
    EXPECT_TRUE(sim.module.FirmwareComplete());
}

// The module's drive, which asks for a stop once it took a firmware request.
class StoppingDrive : public ScsiBackend {
public:
    StoppingDrive(SimScsiBackend& drive, volatile std::sig_atomic_t& stop) : m_drive(drive), m_stop(stop) {}
    ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count,
                      uint32_t timeoutSeconds) override {
        const ScsiOutcome outcome = m_drive.Issue(cdb, direction, buffer, count, timeoutSeconds);
        if (cdb[1] == USB_WRITE_FIRMWARE) {
            ++firmwareRequests;
            m_stop = 1;
        }
        return outcome;
    }
    int firmwareRequests = 0;

private:
    SimScsiBackend& m_drive;
    volatile std::sig_atomic_t& m_stop;
};

TEST(StopHook, UsbFirmwareStopsBeforeItsNextRequest) {
    SimModule module;
    SimScsiBackend simulated(module);
    volatile std::sig_atomic_t stop = 0;
    StoppingDrive drive(simulated, stop);
    const uint32_t size = 3 * USB_FIRMWARE_CHUNK + 100;
    uint8_t length[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                         static_cast<uint8_t>(size >> 16), 0};
    LinkState link;
    ASSERT_TRUE(MakeCommandPacket(link, CMD_UPGRADE_FIRMWARE, 0, module.DeviceId(), length, 4));
    ASSERT_TRUE(UsbSendCommandPacket(link, &drive, CMD_UPGRADE_FIRMWARE));
    const std::vector<uint8_t> firmware(size, 0x5A);
    EXPECT_FALSE(UsbWriteFirmware(&drive, firmware.data(), size, &stop));
    EXPECT_EQ(drive.firmwareRequests, 1);
    EXPECT_EQ(module.ReceivedFirmware().size(), USB_FIRMWARE_CHUNK);
}

TEST(StopHook, TheUsbLinkPassesItsRequestOn) {
    SimModule module;
    SimDriveSource drives;
    drives.AddModuleDrive("sdz", module);
    CCommunication link;
    link.m_pDriveSource = &drives;
    ASSERT_EQ(link.OpenConnection(COMM_MODE_USB, "", 0, 0, module.DeviceId()), OPEN_OK);
    volatile std::sig_atomic_t stop = 0;
    link.m_pStop = &stop;
    const std::vector<uint8_t> firmware(2 * USB_FIRMWARE_CHUNK, 0x11);
    EXPECT_EQ(link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())), 0);
    EXPECT_TRUE(module.FirmwareComplete());
    stop = 1;
    EXPECT_EQ(link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())), COMM_FAILED);
    EXPECT_TRUE(module.ReceivedFirmware().empty());
    link.m_pStop = nullptr;
    link.CloseConnection();
}

}  // namespace

namespace {

// A stop event raised while the link waits for an answer that never comes ends the wait at once: the
// exchange fails as stopped, not as a time-out, over the serial line and through the module's drive. Once
// the event is cleared the link works again.
TEST(StopEventWakesTheWait, OverTheSerialLineAndThroughTheDrive) {
    StopEvent stop;
    {
        SimSerialLink sim;
        ASSERT_TRUE(sim.connected);
        sim.link.SetStopFd(stop.Fd());
        sim.endpoint.Faults().SetSilent(true);
        std::thread raiser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop.Raise();
        });
        EXPECT_EQ(sim.link.TestConnection(), COMM_FAILED);
        raiser.join();
        EXPECT_EQ(sim.link.LastFailure().kind, LinkFailureKind::Stopped);
        EXPECT_TRUE(sim.link.LastFailure().text.empty()) << "a stop shows no message";
        stop.Clear();
        sim.endpoint.Faults().ClearFaults();
        EXPECT_EQ(sim.link.TestConnection(), 0);
    }
    {
        SimModule module;
        SimDriveSource drives;
        drives.AddModuleDrive("sds", module);
        CCommunication link;
        link.m_pDriveSource = &drives;
        ASSERT_EQ(link.OpenConnection(COMM_MODE_USB, "", 0, 0, module.DeviceId()), OPEN_OK);
        link.SetStopFd(stop.Fd());
        dynamic_cast<SimScsiBackend*>(link.m_hUsbDevice.get())->SetFillerForever(true);
        stop.Raise();
        EXPECT_EQ(link.TestConnection(), COMM_FAILED);
        EXPECT_EQ(link.LastFailure().kind, LinkFailureKind::Stopped);
        link.CloseConnection();
    }
}

// The module's drive stuck in the middle of a request: the link's stop ends the wait, the link's pump runs
// while it lasts, and the link works again once the drive answers.
TEST(StopHook, AStuckDriveRequestEndsAtTheStop) {
    SimUsbLink sim;
    ASSERT_TRUE(sim.connected);
    CCommunication& link = sim.link;
    SimScsiBackend* drive = sim.Drive();
    ASSERT_NE(drive, nullptr);
    StopEvent stop;
    link.SetStopFd(stop.Fd());
    int pumps = 0;
    link.SetWaitPump([&] {
        if (++pumps == 3) {
            stop.Raise();
        }
    });
    std::vector<int> ids(3000);
    for (const int subCode : {USB_RECEIVE_RESPONSE, USB_RECEIVE_DATA_HEAD}) {
        SCOPED_TRACE(subCode);
        pumps = 0;
        drive->SetStuck(subCode);
        int count = 0;
        EXPECT_EQ(link.GetEnrolledIdList(&count, ids.data(), 3000), COMM_FAILED);
        EXPECT_EQ(link.LastFailure().kind, LinkFailureKind::Stopped);
        EXPECT_EQ(pumps, 3);
        drive->SetStuck(-1);
        stop.Clear();
        EXPECT_EQ(link.TestConnection(), 0);
    }
    link.SetWaitPump(nullptr);
    link.SetStopFd(-1);
}

// Once a stop was raised, putting the module back waits a moment only on each request, however long the
// request's own time-out (here the data head's, over an hour).
TEST(StopHook, PuttingTheModuleBackWaitsOnAStuckDriveForAMomentOnly) {
    SimUsbLink sim;
    ASSERT_TRUE(sim.connected);
    CCommunication& link = sim.link;
    SimScsiBackend* drive = sim.Drive();
    ASSERT_NE(drive, nullptr);
    StopEvent stop;
    link.SetStopFd(stop.Fd());
    stop.Raise();
    std::vector<int> ids(3000);
    for (const int subCode : {USB_RECEIVE_DATA_HEAD, USB_RECEIVE_RESPONSE}) {
        SCOPED_TRACE(subCode);
        drive->SetStuck(subCode);
        StopCleanup cleanup(link);
        int count = 0;
        EXPECT_EQ(link.GetEnrolledIdList(&count, ids.data(), 3000), COMM_FAILED);
        EXPECT_NE(link.LastFailure().kind, LinkFailureKind::Stopped);
    }
    drive->SetStuck(-1);
    StopCleanup cleanup(link);
    EXPECT_EQ(link.TestConnection(), 0) << "a drive that answers is answered in time";
    link.SetStopFd(-1);
}

}  // namespace
