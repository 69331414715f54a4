// Firmware upgrade: the whole file to the module, the confirmation, file failures, and Ctrl+C in the middle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "CliInProcess.h"
#include "CliJson.h"
#include "CliProcess.h"
#include "SimulatedPort.h"
#include "store/ScratchFolder.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<uint8_t> Firmware(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // Each byte differs from its neighbour, and the added term shifts the pattern every 512
        // bytes, so a chunk sent in the wrong place would not match. For example, i = 513 gives
        // 3591 + 1, which is 8 modulo 256.
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    }
    return bytes;
}

class CliUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(port.started);
        ASSERT_FALSE(scratch.Path().empty());
    }
    std::string FirmwareFile(size_t size) {
        const std::string path = scratch.Path("fw" + std::to_string(size) + ".bin");
        const std::vector<uint8_t> bytes = Firmware(size);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    SimulatedPort port{-1};
    ScratchFolder scratch;
};

TEST_F(CliUpgrade, SendsTheWholeFileAndShowsTheModulesAnswer) {
    // 1000 bytes ends in a partial chunk, 1024 bytes is exactly two 512-byte chunks, and 0 bytes
    // is an empty file; each must arrive whole and be marked complete.
    for (const size_t size : {size_t{1000}, size_t{1024}, size_t{0}}) {
        const CliOutcome outcome = RunCli(port.Args({"upgrade", FirmwareFile(size), "--yes"}));
        EXPECT_EQ(outcome.status, 0) << size << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "Succcess\n");
        EXPECT_EQ(port.module.ReceivedFirmware(), Firmware(size)) << size;
        EXPECT_TRUE(port.module.FirmwareComplete());
    }
}

TEST_F(CliUpgrade, RefusesWithoutYesWhenNoOneCanBeAsked) {
    port.module.ClearReceivedCommands();
    const CliOutcome outcome = RunCli(port.Args({"upgrade", FirmwareFile(600)}));
    // With no one to confirm, a missing --yes is a usage error with status 2, and nothing is sent.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(Contains(outcome.err, "--yes")) << outcome.err;
    EXPECT_TRUE(port.module.ReceivedCommands().empty());
}

TEST_F(CliUpgrade, FilesThatCannotBeSentExitWithFour) {
    mkdir(scratch.Path("folder.bin").c_str(), 0700);
    for (const std::string& path :
         {scratch.Path("missing.bin"), scratch.Path("folder.bin"), std::string("/dev/zero")}) {
        const CliOutcome outcome = RunCli(port.Args({"upgrade", path, "--yes"}));
        EXPECT_EQ(outcome.status, 4) << path;
        EXPECT_TRUE(Contains(outcome.err, "Error opening firmware file!")) << outcome.err;
    }
}

TEST_F(CliUpgrade, AChunkTheModuleRefusesEndsTheTransferWithItsText) {
    port.module.RefuseFirmwareChunk(2, ERR_MEMORY);
    const CliOutcome outcome = RunCli(port.Args({"--json", "upgrade", FirmwareFile(5000), "--yes"}));
    EXPECT_EQ(outcome.status, 1);
    auto objects = JsonLines(outcome.out);
    ASSERT_TRUE(objects && objects->size() == 1) << outcome.out;
    EXPECT_EQ((*objects)[0]["result"], ERR_MEMORY);
    EXPECT_EQ((*objects)[0]["text"], "Memory Error ");
    // Only 512 bytes arrive before the refusal, so the transfer ends at the refused chunk, and the
    // module's text is passed on as it stands.
    EXPECT_EQ(port.module.ReceivedFirmware().size(), 512u);
}

TEST_F(CliUpgrade, CtrlCStopsBetweenChunksAndLeavesTheModuleAnswering) {
    // 1024 chunks with a pause after each: seconds, long enough to stop in the middle.
    const size_t size = 512 * 1024;
    CliProcess program(port.Args({"--json", "upgrade", FirmwareFile(size), "--yes"}));
    ASSERT_TRUE(WaitUntil([&] { return port.module.ReceivedFirmware().size() >= 8 * 512; }));
    program.Signal(SIGINT);
    const CliOutcome outcome = program.Wait();
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    auto objects = JsonLines(outcome.out);
    ASSERT_TRUE(objects && objects->size() == 1) << outcome.out;
    EXPECT_EQ((*objects)[0]["error"], "stopped");
    EXPECT_EQ((*objects)[0]["exit"], 130);

    const size_t received = port.module.ReceivedFirmware().size();
    EXPECT_LT(received, size);
    // The stop happens only between chunks, so the module holds a whole number of 512-byte chunks.
    EXPECT_EQ(received % 512, 0u);
    EXPECT_FALSE(port.module.FirmwareComplete());
    // The last word was a command that ends the transfer and leaves the sensor off.
    const std::vector<uint16_t> sent = port.module.ReceivedCommands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), CMD_SWITCH_SENSOR);
    EXPECT_FALSE(port.module.IsSensorOn());
    // A later test command still succeeds, so the stopped transfer left the module answering.
    EXPECT_EQ(RunCli(port.Args({"test"})).status, 0);
}

}  // namespace
