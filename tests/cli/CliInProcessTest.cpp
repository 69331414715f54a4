// The in-process runner that most CLI tests run the program with: each run starts as a new program would,
// and the test process gets its streams, signal handling and stop state back after it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "CliInProcess.h"
#include "cli/Interrupt.h"
#include "platform/StopEvent.h"

namespace {

TEST(CliInProcess, ARunStartsAsANewProgramAndPutsBackWhatItChanged) {
    const int signals[] = {SIGINT, SIGTERM, SIGPIPE};
    struct sigaction before[3] = {};
    for (int i = 0; i < 3; ++i) {
        sigaction(signals[i], nullptr, &before[i]);
    }

    // A run whose results cannot be written, then one that can: the failure is not carried over.
    CliRunOptions full;
    full.stdoutPath = "/dev/full";
    const CliOutcome failed = RunCli({"--port", "Simulator", "count"}, full);
    EXPECT_EQ(failed.status, 4) << failed.err;
    EXPECT_NE(failed.err.find("the results could not be written to standard output: No space left"),
              std::string::npos)
        << failed.err;
    const CliOutcome counted = RunCli({"--port", "Simulator", "count"});
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_EQ(counted.out, "0\n");
    EXPECT_EQ(counted.err, "");

    // The program installed its stop handlers and ignored SIGPIPE; the test's own handling is back.
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        sigaction(signals[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, before[i].sa_handler) << signals[i];
    }

    // A stop that an earlier run was asked for does not end the next one.
    g_nStopSignal = SIGINT;
    ProgramStopEvent().Raise();
    const CliOutcome afterStop = RunCli({"--port", "Simulator", "count"});
    EXPECT_EQ(afterStop.status, 0) << afterStop.err;
    EXPECT_EQ(g_nStopSignal, 0);
    EXPECT_FALSE(ProgramStopEvent().Raised());
}

}  // namespace
