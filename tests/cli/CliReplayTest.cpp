// A session captured with --capture and played back by the simulated module's replay gives whorlix-cli the
// same outcome as the live module did: the same output and the same exit status, with nothing departing
// from the capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliInProcess.h"
#include "SimulatedPort.h"
#include "sim/SimReplay.h"
#include "store/ScratchFolder.h"

namespace {

// whorlix-cli with the command against the replay of the capture; the packets that departed from it.
CliOutcome RunAgainstReplay(const std::string& capture, const std::vector<std::string>& command,
                            size_t& departures) {
    SimReplayScript script;
    const std::string refusal = LoadReplayScript(capture, 0, script);
    EXPECT_TRUE(refusal.empty()) << refusal;
    // What the replay tells on the way ("the capture's last command was answered") is not the test's.
    SimReplay replay(std::move(script), {}, [](const std::string&) {});
    SimSerialEndpoint endpoint(replay);
    EXPECT_EQ(endpoint.Start(), 0);
    std::vector<std::string> args{"--port", endpoint.DevicePath()};
    args.insert(args.end(), command.begin(), command.end());
    const CliOutcome outcome = RunCli(args);
    endpoint.Stop();
    departures = replay.Departures();
    return outcome;
}

}  // namespace

TEST(CliReplay, ACapturedSessionPlayedBackGivesTheSameOutcome) {
    ScratchFolder scratch;
    const std::vector<std::vector<std::string>> commands = {
        {"--json", "count"},
        {"--json", "list"},
        {"--json", "template", "get", "--id", "1", "-o", scratch.Path("one.fpt")},
        {"--json", "verify", "--id", "2"},  // an empty ID: the module's refusal is played back too
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[1]);
        const std::string capture = scratch.Path("live.pcapng");
        CliOutcome live;
        {
            SimulatedPort port;
            ASSERT_TRUE(port.started);
            ASSERT_TRUE(port.module.EnrollFinger(1, 7));
            std::vector<std::string> captured{"--capture", capture};
            captured.insert(captured.end(), command.begin(), command.end());
            live = RunCli(port.Args(captured));
        }
        size_t departures = 0;
        const CliOutcome replayed = RunAgainstReplay(capture, command, departures);
        EXPECT_EQ(departures, 0u);
        EXPECT_EQ(replayed.status, live.status) << replayed.err;
        EXPECT_FALSE(live.out.empty());
        EXPECT_EQ(replayed.out, live.out);
    }
}
