// whorlix-sim --replay as a program: what it refuses, what it tells on stderr, and the line it serves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SimProgram.h"
#include "SimReplayCapture.h"
#include "SimTestPackets.h"
#include "protocol/Commands.h"

using namespace replaytest;
using namespace simtest;

namespace {

namespace fs = std::filesystem;

using Program = SimProgram;

// Sends a packet on the line at 115200 baud and reads the count of bytes that come back.
Bytes Exchange(const std::string& path, const Bytes& packet, size_t count) {
    // Opens the line afresh for every exchange and sets it raw. Reads stop once count bytes have
    // come, after two seconds of quiet, or at end of file or an error, so a shorter answer means
    // less came back.
    Bytes answer;
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        return answer;
    }
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    if (write(fd, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size())) {
        uint8_t buffer[256];
        ssize_t n = 0;
        pollfd p = {fd, POLLIN, 0};
        while (answer.size() < count && poll(&p, 1, 2000) > 0 && (n = read(fd, buffer, sizeof(buffer))) > 0) {
            answer.insert(answer.end(), buffer, buffer + n);
        }
    }
    close(fd);
    return answer;
}

struct TempCapture {
    // One file per test process in the temporary folder, named by the process ID; the destructor
    // removes it.
    std::string path = (fs::temp_directory_path() / ("replay-program-" + std::to_string(getpid()))).string();
    explicit TempCapture(const std::vector<uint8_t>& bytes) { WriteFile(path, bytes); }
    ~TempCapture() { fs::remove(path); }
};

CaptureRecord Record(const Bytes& bytes, bool inbound) {
    CaptureRecord record;
    // Every record gets the same fixed time in microseconds. The tests below record commands with
    // inbound false and the module's answers with inbound true.
    record.timeUs = 1'700'000'000'000'000ull;
    record.inbound = inbound;
    record.bytes = bytes;
    return record;
}

TEST(SimReplayProgram, RefusesWhatItCannotReplayWithCode2) {
    // Sixty-four equal bytes make a regular file that is no pcapng capture.
    const TempCapture garbage(std::vector<uint8_t>(64, 0x42));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--replay", "/nonexistent/run.pcapng"},
         "whorlix-sim: --replay /nonexistent/run.pcapng: No such file or directory"},
        {{"--replay", "/dev/null"}, "whorlix-sim: --replay /dev/null: not a regular file"},
        {{"--replay", garbage.path}, "whorlix-sim: --replay " + garbage.path + ": not a pcapng capture"},
        {{"--replay"}, "whorlix-sim: --replay: a value is missing"},
        {{"--replay-timing"}, "whorlix-sim: --replay-timing: only with --replay"},
        {{"--replay-interface", "1"}, "whorlix-sim: --replay-interface: only with --replay"},
    };
    for (const auto& c : cases) {
        Program program(c.args);
        // The message comes on stderr before the program ends with code 2; --replay-timing and
        // --replay-interface are refused without --replay.
        EXPECT_EQ(Program::Line(program.err, 5000), c.message);
        EXPECT_EQ(program.Wait(5000), 2) << c.message;
    }
}

TEST(SimReplayProgram, HelpTellsTheReplayOptions) {
    Program program({"--help"});
    const std::string help = Program::All(program.out, 5000);
    for (const char* option : {"--replay FILE", "--replay-timing", "--replay-interface N"}) {
        // Here the options may stand anywhere in the help text.
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(program.Wait(5000), 0);
}

TEST(SimReplayProgram, ServesTheCaptureAndTellsDeparturesAndLeftOutPayloads) {
    const Bytes command = Command(CMD_TEST_CONNECTION);
    const Bytes answer = MakeSimResponse(CMD_TEST_CONNECTION, 1, 0, 0);
    CaptureRecord down = Record(Data(CMD_DOWN_TEMPLATE, Bytes(TEMPLATE_SIZE, 0)), false);
    // Flagged as having its payload left out, this record makes the program warn on stderr before
    // it serves.
    down.flags = CAPTURE_FLAG_PAYLOAD_LEFT_OUT;
    const TempCapture capture(CaptureBytes({Record(command, false), Record(answer, true), down}));
    Program program({"--replay", capture.path});
    const std::string path = Program::Line(program.out, 5000);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(
        Program::Line(program.err, 5000),
        "whorlix-sim: the capture's template and image payloads were left out: they are replayed as zeros");

    // A command that is not the capture's next one gets a fixed-size answer echoing its command
    // with ERR_INVALID_OPERATION_MODE. The script does not move on: the captured command sent next
    // still gets the captured answer.
    const Bytes refused = Exchange(path, Command(CMD_GET_USER_COUNT), FIXED_PACKET_SIZE);
    ASSERT_EQ(refused.size(), static_cast<size_t>(FIXED_PACKET_SIZE));
    EXPECT_EQ(Get16(refused, PKT_COMMAND), CMD_GET_USER_COUNT);
    EXPECT_EQ(Get16(refused, PKT_RESULT), ERR_INVALID_OPERATION_MODE);
    EXPECT_EQ(Exchange(path, command, answer.size()), answer);

    kill(program.pid, SIGTERM);
    EXPECT_EQ(program.Wait(5000), 0);
    // The departure is told on stderr, naming the capture's packet number and the command it
    // expected.
    const std::string told = Program::All(program.err, 1000);
    EXPECT_NE(told.find("whorlix-sim: packet 1 of the capture departs: expected TestConnection"),
              std::string::npos)
        << told;
}

TEST(SimReplayProgram, EndsWhenTheCapturedHangUpComes) {
    const Bytes command = Command(CMD_TEST_CONNECTION);
    const Bytes answer = MakeSimResponse(CMD_TEST_CONNECTION, 1, 0, 0);
    CaptureRecord hangUp = Record({}, false);
    hangUp.kind = CaptureRecordKind::Event;
    hangUp.event = CAPTURE_EVENT_HANG_UP;
    const TempCapture capture(CaptureBytes({Record(command, false), Record(answer, true), hangUp}));
    // The capture ends in a hang-up event. With --replay-timing the program hangs up after the
    // answer and ends by itself with code 0, with no SIGTERM sent.
    Program program({"--replay", capture.path, "--replay-timing"});
    const std::string path = Program::Line(program.out, 5000);
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    EXPECT_EQ(Exchange(path, command, answer.size()), answer);
    EXPECT_EQ(program.Wait(5000), 0);
    EXPECT_NE(Program::All(program.err, 1000).find("the module hung the line up"), std::string::npos);
}

}  // namespace
