/*
 * Tests the USB packet exchange against a simulated SCSI drive that wraps a simulated module. A
 * command goes out in one vendor request, and its response is fetched by repeated polls, each
 * followed by a sleep on a virtual clock. Data packets are read as an 8-byte head and then a body.
 * The fixture ties the clock, the module, the drive backed by it, the link state and a recording
 * of the link's observers. Tests check the drive's request sub-codes, elapsed virtual time, the
 * link buffer and the recorded notes and events, across poll limits, bad answers, short transfers,
 * refused requests and a missing device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/UsbPacketExchange.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "support/ModuleBytes.h"
#include "support/NotifyRecorder.h"
#include "support/ObserverScope.h"
#include "support/TestSupport.h"
#include "transport/UsbTransport.h"

namespace {

// Device IDs written into packets. In the response builders below, the second argument is the
// sender and the third the addressee, so HOST and MODULE swap places between commands and answers.
constexpr uint8_t HOST = 0;
constexpr uint8_t MODULE = 1;

// Takes the vector by value, so the caller's copy is untouched. The offset is not range-checked
// and must lie inside the packet.
std::vector<uint8_t> WithByte(std::vector<uint8_t> bytes, size_t offset, uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

// Reduces the drive's request log to sub-codes in order, so one comparison checks the whole
// sequence of sends, polls, heads and bodies.
std::vector<uint8_t> SubCodes(const std::vector<SimScsiRequest>& requests) {
    std::vector<uint8_t> codes;
    for (const SimScsiRequest& request : requests) {
        codes.push_back(request.SubCode());
    }
    return codes;
}

// Members are built in declaration order, and the fixture relies on it: the drive is constructed
// over the already built module, and the recording attaches to the observers of the already built
// link.
class UsbPackets : public testing::Test {
protected:
    // Builds the command in the link's packet buffer, then sends it and polls for its response, so
    // a true result means the response now sits in that buffer. An empty payload goes out with
    // size 0.
    bool Command(uint16_t command, std::vector<uint8_t> payload = {}) {
        MakeCommandPacket(m_link, command, HOST, MODULE, payload.data(),
                          static_cast<uint16_t>(payload.size()));
        return UsbSendCommandPacket(m_link, &m_drive, command);
    }
    // Qualified with :: because this member hides the free function of the same name.
    std::vector<uint8_t> SubCodes() const { return ::SubCodes(m_drive.Requests()); }

    // The pause after each poll is slept on the virtual clock: the poll limits cost no real time.
    VirtualTime m_time;
    SimModule m_module;
    SimScsiBackend m_drive{m_module};
    LinkState m_link;
    LinkRecording m_recording{m_link.m_observers};
};

// Short names for the vendor request sub-codes the drive logs: command send, response poll, data
// head and data body.
constexpr uint8_t SEND = USB_SEND_COMMAND;
constexpr uint8_t POLL = USB_RECEIVE_RESPONSE;
constexpr uint8_t HEAD = USB_RECEIVE_DATA_HEAD;
constexpr uint8_t BODY = USB_READ_DATA_BODY;

// Two filler answers and then the real one give one send and three polls. The elapsed time is
// three intervals, not two, because the poll that brings the answer is also followed by a sleep.
TEST_F(UsbPackets, ResponseAfterTwoFillerPollsIsAcceptedOnTheThird) {
    m_drive.SetFillerPolls(2);
    ASSERT_TRUE(Command(CMD_GET_USER_COUNT, {1, 0, 0xB8, 0x0B}));  // IDs 1 to 3000

    EXPECT_EQ(SubCodes(), (std::vector<uint8_t>{SEND, POLL, POLL, POLL}));
    EXPECT_EQ(m_time.Elapsed(), 3 * USB_POLL_INTERVAL_MS) << "each poll is followed by a sleep";
    EXPECT_EQ(m_link.m_packetLength, 26);
    EXPECT_EQ(GetU16(m_link.m_packetBuffer), PREFIX_RESPONSE);
    EXPECT_EQ(m_link.PacketResult(), 0);
    EXPECT_EQ(m_recording.Notes(), (std::vector<NotifyRecorder::Note>{{NotifyRecorder::Sent, 26},
                                                                      {NotifyRecorder::Received, 26}}));
    EXPECT_EQ(m_module.ReceivedCommands(), (std::vector<uint16_t>{CMD_GET_USER_COUNT}));
}

// The edition is read from m_bLegacy on the link, so each case sets it before asking. The later
// edition gives sensor adjustment a far larger limit, while the earlier edition uses 100 for all
// three commands.
TEST_F(UsbPackets, PollLimitsPerCommandAndEdition) {
    const struct {
        bool legacy;
        uint16_t command;
        uint32_t limit;
    } cases[] = {
        {false, CMD_TEST_CONNECTION, 150}, {false, CMD_ADJUST_SENSOR, 65535}, {false, CMD_VERIFY, 150},
        {true, CMD_TEST_CONNECTION, 100},  {true, CMD_ADJUST_SENSOR, 100},    {true, CMD_VERIFY, 100},
    };
    for (const auto& c : cases) {
        m_link.m_bLegacy = c.legacy;
        EXPECT_EQ(UsbPollLimit(m_link, c.command), c.limit)
            << c.command << (c.legacy ? ", earlier edition" : "");
    }
}

// With a limit of 150 the exchange makes 151 polls and then fails, so the answer the 151st poll
// carries is never taken. One send plus 151 polls gives the 152 requests, and each poll costs one
// interval.
TEST_F(UsbPackets, ReceiveGivesUpAfterThe151stPollWithoutExaminingIt) {
    m_drive.SetFillerPolls(150);  // the answer would come with the 151st poll
    EXPECT_FALSE(Command(CMD_GET_USER_COUNT));
    const std::vector<uint8_t> codes = SubCodes();
    ASSERT_EQ(codes.size(), 152u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), POLL), 151);
    EXPECT_EQ(m_time.Elapsed(), 151 * USB_POLL_INTERVAL_MS) << "about six seconds on a real module";
    EXPECT_EQ(m_recording.Notes(), (std::vector<NotifyRecorder::Note>{{NotifyRecorder::Sent, 26}}));
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::NoAnswer);
    EXPECT_EQ(m_link.m_failure.systemError, ERROR_TIMEOUT);
}

// The corrupt answer comes on the second poll and ends the exchange there. It is still reported as
// received before the failure is set to BadAnswer.
TEST_F(UsbPackets, ResponseWithABadChecksumFailsWithoutFurtherPolls) {
    m_drive.SetFillerPolls(1);
    m_drive.SetCorruptChecksums(true);
    EXPECT_FALSE(Command(CMD_GET_USER_COUNT));
    EXPECT_EQ(SubCodes(), (std::vector<uint8_t>{SEND, POLL, POLL}));
    EXPECT_EQ(m_recording.Notes().back(), (NotifyRecorder::Note{NotifyRecorder::Received, 26}));
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::BadAnswer);
}

// An answer to another command is passed over, and with nothing else coming the polls run out.
TEST_F(UsbPackets, ResponsesAreCheckedButNotFilteredByDeviceId) {
    // Each case names the answer the drive gives in place of the real one, whether the command
    // succeeds, the failure left on the link, and the fate the recording gives that answer.
    const struct {
        const char* what;
        std::vector<uint8_t> answer;
        bool accepted;
        LinkFailureKind failure;
        PacketFate fate;
    } cases[] = {
        {"addressed to another host", ResponseBytes(CMD_GET_USER_COUNT, MODULE, 7, 0, {3, 0}), true,
         LinkFailureKind::None, PacketFate::Taken},
        {"from another module", ResponseBytes(CMD_GET_USER_COUNT, 9, HOST, 0, {3, 0}), true,
         LinkFailureKind::None, PacketFate::Taken},
        {"answering another command", ResponseBytes(CMD_GET_EMPTY_ID, MODULE, HOST, 0, {3, 0}), false,
         LinkFailureKind::NoAnswer, PacketFate::Stale},
        {"with a damaged prefix",
         WithByte(ResponseBytes(CMD_GET_USER_COUNT, MODULE, HOST, 0, {3, 0}), 0, 0x56), false,
         LinkFailureKind::BadAnswer, PacketFate::Taken},
    };
    // The recording is cleared for each case, so exactly two events remain: the sent command and
    // the answer. A stale answer is followed by filler polls that add no event before the limit
    // runs out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_recording.Clear();
        m_drive.ReplaceNextAnswers({c.answer});
        EXPECT_EQ(Command(CMD_GET_USER_COUNT), c.accepted);
        EXPECT_EQ(m_link.m_failure.kind, c.failure);
        if (c.accepted) {
            // The accepted answer keeps its foreign sender or addressee, byte for byte, in the
            // buffer.
            EXPECT_EQ(std::vector<uint8_t>(m_link.m_packetBuffer, m_link.m_packetBuffer + 26), c.answer);
        }
        const std::vector<LinkEvent>& events = m_recording.Events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].bytes, c.answer);
        EXPECT_EQ(events[1].fate, c.fate);
    }
}

// The addressee 5 is not the host, yet the packet is still taken. Reading a data packet needs no
// command first. Its 508 bytes are asked for as an 8-byte head and a 500-byte body, which gives
// one Received note and no Sent note.
TEST_F(UsbPackets, DataPacketIsReadAsHeadThenBody) {
    const std::vector<uint8_t> values(496, 0x3C);
    const std::vector<uint8_t> packet = ResponseDataBytes(CMD_UP_TEMPLATE, MODULE, 5, 0, values);
    ASSERT_EQ(packet.size(), 508u);
    m_drive.QueueAnswer(packet);

    ASSERT_TRUE(UsbReceiveDataPacket(m_link, &m_drive, CMD_UP_TEMPLATE));
    const std::vector<SimScsiRequest> requests = m_drive.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].SubCode(), HEAD);
    EXPECT_EQ(requests[0].count, 8u);
    EXPECT_EQ(requests[1].SubCode(), BODY);
    EXPECT_EQ(requests[1].count, 500u);
    EXPECT_EQ(m_link.m_packetLength, 508);
    EXPECT_EQ(std::vector<uint8_t>(m_link.m_packetBuffer, m_link.m_packetBuffer + 508), packet);
    EXPECT_EQ(m_recording.Notes(), (std::vector<NotifyRecorder::Note>{{NotifyRecorder::Received, 508}}));
}

// Filler answers delay the head the same way they delay a response: two fillers, then the head,
// then one body request.
TEST_F(UsbPackets, DataHeadIsPolledPastFiller) {
    m_drive.SetFillerPolls(2);
    m_drive.QueueAnswer(ResponseDataBytes(CMD_GET_MODULE_SN, MODULE, HOST, 0, std::vector<uint8_t>(16, 'S')));
    EXPECT_TRUE(UsbReceiveDataPacket(m_link, &m_drive, CMD_GET_MODULE_SN));
    EXPECT_EQ(SubCodes(), (std::vector<uint8_t>{HEAD, HEAD, HEAD, BODY}));
}

// A module that only ever sends filler holds the data head no longer than a response: the polls stop at
// the edition's limit.
TEST_F(UsbPackets, DataHeadPollsAreBoundedByThePollLimit) {
    // Virtual time runs on across both editions, so each pass clears the request log and measures
    // from its own start. Limit plus one head requests are made, as many intervals pass, and
    // nothing is reported received.
    m_drive.SetFillerForever(true);
    m_drive.QueueAnswer(ResponseDataBytes(CMD_GET_MODULE_SN, MODULE, HOST, 0, std::vector<uint8_t>(16, 'S')));
    for (bool legacy : {false, true}) {
        m_link.m_bLegacy = legacy;
        const uint32_t limit = UsbPollLimit(m_link, CMD_GET_MODULE_SN);
        m_drive.ClearRequests();
        const uint64_t start = m_time.Elapsed();
        EXPECT_FALSE(UsbReceiveDataPacket(m_link, &m_drive, CMD_GET_MODULE_SN)) << limit;
        EXPECT_EQ(SubCodes(), std::vector<uint8_t>(limit + 1, HEAD)) << limit;
        EXPECT_EQ(m_time.Elapsed() - start, (limit + 1) * USB_POLL_INTERVAL_MS) << limit;
        EXPECT_TRUE(m_recording.Notes().empty()) << limit;
    }
}

TEST_F(UsbPackets, DataPacketLongerThanThePacketBufferIsRefusedUnread) {
    // The longest data area that fits is read; one byte more is refused before any body is asked for.
    const std::vector<uint8_t> fits = ResponseDataBytes(CMD_GET_DEVICE_INFO, MODULE, HOST, 0,
                                                        std::vector<uint8_t>(MAX_DATA_PACKET_LENGTH - 2, 1));
    ASSERT_EQ(fits.size(), static_cast<size_t>(PACKET_BUFFER_SIZE));
    m_drive.QueueAnswer(fits);
    EXPECT_TRUE(UsbReceiveDataPacket(m_link, &m_drive, CMD_GET_DEVICE_INFO));
    EXPECT_EQ(m_link.m_packetLength, PACKET_BUFFER_SIZE);

    // Only a head is queued, with its length field at PKT_LENGTH set one byte past the largest
    // data area. The request log is cleared so the check sees only this receive, which stops after
    // the head.
    std::vector<uint8_t> tooLong = {0xA5, 0x5A, MODULE, HOST, CMD_GET_DEVICE_INFO, 0, 0, 0, 0, 0, 0, 0};
    PutU16(tooLong.data() + PKT_LENGTH, MAX_DATA_PACKET_LENGTH + 1);
    m_drive.ClearRequests();
    m_drive.QueueAnswer(tooLong);
    EXPECT_FALSE(UsbReceiveDataPacket(m_link, &m_drive, CMD_GET_DEVICE_INFO));
    EXPECT_EQ(SubCodes(), (std::vector<uint8_t>{HEAD}));
}

// A write of the serial and then a read of it. The command announces the 16 bytes sent in the data
// phase, and the data phase is answered with a data packet read as head and body. The value read
// back sits at PKT_VALUE.
TEST_F(UsbPackets, DataPhasesBothWaysReachTheModule) {
    const std::vector<uint8_t> serial = {'W', 'X', '-', 'U', 'S', 'B', '-', '0',
                                         '0', '0', '0', '0', '0', '0', '4', '2'};
    ASSERT_TRUE(Command(CMD_SET_MODULE_SN, {16, 0}));
    ASSERT_EQ(m_link.PacketResult(), 0);
    MakeDataPacket(m_link, CMD_SET_MODULE_SN, HOST, MODULE, serial.data(), 16);
    ASSERT_TRUE(UsbSendDataPacket(m_link, &m_drive, CMD_SET_MODULE_SN));
    EXPECT_EQ(GetU16(m_link.m_packetBuffer), PREFIX_RESPONSE_DATA);
    EXPECT_EQ(m_link.PacketResult(), 0);
    const auto stored = m_module.SerialNumber();
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), serial);

    ASSERT_TRUE(Command(CMD_GET_MODULE_SN));
    ASSERT_EQ(m_link.PacketResult(), 0);
    ASSERT_TRUE(UsbReceiveDataPacket(m_link, &m_drive, CMD_GET_MODULE_SN));
    EXPECT_EQ(std::vector<uint8_t>(m_link.m_packetBuffer + PKT_VALUE, m_link.m_packetBuffer + PKT_VALUE + 16),
              serial);
    // The write takes send, poll, data out, head and body; the read takes send, poll, head and
    // body.
    EXPECT_EQ(SubCodes(),
              (std::vector<uint8_t>{SEND, POLL, USB_SEND_DATA, HEAD, BODY, SEND, POLL, HEAD, BODY}));
}

// The drive ends the request with GOOD status but moves only part of its bytes: the exchange fails at
// that request, and a packet cut short is never reported as received.
TEST_F(UsbPackets, PacketRequestsThatMovePartOfTheirBytesFail) {
    const std::vector<uint8_t> dataPacket =
        ResponseDataBytes(CMD_GET_MODULE_SN, MODULE, HOST, 0, std::vector<uint8_t>(16, 'S'));
    // Each case cuts one kind of request to the given byte count and lists the requests made up to
    // it; the cut request is the last one logged.
    const struct {
        const char* what;
        uint8_t subCode;
        uint32_t moved;
        std::vector<uint8_t> requests;
    } cases[] = {
        {"command packet", SEND, 20, {SEND}},
        {"response packet", POLL, 25, {SEND, POLL}},
        {"response cut to nothing", POLL, 0, {SEND, POLL}},
        {"data packet head", HEAD, 6, {SEND, POLL, HEAD}},
        {"data packet body", BODY, 17, {SEND, POLL, HEAD, BODY}},
        {"command data packet", USB_SEND_DATA, 20, {SEND, POLL, USB_SEND_DATA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the last exchange left in the buffer must not pass for the new packet.
        std::copy(dataPacket.begin(), dataPacket.end(), m_link.m_packetBuffer);
        m_drive.ClearRequests();
        m_drive.SetShortTransfer(c.subCode, c.moved);
        bool done = false;
        // The write path needs the command itself to succeed before the data phase. The data
        // packet is built anyway, but && keeps the send from running once the command has failed.
        if (c.subCode == USB_SEND_DATA) {
            done = Command(CMD_SET_MODULE_SN, {16, 0}) && m_link.PacketResult() == 0;
            MakeDataPacket(m_link, CMD_SET_MODULE_SN, HOST, MODULE, dataPacket.data(), 16);
            done = done && UsbSendDataPacket(m_link, &m_drive, CMD_SET_MODULE_SN);
        } else {
            done = Command(CMD_GET_MODULE_SN) && m_link.PacketResult() == 0 &&
                   UsbReceiveDataPacket(m_link, &m_drive, CMD_GET_MODULE_SN);
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(SubCodes(), c.requests);
        // A cut during the send or the poll leaves no received packet. Any later cut leaves
        // exactly one: the complete response that came before it.
        const size_t received = c.subCode == SEND || c.subCode == POLL ? 0 : 1;
        const std::vector<NotifyRecorder::Note>& notes = m_recording.Notes();
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                                [](const NotifyRecorder::Note& note) {
                                    return note.message == NotifyRecorder::Received;
                                }),
                  static_cast<long>(received))
            << "only the whole response before the cut counts as received";
        // Resets the cut and the notes so the next case starts from an untouched drive; the
        // request log is cleared at the top of the loop.
        m_drive.ClearShortTransfers();
        m_recording.Clear();
    }
}

// A CHECK CONDITION status fails the command at its first request, before the module sees
// anything.
TEST_F(UsbPackets, RefusedRequestFailsAtOnceAndStillHandsBackItsCount) {
    m_drive.SetRejectStatus(SIM_SCSI_CHECK_CONDITION);
    EXPECT_FALSE(Command(CMD_GET_USER_COUNT));
    EXPECT_EQ(SubCodes(), (std::vector<uint8_t>{SEND}));
    EXPECT_TRUE(m_module.ReceivedCommands().empty());

    // A six-byte request block holding the vendor opcode, the poll sub-code and zeros. count goes
    // in as the buffer's capacity and comes back as the number of bytes moved.
    const uint8_t poll[6] = {USB_VENDOR_OPCODE, POLL, 0, 0, 0, 0};
    uint8_t buffer[64] = {};
    uint32_t count = sizeof(buffer);
    EXPECT_FALSE(ScsiPassThroughIn(&m_drive, poll, buffer, &count, 5));
    // A refused request sets the count to 0 even though the call fails.
    EXPECT_EQ(count, 0u);

    m_drive.SetRejectStatus(SIM_SCSI_GOOD);
    count = sizeof(buffer);
    EXPECT_TRUE(ScsiPassThroughIn(&m_drive, poll, buffer, &count, 5));
    EXPECT_EQ(count, 26u) << "the filler answer moves 26 bytes";
}

// The drive goes away after its first request: the poll fails, and the next command fails already
// at its send.
TEST_F(UsbPackets, UnpluggedDriveFailsTheCommandAndTheNextOne) {
    m_drive.UnplugAfter(1);  // the command goes out, its response never comes
    EXPECT_FALSE(Command(CMD_GET_USER_COUNT));
    EXPECT_FALSE(Command(CMD_GET_USER_COUNT));
    EXPECT_EQ(SubCodes(), (std::vector<uint8_t>{SEND, POLL, SEND}));
}

// With no drive, every call returns false. ScsiPassThroughIn leaves the count as given, unlike a
// refused request, which sets it to 0.
TEST_F(UsbPackets, NoDeviceFailsEveryOperation) {
    uint8_t buffer[USB_IMAGE_HALF * 2] = {};
    uint32_t count = 26;
    const uint8_t poll[6] = {USB_VENDOR_OPCODE, POLL, 0, 0, 0, 0};
    MakeCommandPacket(m_link, CMD_TEST_CONNECTION, HOST, MODULE);
    EXPECT_FALSE(UsbSendCommandPacket(m_link, nullptr, CMD_TEST_CONNECTION));
    EXPECT_FALSE(UsbReceiveDataPacket(m_link, nullptr, CMD_GET_MODULE_SN));
    EXPECT_FALSE(ScsiPassThroughIn(nullptr, poll, buffer, &count, 5));
    EXPECT_EQ(count, 26u);
    EXPECT_FALSE(UsbReadImage(nullptr, buffer, USB_IMAGE_HALF * 2, 0, false));
    EXPECT_FALSE(UsbWriteImage(nullptr, buffer, 1000));
    EXPECT_FALSE(UsbWriteFirmware(nullptr, buffer, 1000));
}

}  // namespace
