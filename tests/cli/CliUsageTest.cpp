// The command line itself: help, version, usage errors (which send nothing), environment defaults.
#include <gtest/gtest.h>

#include "CliInProcess.h"
#include "CliJson.h"
#include "CliProcess.h"
#include "SimulatedPort.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --help and --version as the program answers them at the start of a process; a command's help in this one.
TEST(CliUsage, HelpVersionAndCommandHelp) {
    const CliOutcome help = RunCliProcess({"--help"});
    EXPECT_EQ(help.status, 0);
    // Each of these fragments must appear in the top-level help: the exit-status section, the port
    // variable, a JSON key, the put-dir syntax, 130 and the delete-all confirmation.
    for (const char* part : {"Exit status:", "WHORLIX_PORT", "\"command\"",
                             "template put-dir --from-id N DIR", "130", "delete-all --yes"}) {
        EXPECT_TRUE(Contains(help.out, part)) << part;
    }
    const CliOutcome version = RunCliProcess({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "whorlix-cli 2.9\n");
    // A command's own --help runs in-process, succeeds with status 0 and needs no port.
    const CliOutcome command = RunCli({"template", "put-dir", "--help"});
    EXPECT_EQ(command.status, 0);
    EXPECT_TRUE(Contains(command.out, "natural name order")) << command.out;
    EXPECT_TRUE(Contains(RunCli({"note", "get", "--help"}).out, "--legacy"));
}

TEST(CliUsage, UsageErrorsExitWithTwoAndSendNothing) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    // A real simulated port path is given, so most cases get past the no-port check and fail on
    // the usage error under test.
    const std::string path = port.endpoint.DevicePath();
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"--port", path}, "no command"},
        {{"--port", path, "frobnicate"}, "unknown command frobnicate"},
        {{"--port", path, "template"}, "template get, template put, template put-dir"},
        {{"--port", path, "--bogus", "count"}, "unknown option --bogus"},
        {{"--port", path, "count", "--id", "3"}, "unknown option --id"},
        {{"--port", path, "count", "extra"}, "too many arguments"},
        {{"--port", path, "--baud", "12345", "count"}, "--baud: 12345 is not one of 9600, 19200"},
        {{"--port", path, "--device-id", "256", "count"}, "Please input correct device id(0~255)"},
        {{"--port", path, "--device-id", "-1", "count"}, "Please input correct device id(0~255)"},
        {{"--port", path, "--capacity", "700", "count"},
         "--capacity: give one of 500, 1000, 1700, 2000, 3000"},
        {{"--port", path, "--legacy", "--capacity", "500", "count"},
         "--capacity: give one of 1700, 2000, 3000"},
        {{"--port", path, "--legacy", "--device-id", "3", "count"}, "device ID 0"},
        {{"--port", path, "--usb", "count"}, "exclude each other"},
        {{"--port", path, "note", "get", "--id", "1"}, "give --legacy"},
        {{"--port", path, "--legacy", "upgrade", "x.bin", "--yes"}, "not a command of the earlier edition"},
        {{"--port", path, "template", "put", "--id", "1"}, "FILE.fpt is required"},
        {{"--port", path, "template", "get", "--id", "1"}, "-o FILE is required"},
        {{"--port", path, "image", "get"}, "-o FILE.bmp is required"},
        {{"--port", path, "enroll", "--id", "1", "--captures", "4"}, "--captures: give 1, 2 or 3"},
        {{"--port", path, "sn", "set"}, "VALUE is required"},
        {{"--port", path, "status", "--id", "1", "--id", "2"}, "--id given twice"},
        {{"count"}, "no port"},
        {{"--port", "tty0", "count"}, "tty0 is not a port"},
    };
    for (const Case& c : cases) {
        const CliOutcome outcome = RunCli(c.args);
        const std::string name = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(outcome.status, 2) << name << ": " << outcome.err;
        EXPECT_TRUE(Contains(outcome.err, c.why)) << name << ": " << outcome.err;
        // Plain-mode usage errors write nothing to standard output, only the reason to standard
        // error.
        EXPECT_TRUE(outcome.out.empty()) << name << ": " << outcome.out;
    }
    // Not one case reached the module, even those with a valid port.
    EXPECT_TRUE(port.module.ReceivedCommands().empty());
}

TEST(CliUsage, UsageErrorsInJsonAreObjectsToo) {
    // With --json, the same usage error comes out as one JSON object on standard output, with ok
    // false and exit 2.
    const CliOutcome outcome = RunCli({"--json", "frobnicate"});
    EXPECT_EQ(outcome.status, 2);
    auto objects = JsonLines(outcome.out);
    ASSERT_TRUE(objects && objects->size() == 1) << outcome.out;
    EXPECT_EQ((*objects)[0]["ok"], false);
    EXPECT_EQ((*objects)[0]["exit"], 2);
    EXPECT_EQ((*objects)[0]["error"], "unknown command frobnicate");
}

TEST(CliUsage, TheEnvironmentGivesDefaultsThatOptionsOverride) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    port.module.SetParam(PARAM_DEVICE_ID, 7);
    CliRunOptions options;
    options.environment = {"WHORLIX_PORT=" + port.endpoint.DevicePath(), "WHORLIX_BAUD=115200",
                           "WHORLIX_DEVICE_ID=7"};
    EXPECT_EQ(RunCli({"test"}, options).status, 0);
    const std::vector<SimPacket> sent = port.module.ReceivedCommandPackets();
    ASSERT_EQ(sent.size(), 1u);
    // The byte at index 3 of the one packet sent is 7, the device ID taken from WHORLIX_DEVICE_ID.
    EXPECT_EQ(sent[0][3], 7);

    // The command line wins over the environment: another device ID is not answered.
    const CliOutcome other = RunCli({"--device-id", "9", "test"}, options);
    // The module set to ID 7 does not answer ID 9, so the run ends with status 3, naming the ID it
    // tried.
    EXPECT_EQ(other.status, 3);
    EXPECT_TRUE(Contains(other.err, "device ID 9")) << other.err;

    // Bad values in the environment are usage errors just like bad options: a baud rate that is
    // not a number, or a device ID of 300, above the 0 to 255 range.
    options.environment = {"WHORLIX_PORT=" + port.endpoint.DevicePath(), "WHORLIX_BAUD=fast"};
    const CliOutcome bad = RunCli({"test"}, options);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(Contains(bad.err, "WHORLIX_BAUD: fast is not one of")) << bad.err;
    options.environment = {"WHORLIX_PORT=" + port.endpoint.DevicePath(), "WHORLIX_DEVICE_ID=300"};
    EXPECT_EQ(RunCli({"test"}, options).status, 2);
}

}  // namespace
