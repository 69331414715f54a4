// The earlier edition: its own commands, device ID 0, and the commands it does not have.
#include <gtest/gtest.h>

#include "CliInProcess.h"
#include "CliJson.h"
#include "SimulatedPort.h"

namespace {

// Every run in this fixture speaks the earlier edition, against a simulated port that SetUp
// requires to have started, so no test runs against a dead port.
class CliLegacy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.started); }
    // --legacy is put at the front of the command before port.Args builds the full argument list
    // from it.
    CliOutcome Run(std::vector<std::string> command) {
        command.insert(command.begin(), "--legacy");
        return RunCli(port.Args(std::move(command)));
    }

    SimulatedPort port;
};

// A note of 64 letters is stored and read back in full, and one of 65 is refused.
TEST_F(CliLegacy, NotesRoundTripAndAreCheckedForLength) {
    ASSERT_TRUE(port.module.EnrollFinger(5, 1));
    EXPECT_EQ(Run({"note", "set", "--id", "5", "left thumb"}).status, 0);
    const auto note = port.module.IdNote(5);
    // The stored bytes are read as a C string, so this also needs a zero byte after the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(note.data())), "left thumb");
    EXPECT_EQ(Run({"note", "get", "--id", "5"}).out, "left thumb\n");

    const std::string full(64, 'n');
    EXPECT_EQ(Run({"note", "set", "--id", "5", full}).status, 0);
    const CliOutcome json = Run({"--json", "note", "get", "--id", "5"});
    auto objects = JsonLines(json.out);
    ASSERT_TRUE(objects && objects->size() == 1) << json.out;
    EXPECT_EQ((*objects)[0]["note"], full);

    // 65 letters is a usage error, status 2, with the earlier edition's own message.
    const CliOutcome tooLong = Run({"note", "set", "--id", "5", full + "n"});
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_NE(tooLong.err.find("Please input note less than 64 letters!"), std::string::npos) << tooLong.err;
}

TEST_F(CliLegacy, EveryCommandGoesToDeviceIdZeroWithTheEarlierCapacity) {
    ASSERT_TRUE(port.module.SetCapacity(2000));
    ASSERT_TRUE(port.module.EnrollFinger(1999, 1));
    EXPECT_EQ(Run({"iap"}).out, "Result : Success\n");
    EXPECT_TRUE(port.module.IsInIapMode());
    EXPECT_EQ(Run({"delete-all", "--yes"}).status, 0);
    EXPECT_EQ(port.module.TemplateState(1999), SimSlot::Empty);
    // Byte 3 is the receiver and byte 4 the command, as the trace in CliLinkTest shows ("55 AA 00
    // 01 48", 0->1). ID fields are little-endian: 3000 is B8 0B.
    const std::vector<SimPacket> sent = port.module.ReceivedCommandPackets();
    // Enter IAP Mode; the status of 3000 (refused) and of 2000, the highest IDs of the earlier edition's
    // capacities; the delete.
    ASSERT_EQ(sent.size(), 4u);
    for (const SimPacket& packet : sent) {
        // Byte 3 is 0 on every packet, so the device ID is 0 throughout.
        EXPECT_EQ(packet[3], 0);
    }
    EXPECT_EQ(sent[1][4], CMD_GET_STATUS);
    EXPECT_EQ(sent[1][8] | (sent[1][9] << 8), 3000);
    EXPECT_EQ(sent[2][8] | (sent[2][9] << 8), 2000);
    EXPECT_EQ(sent[3][4], CMD_DELETE_ID);
    // The delete carries 2000 at bytes 10 and 11: D0 | (07 << 8) = 208 + 1792.
    EXPECT_EQ(sent[3][10] | (sent[3][11] << 8), 2000);
    // An ID every earlier-edition capacity holds needs no query.
    port.module.ClearReceivedCommands();
    // 1700 is below 2000, so the only packet sent is the status query itself.
    EXPECT_EQ(Run({"status", "--id", "1700"}).out, "Empty\n");
    EXPECT_EQ(port.module.ReceivedCommands(), std::vector<uint16_t>{CMD_GET_STATUS});
}

// The module and the environment both use device ID 7, but a --legacy run still addresses 0.
TEST_F(CliLegacy, TheEnvironmentsDeviceIdDoesNotApply) {
    port.module.SetParam(PARAM_DEVICE_ID, 7);
    CliRunOptions options;
    options.environment = {"WHORLIX_DEVICE_ID=7"};
    EXPECT_EQ(RunCli(port.Args({"--legacy", "test"}), options).status, 0);
    EXPECT_EQ(port.module.ReceivedCommandPackets().back()[3], 0);
}

}  // namespace
