// Captures of real exchanges with the simulated module (a pseudo-terminal, and its simulated drive): each
// packet and raw transfer comes back from the file as it crossed the link; payloads left out are zeros
// with a sound checksum; a file cut anywhere reads back its whole blocks; targets that are no regular
// file are refused before anything is written, and a write that fails is told at the end.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/CaptureObserver.h"
#include "protocol/CapturePrivacy.h"
#include "protocol/CaptureWriter.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/PacketFormat.h"
#include "support/NotifyRecorder.h"
#include "support/ObserverScope.h"
#include "support/SimLink.h"

namespace {

// Each test gets its own directory, made by mkdtemp under the test temp dir, and TearDown removes
// it and everything in it with rm -rf.
class CaptureFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "capture-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern names the new directory once the call
        // succeeds.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

// Wall-clock microseconds since the epoch, taken before and after an exchange to bracket the
// timestamps written into the capture.
uint64_t NowUs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

// Reads a capture and expects it read whole: status Ok, not truncated and no bad blocks. The file
// is returned even when these fail, so later checks still run.
CaptureFile ReadBack(const std::string& path) {
    CaptureFile file;
    EXPECT_EQ(ReadCaptureFile(path, file), CaptureReadStatus::Ok);
    EXPECT_FALSE(file.truncated);
    EXPECT_EQ(file.badBlocks, 0);
    return file;
}

// The checksum is the last two bytes read as a 16-bit value, compared with PacketChecksum over
// every byte before them; a packet under two bytes never holds.
bool ChecksumHolds(const std::vector<uint8_t>& packet) {
    return packet.size() >= 2 &&
           PacketChecksum(packet.data(), packet.size() - 2) == GetU16(packet.data() + packet.size() - 2);
}

// A data packet of the command, either way, with a payload of the byte given.
std::vector<uint8_t> DataPacket(uint16_t prefix, uint16_t command, size_t payload, uint8_t fill) {
    // The whole packet is filled with fill first, then the header fields are written over it and
    // the checksum goes in the last two bytes. A payload of 500 makes PKT_DATA plus 502 bytes.
    std::vector<uint8_t> packet(PKT_DATA + payload + 2, fill);
    PutU16(packet.data() + PKT_PREFIX, prefix);
    packet[PKT_SRC_ID] = 0;
    packet[PKT_DST_ID] = 1;
    PutU16(packet.data() + PKT_COMMAND, command);
    PutU16(packet.data() + PKT_LENGTH, static_cast<uint16_t>(payload));
    PutU16(packet.data() + packet.size() - 2, PacketChecksum(packet.data(), packet.size() - 2));
    return packet;
}

}  // namespace

// Every event the recorder saw must come back as one record, in the same order and byte for byte.
// Each is marked serial, inbound only for received packets, with no flags or comment.
TEST_F(CaptureFolder, ASerialExchangeComesBackPacketByPacket) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    sim.module.EnrollFinger(3, 7);
    CaptureWriter writer;
    std::string failure;
    ASSERT_TRUE(writer.Open(Path("run.pcapng"), failure)) << failure;
    CaptureObserver capture(writer, CaptureInterfaceFor("/dev/ttyUSB0", false, 115200, 1), false);
    NotifyRecorder recorder;
    // Both observers are on the same link, so the recorder's list serves as the reference for the
    // capture's records.
    ObserverScope recording(sim.link.State().m_observers, recorder);
    ObserverScope capturing(sim.link.State().m_observers, capture);

    // before and after bracket the exchange: timestamps must not go backwards and must lie within
    // this span.
    const uint64_t before = NowUs();
    int count = -1;
    EXPECT_EQ(sim.link.GetUserCount(1, SIM_CAPACITY, &count), 0);
    uint8_t tmpl[TEMPLATE_SIZE] = {};
    EXPECT_EQ(sim.link.LoadTemplate(3, 0), 0);
    EXPECT_EQ(sim.link.UpTemplate(0, tmpl), 0);
    ASSERT_TRUE(capturing.Flush());
    const uint64_t after = NowUs();
    // Close is called only after the flush, so everything handed to the capture is in the file
    // before it is read back.
    ASSERT_TRUE(writer.Close(failure)) << failure;

    const CaptureFile file = ReadBack(Path("run.pcapng"));
    EXPECT_EQ(file.application, CaptureApplicationName());
    ASSERT_EQ(file.interfaces.size(), 1u);
    EXPECT_EQ(file.interfaces[0].name, "/dev/ttyUSB0");
    EXPECT_EQ(file.interfaces[0].description, "whorlix serial 115200 baud, device ID 1");
    EXPECT_EQ(file.interfaces[0].speed, 115200u);
    ASSERT_EQ(file.records.size(), recorder.events.size());
    uint64_t last = before;
    for (size_t i = 0; i < file.records.size(); ++i) {
        const CaptureRecord& record = file.records[i];
        EXPECT_EQ(record.bytes, recorder.events[i].bytes) << i;
        EXPECT_EQ(record.inbound, recorder.events[i].direction == PacketDirection::Received) << i;
        EXPECT_EQ(record.kind, CaptureRecordKind::Packet) << i;
        EXPECT_EQ(record.transport, CaptureTransport::Serial) << i;
        EXPECT_EQ(record.flags, 0) << i;
        EXPECT_TRUE(record.comment.empty()) << i;
        EXPECT_GE(record.timeUs, last) << i;
        last = record.timeUs;
    }
    EXPECT_LE(last, after);
    // The template's data packet is there as it came.
    const std::vector<uint8_t>& data = file.records.back().bytes;
    // A template's data packet is TEMPLATE_SIZE bytes plus DATA_PACKET_OVERHEAD plus the two
    // checksum bytes, and the template itself starts two bytes after PKT_DATA.
    ASSERT_EQ(data.size(), size_t{TEMPLATE_SIZE} + DATA_PACKET_OVERHEAD + 2);
    EXPECT_TRUE(std::equal(tmpl, tmpl + TEMPLATE_SIZE, data.begin() + PKT_DATA + 2));
}

// A link's share of a capture ends with every event handed over; events its observers missed meanwhile make
// the capture one that is not whole.
TEST_F(CaptureFolder, ALinksCaptureHasEveryEventAndTellsWhatWasMissed) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    CaptureWriter writer;
    std::string failure;
    ASSERT_TRUE(writer.Open(Path("run.pcapng"), failure)) << failure;
    {
        // LinkCapture hands the link's events to the writer while it lives; leaving the block ends
        // it, and the file then holds the two records of the GetUserCount exchange.
        const LinkCapture capture(sim.link, writer, CaptureInterfaceFor("sim", false, 115200, 1), false);
        int count = -1;
        EXPECT_EQ(sim.link.GetUserCount(1, SIM_CAPACITY, &count), 0);
    }
    ASSERT_TRUE(writer.Close(failure)) << failure;
    EXPECT_EQ(ReadBack(Path("run.pcapng")).records.size(), 2u);

    CaptureWriter missing;
    ASSERT_TRUE(missing.Open(Path("missing.pcapng"), failure)) << failure;
    // Noting 3 missed events makes Close return false with a message naming the count, though the
    // file itself was opened and closed normally.
    missing.NoteMissed(3);
    EXPECT_FALSE(missing.Close(failure));
    EXPECT_EQ(failure,
              Path("missing.pcapng") +
                  ": the capture misses 3 of the link's events, which came faster than they could be "
                  "handed over");
}

// With CaptureWriter(true), the left-out records keep their length, their header up to PKT_DATA
// and a checksum that holds. All other records must match the recorder's bytes exactly.
TEST_F(CaptureFolder, PrivateCaptureLeavesTheTemplateOutWithASoundChecksum) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    sim.module.EnrollFinger(3, 7);
    CaptureWriter writer(true);
    std::string failure;
    ASSERT_TRUE(writer.Open(Path("private.pcapng"), failure)) << failure;
    CaptureObserver capture(writer, CaptureInterfaceFor("Simulator", false, 115200, 1), false);
    NotifyRecorder recorder;
    ObserverScope recording(sim.link.State().m_observers, recorder);
    ObserverScope capturing(sim.link.State().m_observers, capture);
    uint8_t tmpl[TEMPLATE_SIZE] = {};
    EXPECT_EQ(sim.link.LoadTemplate(3, 0), 0);
    EXPECT_EQ(sim.link.UpTemplate(0, tmpl), 0);
    EXPECT_EQ(sim.link.DownTemplate(1, tmpl), 0);
    ASSERT_TRUE(capturing.Flush());
    ASSERT_TRUE(writer.Close(failure)) << failure;

    const CaptureFile file = ReadBack(Path("private.pcapng"));
    ASSERT_EQ(file.records.size(), recorder.events.size());
    int leftOut = 0;
    for (size_t i = 0; i < file.records.size(); ++i) {
        const CaptureRecord& record = file.records[i];
        const std::vector<uint8_t>& original = recorder.events[i].bytes;
        ASSERT_EQ(record.bytes.size(), original.size()) << i;
        EXPECT_TRUE(ChecksumHolds(record.bytes)) << i;
        if (record.flags == 0) {
            EXPECT_EQ(record.bytes, original) << i;
            continue;
        }
        ++leftOut;
        EXPECT_EQ(record.flags, CAPTURE_FLAG_PAYLOAD_LEFT_OUT) << i;
        EXPECT_EQ(record.comment, CAPTURE_PAYLOAD_LEFT_OUT) << i;
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + PKT_DATA, record.bytes.begin())) << i;
        const bool response = GetU16(original.data()) == PREFIX_RESPONSE_DATA;
        // Response data keeps its first two payload bytes, so zeros start at PKT_DATA + 2, while
        // command data is zeroed from PKT_DATA. In both, the last two bytes stay the checksum.
        const size_t from = PKT_DATA + (response ? 2 : 0);
        EXPECT_TRUE(std::all_of(record.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                record.bytes.end() - 2, [](uint8_t b) { return b == 0; }))
            << i;
    }
    EXPECT_EQ(leftOut, 2);  // UpTemplate's response data and DownTemplate's command data
}

// Only template and image data are left out. Firmware and serial number data, a plain response, a
// five-byte cut packet, and response data whose payload is only two bytes all stay as they were.
TEST(CapturePrivacy, LeavesOutTemplatesAndImagesOnly) {
    struct Case {
        const char* what;
        CaptureRecordKind kind;
        std::vector<uint8_t> bytes;
        uint16_t rawCommand;
        bool leftOut;
    };
    const std::vector<Case> cases = {
        {"UpTemplate data", CaptureRecordKind::Packet,
         DataPacket(PREFIX_RESPONSE_DATA, CMD_UP_TEMPLATE, 500, 7), 0, true},
        {"DownTemplate data", CaptureRecordKind::Packet,
         DataPacket(PREFIX_COMMAND_DATA, CMD_DOWN_TEMPLATE, 498, 7), 0, true},
        {"UpImage data", CaptureRecordKind::Packet, DataPacket(PREFIX_RESPONSE_DATA, CMD_UP_IMAGE, 498, 9), 0,
         true},
        {"DownImage data", CaptureRecordKind::Packet, DataPacket(PREFIX_COMMAND_DATA, CMD_DOWN_IMAGE, 496, 9),
         0, true},
        {"firmware data", CaptureRecordKind::Packet,
         DataPacket(PREFIX_COMMAND_DATA, CMD_UPGRADE_FIRMWARE, 496, 9), 0, false},
        {"serial number data", CaptureRecordKind::Packet,
         DataPacket(PREFIX_RESPONSE_DATA, CMD_GET_MODULE_SN, 18, 9), 0, false},
        {"UpTemplate response", CaptureRecordKind::Packet,
         DataPacket(PREFIX_RESPONSE, CMD_UP_TEMPLATE, 16, 3), 0, false},
        {"cut data packet", CaptureRecordKind::Packet, {0x5A, 0xA5, 0, 1, 0x42}, 0, false},
        {"result alone", CaptureRecordKind::Packet, DataPacket(PREFIX_RESPONSE_DATA, CMD_DOWN_TEMPLATE, 2, 0),
         0, false},
        {"raw UpImage", CaptureRecordKind::RawTransfer, std::vector<uint8_t>(300, 5), CMD_UP_IMAGE, true},
        {"raw DownImage", CaptureRecordKind::RawTransfer, std::vector<uint8_t>(300, 5), CMD_DOWN_IMAGE, true},
        {"raw firmware", CaptureRecordKind::RawTransfer, std::vector<uint8_t>(300, 5), CMD_UPGRADE_FIRMWARE,
         false},
    };
    for (const Case& c : cases) {
        CaptureRecord record;
        record.kind = c.kind;
        record.bytes = c.bytes;
        record.rawCommand = c.rawCommand;
        // LeaveOutPayload reports whether it changed the record, and must keep the record's size
        // in every case.
        EXPECT_EQ(LeaveOutPayload(record), c.leftOut) << c.what;
        EXPECT_EQ(record.bytes.size(), c.bytes.size()) << c.what;
        if (!c.leftOut) {
            EXPECT_EQ(record.bytes, c.bytes) << c.what;
            EXPECT_EQ(record.flags, 0) << c.what;
            continue;
        }
        EXPECT_EQ(record.flags, CAPTURE_FLAG_PAYLOAD_LEFT_OUT) << c.what;
        EXPECT_NE(record.bytes, c.bytes) << c.what;
        // A packet keeps its header and gets a checksum that holds; a raw transfer has no header
        // or checksum and becomes all zeros.
        if (c.kind == CaptureRecordKind::Packet) {
            EXPECT_TRUE(ChecksumHolds(record.bytes)) << c.what;
            EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + PKT_DATA, record.bytes.begin()))
                << c.what;
        } else {
            EXPECT_EQ(record.bytes, std::vector<uint8_t>(c.bytes.size(), 0)) << c.what;
        }
    }

    // A template that arrived with a damaged checksum keeps it damaged by as much: a capture shows what the
    // link saw.
    CaptureRecord damaged;
    // The stored checksum is set 3 above the correct one. After the payload is zeroed, the new
    // checksum must again be 3 above the correct one for the zeroed bytes, wrapping within 16
    // bits.
    damaged.bytes = DataPacket(PREFIX_RESPONSE_DATA, CMD_UP_TEMPLATE, 500, 7);
    const size_t checksumAt = damaged.bytes.size() - 2;
    PutU16(damaged.bytes.data() + checksumAt,
           static_cast<uint16_t>(GetU16(damaged.bytes.data() + checksumAt) + 3));
    ASSERT_TRUE(LeaveOutPayload(damaged));
    EXPECT_EQ(GetU16(damaged.bytes.data() + checksumAt),
              static_cast<uint16_t>(PacketChecksum(damaged.bytes.data(), checksumAt) + 3));
}

// Each fate of a received packet maps to a record comment, empty for a packet taken, and the
// direction and timestamp pass through. A transfer end event makes no record and returns false.
TEST(CaptureRecords, PacketsPassedOverCarryTheLinksMark) {
    const std::vector<std::pair<PacketFate, std::string>> cases = {
        {PacketFate::Taken, ""},
        {PacketFate::Stale, "passed over: answer to another command"},
        {PacketFate::Foreign, "passed over: addressed to another host"},
    };
    for (const auto& [fate, comment] : cases) {
        LinkEvent event;
        event.kind = LinkEventKind::Packet;
        event.direction = PacketDirection::Received;
        event.fate = fate;
        event.timeUs = 1234567;
        event.bytes = {1, 2, 3};
        CaptureRecord record;
        ASSERT_TRUE(CaptureRecordOf(event, CaptureTransport::Serial, record));
        EXPECT_EQ(record.comment, comment);
        EXPECT_TRUE(record.inbound);
        EXPECT_EQ(record.timeUs, 1234567u);
    }
    LinkEvent end;
    end.kind = LinkEventKind::TransferEnd;
    CaptureRecord none;
    EXPECT_FALSE(CaptureRecordOf(end, CaptureTransport::Serial, none));
}

// Runs once plain and once private. With payloads left out, the raw transfers carry the flag, and
// the image bytes joined in order come back as zeros of the image's length.
TEST_F(CaptureFolder, UsbImagesAreRecordsOfTheirOwnAndLeftOutWhenPrivate) {
    for (const bool leaveOut : {false, true}) {
        SimUsbLink sim;
        ASSERT_TRUE(sim.connected);
        CaptureWriter writer(leaveOut);
        std::string failure;
        const std::string path = Path(leaveOut ? "private.pcapng" : "usb.pcapng");
        ASSERT_TRUE(writer.Open(path, failure)) << failure;
        // A USB interface with speed 0 gets a description with no baud rate, unlike the serial one
        // above.
        CaptureObserver capture(writer, CaptureInterfaceFor("/dev/sg2", true, 0, 1), true);
        ObserverScope capturing(sim.link.State().m_observers, capture);
        sim.module.PressFinger(5);
        ASSERT_EQ(sim.link.SwitchSensor(1), 0);
        ASSERT_EQ(sim.link.CaptureImage(), 0);
        std::vector<uint8_t> image(64372);
        int width = 0, height = 0;
        ASSERT_EQ(sim.link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height), 0);
        ASSERT_EQ(sim.link.DownImage(image.data(), width, height), 0);
        ASSERT_TRUE(capturing.Flush());
        ASSERT_TRUE(writer.Close(failure)) << failure;

        const CaptureFile file = ReadBack(path);
        ASSERT_EQ(file.interfaces.size(), 1u);
        EXPECT_EQ(file.interfaces[0].description, "whorlix USB, device ID 1");
        EXPECT_EQ(file.interfaces[0].speed, 0u);
        std::vector<uint8_t> up, down;
        for (const CaptureRecord& record : file.records) {
            EXPECT_EQ(record.transport, CaptureTransport::Usb);
            if (record.kind != CaptureRecordKind::RawTransfer) {
                continue;
            }
            EXPECT_EQ(record.flags, leaveOut ? CAPTURE_FLAG_PAYLOAD_LEFT_OUT : 0);
            // UpImage's raw transfers are the inbound ones and the rest belong to DownImage.
            // DownImage sends back the image just read, so both joined lists must equal the same
            // bytes.
            std::vector<uint8_t>& into = record.rawCommand == CMD_UP_IMAGE ? up : down;
            EXPECT_EQ(record.inbound, record.rawCommand == CMD_UP_IMAGE);
            into.insert(into.end(), record.bytes.begin(), record.bytes.end());
        }
        const std::vector<uint8_t> expected = leaveOut ? std::vector<uint8_t>(image.size(), 0) : image;
        EXPECT_EQ(up, expected) << leaveOut;
        EXPECT_EQ(down, expected) << leaveOut;
    }
}

// The bytes of an image moved over USB are copied for the observers only while one of them takes them.
TEST(CaptureRecords, RawTransfersGoOnlyToAnObserverThatTakesThem) {
    // Counts the raw transfer events it is handed and answers WantsRawTransfers with the flag
    // given. raw is atomic because the count is bumped in OnLinkEvent and read by the test.
    struct RawCounter : LinkObserver {
        explicit RawCounter(bool takes) : takes(takes) {}
        void OnLinkEvent(const LinkEvent& event) override { raw += event.kind == LinkEventKind::RawTransfer; }
        bool WantsRawTransfers() const override { return takes; }
        bool takes;
        std::atomic<int> raw{0};
    };
    SimUsbLink sim;
    ASSERT_TRUE(sim.connected);
    sim.module.PressFinger(5);
    ASSERT_EQ(sim.link.SwitchSensor(1), 0);
    ASSERT_EQ(sim.link.CaptureImage(), 0);
    std::vector<uint8_t> image(64372);
    int width = 0, height = 0;
    // An observer that does not take raw transfers, alone on the link, is handed none of them.
    RawCounter monitor(false);
    {
        ObserverScope watching(sim.link.State().m_observers, monitor);
        ASSERT_EQ(sim.link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height), 0);
        ASSERT_TRUE(watching.Flush());
    }
    EXPECT_EQ(monitor.raw, 0);
    RawCounter capture(true);
    // With a taking observer added, the same monitor now gets exactly as many raw transfers as the
    // taker.
    ObserverScope watching(sim.link.State().m_observers, monitor);
    ObserverScope capturing(sim.link.State().m_observers, capture);
    ASSERT_EQ(sim.link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height), 0);
    ASSERT_TRUE(capturing.Flush());
    EXPECT_GT(capture.raw, 0);
    EXPECT_EQ(monitor.raw, capture.raw.load());  // once copied, every observer is handed them
}

// Two interfaces and five records make a file of several blocks to cut. The records are 3, 10, 17,
// 24 and 31 bytes, the even ones go on the first interface, and the third carries a comment.
TEST_F(CaptureFolder, AFileCutAnywhereReadsBackItsWholeBlocks) {
    CaptureWriter writer;
    std::string failure;
    ASSERT_TRUE(writer.Open(Path("cut.pcapng"), failure)) << failure;
    const uint32_t first = writer.AddInterface(CaptureInterfaceFor("/dev/ttyS0", false, 57600, 0));
    const uint32_t second = writer.AddInterface(CaptureInterfaceFor("/dev/sg1", true, 0, 2));
    for (int i = 0; i < 5; ++i) {
        CaptureRecord record;
        record.timeUs = 1000 + i;
        record.bytes = std::vector<uint8_t>(static_cast<size_t>(3 + 7 * i), static_cast<uint8_t>(i));
        record.comment = i == 2 ? "passed over: answer to another command" : "";
        writer.Write(i % 2 == 0 ? first : second, record);
    }
    ASSERT_TRUE(writer.Close(failure)) << failure;
    uint64_t size = 0;
    // OpenRegularFileForReading gives the size through its pointer, and the whole file is read
    // into bytes to be cut below.
    FileDescriptor fd = OpenRegularFileForReading(Path("cut.pcapng").c_str(), &size);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(ReadUpTo(fd.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(size));

    // Where each whole block ends, and how many records lie before it.
    std::vector<std::pair<size_t, size_t>> ends;
    size_t recordsSoFar = 0;
    // Each block starts with a 32-bit type and a 32-bit total length, so adding the length steps
    // to the next block. Blocks of type 6 are the ones counted as records, five in all.
    for (size_t offset = 0; offset < bytes.size();) {
        const uint32_t type = GetU32(bytes.data() + offset);
        offset += GetU32(bytes.data() + offset + 4);
        recordsSoFar += type == 6 ? 1 : 0;
        ends.emplace_back(offset, recordsSoFar);
    }
    ASSERT_EQ(recordsSoFar, 5u);
    // Each cut from the end of the first block up to the full size must parse Ok, with the records
    // of the whole blocks before the cut. It counts as truncated unless it falls exactly on a
    // block end, so at the full size it holds all 5 records and is not truncated.
    for (size_t cut = ends.front().first; cut <= bytes.size(); ++cut) {
        CaptureFile file;
        ASSERT_EQ(ParseCapture(bytes.data(), cut, file), CaptureReadStatus::Ok) << cut;
        size_t whole = 0;
        bool atEnd = false;
        for (const auto& [end, records] : ends) {
            if (end <= cut) {
                whole = records;
                atEnd = end == cut;
            }
        }
        EXPECT_EQ(file.records.size(), whole) << cut;
        EXPECT_EQ(file.truncated, !atEnd) << cut;
        EXPECT_EQ(file.badBlocks, 0) << cut;
    }
}

TEST_F(CaptureFolder, TargetsThatAreNoRegularFileAreRefused) {
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A FIFO, a directory, /dev/null and a path in a missing directory are each refused with the
    // target named in the message, and the writer is left not open.
    for (const std::string& target : {fifo, folder, std::string("/dev/null"), Path("missing/run.pcapng")}) {
        CaptureWriter writer;
        std::string failure;
        EXPECT_FALSE(writer.Open(target, failure)) << target;
        EXPECT_NE(failure.find(target + ": the capture cannot be written ("), std::string::npos) << failure;
        EXPECT_FALSE(writer.IsOpen());
    }
    // The FIFO and the directory are still there and of the same kind afterwards, so the refusal
    // left them untouched.
    struct stat status {};
    ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

// One small record is written, then the file size limit is set 10 bytes past the file's size. The
// 2000-byte record's block then fails, and the small one after it is not in the file either; Close
// reports the error text.
TEST_F(CaptureFolder, AWriteThatFailsIsToldAtTheEndAndKeepsWhatCameBefore) {
    CaptureWriter writer;
    std::string failure;
    ASSERT_TRUE(writer.Open(Path("full.pcapng"), failure)) << failure;
    const uint32_t link = writer.AddInterface(CaptureInterfaceFor("/dev/ttyS0", false, 9600, 0));
    CaptureRecord small;
    small.bytes = std::vector<uint8_t>(26, 1);
    writer.Write(link, small);
    // The file may grow no further than it is: the next block fails as on a full disk.
    struct stat status {};
    ASSERT_EQ(::stat(Path("full.pcapng").c_str(), &status), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that writing past the limit fails with an error, File too large,
    // instead of the signal ending the process. Both the limit and the handler are restored before
    // Close.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(status.st_size) + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    CaptureRecord large;
    large.bytes = std::vector<uint8_t>(2000, 2);
    writer.Write(link, large);
    writer.Write(link, small);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(writer.Close(failure));
    EXPECT_EQ(failure, Path("full.pcapng") + ": the capture could not be written whole (File too large)");
    CaptureFile file;
    ASSERT_EQ(ReadCaptureFile(Path("full.pcapng"), file), CaptureReadStatus::Ok);
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0].bytes, small.bytes);
}
