// The module's capacity on the command line: found on the module when --capacity is not given, given by
// --capacity over it, the refusal of an ID above it, what finding it costs, and the reports that say which
// capacity was used.
#include <gtest/gtest.h>

#include <vector>

#include "CliInProcess.h"
#include "CliJson.h"
#include "SimulatedPort.h"
#include "protocol/Bytes.h"
#include "protocol/PacketFormat.h"
#include "protocol/ResultText.h"
#include "store/ScratchFolder.h"
#include "support/SimModuleQueries.h"

namespace {

bool Contains(const std::string& text, const std::string& words) {
    return text.find(words) != std::string::npos;
}

// The IDs of the status queries among the commands the module took in.
std::vector<int> StatusQueries(const SimModule& module) {
    std::vector<int> ids;
    for (const SimPacket& packet : module.ReceivedCommandPackets()) {
        if (GetU16(packet.data() + PKT_COMMAND) == CMD_GET_STATUS) {
            ids.push_back(GetU16(packet.data() + PKT_DATA));
        }
    }
    return ids;
}

class CliCapacity : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.started); }
    CliOutcome Run(std::vector<std::string> command) { return RunCli(port.Args(std::move(command))); }
    Json RunJson(std::vector<std::string> command, int expectedStatus = 0) {
        command.insert(command.begin(), "--json");
        return OnlyJsonObject(Run(command), expectedStatus, command[1] + ": ");
    }

    SimulatedPort port;  // capacity 3000; finger 7 lands a moment after the sensor goes on
};

// The issue as reported: a module of 3000 that info describes, and enroll --id 2000 refused for 1~500.
TEST_F(CliCapacity, EnrollAboveTheInitialCapacityNeedsNoOption) {
    const CliOutcome enrolled = Run({"enroll", "--id", "2000", "--captures", "1"});
    EXPECT_EQ(enrolled.status, 0) << enrolled.err;
    EXPECT_EQ(port.module.TemplateState(2000), SimSlot::Valid);
    // The capacity was asked once, by its highest ID, before the enrollment asked whether 2000 is empty.
    EXPECT_EQ(StatusQueries(port.module), (std::vector<int>{3000, 2000}));
    EXPECT_EQ(port.module.ReceivedCommands().front(), CMD_GET_STATUS);
}

TEST_F(CliCapacity, WithoutTheOptionTheModulesOwnCapacityBoundsEveryCommand) {
    for (const int capacity : {3000, 1000}) {
        SCOPED_TRACE(capacity);
        ASSERT_TRUE(port.module.SetCapacity(capacity));
        for (int id = 1; id <= capacity; ++id) {
            port.module.ClearTemplate(id);
        }
        for (const int id : {2, 900, capacity}) {
            ASSERT_TRUE(port.module.EnrollFinger(id, static_cast<uint32_t>(id)));
        }
        // The information text says "capacity 3000" whatever the module's: it is not what is read.
        Json info = RunJson({"info"});
        EXPECT_TRUE(Contains(StringOf(info["info"]), "capacity 3000"));
        EXPECT_EQ(info["capacity"], capacity);
        EXPECT_EQ(info["capacity_source"], "module");
        EXPECT_TRUE(Contains(Run({"info"}).out,
                             "Capacity : " + std::to_string(capacity) + " (found on the module)\n"));

        port.module.ClearReceivedCommands();
        EXPECT_EQ(Run({"count"}).out, "3\n");
        // The count of every ID up to 3000 tells a module of 3000 by itself; a module that refuses it has its
        // capacity found, and is counted up to that.
        const std::vector<int> queries =
            capacity == 3000 ? std::vector<int>{} : std::vector<int>{3000, 2000, 1700, 1000};
        EXPECT_EQ(StatusQueries(port.module), queries);
        EXPECT_EQ(Run({"list"}).out, "2\n900\n" + std::to_string(capacity) + "\n");
        EXPECT_EQ(Run({"status", "--id", std::to_string(capacity)}).out, "Not Empty\n");

        const CliOutcome high = Run({"status", "--id", "2000"});
        if (capacity == 3000) {
            EXPECT_EQ(high.status, 0) << high.err;
            EXPECT_EQ(high.out, "Empty\n");
        } else {
            EXPECT_EQ(high.status, 2);
            EXPECT_EQ(high.out, "");
            EXPECT_TRUE(Contains(high.err,
                                 "--id 2000: Please input correct user id(1~1000) (the capacity in use "
                                 "is 1000, found on the module; give --capacity 2000 or 3000 for "
                                 "higher IDs)"))
                << high.err;
            // The option takes the user's word over the module's: the module then refuses the ID itself.
            const CliOutcome forced = Run({"--capacity", "2000", "status", "--id", "2000"});
            EXPECT_EQ(forced.status, 1);
            EXPECT_TRUE(Contains(forced.err, GetResultText(ERR_INVALID_TMPL_NO))) << forced.err;
        }

        Json cleaned = RunJson({"delete-all", "--yes"});
        EXPECT_EQ(cleaned["last_id"], capacity);
        EXPECT_EQ(cleaned["capacity_source"], "module");
        EXPECT_EQ(port.module.TemplateCount(), 0);
    }
}

TEST_F(CliCapacity, TheOptionOverridesTheModuleAndTheRefusalNamesIt) {
    for (const int id : {2, 900, 2500}) {
        ASSERT_TRUE(port.module.EnrollFinger(id, static_cast<uint32_t>(id)));
    }
    struct Refusal {
        std::vector<std::string> command;
        std::string err;
        bool hint;  // names --capacity and the capacities that take the ID
    };
    const Refusal refusals[] = {
        {{"--capacity", "500", "enroll", "--id", "2000"},
         "--id 2000: Please input correct user id(1~500) (the capacity in use is 500, given by --capacity; "
         "give "
         "--capacity 2000 or 3000 for higher IDs)",
         true},
        {{"--capacity", "1000", "delete", "--range", "900-1001"},
         "--range 900-1001: Please input correct user id(1~1000) (the capacity in use is 1000, given by "
         "--capacity; give --capacity 1700, 2000 or 3000 for higher IDs)",
         true},
        // No capacity takes the ID: the range alone.
        {{"--capacity", "3000", "status", "--id", "3001"},
         "--id 3001: Please input correct user id(1~3000)",
         false},
        {{"status", "--id", "3001"}, "--id 3001: Please input correct user id(1~3000)", false},
        {{"--capacity", "500", "status", "--id", "0"}, "--id 0: Please input correct user id(1~500)", false},
    };
    port.module.ClearReceivedCommands();
    for (const Refusal& r : refusals) {
        const CliOutcome outcome = Run(r.command);
        EXPECT_EQ(outcome.status, 2) << r.err;
        EXPECT_TRUE(Contains(outcome.err, r.err)) << outcome.err;
        EXPECT_EQ(Contains(outcome.err, "give --capacity"), r.hint) << outcome.err;
    }
    EXPECT_TRUE(port.module.ReceivedCommands().empty());

    // A given capacity costs no query, and the reports say where it came from.
    Json info = RunJson({"--capacity", "1000", "info"});
    EXPECT_EQ(info["capacity"], 1000);
    EXPECT_EQ(info["capacity_source"], "option");
    EXPECT_EQ(Run({"--capacity", "1000", "count"}).out, "2\n");
    const CliOutcome cleaned = Run({"--capacity", "1000", "delete-all", "--yes"});
    EXPECT_EQ(cleaned.status, 0) << cleaned.err;
    EXPECT_EQ(cleaned.out, "Capacity : 1000 (given by --capacity)\nResult : Success\n");
    EXPECT_TRUE(StatusQueries(port.module).empty());
    EXPECT_EQ(EnrolledIds(port.module), std::vector<int>{2500});
}

// What finding the capacity costs: nothing for a command that needs no capacity or an ID that every
// capacity holds, and one query, once, on a module of the largest capacity.
TEST_F(CliCapacity, OnlyTheCommandsThatNeedTheCapacityAskForIt) {
    struct Case {
        std::vector<std::string> command;
        std::vector<uint16_t> sent;
    };
    const Case cases[] = {
        {{"test"}, {CMD_TEST_CONNECTION}},
        {{"status", "--id", "500"}, {CMD_GET_STATUS}},
        {{"delete", "--range", "1-500"}, {CMD_DELETE_ID}},
        {{"--capacity", "3000", "count"}, {CMD_GET_USER_COUNT}},
        {{"--capacity", "3000", "status", "--id", "2000"}, {CMD_GET_STATUS}},
        {{"count"}, {CMD_GET_USER_COUNT}},
        {{"empty-id"}, {CMD_GET_STATUS, CMD_GET_EMPTY_ID}},
        {{"status", "--id", "501"}, {CMD_GET_STATUS, CMD_GET_STATUS}},
        // Refused before the capacity is known: nothing goes out.
        {{"delete-all"}, {}},
        {{"restore", "missing.fpdb"}, {}},
    };
    ASSERT_TRUE(port.module.EnrollFinger(1, 1));
    for (const Case& c : cases) {
        port.module.ClearReceivedCommands();
        Run(c.command);
        EXPECT_EQ(port.module.ReceivedCommands(), c.sent) << c.command.back();
    }
}

TEST_F(CliCapacity, AModuleThatAnswersNoQueryLeavesTheInitialCapacityAndSaysSo) {
    struct Case {
        const char* name;
        int moduleCapacity;
        uint16_t statusRefusal;
        std::vector<std::string> options;
        int capacity;
    };
    const Case cases[] = {
        {"below every capacity", 200, 0, {}, 500},
        {"no status command", 3000, ERR_INVALID_OPERATION_MODE, {}, 500},
        {"earlier edition", 3000, ERR_INVALID_OPERATION_MODE, {"--legacy"}, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(port.module.SetCapacity(c.moduleCapacity));
        port.module.RefuseCommand(CMD_GET_STATUS, c.statusRefusal);
        const std::string said = "Capacity : " + std::to_string(c.capacity) +
                                 " (the initial one, as the module answered no capacity query)";
        std::vector<std::string> command = c.options;
        command.push_back("info");
        const CliOutcome plain = Run(command);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_TRUE(Contains(plain.out, said + "\n")) << plain.out;
        Json json = RunJson(command);
        EXPECT_EQ(json["capacity"], c.capacity);
        EXPECT_EQ(json["capacity_source"], "fallback");
    }
}

// restore --clean empties the module up to its capacity, not up to the initial 500, and its report says
// which capacity that was; backup and compare say it too.
TEST_F(CliCapacity, RestoreCleanEmptiesTheWholeModule) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const std::string file = scratch.Path("five.fpdb");
    ASSERT_TRUE(port.module.EnrollFinger(5, 5));
    const CliOutcome backup = Run({"backup", "-o", file});
    EXPECT_EQ(backup.status, 0) << backup.err;
    EXPECT_EQ(backup.out, "Capacity : 3000 (found on the module)\nResult : Success\nBacked up 1 template.\n");

    for (const int id : {700, 2999}) {
        ASSERT_TRUE(port.module.EnrollFinger(id, static_cast<uint32_t>(id)));
    }
    const CliOutcome restored = Run({"restore", file, "--clean", "--yes"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, "Capacity : 3000 (found on the module)\n5 written\nResult : Success\n");
    EXPECT_EQ(EnrolledIds(port.module), std::vector<int>{5});

    ASSERT_TRUE(port.module.EnrollFinger(2999, 2999));
    Json json = RunJson({"restore", file, "--clean", "--yes"});
    EXPECT_EQ(json["capacity"], 3000);
    EXPECT_EQ(json["capacity_source"], "module");
    EXPECT_EQ(EnrolledIds(port.module), std::vector<int>{5});

    Json compared = RunJson({"--capacity", "1000", "compare", file});
    EXPECT_EQ(compared["capacity"], 1000);
    EXPECT_EQ(compared["capacity_source"], "option");
    EXPECT_EQ(compared["same"], 1);
}

// Each side of a clone has its own capacity: a backup of IDs above the target's is refused naming it.
TEST_F(CliCapacity, CloneFindsEachModulesOwnCapacity) {
    SimulatedPort target(-1);
    ASSERT_TRUE(target.started);
    ASSERT_TRUE(target.module.SetCapacity(1000));
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.Path().empty());
    CliRunOptions options;
    options.environment = {"TMPDIR=" + scratch.Path()};
    for (const int id : {4, 2500}) {
        ASSERT_TRUE(port.module.EnrollFinger(id, static_cast<uint32_t>(id)));
    }
    const CliOutcome outcome = RunCli(
        {"--json", "clone", "--from", port.endpoint.DevicePath(), "--to", target.endpoint.DevicePath()},
        options);
    Json json = OnlyJsonObject(outcome, 2);
    EXPECT_EQ(json["from_capacity"], 3000);
    EXPECT_EQ(json["from_capacity_source"], "module");
    EXPECT_EQ(json["to_capacity"], 1000);
    EXPECT_EQ(json["to_capacity_source"], "module");
    EXPECT_EQ(json["conflicts"], Json::array({2500}));
    EXPECT_EQ(json["error"],
              "the backup holds IDs above the capacity 1000: 2500 (the capacity in use is 1000, found on the "
              "module; give --capacity 3000 for higher IDs); nothing was written");
    EXPECT_EQ(target.module.TemplateCount(), 0);
}

}  // namespace
