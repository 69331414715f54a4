// clone holds both modules open in one process and copies between any two: serial and USB either way, and
// serial lines at different rates and device IDs. Run in-process, so that the USB side is a simulated drive
// of the test's own.
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "CliInProcess.h"
#include "CliJson.h"
#include "platform/ScsiBackend.h"
#include "protocol/Commands.h"
#include "sim/SimDriveSource.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "store/ScratchFolder.h"
#include "support/SimModuleQueries.h"
#include "support/TestSupport.h"

namespace {

const std::vector<int> kIds = {1, 2, 77, 499};

// A module on a pseudo-terminal at a rate and device ID of its own, or behind a simulated drive.
struct Module {
    Module(bool usb, uint8_t deviceId, uint32_t baudParam) : usb(usb), deviceId(deviceId) {
        module.SetParam(PARAM_DEVICE_ID, deviceId);
        module.SetParam(PARAM_BAUDRATE, baudParam);
        started = usb || endpoint.Start() == 0;
    }
    // What --from or --to names it by.
    std::string Name() const { return usb ? "usb" : endpoint.DevicePath(); }

    bool usb;
    uint8_t deviceId;
    SimModule module;
    SimSerialEndpoint endpoint{module};
    bool started = false;
};

struct CloneCase {
    const char* name;
    bool fromUsb;
    uint8_t fromId;
    uint32_t fromBaudParam;  // 5: 115200, 4: 57600, 8: 921600
    bool toUsb;
    uint8_t toId;
    uint32_t toBaudParam;
    std::vector<std::string> sideOptions;
};

class CliClone : public testing::TestWithParam<CloneCase> {};

TEST_P(CliClone, CopiesEveryIdBetweenTheTwoModules) {
    const CloneCase& c = GetParam();
    // The program and both modules on a virtual clock, made before the modules: the polls of the USB side
    // and the pauses of the transfers take no real time.
    VirtualTime time;
    Module from(c.fromUsb, c.fromId, c.fromBaudParam);
    Module to(c.toUsb, c.toId, c.toBaudParam);
    ASSERT_TRUE(from.started && to.started);
    for (const int id : kIds) {
        ASSERT_TRUE(from.module.EnrollFinger(id, static_cast<uint32_t>(40 + id)));
    }
    // The side on USB is found among the test's drives, the other drive a module that does not answer.
    SimDriveSource drives;
    drives.AddDrive({"sdb", SimDriveKind::RejectsVendor});
    drives.AddModuleDrive("sdc", c.fromUsb ? from.module : to.module);
    ScsiDriveSource* previous = SetScsiDriveSource(&drives);
    ScratchFolder scratch;
    CliRunOptions options;
    options.environment = {"TMPDIR=" + scratch.Path()};

    std::vector<std::string> args{"--json", "clone", "--from", from.Name(), "--to", to.Name()};
    args.insert(args.end(), c.sideOptions.begin(), c.sideOptions.end());
    Json json = OnlyJsonObject(RunCli(args, options), 0, c.name);

    SetScsiDriveSource(previous);
    EXPECT_EQ(json["templates"], 4);
    EXPECT_EQ(EnrolledIds(to.module), kIds);
    for (const int id : kIds) {
        SimTemplate original{};
        SimTemplate copy{};
        ASSERT_TRUE(from.module.GetTemplate(id, original) && to.module.GetTemplate(id, copy));
        EXPECT_EQ(original, copy) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AnyTwoLinks, CliClone,
    testing::Values(
        CloneCase{"serial to USB", false, 1, 5, true, 2, 5, {"--to-device-id", "2", "--from-device-id", "1"}},
        CloneCase{"USB to serial",
                  true,
                  3,
                  5,
                  false,
                  4,
                  4,
                  {"--from-device-id", "3", "--to-device-id", "4", "--to-baud", "57600"}},
        CloneCase{
            "serial to serial, other rates and IDs",
            false,
            5,
            8,
            false,
            6,
            4,
            {"--from-baud", "921600", "--from-device-id", "5", "--to-baud", "57600", "--to-device-id", "6"}}),
    [](const testing::TestParamInfo<CloneCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(CliCloneRefusal, TheSameModuleOnBothSidesOrAWrongSideOptionIsRefusedBeforeAnythingIsSent) {
    Module module(false, 1, 5);
    ASSERT_TRUE(module.started);
    const std::string port = module.Name();
    EXPECT_EQ(RunCli({"clone", "--from", port, "--to", port}).status, 2);
    EXPECT_EQ(RunCli({"clone", "--from", "usb", "--to", "usb"}).status, 2);
    EXPECT_EQ(RunCli({"clone", "--from", port, "--to", "usb", "--to-baud", "12345"}).status, 2);
    EXPECT_EQ(RunCli({"clone", "--from", port, "--to", "usb", "--from-device-id", "256"}).status, 2);
    EXPECT_TRUE(module.module.ReceivedCommands().empty());
}

}  // namespace
