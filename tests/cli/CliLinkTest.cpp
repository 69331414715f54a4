// The link: ports that cannot be opened, a module that does not answer, several programs at once, the
// packet trace.
#include <gtest/gtest.h>

#include <regex>

#include "CliInProcess.h"
#include "CliJson.h"
#include "CliProcess.h"
#include "SimulatedPort.h"
#include "transport/Serial.h"

namespace {

// True when the part appears anywhere in the text.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A path that does not exist gives status 3 and one line on stderr: the system's reason and where
// to look for the ports present.
TEST(CliLink, APortThatCannotBeOpenedSaysWhyInOneLine) {
    const CliOutcome missing = RunCli({"--port", "/dev/whorlix-no-such-port", "count"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err,
              "whorlix-cli: Failed to open /dev/whorlix-no-such-port port! (/dev/whorlix-no-such-port: No "
              "such file "
              "or directory) There is no such device: 'whorlix-cli ports' lists the ports present.\n");

    // A regular file is no terminal.
    char file[] = "/tmp/whorlix-cli-notatty-XXXXXX";
    // mkstemp leaves an empty file at the path, so the path exists but is no serial port. It is
    // removed once the run is over.
    const int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    close(fd);
    // With --json the reason is in the "error" field of the single object on stdout.
    const CliOutcome notTty = RunCli({"--json", "--port", file, "count"});
    unlink(file);
    EXPECT_EQ(notTty.status, 3);
    auto objects = JsonLines(notTty.out);
    ASSERT_TRUE(objects && objects->size() == 1) << notTty.out;
    EXPECT_TRUE(Contains(StringOf((*objects)[0]["error"]), "It is not a serial port."))
        << StringOf((*objects)[0]["error"]);
}

// Another handle holds the simulated device open. The run is refused with status 3 in one line,
// and the same command succeeds once the holder closes it.
TEST(CliLink, ABusyPortNamesTheOtherProgram) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    CSerial holder;
    ASSERT_EQ(holder.Open(port.endpoint.DevicePath().c_str()), 0);
    const CliOutcome outcome = RunCli(port.Args({"count"}));
    EXPECT_EQ(outcome.status, 3);
    EXPECT_TRUE(Contains(outcome.err, "Another program holds it")) << outcome.err;
    // Exactly one newline, so the whole refusal is a single line.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    holder.Close();
    EXPECT_EQ(RunCli(port.Args({"count"})).status, 0);
}

// A module that never answers gives result 2 in the JSON and exit status 3.
TEST(CliLink, AModuleThatDoesNotAnswerIsALinkFailure) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    port.endpoint.Faults().SetSilent(true);
    const CliOutcome outcome = RunCli(port.Args({"--json", "test"}));
    EXPECT_EQ(outcome.status, 3);
    auto objects = JsonLines(outcome.out);
    ASSERT_TRUE(objects && objects->size() == 1) << outcome.out;
    EXPECT_EQ((*objects)[0]["result"], 2);
    EXPECT_EQ((*objects)[0]["text"], "Fail in communicating with the device !");

    // At another rate the module cannot make out the host either.
    port.endpoint.Faults().SetSilent(false);
    // With the module answering again, only the rate is wrong, and the message names that rate.
    const CliOutcome wrongRate = RunCli(port.Args({"--baud", "9600", "test"}));
    EXPECT_EQ(wrongRate.status, 3);
    EXPECT_TRUE(Contains(wrongRate.err, "at 9600 baud")) << wrongRate.err;
}

// Three programs run as separate processes, each on its own simulated module. All are started
// before the first Wait, so their enrollments run at the same time.
TEST(CliLink, SeveralProgramsDriveSeveralModulesAtOnce) {
    constexpr int kModules = 3;
    SimulatedPort ports[kModules];
    std::vector<std::unique_ptr<CliProcess>> programs;
    for (int i = 0; i < kModules; ++i) {
        ASSERT_TRUE(ports[i].started);
        // Each enrollment waits for its fingers, so the programs overlap.
        programs.push_back(
            std::make_unique<CliProcess>(ports[i].Args({"enroll", "--id", std::to_string(10 + i)})));
    }
    for (int i = 0; i < kModules; ++i) {
        // Waiting in order does not hold up the others: they are already running, and each Wait
        // reads only its own process's pipes.
        const CliOutcome outcome = programs[static_cast<size_t>(i)]->Wait();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ports[i].module.TemplateState(10 + i), SimSlot::Valid);
        // One template per module, at that program's ID, so no program's enrollment reached
        // another module.
        EXPECT_EQ(ports[i].module.TemplateCount(), 1);
    }
}

// One enrolled template at ID 4, so count prints 1. --trace writes one decoded line per packet to
// stderr.
TEST(CliLink, TheTraceShowsEveryPacketDecoded) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    ASSERT_TRUE(port.module.EnrollFinger(4, 2));
    const CliOutcome outcome = RunCli(port.Args({"--trace", "--device-id", "1", "count"}));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "1\n");
    // The count of IDs 1 to 3000, which the module takes: it has the largest capacity.
    const std::regex lines[] = {
        std::regex(
            R"(\d\d:\d\d:\d\d\.\d{3} TX command +GetUserCount \(0x48\) 0->1 len 4  55 AA 00 01 48 00 04 00 01 00 B8 0B)"),
        std::regex(
            R"(\d\d:\d\d:\d\d\.\d{3} RX response +GetUserCount \(0x48\) 1->0 len \d+ result 0 "Succcess"  AA 55 01 00 48 00)"),
    };
    for (const std::regex& line : lines) {
        EXPECT_TRUE(std::regex_search(outcome.err, line)) << outcome.err;
    }
    // Two lines only, one request and one response, so nothing else goes to stderr.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << outcome.err;
}

}  // namespace
