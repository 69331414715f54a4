// The module itself: connection test, information, serial number, parameters, standby, sensor adjustment.
#include <gtest/gtest.h>

#include "CliInProcess.h"
#include "CliJson.h"
#include "SimulatedPort.h"

namespace {

class CliDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.started); }
    CliOutcome Run(std::vector<std::string> command) { return RunCli(port.Args(std::move(command))); }
    Json RunJson(std::vector<std::string> command, int expectedStatus = 0) {
        command.insert(command.begin(), "--json");
        return OnlyJsonObject(Run(command), expectedStatus);
    }

    SimulatedPort port;
};

TEST_F(CliDevice, TestAnswersWithTheWindowText) {
    const CliOutcome outcome = Run({"test"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Result : Success\n");
    // --quiet drops a confirmation that carries no value.
    const CliOutcome quiet = Run({"-q", "test"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

TEST_F(CliDevice, InfoReportsTextSerialNumberAndParameters) {
    port.module.SetDeviceInfo("Module FW 1.2");
    port.module.SetParam(PARAM_SECURITY_LEVEL, 4);
    const CliOutcome outcome = Run({"info"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Info : Module FW 1.2\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Security Level : 4\n"), std::string::npos);
    EXPECT_NE(outcome.out.find("Baudrate : 5 (115200)\n"), std::string::npos);

    Json json = RunJson({"info"});
    EXPECT_EQ(json["info"], "Module FW 1.2");
    EXPECT_EQ(json["params"]["security_level"], 4);
    EXPECT_EQ(json["params"]["device_id"], 1);
    EXPECT_EQ(json["baud"], 115200);
}

TEST_F(CliDevice, TheModulesTextsCannotSteerTheTerminalOrBreakTheJson) {
    // Control characters, an escape sequence, quotes and bytes that are not UTF-8.
    port.module.SetDeviceInfo(
        "A\x1b[2J\"q\"\\\x01\xff\xfe"
        "B");
    // The info text is written as two literals because a hex escape runs on over every hex digit
    // after it, and "\xfeB" would be read as a single escape that swallows the B.
    const CliOutcome plain = Run({"info"});
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(plain.out.find('\x01'), std::string::npos);
    // In plain text each control byte is shown as '?': the ESC and the 0x01 both become '?', while
    // the quotes and the backslash pass through unchanged.
    EXPECT_NE(plain.out.find("Info : A?[2J\"q\"\\?"), std::string::npos) << plain.out;

    Json json = RunJson({"info"});
    // JSON keeps the raw bytes. The first ten characters are A, ESC, '[', '2', 'J', '"', 'q', '"',
    // '\', 0x01, exactly as given.
    EXPECT_EQ(StringOf(json["info"]).substr(0, 10), "A\x1b[2J\"q\"\\\x01");
    // The bytes that are not UTF-8 are not checked. The final 'B' shows only that the string was
    // not cut short at them.
    EXPECT_EQ(StringOf(json["info"]).back(), 'B');
}

TEST_F(CliDevice, SerialNumberRoundTripsAndIsCheckedForLength) {
    EXPECT_EQ(Run({"sn", "set", "ABCDEFGH12345678"}).status, 0);
    const auto sn = port.module.SerialNumber();
    EXPECT_EQ(std::string(sn.begin(), sn.end()), "ABCDEFGH12345678");
    EXPECT_EQ(Run({"sn", "get"}).out, "ABCDEFGH12345678\n");
    EXPECT_EQ(RunJson({"sn", "get"})["sn"], "ABCDEFGH12345678");

    // A shorter value replaces the whole stored number, so nothing of the 16-letter value is left
    // behind.
    EXPECT_EQ(Run({"sn", "set", "SHORT"}).status, 0);
    EXPECT_EQ(Run({"sn", "get"}).out, "SHORT\n");

    const CliOutcome tooLong = Run({"sn", "set", "ABCDEFGH123456789"});
    // The tool takes 16 letters and rejects 17, ending with status 2 for input it refuses.
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_NE(tooLong.err.find("Please input SN less than 16 letters!"), std::string::npos) << tooLong.err;
    // The refused set never reached the module, so the earlier value stays.
    EXPECT_EQ(Run({"sn", "get"}).out, "SHORT\n");
}

TEST_F(CliDevice, ParametersAreReadAndWrittenWithinTheWindowsRanges) {
    struct Case {
        std::vector<std::string> command;
        int status;
        std::string text;  // on stdout for 0, on stderr otherwise
    };
    // The cases run in order and share the module, so each get reads what an earlier set left.
    // Parameter "1" is the security level: it is set to 5 by name, then to 2 by number, and it
    // ends at 2. The sets of 6, 0 and -1 are refused and change nothing.
    const Case cases[] = {
        {{"param", "set", "security-level", "5"}, 0, "Result : Success"},
        {{"param", "get", "security-level"}, 0, "5"},
        {{"param", "set", "1", "2"}, 0, "Result : Success"},
        {{"param", "get", "1"}, 0, "2"},
        {{"param", "set", "security-level", "6"}, 2, "Please input correct security level(1~5)"},
        {{"param", "set", "security-level", "0"}, 2, "Please input correct security level(1~5)"},
        {{"param", "set", "security-level", "-1"}, 2, "Please input correct value!"},
        {{"param", "set", "device-id", "256"}, 2, "Please input correct device id(1~255)"},
        {{"param", "set", "duplication-check", "2"}, 2, "Please input correct duplication check(0, 1)"},
        {{"param", "set", "auto-learn", "7"}, 2, "Please input correct auto learn(0, 1)"},
        {{"param", "set", "baudrate", "9"}, 2, "Please input correct baudrate(1~8)"},
        {{"param", "set", "baudrate", "12345"}, 2, "Please input correct baudrate(1~8)"},
        {{"param", "set", "auto-learn", "1"}, 0, "Result : Success"},
        {{"param", "get", "auto-learn"}, 0, "1"},
        {{"param", "get", "volume"}, 2, "volume is not a parameter"},
    };
    for (const Case& c : cases) {
        const CliOutcome outcome = Run(c.command);
        // command[2] is the parameter's name; back() is the value for a set, or the name again for
        // a get.
        EXPECT_EQ(outcome.status, c.status) << c.command[2] << " " << c.command.back() << ": " << outcome.err;
        EXPECT_NE((c.status == 0 ? outcome.out : outcome.err).find(c.text), std::string::npos)
            << c.command[2] << " " << c.command.back() << ": " << outcome.out << outcome.err;
    }
    // The value 2 comes from the set of parameter "1"; none of the refused sets changed it.
    EXPECT_EQ(port.module.Params().securityLevel, 2u);
    EXPECT_EQ(port.module.Params().autoLearn, 1u);

    Json all = RunJson({"param", "get", "all"});
    EXPECT_EQ(all["params"]["auto_learn"], 1);
    // The baudrate index is still 5, as both of its sets were refused.
    EXPECT_EQ(all["params"]["baudrate"], 5);
}

TEST_F(CliDevice, ANewBaudRateIsFollowedAndTested) {
    // The rate itself and its number 1 to 8 are both taken.
    Json json = RunJson({"param", "set", "baudrate", "9600"});
    EXPECT_EQ(json["ok"], true) << StringOf(json["error"]);
    // A rate of 9600 is stored as index 1, and JSON reports both the index and the rate.
    EXPECT_EQ(json["value"], 1);
    EXPECT_EQ(json["baud"], 9600);
    EXPECT_EQ(port.module.BaudRate(), 9600u);
    // After the reopen the link tested the module at the new rate, addressed to device ID 0.
    const std::vector<SimPacket> sent = port.module.ReceivedCommandPackets();
    ASSERT_FALSE(sent.empty());
    // In these packets byte 4 holds the command and byte 3 the device ID, which is 0 for this test
    // after the reopen.
    EXPECT_EQ(sent.back()[4], CMD_TEST_CONNECTION);
    EXPECT_EQ(sent.back()[3], 0);

    // At the old rate the module no longer understands the host.
    EXPECT_EQ(Run({"test"}).status, 3);
    // --baud 9600 matches the module's new rate. Setting index 5 puts it back at 115200, so the
    // plain arguments work again, as count then shows.
    EXPECT_EQ(RunCli(port.Args({"--baud", "9600", "param", "set", "baudrate", "5"})).status, 0);
    EXPECT_EQ(port.module.BaudRate(), 115200u);
    EXPECT_EQ(Run({"count"}).status, 0);
}

TEST_F(CliDevice, StandbyAndSensorAdjustment) {
    EXPECT_EQ(Run({"standby"}).out, "Result : Success\n");
    EXPECT_TRUE(port.module.IsInStandby());
    port.module.SetAdjustSensorTime(50);
    const CliOutcome adjust = Run({"adjust-sensor"});
    EXPECT_EQ(adjust.status, 0);
    EXPECT_EQ(adjust.out, "Adjust OK!\n");
    // The prompts go to stderr and the result to stdout.
    EXPECT_NE(adjust.err.find("Please screen off sensor.\nAdjusting sensor..."), std::string::npos)
        << adjust.err;
}

}  // namespace
