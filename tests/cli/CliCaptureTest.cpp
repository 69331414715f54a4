// --capture: the run's packets in a pcapng file, read back with the protocol layer's reader; a target that
// cannot be written is refused before anything is sent; a write that fails on the way, and Ctrl+C, leave a
// readable file and say so.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "CliInProcess.h"
#include "CliProcess.h"
#include "SimulatedPort.h"
#include "protocol/Bytes.h"
#include "protocol/CapturePrivacy.h"
#include "protocol/Commands.h"
#include "protocol/PacketFormat.h"
#include "protocol/Pcapng.h"
#include "store/ScratchFolder.h"

namespace {

// The command codes of the packets the host sent, in order.
std::vector<uint16_t> SentCommands(const CaptureFile& file) {
    // Only packets the host sent are kept, and records shorter than 8 bytes are skipped before the
    // command code is read from them, so a short record can never be read past its end.
    std::vector<uint16_t> commands;
    for (const CaptureRecord& record : file.records) {
        if (!record.inbound && record.bytes.size() >= 8) {
            commands.push_back(GetU16(record.bytes.data() + PKT_COMMAND));
        }
    }
    return commands;
}

bool Holds(const std::vector<uint16_t>& commands, uint16_t command) {
    // A plain linear search, so neither the order of the commands nor repeats of one matter.
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The UpTemplate response data packet of the capture; null when there is none.
const CaptureRecord* TemplateData(const CaptureFile& file) {
    for (const CaptureRecord& record : file.records) {
        // Four conditions must all hold: the record is inbound, longer than 8 bytes, opens with
        // the response-data prefix and carries CMD_UP_TEMPLATE. The first match is returned as a
        // pointer into file.records, so it is only good while file lives.
        if (record.inbound && record.bytes.size() > 8 &&
            GetU16(record.bytes.data()) == PREFIX_RESPONSE_DATA &&
            GetU16(record.bytes.data() + PKT_COMMAND) == CMD_UP_TEMPLATE) {
            return &record;
        }
    }
    return nullptr;
}

TEST(CliCapture, CommandsWriteTheirPacketsToTheCapture) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    // ID 1 gets a template so that template get has something to upload.
    ASSERT_TRUE(port.module.EnrollFinger(1, 7));
    ScratchFolder scratch;
    struct Case {
        std::vector<std::string> command;
        uint16_t expected;
        bool leaveOut;
    };
    // Each row gives the words after --capture PATH, the command code that must show up among the
    // sent packets, and whether --capture-private was given, which is when the template payload
    // must be left out.
    const std::vector<Case> cases = {
        {{"count"}, CMD_GET_USER_COUNT, false},
        {{"template", "get", "--id", "1", "-o", scratch.Path("one.fpt")}, CMD_UP_TEMPLATE, false},
        {{"--capture-private", "template", "get", "--id", "1", "-o", scratch.Path("two.fpt")},
         CMD_UP_TEMPLATE,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0] + " " + std::to_string(c.leaveOut));
        const std::string path = scratch.Path("run.pcapng");
        std::vector<std::string> command{"--capture", path};
        // --capture and its path go first, so the case's words follow them; in the third row
        // --capture-private also comes before the command.
        command.insert(command.end(), c.command.begin(), c.command.end());
        const CliOutcome outcome = RunCli(port.Args(command));
        ASSERT_EQ(outcome.status, 0) << outcome.err;

        CaptureFile file;
        // A read that is Ok, not truncated and without bad blocks shows the capture was closed out
        // whole.
        ASSERT_EQ(ReadCaptureFile(path, file), CaptureReadStatus::Ok);
        EXPECT_FALSE(file.truncated);
        EXPECT_EQ(file.badBlocks, 0);
        // One interface per run, named by the pty's device path and described by the rate and
        // device ID the run used.
        ASSERT_EQ(file.interfaces.size(), 1u);
        EXPECT_EQ(file.interfaces[0].name, port.endpoint.DevicePath());
        EXPECT_EQ(file.interfaces[0].description, "whorlix serial 115200 baud, device ID 0");
        EXPECT_TRUE(Holds(SentCommands(file), c.expected));
        // Only the template rows have an upload data packet whose payload can be checked.
        if (c.expected != CMD_UP_TEMPLATE) {
            continue;
        }
        const CaptureRecord* data = TemplateData(file);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->flags, c.leaveOut ? CAPTURE_FLAG_PAYLOAD_LEFT_OUT : 0);
        // The bytes from PKT_DATA + 2 up to the last 2 must all be zero when the payload was left
        // out, and must hold at least one non-zero byte otherwise.
        const bool zeros = std::all_of(data->bytes.begin() + PKT_DATA + 2, data->bytes.end() - 2,
                                       [](uint8_t b) { return b == 0; });
        EXPECT_EQ(zeros, c.leaveOut);
    }
}

TEST(CliCapture, AnUnwritableCaptureIsRefusedBeforeAnythingIsSent) {
    SimulatedPort port;
    ASSERT_TRUE(port.started);
    ScratchFolder scratch;
    const std::string fifo = scratch.Path("fifo");
    // Three targets that cannot be written: a FIFO, an empty name under the scratch folder, and a
    // path through folders that do not exist.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {fifo, scratch.Path(""), scratch.Path("no/such/folder/run.pcapng")}) {
        SCOPED_TRACE(target);
        // Cleared for each target, so the empty check below covers this run alone.
        port.module.ClearReceivedCommands();
        const CliOutcome outcome = RunCli(port.Args({"--capture", target, "count"}));
        EXPECT_EQ(outcome.status, 4) << outcome.err;
        EXPECT_NE(outcome.err.find(target + ": the capture cannot be written ("), std::string::npos)
            << outcome.err;
        // Nothing reached the module, so the refusal came before the port was used.
        EXPECT_TRUE(port.module.ReceivedCommands().empty());
    }
    // --capture-private without --capture is a usage error, status 2.
    const CliOutcome alone = RunCli(port.Args({"--capture-private", "count"}));
    EXPECT_EQ(alone.status, 2) << alone.err;
}

TEST(CliCapture, AWriteThatFailsIsSaidAtTheEndWithStatus4) {
    ScratchFolder scratch;
    const std::string path = scratch.Path("full.pcapng");
    // The program may make files no longer than the section header: its first block fails as on a full disk.
    rlimit saved{};
    // The current limit is saved so it can be put back as soon as the child has started.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") and does
    // not kill the child. The ignored disposition and the lowered limit both carry over into a
    // child process, which is why they are set before it is spawned.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    CliProcess program({"--port", "Simulator", "--capture", path, "count"});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    const CliOutcome outcome = program.Wait();

    // Status 4 even though the command itself succeeded.
    EXPECT_EQ(outcome.status, 4) << outcome.err;
    EXPECT_NE(outcome.out.find('0'), std::string::npos) << "the command itself went through";
    EXPECT_NE(outcome.err.find(path + ": the capture could not be written whole (File too large)"),
              std::string::npos)
        << outcome.err;
    CaptureFile file;
    // Even after the failed write, what is on disk reads back as a valid capture.
    EXPECT_EQ(ReadCaptureFile(path, file), CaptureReadStatus::Ok);
}

TEST(CliCapture, CtrlCKeepsWhatWasCaptured) {
    SimulatedPort port(-1);
    ASSERT_TRUE(port.started);
    ASSERT_TRUE(port.module.EnrollFinger(2, 1));
    ScratchFolder scratch;
    const std::string path = scratch.Path("stopped.pcapng");
    CliProcess program(port.Args({"--capture", path, "verify", "--id", "2"}));
    // The SIGINT is sent only once the sensor is on, so it lands while verify is under way.
    ASSERT_TRUE(WaitUntil([&] { return port.module.IsSensorOn(); }));
    program.Signal(SIGINT);
    const CliOutcome outcome = program.Wait();
    // 130 is 128 plus SIGINT's number 2, the usual status for a run stopped by Ctrl+C.
    EXPECT_EQ(outcome.status, 130) << outcome.err;

    CaptureFile file;
    ASSERT_EQ(ReadCaptureFile(path, file), CaptureReadStatus::Ok);
    EXPECT_FALSE(file.truncated);
    const std::vector<uint16_t> sent = SentCommands(file);
    EXPECT_TRUE(Holds(sent, CMD_SWITCH_SENSOR));
    // Switching the sensor off again after the stop is the last packet sent, and the capture still
    // holds it.
    EXPECT_EQ(sent.back(), CMD_SWITCH_SENSOR) << "the sensor switched off after the stop is there too";
}

}  // namespace
