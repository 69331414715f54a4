// The script a replay plays, built from a capture's records: which answers belong to which command, where
// the line is hung up, and what a damaged capture still gives.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "SimReplayCapture.h"
#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimReplayScript.h"

using namespace replaytest;
using simtest::Command;

namespace {

namespace fs = std::filesystem;

CaptureRecord Packet(bool inbound, uint16_t command, uint64_t timeMs, uint32_t interfaceId = 0) {
    CaptureRecord record;
    record.interfaceId = interfaceId;
    // Times are given in milliseconds from a fixed start in microseconds: timeMs 300 becomes the
    // start plus 300000. Answers come from MakeSimResponse, commands from Command.
    record.timeUs = 1'700'000'000'000'000ull + timeMs * 1000;
    record.inbound = inbound;
    record.bytes = inbound ? MakeSimResponse(command, 1, 0, 0) : Command(command);
    return record;
}

CaptureRecord HangUp(uint64_t timeMs) {
    // Built from an inbound packet only for its time and other fields; the kind, the event and the
    // emptied bytes make it a hang-up.
    CaptureRecord record = Packet(true, 0, timeMs);
    record.kind = CaptureRecordKind::Event;
    record.event = CAPTURE_EVENT_HANG_UP;
    record.bytes.clear();
    return record;
}

SimReplayScript Script(const std::vector<CaptureRecord>& records) {
    CaptureFile file;
    const std::vector<uint8_t> bytes = CaptureBytes(records);
    // EXPECT rather than ASSERT: the script is built for interface 0 even when parsing fails.
    EXPECT_EQ(ParseCapture(bytes.data(), bytes.size(), file), CaptureReadStatus::Ok);
    return BuildReplayScript(file, 0);
}

uint16_t CommandOf(const std::vector<uint8_t>& bytes) {
    return GetU16(bytes.data() + PKT_COMMAND);
}

TEST(SimReplayScript, AnswersBelongToTheCommandBeforeThemPassedOverOnesToo) {
    CaptureRecord stale = Packet(true, CMD_TEST_CONNECTION, 900);
    stale.comment = "passed over: answer to another command";
    // Commands at 0 and 300 ms; the passed-over answer at 900 and the right one at 950 both go to
    // the command at 300.
    const SimReplayScript script =
        Script({Packet(false, CMD_TEST_CONNECTION, 0), Packet(false, CMD_GET_USER_COUNT, 300), stale,
                Packet(true, CMD_GET_USER_COUNT, 950)});
    ASSERT_EQ(script.steps.size(), 2u);
    EXPECT_EQ(script.steps[0].number, 1u);
    EXPECT_TRUE(script.steps[0].answers.empty()) << "met silence";
    EXPECT_EQ(script.steps[1].number, 2u);
    ASSERT_EQ(script.steps[1].answers.size(), 2u);
    EXPECT_EQ(CommandOf(script.steps[1].answers[0].bytes), CMD_TEST_CONNECTION);
    // afterMs counts from the command: 900 − 300 = 600, and 950 − 300 = 650.
    EXPECT_EQ(script.steps[1].answers[0].afterMs, 600u);
    EXPECT_EQ(CommandOf(script.steps[1].answers[1].bytes), CMD_GET_USER_COUNT);
    EXPECT_EQ(script.steps[1].answers[1].afterMs, 650u);
    EXPECT_EQ(script.lineRate, 115200u);
    EXPECT_TRUE(ReplayScriptNotes(script).empty());
}

TEST(SimReplayScript, DelaysFromTheFileAreBounded) {
    const SimReplayScript script = Script({Packet(false, CMD_TEST_CONNECTION, 5000), Packet(true, 1, 0),
                                           Packet(true, 1, 5000 + 100ull * SIM_REPLAY_MAX_DELAY_MS)});
    ASSERT_EQ(script.steps.size(), 1u);
    // The command is at 5000 ms and this answer at 0, so the delay would be negative; it comes out
    // as 0.
    EXPECT_EQ(script.steps[0].answers[0].afterMs, 0u) << "a clock that stepped back";
    // An answer far later than SIM_REPLAY_MAX_DELAY_MS after the command is capped at that bound.
    EXPECT_EQ(script.steps[0].answers[1].afterMs, SIM_REPLAY_MAX_DELAY_MS);
}

TEST(SimReplayScript, TheHangUpFollowsTheModulesLastPacket) {
    // The host tried the user count after the line was gone.
    SimReplayScript script =
        Script({Packet(false, CMD_TEST_CONNECTION, 0), Packet(true, CMD_TEST_CONNECTION, 5),
                Packet(false, CMD_GET_USER_COUNT, 10), HangUp(11), Packet(false, CMD_GET_USER_COUNT, 20)});
    // Only the first command makes a step. The hang-up comes after the module's last packet, the
    // answer at 5 ms, so the commands at 10 and 20 ms are left out and the step is marked to hang
    // up after.
    ASSERT_EQ(script.steps.size(), 1u);
    EXPECT_TRUE(script.steps[0].hangUpAfter);
    EXPECT_FALSE(script.hangUpAtStart);

    script = Script({Packet(false, CMD_TEST_CONNECTION, 0), HangUp(11)});
    EXPECT_TRUE(script.steps.empty());
    // With no answer before the hang-up, no step is left, the line is hung up at once, and one
    // note tells so.
    EXPECT_TRUE(script.hangUpAtStart);
    EXPECT_EQ(ReplayScriptNotes(script).size(), 1u);
}

TEST(SimReplayScript, OnlyTheChosenInterfacePlays) {
    std::vector<CaptureRecord> records = {Packet(false, CMD_TEST_CONNECTION, 0, 1),
                                          Packet(false, CMD_GET_USER_COUNT, 1, 0),
                                          Packet(true, CMD_TEST_CONNECTION, 2, 1)};
    // Two interface blocks, ids 0 and 1, with records on both; they are built by hand since
    // CaptureBytes writes only one.
    std::vector<uint8_t> bytes = PcapngSectionHeader("Whorlix test");
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> interface = PcapngInterfaceBlock(SimulatorInterface());
        bytes.insert(bytes.end(), interface.begin(), interface.end());
    }
    for (const CaptureRecord& record : records) {
        const std::vector<uint8_t> block = PcapngPacketBlock(record);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    CaptureFile file;
    ASSERT_EQ(ParseCapture(bytes.data(), bytes.size(), file), CaptureReadStatus::Ok);
    // Only interface 1's records count: its command makes the one step with its one answer. The
    // user-count command on interface 0 is neither a step nor an answer.
    const SimReplayScript second = BuildReplayScript(file, 1);
    ASSERT_EQ(second.steps.size(), 1u);
    EXPECT_EQ(second.steps[0].number, 1u);
    EXPECT_EQ(second.steps[0].answers.size(), 1u);

    const fs::path path = fs::temp_directory_path() / ("replay-interfaces-" + std::to_string(getpid()));
    ASSERT_TRUE(WriteFile(path, bytes));
    SimReplayScript script;
    // LoadReplayScript returns an empty string on success, and otherwise the message, which names
    // the interface asked for and how many the file has.
    EXPECT_EQ(LoadReplayScript(path, 1, script), "");
    EXPECT_EQ(LoadReplayScript(path, 2, script),
              path.string() + ": the capture has no interface 2 (it has 2)");
    fs::remove(path);
}

TEST(SimReplayScript, ACutCaptureGivesWhatItsWholeBlocksHold) {
    std::vector<CaptureRecord> records;
    for (uint16_t i = 0; i < 6; ++i) {
        // Even i gives commands and odd i answers, so six records make three steps.
        records.push_back(Packet(i % 2 == 1, CMD_TEST_CONNECTION, i));
    }
    const std::vector<uint8_t> whole = CaptureBytes(records);
    const SimReplayScript full = Script(records);
    ASSERT_EQ(full.steps.size(), 3u);
    // Every length from 0 to the whole file is tried. A cut the parser accepts may give fewer
    // steps, but the steps it gives must match the first steps of the whole capture.
    for (size_t size = 0; size <= whole.size(); ++size) {
        // A copy of its own size, so that a read past the cut is a read past the buffer.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        CaptureFile file;
        if (ParseCapture(cut.data(), cut.size(), file) != CaptureReadStatus::Ok) {
            continue;
        }
        const SimReplayScript script = BuildReplayScript(file, 0);
        ASSERT_LE(script.steps.size(), full.steps.size()) << size;
        for (size_t i = 0; i < script.steps.size(); ++i) {
            EXPECT_EQ(script.steps[i].command, full.steps[i].command) << size;
        }
        if (size == whole.size()) {
            EXPECT_EQ(script.steps.size(), full.steps.size());
        }
    }
}

TEST(SimReplayScript, GarbageIsRefusedOrReadWithoutHarm) {
    const fs::path path = fs::temp_directory_path() / ("replay-garbage-" + std::to_string(getpid()));
    // A fixed seed makes the garbage the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> garbage(4096);
    for (uint8_t& byte : garbage) {
        byte = static_cast<uint8_t>(random());
    }
    ASSERT_TRUE(WriteFile(path, garbage));
    SimReplayScript script;
    EXPECT_EQ(LoadReplayScript(path, 0, script), path.string() + ": not a pcapng capture");

    // A good start, then noise in the blocks and their lengths.
    std::vector<uint8_t> capture = CaptureBytes({Packet(false, CMD_TEST_CONNECTION, 0)});
    const size_t start = capture.size();
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = capture;
        // Adds 64 to 575 random bytes after the valid capture, since random() % 512 gives 0 to
        // 511.
        bytes.resize(start + 64 + random() % 512);
        for (size_t i = start; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(random());
        }
        CaptureFile file;
        // With the valid capture whole at the start, the parse still succeeds. Whatever blocks it
        // reads from the noise, no interface may give more steps than there are records.
        ASSERT_EQ(ParseCapture(bytes.data(), bytes.size(), file), CaptureReadStatus::Ok);
        for (uint32_t interfaceId = 0; interfaceId < 3; ++interfaceId) {
            const SimReplayScript built = BuildReplayScript(file, interfaceId);
            EXPECT_LE(built.steps.size(), file.records.size());
        }
    }
    fs::remove(path);
}

TEST(SimReplayScript, FilesThatAreNoCaptureAreRefusedByName) {
    SimReplayScript script;
    const std::string missing = (fs::temp_directory_path() / "replay-missing-capture.pcapng").string();
    // Refusals name the path, with the system's error text where opening fails and the reader's
    // own reason otherwise.
    EXPECT_EQ(LoadReplayScript(missing, 0, script), missing + ": No such file or directory");
    const std::string folder = fs::temp_directory_path().string();
    EXPECT_EQ(LoadReplayScript(folder, 0, script), folder + ": Is a directory");
    EXPECT_EQ(LoadReplayScript("/dev/null", 0, script), "/dev/null: not a regular file");
}

}  // namespace
