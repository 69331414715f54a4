// A bulk transfer summed up in one line: the figures, the throughput, the line in the columns of the
// packet lines.
#include <gtest/gtest.h>

#include "protocol/Commands.h"
#include "protocol/PacketTrace.h"

namespace {

// Fills every field of a BulkTransferNote, so each case below fits on one line.
BulkTransferNote Note(uint16_t command, bool toModule, bool usb, uint64_t total, uint64_t moved,
                      uint32_t chunks, int32_t result) {
    BulkTransferNote note;
    note.command = command;
    note.toModule = toModule;
    note.usb = usb;
    note.totalBytes = total;
    note.movedBytes = moved;
    note.chunks = chunks;
    note.result = result;
    return note;
}

// The rate is bytes divided by milliseconds, which is kilobytes of 1000 bytes per second, shown
// with one decimal. For example, 64372 / 812 = 79.28 gives "79.3 kB/s", and 1 byte in 3000 ms
// rounds to 0.0. Zero milliseconds gives "-" instead of a division.
TEST(TransferTrace, ThroughputIsBytesPerMillisecondInKilobytesPerSecond) {
    const struct {
        uint64_t bytes;
        uint32_t ms;
        const char* text;
    } cases[] = {
        {64372, 812, "79.3 kB/s"}, {1000, 1, "1000.0 kB/s"}, {0, 5, "0.0 kB/s"},
        {64372, 0, "-"},           {1, 3000, "0.0 kB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThroughputText(c.bytes, c.ms), c.text) << c.bytes << " in " << c.ms;
    }
}

// "N of M bytes" appears only when moved differs from total. Serial counts "chunks" and USB counts
// "raw transfers". The rate uses the bytes moved: 1024 / 50 = 20.48 gives 20.5 kB/s.
TEST(TransferTrace, FiguresSayWhatMovedInHowManyPieces) {
    const struct {
        BulkTransferNote note;
        uint32_t ms;
        const char* figures;
    } cases[] = {
        {Note(CMD_UP_IMAGE, false, false, 64372, 64372, 130, 0), 812,
         "64372 bytes in 130 chunks, 812 ms, 79.3 kB/s"},
        {Note(CMD_UP_IMAGE, false, true, 73728, 73728, 2, 0), 100,
         "73728 bytes in 2 raw transfers, 100 ms, 737.3 kB/s"},
        {Note(CMD_UPGRADE_FIRMWARE, true, false, 2000, 1024, 2, COMM_FAILED), 50,
         "1024 of 2000 bytes in 2 chunks, 50 ms, 20.5 kB/s"},
        {Note(CMD_DOWN_IMAGE, true, false, 0, 0, 0, 0), 0, "0 bytes in 0 chunks, 0 ms, -"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferFigures(SummariseTransfer(c.note, c.ms)), c.figures);
    }
}

// A note toward the module prints TX and one from it prints RX, followed by the command's name and
// hex code, the figures, and the result with its text from GetResultText.
TEST(TransferTrace, TheLineKeepsTheColumnsOfThePacketLines) {
    const TransferSummary upload =
        SummariseTransfer(Note(CMD_UP_IMAGE, false, false, 64372, 64372, 130, 0), 812);
    EXPECT_STREQ(upload.commandName, "UpImage");
    EXPECT_EQ(upload.resultText, "Succcess");
    EXPECT_EQ(
        FormatTransferTrace(upload, "12:00:02.100"),
        "12:00:02.100 RX transfer      UpImage (0x22) 64372 bytes in 130 chunks, 812 ms, 79.3 kB/s result 0 "
        "\"Succcess\"");
    // A failed firmware transfer that moved nothing still prints "0 of 150000" and 0.0 kB/s over
    // its 7 ms.
    const TransferSummary firmware =
        SummariseTransfer(Note(CMD_UPGRADE_FIRMWARE, true, true, 150000, 0, 0, COMM_FAILED), 7);
    EXPECT_EQ(FormatTransferTrace(firmware, "t"),
              "t TX transfer      UpgradeFirmware (0x0D) 0 of 150000 bytes in 0 raw transfers, 7 ms, 0.0 "
              "kB/s result "
              "2 \"Fail, error code=2\"");
    // A code that names no command still makes a line.
    EXPECT_NE(FormatTransferTrace(SummariseTransfer(Note(0x7F, false, false, 1, 1, 1, 0), 1), "t")
                  .find("? (0x7F) 1 bytes"),
              std::string::npos);
}

}  // namespace
