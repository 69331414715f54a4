// The template database commands, run as a script runs them against the simulated module on a pty.
#include <gtest/gtest.h>

#include "CliInProcess.h"
#include "CliJson.h"
#include "SimulatedPort.h"

namespace {

class CliDatabase : public ::testing::Test {
protected:
    // Every test starts from three templates at IDs 2, 5 and 9, each enrolled with its ID as the
    // second argument.
    void SetUp() override {
        ASSERT_TRUE(port.started);
        for (int id : {2, 5, 9}) {
            ASSERT_TRUE(port.module.EnrollFinger(id, static_cast<uint32_t>(id)));
        }
    }
    CliOutcome Run(std::vector<std::string> command) { return RunCli(port.Args(std::move(command))); }
    // --json is put in front, and exactly one JSON object with the expected exit status must come
    // back.
    Json RunJson(std::vector<std::string> command, int expectedStatus = 0) {
        command.insert(command.begin(), "--json");
        return OnlyJsonObject(Run(command), expectedStatus);
    }

    SimulatedPort port;
};

TEST_F(CliDatabase, ValueCommandsPrintTheValueAlone) {
    struct Case {
        std::vector<std::string> command;
        std::string out;
    };
    // Each value is printed alone on its own line. empty-id gives 1 because ID 1 is free.
    const Case cases[] = {
        {{"count"}, "3\n"},
        {{"list"}, "2\n5\n9\n"},
        {{"empty-id"}, "1\n"},
        {{"status", "--id", "5"}, "Not Empty\n"},
        {{"status", "--id", "6"}, "Empty\n"},
    };
    for (const Case& c : cases) {
        const CliOutcome outcome = Run(c.command);
        EXPECT_EQ(outcome.status, 0) << c.command[0] << ": " << outcome.err;
        EXPECT_EQ(outcome.out, c.out) << c.command[0];
    }
}

TEST_F(CliDatabase, JsonCarriesTheValuesAndTheWindowText) {
    Json count = RunJson({"count"});
    EXPECT_EQ(count["command"], "count");
    EXPECT_EQ(count["ok"], true);
    EXPECT_EQ(count["exit"], 0);
    EXPECT_EQ(count["result"], 0);
    EXPECT_EQ(count["count"], 3);
    // The text field keeps the result lines the command prints, joined with line feeds.
    EXPECT_EQ(count["text"], "Result : Success\nEnroll Count = 3");

    Json list = RunJson({"list"});
    EXPECT_EQ(list["ids"], Json::array({2, 5, 9}));
    EXPECT_EQ(list["text"], "Result : Success\nEnroll Count = 3\nID = \n2\n5\n9\n");

    Json status = RunJson({"status", "--id", "9"});
    EXPECT_EQ(status["id"], 9);
    EXPECT_EQ(status["enrolled"], true);

    EXPECT_EQ(RunJson({"empty-id"})["empty_id"], 1);
}

TEST_F(CliDatabase, JsonTextsEndTheirLinesInLineFeedsAlone) {
    const CliOutcome count = Run({"--json", "count"});
    EXPECT_EQ(count.status, 0) << count.err;
    // The exact bytes: keys in the order command, ok, exit, result, text, then the command's own
    // keys, on a single line.
    EXPECT_EQ(count.out,
              "{\"command\":\"count\",\"ok\":true,\"exit\":0,\"result\":0,"
              "\"text\":\"Result : Success\\nEnroll Count = 3\",\"count\":3}\n");

    // Every multi-line window text, read back: line feeds, and no carriage return written or escaped.
    const std::vector<std::string> commands[] = {
        {"--json", "list"}, {"--json", "empty-id"}, {"--json", "status", "--id", "5"}};
    for (const std::vector<std::string>& command : commands) {
        const CliOutcome outcome = Run(command);
        EXPECT_EQ(outcome.out.find('\r'), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out.find("\\r"), std::string::npos) << outcome.out;
        Json json = OnlyJsonObject(outcome, 0, command[1] + ": ");
        EXPECT_NE(StringOf(json["text"]).find("Result : Success\n"), std::string::npos) << command[1];
    }
}

TEST_F(CliDatabase, TheCapacityBoundsListAndRanges) {
    // ID 600 is past 500 but within 1000, so --capacity 500 hides it from both list and count, and
    // --capacity 1000 shows it.
    ASSERT_TRUE(port.module.EnrollFinger(600, 6));
    EXPECT_EQ(Run({"--capacity", "500", "list"}).out, "2\n5\n9\n");
    EXPECT_EQ(Run({"--capacity", "500", "count"}).out, "3\n");
    EXPECT_EQ(RunCli(port.Args({"--capacity", "1000", "list"})).out, "2\n5\n9\n600\n");
    EXPECT_EQ(RunCli(port.Args({"--capacity", "1000", "count"})).out, "4\n");
    // Without --capacity, the module's own.
    EXPECT_EQ(Run({"list"}).out, "2\n5\n9\n600\n");
    const CliOutcome refused = Run({"--capacity", "500", "status", "--id", "501"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("Please input correct user id(1~500)"), std::string::npos) << refused.err;
}

TEST_F(CliDatabase, BrokenTemplatesAreReportedWithTheWindowWords) {
    // With no broken template, broken fails with status 1 and the module's wording on stderr.
    EXPECT_EQ(Run({"broken"}).status, 1);
    EXPECT_NE(Run({"broken"}).err.find("Broken Template no Exist"), std::string::npos);
    ASSERT_TRUE(port.module.PlantBrokenTemplate(7));
    const CliOutcome outcome = Run({"broken"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "Broken FP Count : 1\nFirst Broken FP No : 7\n");
    Json json = RunJson({"broken"});
    EXPECT_EQ(json["broken_count"], 1);
    EXPECT_EQ(json["first_broken_id"], 7);
}

TEST_F(CliDatabase, DeleteOneIdOrARange) {
    EXPECT_EQ(Run({"delete", "--id", "5"}).status, 0);
    EXPECT_EQ(port.module.TemplateState(5), SimSlot::Empty);
    EXPECT_EQ(port.module.TemplateState(2), SimSlot::Valid);

    // The range 1-8 empties 2, and 5 was already gone, while 9 lies outside and stays.
    Json range = RunJson({"delete", "--range", "1-8"});
    EXPECT_EQ(range["first_id"], 1);
    EXPECT_EQ(range["last_id"], 8);
    EXPECT_EQ(port.module.TemplateState(2), SimSlot::Empty);
    EXPECT_EQ(port.module.TemplateState(9), SimSlot::Valid);

    // Deleting what is not there is the module's failure, with its text.
    const CliOutcome empty = Run({"delete", "--id", "5"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("This Template is Already Empty"), std::string::npos) << empty.err;
    // The same failure in JSON keeps the module's result and text, with ok false.
    Json json = RunJson({"delete", "--id", "5"}, 1);
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["result"], 18);
    EXPECT_EQ(json["text"], "This Template is Already Empty");
}

TEST_F(CliDatabase, DeleteAllRefusesWithoutYesAndSendsNothing) {
    port.module.ClearReceivedCommands();
    const CliOutcome refused = Run({"delete-all"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_TRUE(port.module.ReceivedCommands().empty());
    EXPECT_EQ(port.module.TemplateCount(), 3);

    // A usage refusal carries exit 2 and an error field but no result, because nothing reached the
    // module.
    Json json = RunJson({"delete-all"}, 2);
    EXPECT_EQ(json["ok"], false);
    EXPECT_EQ(json["exit"], 2);
    EXPECT_FALSE(json.contains("result"));
    EXPECT_NE(StringOf(json["error"]).find("--yes"), std::string::npos);

    EXPECT_EQ(Run({"delete-all", "--yes"}).status, 0);
    EXPECT_EQ(port.module.TemplateCount(), 0);
    // The whole range of the module's capacity went out in one command.
    const std::vector<SimPacket> sent = port.module.ReceivedCommandPackets();
    ASSERT_FALSE(sent.empty());
    // In the last packet, byte 4 is the command code, and bytes 8–9 and 10–11 are little-endian
    // IDs read as low | high << 8. That gives 1 and 3000, one command covering the whole range.
    EXPECT_EQ(sent.back()[4], CMD_DELETE_ID);
    EXPECT_EQ(sent.back()[8] | (sent.back()[9] << 8), 1);
    EXPECT_EQ(sent.back()[10] | (sent.back()[11] << 8), 3000);
}

TEST_F(CliDatabase, BadIdsAndRangesAreUsageErrors) {
    port.module.ClearReceivedCommands();
    // Each must be refused with status 2 and nothing on stdout: a missing, zero, negative,
    // non-numeric, space-led or overflowing ID; delete with no target or with both; a reversed
    // range; a range past 3000 or past --capacity 500; and a range with no dash.
    const std::vector<std::vector<std::string>> commands = {
        {"status"},
        {"status", "--id", "0"},
        {"status", "--id", "-1"},
        {"status", "--id", "1a"},
        {"status", "--id", " 1"},
        {"status", "--id", "99999999999"},
        {"delete"},
        {"delete", "--id", "1", "--range", "1-2"},
        {"delete", "--range", "5-2"},
        {"delete", "--range", "1-3001"},
        {"--capacity", "500", "delete", "--range", "1-501"},
        {"delete", "--range", "7"},
    };
    for (const auto& command : commands) {
        const CliOutcome outcome = Run(command);
        EXPECT_EQ(outcome.status, 2) << command.back();
        EXPECT_TRUE(outcome.out.empty()) << command.back();
    }
    // No row sent anything, so each refusal happened before the port was used.
    EXPECT_TRUE(port.module.ReceivedCommands().empty());
}

}  // namespace
