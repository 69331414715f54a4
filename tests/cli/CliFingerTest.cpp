// Fingers on the sensor: enroll, verify, identify (once and in a loop), press, and Ctrl+C while waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "CliInProcess.h"
#include "CliJson.h"
#include "CliProcess.h"
#include "SimulatedPort.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<Json> Objects(const CliOutcome& outcome) {
    auto objects = JsonLines(outcome.out);
    EXPECT_TRUE(objects.has_value()) << outcome.out;
    return objects.value_or(std::vector<Json>{});
}

class CliFinger : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.started); }
    CliOutcome Run(std::vector<std::string> command) { return RunCli(port.Args(std::move(command))); }
    // As a process of its own, its two streams read through pipes as a shell reads them.
    CliOutcome RunProcess(std::vector<std::string> command) {
        return RunCliProcess(port.Args(std::move(command)));
    }

    SimulatedPort port;  // finger 7 lands a moment after the sensor goes on, and again after each capture
};

TEST_F(CliFinger, EnrollPromptsOnStderrAndStoresTheFinger) {
    const CliOutcome outcome = RunProcess({"enroll", "--id", "12"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Result : Success\nTemplate No : 12\n");
    EXPECT_EQ(outcome.err,
              "Input your finger\nRelease your finger\nTwo More\nRelease your finger\nOne More\n"
              "Release your finger\nRelease Finger\n");
    EXPECT_EQ(port.module.TemplateState(12), SimSlot::Valid);
    EXPECT_EQ(port.module.CaptureCount(), 3u);
    EXPECT_FALSE(port.module.IsSensorOn());

    // With --quiet no prompt; the result stays, as it carries the ID.
    const CliOutcome quiet = RunProcess({"-q", "enroll", "--id", "13", "--captures", "1"});
    EXPECT_EQ(quiet.status, 1);  // the same finger again: the module finds it under 12
    EXPECT_EQ(quiet.err, "whorlix-cli: Result : Fail\nDuplication ID = 12\n");
}

TEST_F(CliFinger, EnrollOutcomesInJson) {
    ASSERT_TRUE(port.module.EnrollFinger(3, 1));
    std::vector<Json> taken = Objects(Run({"--json", "enroll", "--id", "3"}));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]["exit"], 1);
    EXPECT_EQ(taken[0]["text"], "Template is already exist");

    ASSERT_TRUE(port.module.EnrollFinger(4, 7));
    std::vector<Json> duplicate = Objects(Run({"--json", "enroll", "--id", "5", "--captures", "2"}));
    ASSERT_EQ(duplicate.size(), 1u);
    EXPECT_EQ(duplicate[0]["result"], 24);
    EXPECT_EQ(duplicate[0]["duplicate_id"], 4);
    EXPECT_EQ(duplicate[0]["text"], "Result : Fail\nDuplication ID = 4");
    EXPECT_FALSE(port.module.IsSensorOn());
}

TEST_F(CliFinger, VerifyAndIdentifyReportIdLearnResultAndTime) {
    ASSERT_TRUE(port.module.EnrollFinger(8, 7));
    std::vector<Json> verify = Objects(Run({"--json", "verify", "--id", "8"}));
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_EQ(verify[0]["ok"], true) << StringOf(verify[0]["text"]);
    EXPECT_EQ(verify[0]["id"], 8);
    EXPECT_TRUE(verify[0].contains("learn"));
    EXPECT_TRUE(verify[0].contains("match_time_ms"));
    EXPECT_TRUE(Contains(StringOf(verify[0]["text"]), "Result : Success\nTemplate No : 8, Learn Result : "));

    const CliOutcome identify = Run({"identify"});
    EXPECT_EQ(identify.status, 0) << identify.err;
    EXPECT_TRUE(Contains(identify.out, "Result : Success\nTemplate No : 8, Learn Result : ")) << identify.out;
    EXPECT_EQ(identify.err, "Input your finger.\nRelease your finger\n");

    ASSERT_TRUE(port.module.EnrollFinger(9, 2));
    const CliOutcome mismatch = Run({"verify", "--id", "9"});
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_TRUE(Contains(mismatch.err, "whorlix-cli: Verify NG")) << mismatch.err;

    const CliOutcome empty = Run({"verify", "--id", "10"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(Contains(empty.err, "Template is empty")) << empty.err;
    EXPECT_FALSE(port.module.IsSensorOn());
}

TEST_F(CliFinger, IdentifyOfAnUnknownFingerGivesTheTimeWithTheFailure) {
    ASSERT_TRUE(port.module.EnrollFinger(1, 3));
    std::vector<Json> objects = Objects(Run({"--json", "identify"}));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["result"], 17);
    EXPECT_EQ(objects[0]["exit"], 1);
    EXPECT_TRUE(Contains(StringOf(objects[0]["text"]), "Identify NG\nMatch Time : "));
}

TEST_F(CliFinger, PressTellsWhetherAFingerLies) {
    port.module.SetAutoPress(SimAutoPress{});
    EXPECT_EQ(Run({"press"}).out, "Finger is not detected\n");
    port.module.PressFinger(2);
    std::vector<Json> objects = Objects(Run({"--json", "press"}));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["finger"], true);
    EXPECT_FALSE(port.module.IsSensorOn());
}

TEST_F(CliFinger, CtrlCDuringIdentifyLoopStopsCleanly) {
    ASSERT_TRUE(port.module.EnrollFinger(6, 7));
    CliProcess program(port.Args({"--json", "identify", "--loop"}));
    // Wait for two identified fingers, then for the sensor to be on for the next one.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string out = program.OutSoFar(5);
        return std::count(out.begin(), out.end(), '\n') >= 2;
    }));
    ASSERT_TRUE(WaitUntil([&] { return port.module.IsSensorOn(); }));
    program.Signal(SIGINT);
    const CliOutcome outcome = program.Wait();
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    EXPECT_FALSE(port.module.IsSensorOn());
    std::vector<Json> objects = Objects(outcome);
    ASSERT_GE(objects.size(), 3u);
    for (size_t i = 0; i + 1 < objects.size(); ++i) {
        EXPECT_FALSE(objects[i].contains("exit"));
        EXPECT_EQ(objects[i]["id"], 6);
    }
    EXPECT_EQ(objects.back()["exit"], 130);
    EXPECT_EQ(objects.back()["error"], "stopped");
    // The module still answers: nothing was left half done.
    EXPECT_EQ(Run({"test"}).status, 0);
}

TEST(CliFingerWait, CtrlCWhileNoFingerComesEndsWith130AndTheSensorOff) {
    SimulatedPort port(-1);
    ASSERT_TRUE(port.started);
    ASSERT_TRUE(port.module.EnrollFinger(2, 1));
    const std::vector<std::vector<std::string>> commands = {
        {"verify", "--id", "2"}, {"enroll", "--id", "3"}, {"image", "get", "-o", "/tmp/never.bmp"}};
    for (const std::vector<std::string>& command : commands) {
        CliProcess program(port.Args(command));
        ASSERT_TRUE(WaitUntil([&] { return port.module.IsSensorOn(); })) << command[0];
        program.Signal(SIGINT);
        const CliOutcome outcome = program.Wait();
        EXPECT_EQ(outcome.status, 130) << command[0] << ": " << outcome.err;
        EXPECT_FALSE(port.module.IsSensorOn()) << command[0];
        EXPECT_TRUE(Contains(outcome.err, "stopped")) << outcome.err;
    }
    // SIGTERM stops it the same way, with its own status.
    CliProcess program(port.Args({"identify", "--loop"}));
    ASSERT_TRUE(WaitUntil([&] { return port.module.IsSensorOn(); }));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait().status, 143);
    EXPECT_FALSE(port.module.IsSensorOn());
}

// Ctrl+C in the middle of an exchange with a module that does not answer: the wait ends at once and the
// command ends as stopped, not as a link failure after the time-out.
TEST(CliStop, CtrlCCutsAnUnansweredExchangeShort) {
    SimulatedPort port(-1);
    ASSERT_TRUE(port.started);
    port.endpoint.Faults().SetSilent(true);
    CliProcess program(port.Args({"count"}));
    // A silent module takes nothing in: give the program the moment it needs to send its command.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.Signal(SIGINT);
    const CliOutcome outcome = program.Wait();
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    EXPECT_TRUE(Contains(outcome.err, "stopped")) << outcome.err;
    EXPECT_FALSE(Contains(outcome.err, "did not answer")) << outcome.err;
}

}  // namespace
