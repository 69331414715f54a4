// The notes a bulk transfer sends around its chunks: one at its beginning and one at its end, on both
// transports, with what was moved, in how many pieces, and how it ended.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

#include "protocol/BulkTransferNote.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkObservers.h"
#include "protocol/LinkState.h"
#include "sim/SimDriveSource.h"
#include "sim/SimScsiBackend.h"
#include "support/NotifyRecorder.h"
#include "support/ObserverScope.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"
#include "transport/UsbTransport.h"

namespace {

// Every event of a link in order, read once the link's observers were flushed.
class NoteRecorder : public NotifyRecorder {
public:
    // The notes of one kind, in order.
    std::vector<BulkTransferNote> Notes(LinkEventKind kind) const {
        // Copies the transfer note of each event whose kind matches, keeping the order in which
        // the recorder got them.
        std::vector<BulkTransferNote> found;
        for (const LinkEvent& event : events) {
            if (event.kind == kind) {
                found.push_back(event.transfer);
            }
        }
        return found;
    }
    // Packet events between the first beginning and the first end.
    int PacketsInside() const {
        // inside turns on at a begin event and off at an end event, and the begin event itself is
        // no packet, so only packets strictly between the two are counted. For example, begin,
        // packet, packet, end, packet gives 2.
        int packets = 0;
        bool inside = false;
        for (const LinkEvent& event : events) {
            inside = (inside || event.kind == LinkEventKind::TransferBegin) &&
                     event.kind != LinkEventKind::TransferEnd;
            packets += inside && event.kind == LinkEventKind::Packet;
        }
        return packets;
    }
};

// Listens to a link for the life of the object; Flush before reading what was recorded.
class Listening : public ObserverScope {
public:
    // Registers the observer with the link's list of observers through ObserverScope, for as long
    // as this object lives.
    Listening(CCommunication& link, LinkObserver& observer)
        : ObserverScope(link.State().m_observers, observer) {}
};

struct Expected {
    uint16_t command;
    bool toModule;
    uint64_t bytes;
    uint32_t chunks;
    int packetsInside;  // packet notifications between the two notes
};

// Requires exactly one begin note and one end note; the ASSERTs stop the check before begins[0] or
// ends[0] is read when there are none or several. The end must repeat the begin's start time and
// command, and report every byte moved with result 0.
void ExpectOneTransfer(const NoteRecorder& recorder, const Expected& expected, bool usb) {
    const std::vector<BulkTransferNote> begins = recorder.Notes(LinkEventKind::TransferBegin);
    const std::vector<BulkTransferNote> ends = recorder.Notes(LinkEventKind::TransferEnd);
    ASSERT_EQ(begins.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(begins[0].command, expected.command);
    EXPECT_EQ(begins[0].toModule, expected.toModule);
    EXPECT_EQ(begins[0].usb, usb);
    EXPECT_EQ(begins[0].totalBytes, expected.bytes);
    EXPECT_EQ(begins[0].movedBytes, 0u) << "nothing has moved at the beginning";
    EXPECT_EQ(ends[0].startMs, begins[0].startMs) << "the end tells when the transfer began";
    EXPECT_EQ(ends[0].command, expected.command);
    EXPECT_EQ(ends[0].totalBytes, expected.bytes);
    EXPECT_EQ(ends[0].movedBytes, expected.bytes);
    EXPECT_EQ(ends[0].chunks, expected.chunks);
    EXPECT_EQ(ends[0].result, 0);
    EXPECT_EQ(recorder.PacketsInside(), expected.packetsInside);
}

// Fills each byte with the low eight bits of i times 7, so byte 40, for instance, holds 280 mod
// 256, which is 24.
std::vector<uint8_t> Firmware(size_t size) {
    std::vector<uint8_t> firmware(size);
    for (size_t i = 0; i < size; ++i) {
        firmware[i] = static_cast<uint8_t>(i * 7);
    }
    return firmware;
}

TEST(BulkTransferNotes, SerialTransfersAreAnnouncedAroundTheirChunks) {
    VirtualTime time;  // the pauses between chunks
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    sim.module.PressFinger(3);
    // A finger is pressed and an image captured first, so that UpImage has an image to send.
    ASSERT_EQ(sim.link.SwitchSensor(1), 0);
    ASSERT_EQ(sim.link.CaptureImage(), 0);
    // 64372 bytes is 242 by 266 pixels, the size DownImage is given below.
    std::vector<uint8_t> image(64372);
    const std::vector<uint8_t> firmware = Firmware(1100);
    int width = 0, height = 0;

    const struct {
        const char* name;
        std::function<int()> run;
        Expected expected;
    } cases[] = {
        // 129 chunks of 496 pixels and one of 388, each a response data packet.
        {"UpImage",
         [&] { return sim.link.UpImage(0, image.data(), 64372, &width, &height); },
         {CMD_UP_IMAGE, false, 64372, 130, 130}},
        // Each chunk is a command data packet and its answer.
        {"DownImage",
         [&] { return sim.link.DownImage(image.data(), 242, 266); },
         {CMD_DOWN_IMAGE, true, 64372, 130, 260}},
        {"UpgradeFirmware",
         [&] { return sim.link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())); },
         {CMD_UPGRADE_FIRMWARE, true, 1100, 3, 6}},
    };
    // For DownImage, the 260 packets are its 130 chunks, each sent and answered. The stop test
    // below shows 512-byte firmware chunks, so 1100 bytes goes as 512, 512 and 76: three chunks
    // and six packets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteRecorder recorder;
        Listening listening(sim.link, recorder);
        ASSERT_EQ(c.run(), 0);
        ASSERT_TRUE(listening.Flush());
        // The command and its response come before the transfer begins.
        ASSERT_GE(recorder.events.size(), 3u);
        EXPECT_EQ(NotifyRecorder::MessageOf(recorder.events[0]), NotifyRecorder::Sent);
        EXPECT_EQ(NotifyRecorder::MessageOf(recorder.events[1]), NotifyRecorder::Received);
        EXPECT_EQ(NotifyRecorder::MessageOf(recorder.events[2]), NotifyRecorder::TransferBegin);
        EXPECT_EQ(NotifyRecorder::MessageOf(recorder.events.back()), NotifyRecorder::TransferEnd);
        // Drops the command and its response, which were checked just above, leaving the begin
        // note first.
        recorder.events.erase(recorder.events.begin(), recorder.events.begin() + 2);
        ExpectOneTransfer(recorder, c.expected, false);
    }
}

// Each test gets a simulated module behind a drive named sdc, and a link opened over USB to that
// module's device ID; TearDown closes it.
class UsbTransferNotes : public testing::Test {
protected:
    void SetUp() override {
        m_drives.AddModuleDrive("sdc", m_module);
        // The drive source is put in place before OpenConnection is called.
        m_link.m_pDriveSource = &m_drives;
        ASSERT_EQ(m_link.OpenConnection(COMM_MODE_USB, "", 0, 0, m_module.DeviceId()), OPEN_OK);
    }
    void TearDown() override { m_link.CloseConnection(); }
    // Reaches the simulated SCSI backend behind the open USB link, so that failures can be set up
    // on it.
    SimScsiBackend& Drive() { return *dynamic_cast<SimScsiBackend*>(m_link.m_hUsbDevice.get()); }

    VirtualTime m_time;
    SimModule m_module;
    SimDriveSource m_drives;
    CCommunication m_link;
};

// Over USB each image is one raw transfer with no packet notifications inside it. 150000 bytes of
// firmware is 61440 plus 61440 plus 27120, so three chunks.
TEST_F(UsbTransferNotes, RawTransfersCountAsOneRowEachWithTheirPieces) {
    m_module.PressFinger(3);
    ASSERT_EQ(m_link.SwitchSensor(1), 0);
    ASSERT_EQ(m_link.CaptureImage(), 0);
    std::vector<uint8_t> image(64372);
    const std::vector<uint8_t> firmware = Firmware(150000);
    int width = 0, height = 0;
    const struct {
        const char* name;
        std::function<int()> run;
        Expected expected;
    } cases[] = {
        {"UpImage",
         [&] { return m_link.UpImage(0, image.data(), 64372, &width, &height); },
         {CMD_UP_IMAGE, false, 64372, 1, 0}},
        {"DownImage",
         [&] { return m_link.DownImage(image.data(), 242, 266); },
         {CMD_DOWN_IMAGE, true, 64372, 1, 0}},
        // Two transfers of 61440 bytes and the rest.
        {"UpgradeFirmware",
         [&] { return m_link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())); },
         {CMD_UPGRADE_FIRMWARE, true, 150000, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteRecorder recorder;
        Listening listening(m_link, recorder);
        ASSERT_EQ(c.run(), 0);
        ASSERT_TRUE(listening.Flush());
        ASSERT_GE(recorder.events.size(), 3u);
        // Only the begin note's position is checked here, before the first two events are dropped.
        EXPECT_EQ(NotifyRecorder::MessageOf(recorder.events[2]), NotifyRecorder::TransferBegin);
        recorder.events.erase(recorder.events.begin(), recorder.events.begin() + 2);
        ExpectOneTransfer(recorder, c.expected, true);
    }
}

// With a short transfer of 40000 set on the image write, DownImage fails. The end note carries
// COMM_FAILED, counts nothing as moved and no chunk as done, yet keeps the full 64372 as the
// total.
TEST_F(UsbTransferNotes, AFailedTransferEndsWithItsResultAndNothingCountedAsMoved) {
    std::vector<uint8_t> image(64372, 0x11);
    Drive().SetShortTransfer(USB_WRITE_IMAGE, 40000);
    NoteRecorder recorder;
    Listening listening(m_link, recorder);
    EXPECT_EQ(m_link.DownImage(image.data(), 242, 266), COMM_FAILED);
    ASSERT_TRUE(listening.Flush());
    const std::vector<BulkTransferNote> ends = recorder.Notes(LinkEventKind::TransferEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].result, COMM_FAILED);
    EXPECT_EQ(ends[0].totalBytes, 64372u);
    EXPECT_EQ(ends[0].movedBytes, 0u);
    EXPECT_EQ(ends[0].chunks, 0u);
}

// The stop flag is raised after the second acknowledged chunk, so the end note counts 2 chunks and
// 1024 of 2000 bytes, with COMM_FAILED as the result.
TEST(BulkTransferNotes, AStoppedSerialTransferEndsWithTheChunksMovedSoFar) {
    VirtualTime time;
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    const std::vector<uint8_t> firmware = Firmware(2000);
    // The link is given this flag through m_pStop; it is written from the progress handler below.
    volatile std::sig_atomic_t stop = 0;
    sim.link.m_pStop = &stop;
    // Stop once the second chunk has been acknowledged: the progress reports come on the link's own
    // thread, after each acknowledged chunk.
    class StopAfter : public IWindowTarget {
    public:
        explicit StopAfter(volatile std::sig_atomic_t& flag) : m_flag(flag) {}
        intptr_t WindowProc(uint32_t message, uintptr_t, intptr_t) override {
            // Counts only progress messages; the second one raises the flag, so the link stops
            // before a third chunk goes.
            if (message == WM_TRANSFER_PROGRESS && ++m_chunks == 2) {
                m_flag = 1;
            }
            return 0;
        }

    private:
        volatile std::sig_atomic_t& m_flag;
        int m_chunks = 0;
    } stopper(stop);
    sim.link.SetProgressWindow(&stopper);
    NoteRecorder recorder;
    Listening listening(sim.link, recorder);
    EXPECT_EQ(sim.link.UpgradeFirmware(firmware.data(), static_cast<uint32_t>(firmware.size())), COMM_FAILED);
    ASSERT_TRUE(listening.Flush());
    const std::vector<BulkTransferNote> ends = recorder.Notes(LinkEventKind::TransferEnd);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].result, COMM_FAILED);
    EXPECT_EQ(ends[0].chunks, 2u);
    EXPECT_EQ(ends[0].movedBytes, 1024u);
    EXPECT_EQ(ends[0].totalBytes, 2000u);
    // The pointer is cleared before the local flag goes out of scope.
    sim.link.m_pStop = nullptr;
}

}  // namespace
