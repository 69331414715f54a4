// What the tool says about the link beyond results: the driver's trace lines with WHORLIX_DEBUG=1, and
// the line that sums up a bulk transfer in --trace.
#include <gtest/gtest.h>

#include <regex>

#include "CliInProcess.h"
#include "CliProcess.h"
#include "SimulatedPort.h"
#include "store/ScratchFolder.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The platform layer reads WHORLIX_DEBUG from the environment the process starts with: a process of its own.
TEST(CliDiagnostics, DebugEnvironmentWritesTheDriversTraceLines) {
    const std::vector<std::string> args = {"--port", "/dev/whorlix-no-such-port", "count"};
    CliRunOptions debug;
    debug.environment = {"WHORLIX_DEBUG=1"};
    const CliOutcome traced = RunCliProcess(args, debug);
    EXPECT_EQ(traced.status, 3);
    EXPECT_TRUE(Contains(traced.err, "CSerial::Open - Unable to open port")) << traced.err;
    EXPECT_TRUE(Contains(traced.err,
                         "whorlix-cli: Failed to open /dev/whorlix-no-such-port port! "
                         "(/dev/whorlix-no-such-port: No such file or directory)"))
        << traced.err;

    // Any other value, or none, keeps them out.
    for (const char* value : {"WHORLIX_DEBUG=0", "WHORLIX_DEBUG=yes"}) {
        CliRunOptions quiet;
        quiet.environment = {value};
        const CliOutcome outcome = RunCliProcess(args, quiet);
        EXPECT_FALSE(Contains(outcome.err, "CSerial::")) << value << ": " << outcome.err;
    }
}

TEST(CliDiagnostics, TheTraceSumsUpEachBulkTransferInOneLine) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    ScratchFolder scratch;
    const CliOutcome outcome = RunCli(port.Args({"--trace", "image", "get", "-o", scratch.Path("f.bmp")}));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::regex summary(
        R"(\d\d:\d\d:\d\d\.\d{3} RX transfer +UpImage \(0x22\) 64372 bytes in 130 chunks, \d+ ms, [0-9.]+ kB/s result 0 "Succcess")");
    EXPECT_TRUE(std::regex_search(outcome.err, summary)) << outcome.err;
    // Every chunk keeps its own line as well: the trace shows every packet.
    const std::regex chunk(R"(RX response data +UpImage \(0x22\))");
    EXPECT_EQ(std::distance(std::sregex_iterator(outcome.err.begin(), outcome.err.end(), chunk),
                            std::sregex_iterator()),
              130);
}

// A finger wait polls the module again and again: the trace shows the first poll and the count of the
// ones like it, then the capture that took a finger.
TEST(CliDiagnostics, TheTraceFoldsTheRepeatedPollsOfAFingerWait) {
    SimulatedPort port(300);
    ASSERT_TRUE(port.started);
    const CliOutcome waited = RunCli(port.Args({"--trace", "identify"}));
    const std::regex capture(R"(TX command +CaptureImage)");
    EXPECT_EQ(std::distance(std::sregex_iterator(waited.err.begin(), waited.err.end(), capture),
                            std::sregex_iterator()),
              2)
        << waited.err;
    const std::regex repeated(R"(the exchange above repeated [1-9][0-9]* more times?\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(waited.err.begin(), waited.err.end(), repeated),
                            std::sregex_iterator()),
              1)
        << waited.err;
}

}  // namespace
