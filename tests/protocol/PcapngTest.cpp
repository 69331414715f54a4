/*
 * Writes capture files with the pcapng writers and reads them back with ParseCapture. Capture lays
 * down a section header, then one serial interface block, then one packet block per record, in
 * that order. Each test parses these bytes, or a shortened or damaged copy of them. The checks
 * cover four cases: every record field surviving the round trip, a file cut at any byte still
 * yielding the whole blocks before the cut, a block whose captured length overstates its contents
 * being counted as bad instead of followed, and a buffer that is not pcapng being refused.
 */
#include <gtest/gtest.h>

#include "protocol/Pcapng.h"

namespace {

std::vector<uint8_t> Capture(const std::vector<CaptureRecord>& records) {
    std::vector<uint8_t> file = PcapngSectionHeader("Whorlix test");
    const CaptureInterface serial{"/dev/ttyUSB0", "whorlix serial 115200 baud, device ID 1", 115200};
    const std::vector<uint8_t> interface = PcapngInterfaceBlock(serial);
    file.insert(file.end(), interface.begin(), interface.end());
    for (const CaptureRecord& record : records) {
        const std::vector<uint8_t> block = PcapngPacketBlock(record);
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

// Every record gets the same fixed microsecond time, so the round trip checks that the timestamp
// keeps its sub-second digits; the comment defaults to empty.
CaptureRecord Record(std::vector<uint8_t> bytes, bool inbound, std::string comment = {}) {
    CaptureRecord record;
    record.timeUs = 1'765'000'000'123'456ull;
    record.inbound = inbound;
    record.bytes = std::move(bytes);
    record.comment = std::move(comment);
    return record;
}

}  // namespace

TEST(Pcapng, RecordsComeBackAsWritten) {
    // 1001 bytes is not a multiple of four, so this block needs padding, which the file-size check
    // below depends on.
    CaptureRecord raw = Record(std::vector<uint8_t>(1001, 0x7F), true);
    raw.kind = CaptureRecordKind::RawTransfer;
    raw.transport = CaptureTransport::Usb;
    raw.rawCommand = 0x22;
    raw.flags = CAPTURE_FLAG_PAYLOAD_LEFT_OUT;
    CaptureRecord hangUp = Record({}, true);
    hangUp.kind = CaptureRecordKind::Event;
    hangUp.event = CAPTURE_EVENT_HANG_UP;
    const std::vector<CaptureRecord> written = {
        Record({0x55, 0xAA, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}, false),
        Record({0xAA, 0x55, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03}, true,
               "passed over: answer to another command"),
        raw, hangUp};
    const std::vector<uint8_t> bytes = Capture(written);
    // pcapng blocks are padded to 32-bit boundaries, so the whole file must come out a multiple of
    // four.
    ASSERT_EQ(bytes.size() % 4, 0u);
    CaptureFile file;
    ASSERT_EQ(ParseCapture(bytes.data(), bytes.size(), file), CaptureReadStatus::Ok);
    EXPECT_EQ(file.application, "Whorlix test");
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].name, "/dev/ttyUSB0");
    EXPECT_EQ(file.interfaces[0].speed, 115200u);
    EXPECT_FALSE(file.truncated);
    EXPECT_EQ(file.badBlocks, 0);
    ASSERT_EQ(file.records.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const CaptureRecord& got = file.records[i];
        EXPECT_EQ(got.bytes, written[i].bytes) << i;
        EXPECT_EQ(got.inbound, written[i].inbound) << i;
        EXPECT_EQ(got.timeUs, written[i].timeUs) << i;
        EXPECT_EQ(got.comment, written[i].comment) << i;
        EXPECT_EQ(got.kind, written[i].kind) << i;
        EXPECT_EQ(got.transport, written[i].transport) << i;
        EXPECT_EQ(got.flags, written[i].flags) << i;
        EXPECT_EQ(got.rawCommand, written[i].rawCommand) << i;
        EXPECT_EQ(got.event, written[i].event) << i;
    }
}

TEST(Pcapng, ACaptureCutAnywhereKeepsTheWholeBlocksBeforeTheCut) {
    const std::vector<uint8_t> bytes =
        Capture({Record({1, 2, 3}, false), Record({4, 5, 6, 7, 8}, true), Record({9}, false)});
    size_t whole = 0;
    // Every prefix from 28 bytes up to one byte short of the file must parse as Ok. The last
    // record's block is never complete, so there are at most 2 records, and the count may only
    // grow as the cut moves on.
    for (size_t cut = 28; cut < bytes.size(); ++cut) {
        CaptureFile file;
        ASSERT_EQ(ParseCapture(bytes.data(), cut, file), CaptureReadStatus::Ok) << cut;
        EXPECT_LE(file.records.size(), 2u) << cut;
        EXPECT_GE(file.records.size(), whole) << cut;
        whole = file.records.size();
    }
    EXPECT_EQ(whole, 2u);
}

TEST(Pcapng, LengthsThatLieAreCaughtNotFollowed) {
    std::vector<uint8_t> bytes = Capture({Record({1, 2, 3}, false)});
    // The packet block's captured length claims far more than the block holds.
    const size_t packetBlock = bytes.size() - PcapngPacketBlock(Record({1, 2, 3}, false)).size();
    // The packet block is the last in the file, so its offset is the file size less one block's
    // size. The +8 skips the block type and total length, and offset 12 of the body is where a
    // pcapng enhanced packet block keeps its captured length.
    bytes[packetBlock + 8 + 12] = 0xFF;
    bytes[packetBlock + 8 + 13] = 0xFF;
    CaptureFile file;
    ASSERT_EQ(ParseCapture(bytes.data(), bytes.size(), file), CaptureReadStatus::Ok);
    EXPECT_TRUE(file.records.empty());
    // The lying block is counted in badBlocks and dropped, while the file as a whole still parses
    // Ok.
    EXPECT_EQ(file.badBlocks, 1);

    // Reuses file; only the status is checked, for a buffer that does not open with a section
    // header.
    const uint8_t notPcapng[32] = {'B', 'M'};
    EXPECT_EQ(ParseCapture(notPcapng, sizeof notPcapng, file), CaptureReadStatus::NotPcapng);
}
