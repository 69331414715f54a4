// The replay of a capture against the host's own link: what the host gets back from the replay is what it
// got from the simulated module when the capture was made, faults and all.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SimReplayCapture.h"
#include "SimTestPackets.h"
#include "platform/Ticks.h"
#include "protocol/CapturePrivacy.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "sim/SimReplay.h"
#include "sim/SimSerialEndpoint.h"
#include "support/ObserverScope.h"
#include "support/SimLink.h"

using namespace replaytest;

namespace {

// kEnrolledId is enrolled in the simulated module before each live run and is the ID the template
// scenarios load; kNewId is the ID under which TemplateAndEnroll stores its merged template.
constexpr int kEnrolledId = 3;
constexpr int kNewId = 5;
// The impatient scenarios set the connection test's time-out to this value. The faults and edited
// delays are set above it, at 300 + 400 = 700 ms and 300 + 500 = 800 ms, so the answer always
// lands outside the wait.
constexpr uint32_t kShortTimeoutMs = 300;

// What the host made of a run: each command's result with the values it handed back, and the failure.
struct Outcome {
    // Each Note call adds one entry to all three vectors, so index i of each belongs to the i-th
    // command noted. A command that hands nothing back gets an empty values entry.
    std::vector<int> results;
    std::vector<std::vector<uint8_t>> values;
    std::vector<LinkFailureKind> failures;
    bool operator==(const Outcome&) const = default;
};

// The failure kind is read from link.LastFailure() right after the call, so each entry holds the
// failure left by the command just run.
void Note(Outcome& outcome, CCommunication& link, int result, std::vector<uint8_t> values = {}) {
    outcome.results.push_back(result);
    outcome.values.push_back(std::move(values));
    outcome.failures.push_back(link.LastFailure().kind);
}

// Packs the low two bytes of value, low byte first. For example, 2 gives {2, 0} and 261 gives {5,
// 1}. A count left at its -1 start gives {0xFF, 0xFF}, so a count that was never written shows up
// in the compared values.
std::vector<uint8_t> Int(int value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// The packets the host saw, each with its direction and fate.
struct Seen {
    // received is true for packets that came to the host and false for packets it sent. Two runs
    // compare equal only when they have the same packets, in the same order, with the same fate
    // and bytes.
    bool received;
    PacketFate fate;
    std::vector<uint8_t> bytes;
    bool operator==(const Seen&) const = default;
};

// Keeps only LinkEventKind::Packet events, in the order the link reports them, and ignores every
// other event kind.
class SeenRecorder : public LinkObserver {
public:
    void OnLinkEvent(const LinkEvent& event) override {
        if (event.kind == LinkEventKind::Packet) {
            seen.push_back({event.direction == PacketDirection::Received, event.fate, event.bytes});
        }
    }
    std::vector<Seen> seen;
};

using Scenario = Outcome (*)(CCommunication&);

// Runs two commands: a connection test, then a user count over IDs 1 to SIM_CAPACITY. The count is
// noted as its two bytes from Int.
Outcome ConnectionAndCount(CCommunication& link) {
    Outcome outcome;
    Note(outcome, link, link.TestConnection());
    int count = -1;
    {
        const int result = link.GetUserCount(1, SIM_CAPACITY, &count);
        Note(outcome, link, result, Int(count));
    }
    return outcome;
}

// Loads kEnrolledId's template into buffer 0 and reads it up. It then captures and generates three
// times, merges, stores the result as kNewId and counts again. That is twelve noted commands, and
// live the final count is 2.
Outcome TemplateAndEnroll(CCommunication& link) {
    Outcome outcome;
    Note(outcome, link, link.LoadTemplate(kEnrolledId, 0));
    // Prefilled with 0xEE, so any byte the upload leaves unwritten shows as 0xEE in the noted
    // values rather than as zero.
    std::vector<uint8_t> bytes(TEMPLATE_SIZE, 0xEE);
    {
        const int result = link.UpTemplate(0, bytes.data());
        Note(outcome, link, result, bytes);
    }
    Note(outcome, link, link.SwitchSensor(1));
    // Buffers 0, 1 and 2 each get a fresh capture followed by Generate, which makes six of the
    // twelve noted commands.
    for (int buffer = 0; buffer < 3; ++buffer) {
        Note(outcome, link, link.CaptureImage());
        Note(outcome, link, link.Generate(buffer));
    }
    Note(outcome, link, link.Merge(0, 3));
    int duplicate = -1;
    {
        const int result = link.StoreTemplate(kNewId, 0, &duplicate);
        Note(outcome, link, result, Int(duplicate));
    }
    int count = -1;
    {
        const int result = link.GetUserCount(1, SIM_CAPACITY, &count);
        Note(outcome, link, result, Int(count));
    }
    return outcome;
}

// The first command's answer comes after its time-out, while the second one waits.
Outcome LateConnectionTest(CCommunication& link) {
    Outcome outcome;
    // Only the connection test's time-out is shortened. A late answer therefore fails that
    // command, while the user count that follows keeps its usual wait.
    link.State().m_timeouts.testConnectionMs = kShortTimeoutMs;
    Note(outcome, link, link.TestConnection());
    int count = -1;
    {
        const int result = link.GetUserCount(1, SIM_CAPACITY, &count);
        Note(outcome, link, result, Int(count));
    }
    return outcome;
}

// Runs ConnectionAndCount and then a template upload as the third command. Under HangUpAfter(2)
// the upload is the command that finds the line gone. The upload's bytes are not noted, only its
// result.
Outcome UntilHungUp(CCommunication& link) {
    Outcome outcome = ConnectionAndCount(link);
    std::vector<uint8_t> bytes(TEMPLATE_SIZE, 0xEE);
    Note(outcome, link, link.UpTemplate(0, bytes.data()));
    return outcome;
}

// Holds what a live run leaves behind: the host's outcome, the packets it saw, and the capture
// records that RunReplay is fed.
struct Live {
    Outcome outcome;
    std::vector<Seen> seen;
    std::vector<CaptureRecord> records;
};

// Runs the scenario against the simulated module, with its faults, recording the capture.
Live RunLive(Scenario scenario, void (*faults)(SimFaults&) = nullptr) {
    Live live;
    SimSerialLink sim;
    EXPECT_TRUE(sim.connected);
    // The enrolled template and the pressed finger are set up before any command, so the template,
    // capture and count commands can succeed live.
    sim.module.EnrollFinger(kEnrolledId, 5);
    sim.module.PressFinger(7);
    // Faults are armed only after the link has connected, so they count and act on the scenario's
    // packets.
    if (faults != nullptr) {
        faults(sim.endpoint.Faults());
    }
    CaptureRecorder capture;
    SeenRecorder seen;
    {
        // Both observers are attached only for the scenario. Flush is checked while the scopes are
        // still open, and the records are moved out only after that.
        ObserverScope capturing(sim.link.State().m_observers, capture);
        ObserverScope seeing(sim.link.State().m_observers, seen);
        live.outcome = scenario(sim.link);
        EXPECT_TRUE(capturing.Flush());
    }
    // A hang-up fault leaves the endpoint stopped. The capture then gets a closing hang-up event,
    // stamped with the tick count times 1000 to match the records' microsecond times. The hang-up
    // test expects this event to be the last record.
    if (!sim.endpoint.IsRunning()) {
        capture.AddHangUp(GetTickCount64() * 1000);
    }
    live.seen = std::move(seen.seen);
    live.records = std::move(capture.records);
    return live;
}

// report collects the replay's text lines in order. departures counts commands the replay refused
// for not matching the capture, as the refusal tests show. running tells whether the endpoint was
// still serving after the scenario.
struct Replayed {
    Outcome outcome;
    std::vector<Seen> seen;
    std::vector<std::string> report;
    size_t departures = 0;
    bool running = false;
};

// Replays the records to the host's link running the scenario.
Replayed RunReplay(const std::vector<CaptureRecord>& records, Scenario scenario, bool keepTiming = false) {
    Replayed replayed;
    CaptureFile file;
    // The records pass through CaptureBytes and ParseCapture, so the replay works from a written
    // and re-read capture, not from the in-memory records.
    const std::vector<uint8_t> bytes = CaptureBytes(records);
    EXPECT_EQ(ParseCapture(bytes.data(), bytes.size(), file), CaptureReadStatus::Ok);
    SimReplayOptions options;
    options.keepTiming = keepTiming;
    // Every line the replay reports is appended to replayed.report, where the tests search it for
    // text.
    SimReplay replay(BuildReplayScript(file, 0), options,
                     [&replayed](const std::string& line) { replayed.report.push_back(line); });
    SimSerialEndpoint endpoint(replay);
    EXPECT_EQ(endpoint.Start(), 0);
    CCommunication link;
    EXPECT_EQ(link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(), 4, 0, 1), OPEN_OK);
    SeenRecorder seen;
    {
        ObserverScope seeing(link.State().m_observers, seen);
        replayed.outcome = scenario(link);
        EXPECT_TRUE(seeing.Flush());
    }
    link.CloseConnection();
    replayed.seen = std::move(seen.seen);
    replayed.departures = replay.Departures();
    replayed.running = endpoint.IsRunning();
    return replayed;
}

// Results, values and failures are compared separately so a mismatch names its part. The seen
// packets are then compared as a whole. A faithful replay also refuses nothing, so departures must
// be 0.
void ExpectSameRun(const Live& live, const Replayed& replayed) {
    EXPECT_EQ(replayed.outcome.results, live.outcome.results);
    EXPECT_EQ(replayed.outcome.values, live.outcome.values);
    EXPECT_EQ(replayed.outcome.failures, live.outcome.failures);
    EXPECT_TRUE(replayed.seen == live.seen) << "the host saw other packets, or in another order";
    EXPECT_EQ(replayed.departures, 0u);
}

TEST(SimReplay, GivesTheHostWhatTheModuleGaveIt) {
    // For each scenario, the live run must first succeed throughout, with every result 0, and end
    // with a user count of 1 or 2. Only then is its capture replayed to the same scenario, without
    // timing.
    for (Scenario scenario : {ConnectionAndCount, TemplateAndEnroll}) {
        const Live live = RunLive(scenario);
        ASSERT_EQ(live.outcome.results, std::vector<int>(live.outcome.results.size(), 0));
        ASSERT_EQ(live.outcome.values.back(), Int(scenario == ConnectionAndCount ? 1 : 2))
            << "the user count";
        const Replayed replayed = RunReplay(live.records, scenario);
        ExpectSameRun(live, replayed);
        EXPECT_TRUE(replayed.running);
        ASSERT_FALSE(replayed.report.empty());
        // When every captured command was answered, the endpoint is still running and the report's
        // last line says the capture's last command was answered.
        EXPECT_EQ(replayed.report.back(), "the capture's last command was answered");
    }
}

TEST(SimReplay, ALateAnswerIsPassedOverAsItWasLive) {
    // The answer is held for 300 + 400 = 700 ms against a 300 ms wait. Live, the connection test
    // fails with NoAnswer and the user count succeeds. Of the four packets seen, the third, the
    // late answer, is Stale. The untimed replay must produce the same.
    const Live live = RunLive(LateConnectionTest, [](SimFaults& f) { f.AnswerLate(kShortTimeoutMs + 400); });
    ASSERT_EQ(live.outcome.failures[0], LinkFailureKind::NoAnswer);
    ASSERT_EQ(live.outcome.results[1], 0);
    ASSERT_EQ(live.seen.size(), 4u);
    ASSERT_EQ(live.seen[2].fate, PacketFate::Stale);
    ExpectSameRun(live, RunReplay(live.records, LateConnectionTest));
}

TEST(SimReplay, ALateAnswerIsTakenAsItWasLive) {
    // A 100 ms delay fits within the default wait, so live both commands succeed. The replay keeps
    // the captured timing, so its answer also comes about 100 ms late.
    const Live live = RunLive(ConnectionAndCount, [](SimFaults& f) { f.AnswerLate(100); });
    ASSERT_EQ(live.outcome.results, (std::vector<int>{0, 0}));
    ExpectSameRun(live, RunReplay(live.records, ConnectionAndCount, true));
}

TEST(SimReplay, HangsTheLineUpWhereTheModuleDid) {
    // The user count's answer is the last packet: the template finds the line gone.
    const Live live = RunLive(UntilHungUp, [](SimFaults& f) { f.HangUpAfter(2); });
    // The capture ends with the hang-up event RunLive added, and the upload ended with some
    // failure. The replay must hang up at the same point and leave its endpoint stopped.
    ASSERT_EQ(live.records.back().kind, CaptureRecordKind::Event);
    ASSERT_NE(live.outcome.failures.back(), LinkFailureKind::None);
    const Replayed replayed = RunReplay(live.records, UntilHungUp);
    ExpectSameRun(live, replayed);
    EXPECT_FALSE(replayed.running);
}

TEST(SimReplay, KeepsTheCapturedDelaysWhenAsked) {
    // The answer came later than the host now waits: on time without the delays, too late with them.
    const Live live = RunLive(ConnectionAndCount);
    std::vector<CaptureRecord> records = live.records;
    // Records 0 and 1 are the connection test and its answer. Moving the answer 800 ms after the
    // command makes the captured delay outlast the impatient 300 ms wait.
    records[1].timeUs = records[0].timeUs + (kShortTimeoutMs + 500) * 1000;
    const Scenario impatient = [](CCommunication& link) {
        link.State().m_timeouts.testConnectionMs = kShortTimeoutMs;
        return ConnectionAndCount(link);
    };
    // Without keepTiming the answer comes at once, so the test succeeds. With keepTiming it comes
    // after the time-out and fails with NoAnswer, yet the replay still finds every command where
    // the capture has it.
    EXPECT_EQ(RunReplay(records, impatient).outcome.results[0], 0);
    const Replayed timed = RunReplay(records, impatient, true);
    EXPECT_EQ(timed.outcome.failures[0], LinkFailureKind::NoAnswer);
    EXPECT_EQ(timed.departures, 0u);
}

TEST(SimReplay, RefusesADepartingCommandAndTellsItsPacket) {
    const Live live = RunLive(ConnectionAndCount);
    // Opens with a user count where the capture expects a connection test. That count is refused
    // with a clean link, then the whole ConnectionAndCount follows the capture and succeeds. Only
    // results and failures are gathered here, not values.
    const Replayed replayed = RunReplay(live.records, [](CCommunication& link) {
        Outcome outcome;
        int count = -1;
        Note(outcome, link, link.GetUserCount(1, 100, &count));
        const Outcome rest = ConnectionAndCount(link);
        outcome.results.insert(outcome.results.end(), rest.results.begin(), rest.results.end());
        outcome.failures.insert(outcome.failures.end(), rest.failures.begin(), rest.failures.end());
        return outcome;
    });
    EXPECT_EQ(replayed.outcome.results[0], ERR_INVALID_OPERATION_MODE);
    EXPECT_EQ(replayed.outcome.results, (std::vector<int>{ERR_INVALID_OPERATION_MODE, 0, 0}))
        << "the host tries again and is back on track";
    EXPECT_EQ(replayed.outcome.failures[0], LinkFailureKind::None);
    EXPECT_EQ(replayed.departures, 1u);
    ASSERT_FALSE(replayed.report.empty());
    // The first report line identifies the capture packet that departed, the command expected with
    // its size and leading bytes, the command that came instead, and the result it was refused
    // with.
    const std::string& line = replayed.report[0];
    EXPECT_NE(line.find("packet 1 of the capture departs"), std::string::npos) << line;
    EXPECT_NE(line.find("expected TestConnection (0x01) command, 26 bytes: 55 AA 00 01 01 00"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("came GetUserCount (0x"), std::string::npos) << line;
    EXPECT_NE(line.find("refused with result 39"), std::string::npos) << line;
}

TEST(SimReplay, CommandsAfterTheLastOneAreRefused) {
    const Live live = RunLive(ConnectionAndCount);
    // Keeps only the first two records, the connection test and its answer. The test replays as
    // captured, but the user count arrives after the capture's last command and is refused. That
    // is one departure and the second report line.
    std::vector<CaptureRecord> first(live.records.begin(), live.records.begin() + 2);
    const Replayed replayed = RunReplay(first, ConnectionAndCount);
    EXPECT_EQ(replayed.outcome.results, (std::vector<int>{0, ERR_INVALID_OPERATION_MODE}));
    EXPECT_EQ(replayed.departures, 1u);
    ASSERT_EQ(replayed.report.size(), 2u);
    EXPECT_NE(replayed.report[1].find("after the capture's last command"), std::string::npos);
}

TEST(SimReplay, PayloadsLeftOutAreZerosAndOnlyTheHeadersCompare) {
    const Scenario upAndDown = [](CCommunication& link) {
        Outcome outcome;
        Note(outcome, link, link.LoadTemplate(kEnrolledId, 0));
        std::vector<uint8_t> bytes(TEMPLATE_SIZE, 0xEE);
        {
            const int result = link.UpTemplate(0, bytes.data());
            Note(outcome, link, result, bytes);
        }
        Note(outcome, link, link.DownTemplate(1, bytes.data()));
        return outcome;
    };
    Live live = RunLive(upAndDown);
    ASSERT_EQ(live.outcome.results, (std::vector<int>{0, 0, 0}));
    size_t leftOut = 0;
    // Records longer than FIXED_PACKET_SIZE are the ones carrying a data payload. Here there are
    // exactly two, and each has its payload stripped by LeaveOutPayload.
    for (CaptureRecord& record : live.records) {
        if (record.bytes.size() > FIXED_PACKET_SIZE) {
            EXPECT_TRUE(::LeaveOutPayload(record));
            ++leftOut;
        }
    }
    ASSERT_EQ(leftOut, 2u) << "the template up and the template down";
    const std::vector<uint8_t> bytes = CaptureBytes(live.records);
    CaptureFile file;
    ASSERT_EQ(ParseCapture(bytes.data(), bytes.size(), file), CaptureReadStatus::Ok);
    // The script built from the stripped capture carries exactly one note, which tells that
    // left-out payloads are replayed as zeros.
    const std::vector<std::string> notes = ReplayScriptNotes(BuildReplayScript(file, 0));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "the capture's template and image payloads were left out: they are replayed as zeros");

    // Replayed, the upload hands back TEMPLATE_SIZE zeros instead of the captured template, yet
    // all three results match the live run. The download then sends those zeros where the capture
    // had no payload.
    const Replayed replayed = RunReplay(live.records, upAndDown);
    EXPECT_EQ(replayed.outcome.results, live.outcome.results)
        << replayed.outcome.results[1] << " " << LinkFailureKindName(replayed.outcome.failures[1]);
    EXPECT_EQ(replayed.outcome.values[1], std::vector<uint8_t>(TEMPLATE_SIZE, 0));
    EXPECT_EQ(replayed.departures, 0u) << "the template sent down matches the zeros by its header";
}

}  // namespace

namespace {

// Builds a script by hand with two identical baud-rate SetParam steps, captured at 57600. The
// replay keeps 57600 after the first step's refused answer and moves to 921600 only after the
// second, accepted one.
TEST(SimReplay, MovesToTheNewLineRateOnceTheModuleTookIt) {
    SimReplayScript script;
    script.lineRate = 57600;
    SimReplayStep step;
    step.number = 1;
    step.command = simtest::Command(CMD_SET_PARAM, {PARAM_BAUDRATE, 8, 0, 0, 0});
    step.answers.push_back({MakeSimResponse(CMD_SET_PARAM, 1, 0, ERR_SUCCESS), 0});
    // Both steps start as copies of the same command with a success answer. Only the first step's
    // answer is then rewritten to ERR_INVALID_PARAM.
    script.steps = {step, step};
    script.steps[0].answers[0].bytes = MakeSimResponse(CMD_SET_PARAM, 1, 0, ERR_INVALID_PARAM);
    // Default options and no report callback, since only the answers and line rate are checked.
    SimReplay replay(script, {}, nullptr);
    EXPECT_EQ(replay.LineRate(), 57600u) << "the capture's rate";
    EXPECT_EQ(replay.Answer(step.command.data(), step.command.size()).replies.size(), 1u);
    EXPECT_EQ(replay.LineRate(), 57600u) << "refused";
    const SimAnswer answer = replay.Answer(step.command.data(), step.command.size());
    ASSERT_EQ(answer.replies.size(), 1u);
    EXPECT_EQ(answer.replies[0].packet, step.answers[0].bytes);
    EXPECT_EQ(replay.LineRate(), 921600u);
}

}  // namespace
