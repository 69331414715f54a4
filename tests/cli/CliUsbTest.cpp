// Over the module's USB drive: the built-in simulator as a simulated drive, one case per command family.
#include <gtest/gtest.h>

#include <fstream>

#include "CliInProcess.h"
#include "CliJson.h"
#include "sim/SimModule.h"
#include "store/ScratchFolder.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> Usb(std::vector<std::string> command) {
    std::vector<std::string> args{"--usb", "--port", "Simulator", "--json"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

Json RunJson(const std::vector<std::string>& command, int expectedStatus = 0) {
    return OnlyJsonObject(RunCli(Usb(command)), expectedStatus, command[0] + ": ");
}

// The program and its built-in module run on a virtual clock: the finger it lays 0.7 s after the sensor
// goes on, the polls of the drive and the pauses between chunks take no real time.

TEST(CliUsb, DeviceAndDatabaseCommands) {
    VirtualTime time;
    EXPECT_EQ(RunJson({"test"})["ok"], true);
    Json info = RunJson({"info"});
    EXPECT_EQ(info["params"]["device_id"], 1);
    EXPECT_EQ(StringOf(info["sn"]).size(), 16u);
    EXPECT_EQ(RunJson({"count"})["count"], 0);
    EXPECT_EQ(RunJson({"empty-id"})["empty_id"], 1);
    EXPECT_EQ(ItemCount(RunJson({"list"})["ids"]), 0u);
    EXPECT_EQ(RunJson({"param", "get", "security-level"})["value"], 3);
    // Over USB a new baud rate changes nothing on the host's side.
    EXPECT_EQ(RunJson({"param", "set", "baudrate", "115200"})["ok"], true);
    EXPECT_EQ(RunJson({"delete", "--id", "1"}, 1)["text"], "This Template is Already Empty");
}

TEST(CliUsb, FingerImageAndTemplateCommands) {
    VirtualTime time;
    // The simulator's finger lands 0.7 s after the sensor goes on.
    Json enrolled = RunJson({"enroll", "--id", "4", "--captures", "1"});
    EXPECT_EQ(enrolled["text"], "Result : Success\nTemplate No : 4");
    // Each run has a module of its own, with nothing enrolled.
    EXPECT_EQ(StringOf(RunJson({"identify"}, 1)["text"]).rfind("All Templates are Empty\nMatch Time : ", 0),
              0u);

    ScratchFolder scratch;
    Json image = RunJson({"image", "get", "-o", scratch.Path("u.bmp")});
    EXPECT_GT(NumberOf(image["width"]), 0);
    EXPECT_EQ(RunJson({"enroll-images", "--id", "9", scratch.Path("u.bmp")})["ok"], true);

    SimModule maker;
    SimTemplate bytes{};
    ASSERT_TRUE(maker.EnrollFinger(1, 3) && maker.GetTemplate(1, bytes));
    std::ofstream(scratch.Path("t.fpt"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(RunJson({"template", "put", "--id", "2", scratch.Path("t.fpt")})["ok"], true);
}

TEST(CliUsb, FirmwareAndPorts) {
    VirtualTime time;
    ScratchFolder scratch;
    const std::string firmware = scratch.File("fw.bin", 70000, 0x3C);
    Json upgraded = RunJson({"upgrade", firmware, "--yes"});
    EXPECT_EQ(upgraded["bytes"], 70000);
    EXPECT_EQ(upgraded["text"], "Succcess");

    Json ports = RunJson({"ports"});
    ASSERT_EQ(ItemCount(ports["usb"]), 1u);
    EXPECT_EQ(ports["usb"][0], "sim0");
    EXPECT_EQ(ports["simulator"], "Simulator");
}

TEST(CliUsb, WithoutTheModulesDriveTheLinkFails) {
    // The tests run where no drive holds a module.
    const CliOutcome outcome = RunCli({"--usb", "count"});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err.rfind("whorlix-cli: Failed to open USB port! (", 0), 0u) << outcome.err;
}

}  // namespace
