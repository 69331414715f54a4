/*
 * Drives the command/response and data-packet exchanges over a pseudo-terminal, with the serial
 * port opened on the pty's slave end and the test playing the module on the other end. For command
 * exchanges a helper thread reads the outgoing command and then writes a scripted answer while the
 * main thread frames and sends it. Data-packet reads are set up by writing bytes to the pty before
 * ReceiveDataPacket is called. Each test then checks three things: the packet left in the link's
 * buffer, the failure record (kind, system error, box text), and the Sent/Received events captured
 * from the link's observers with each packet's fate.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "support/ModuleBytes.h"
#include "support/NotifyRecorder.h"
#include "support/ObserverScope.h"
#include "support/Pty.h"
#include "support/TestSupport.h"
#include "transport/Serial.h"

namespace {

constexpr uint8_t HOST = 0;
constexpr uint8_t MODULE = 1;

class PacketExchange : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.IsValid());
        // Every test needs the port open on the pty's slave side; failing here stops the test
        // before any exchange is attempted.
        ASSERT_EQ(m_link.m_serialPort.Open(m_pty.SlavePath().c_str(), 2048, 2048, true), 0);
    }
    // Closing here releases the slave end while the Pty member is still alive, since members are
    // destroyed only after TearDown.
    void TearDown() override { m_link.m_serialPort.Close(); }

    // Sends a command while the module side answers with the given bytes after it has read the command.
    bool Exchange(uint16_t command, const std::vector<uint8_t>& answer) {
        // The thread blocks until all 26 bytes of a command packet have arrived, so the answer
        // goes out only after the command is on the line.
        std::thread module([&] {
            m_received = m_pty.Receive(26, 2000);
            m_pty.Send(answer);
        });
        // Framing fills the link's packet buffer, which SendCommandPacket writes out and then
        // replaces with the accepted answer, as Packet() shows afterwards.
        MakeCommandPacket(m_link, command, HOST, MODULE);
        const bool accepted = SendCommandPacket(m_link, command, HOST, MODULE);
        // Joining before returning makes m_received complete and safe to read from the test body.
        module.join();
        return accepted;
    }

    // Copies only the first m_packetLength bytes; after an exchange this is the answer the link
    // took.
    std::vector<uint8_t> Packet() const {
        return std::vector<uint8_t>(m_link.m_packetBuffer, m_link.m_packetBuffer + m_link.m_packetLength);
    }

    std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    Pty m_pty;
    LinkState m_link;
    // Declared after m_link because member initialisation follows declaration order, and the
    // recording hooks the link's observer list.
    LinkRecording m_recording{m_link.m_observers};
    std::vector<uint8_t> m_received;
};

// One command out and one answer in give exactly two events: the Sent one carries the bytes the
// module read, and the Received one is Taken.
TEST_F(PacketExchange, CommandGoesOutFramedAndItsResponseIsAccepted) {
    const auto response = ResponseBytes(CMD_GET_USER_COUNT, MODULE, HOST, 0, {7, 0});
    ASSERT_TRUE(Exchange(CMD_GET_USER_COUNT, response));
    ASSERT_EQ(m_received.size(), 26u);
    // The first two bytes are the command prefix and byte 3 is the destination, here the module.
    EXPECT_EQ(m_received[0], 0x55);
    EXPECT_EQ(m_received[1], 0xAA);
    EXPECT_EQ(m_received[3], MODULE);
    EXPECT_EQ(m_link.m_packetLength, 26);
    EXPECT_EQ(Packet(), response);
    const std::vector<LinkEvent>& events = m_recording.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(NotifyRecorder::MessageOf(events[0]), NotifyRecorder::Sent);
    EXPECT_EQ(events[0].bytes, m_received) << "the command as it went out";
    EXPECT_EQ(NotifyRecorder::MessageOf(events[1]), NotifyRecorder::Received);
    EXPECT_EQ(events[1].fate, PacketFate::Taken);
    EXPECT_EQ(events[1].bytes, response);
    EXPECT_FALSE(m_link.m_failure);
}

// Answers addressed to hosts 5 and 6 are marked Foreign and reading continues. Only the third,
// addressed to HOST, is taken, so its result of 18 becomes PacketResult.
TEST_F(PacketExchange, AnswersForOtherHostsAreSkipped) {
    const auto answer = Concat({ResponseBytes(CMD_GET_STATUS, MODULE, 5, 0, {1}),
                                ResponseBytes(CMD_GET_STATUS, MODULE, 6, 0, {1}),
                                ResponseBytes(CMD_GET_STATUS, MODULE, HOST, 18)});
    ASSERT_TRUE(Exchange(CMD_GET_STATUS, answer));
    EXPECT_EQ(m_link.PacketResult(), 18);
    const std::vector<LinkEvent>& events = m_recording.Events();
    ASSERT_EQ(events.size(), 4u);  // one sent, three received
    EXPECT_EQ(events[1].fate, PacketFate::Foreign);
    EXPECT_EQ(events[1].bytes[PKT_DST_ID], 5);
    EXPECT_EQ(events[2].fate, PacketFate::Foreign);
    EXPECT_EQ(events[3].fate, PacketFate::Taken);
}

// A damaged answer fails the exchange at once; an answer to another command and a data packet are passed
// over, and with nothing else coming the exchange fails at its time-out.
TEST_F(PacketExchange, RejectedResponses) {
    // Shortened so the two cases that end in NoAnswer do not wait out a long default time-out.
    m_link.m_timeouts.defaultMs = 300;
    auto damaged = ResponseBytes(CMD_GET_STATUS, MODULE, HOST, 0);
    // Byte 24 is the low byte of the checksum, so the packet is whole but fails its check.
    damaged[24] ^= 0xFF;
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        LinkFailureKind failure;
        PacketFate fate;
    } cases[] = {
        {"answer to another command", ResponseBytes(CMD_GET_USER_COUNT, MODULE, HOST, 0),
         LinkFailureKind::NoAnswer, PacketFate::Stale},
        {"damaged checksum", damaged, LinkFailureKind::BadAnswer, PacketFate::Taken},
        {"data packet instead of a response",
         ResponseDataBytes(CMD_GET_STATUS, MODULE, HOST, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
         LinkFailureKind::NoAnswer, PacketFate::Stale},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing makes events[0] the Sent event and events[1] this case's answer every time
        // round.
        m_recording.Clear();
        EXPECT_FALSE(Exchange(CMD_GET_STATUS, c.answer));
        EXPECT_EQ(m_link.m_failure.kind, c.failure);
        const std::vector<LinkEvent>& events = m_recording.Events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].fate, c.fate);
        EXPECT_EQ(events[1].bytes, c.answer) << "read whole, so that nothing of it meets the next command";
    }
}

// The packet comes from 77 to 99, neither host nor module, yet it is taken. Its length field alone
// decides how much is read: 498 data bytes plus 12 framing bytes make 510.
TEST_F(PacketExchange, DataPacketIsReadByItsLengthWhateverItsAddress) {
    const auto data = ResponseDataBytes(CMD_UP_TEMPLATE, 77, 99, 0, std::vector<uint8_t>(498, 0x3C));
    const auto next = ResponseDataBytes(CMD_UP_TEMPLATE, 77, 99, 0, {1});
    m_pty.Send(Concat({data, next}));
    ASSERT_TRUE(ReceiveDataPacket(m_link, CMD_UP_TEMPLATE));
    EXPECT_EQ(m_link.m_packetLength, 510);
    EXPECT_EQ(Packet(), data);
    ASSERT_TRUE(ReceiveDataPacket(m_link, CMD_UP_TEMPLATE));  // the next packet was left on the line
    // The left-over packet has 1 data byte, so 12 + 1 = 13.
    EXPECT_EQ(m_link.m_packetLength, 13);
}

TEST_F(PacketExchange, DataPacketFailures) {
    MessageBoxCapture boxes;
    m_link.m_timeouts.dataReadMs = 1000;
    // A damaged packet is refused at once, without a box to show.
    auto damaged = ResponseDataBytes(CMD_UP_TEMPLATE, MODULE, HOST, 0, std::vector<uint8_t>(16, 'A'));
    // Flips the last byte, the high byte of the checksum.
    damaged.back() ^= 0xFF;
    // The comma operator writes the packet to the pty first, then reads it.
    EXPECT_FALSE((m_pty.Send(damaged), ReceiveDataPacket(m_link, CMD_UP_TEMPLATE)));
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::BadAnswer);
    EXPECT_EQ(m_link.m_failure.text, "");

    // A data packet of another command is passed over; nothing else comes within the time-out.
    auto wrongCode = ResponseDataBytes(CMD_GET_MODULE_SN, MODULE, HOST, 0, std::vector<uint8_t>(16, 'A'));
    EXPECT_FALSE((m_pty.Send(wrongCode), ReceiveDataPacket(m_link, CMD_UP_TEMPLATE)));
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::NoAnswer);
    ASSERT_FALSE(m_recording.Events().empty());
    EXPECT_EQ(m_recording.Events().back().fate, PacketFate::Stale);
    EXPECT_EQ(m_recording.Events().back().bytes, wrongCode);

    // A head announcing more data than the packet buffer holds: refused, nothing read into the buffer.
    std::vector<uint8_t> head = {0xA5, 0x5A, MODULE, HOST, CMD_UP_TEMPLATE, 0, 0xF7, 0xFF};
    m_pty.Send(head);
    m_pty.Send(std::vector<uint8_t>(300, 0xEE));
    EXPECT_FALSE(ReceiveDataPacket(m_link, CMD_UP_TEMPLATE));
    // Byte 8 is where the body would start, so a value other than 0xEE shows none of the filler
    // was copied in.
    EXPECT_NE(m_link.m_packetBuffer[8], 0xEE);
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::NoAnswer);
    EXPECT_EQ(m_link.m_failure.text, "Please check connection with device");
    EXPECT_EQ(m_link.m_failure.caption, "Err");
    EXPECT_EQ(m_link.m_failure.boxFlags, MB_OK | MB_ICONWARNING);

    // The largest length that fits is read in full.
    m_link.m_serialPort.Purge();
    const auto largest =
        ResponseDataBytes(CMD_UP_TEMPLATE, MODULE, HOST, 0, std::vector<uint8_t>(65524, 0x11));
    // Sent from a thread so that a write which fills the pty can drain while ReceiveDataPacket
    // reads.
    std::thread module([&] { m_pty.Send(largest); });
    EXPECT_TRUE(ReceiveDataPacket(m_link, CMD_UP_TEMPLATE));
    module.join();
    // 65524 data bytes plus 12 framing bytes give 65536.
    EXPECT_EQ(m_link.m_packetLength, 65536);
    // Failures only record their box text and flags; nothing is shown while the packet layer runs.
    EXPECT_TRUE(boxes.Boxes().empty()) << "the packet layer shows nothing itself";
}

TEST_F(PacketExchange, DataPacketTimeoutCarriesTheConnectionBox) {
    m_link.m_timeouts.dataReadMs = 300;
    // The head announces 100 bytes but only 2 follow, so the read can only end at its 300 ms
    // time-out.
    m_pty.Send({0xA5, 0x5A, MODULE, HOST, CMD_UP_TEMPLATE, 0, 100, 0, 0, 0});  // body never completes
    EXPECT_FALSE(ReceiveDataPacket(m_link, CMD_UP_TEMPLATE));
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::NoAnswer);
    EXPECT_EQ(m_link.m_failure.systemError, ERROR_TIMEOUT);
    EXPECT_EQ(m_link.m_failure.text, "Please check connection with device");
    EXPECT_EQ(m_link.m_failure.caption, "Err");
}

// On a closed port both sends fail the same way. Only the data-packet path records box text and a
// caption, and the command path keeps the driver's error code.
TEST_F(PacketExchange, ClosedPortFailsCommandsWithoutABoxAndDataPacketsWithOne) {
    m_link.m_serialPort.Close();
    MakeCommandPacket(m_link, CMD_TEST_CONNECTION, HOST, MODULE);
    EXPECT_FALSE(SendCommandPacket(m_link, CMD_TEST_CONNECTION, HOST, MODULE));
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::SendFailed);
    EXPECT_NE(m_link.m_failure.systemError, 0) << "the driver's reason";
    EXPECT_EQ(m_link.m_failure.text, "");
    const uint8_t sn[16] = {};
    MakeDataPacket(m_link, CMD_SET_MODULE_SN, HOST, MODULE, sn, sizeof(sn));
    EXPECT_FALSE(SendDataPacket(m_link, CMD_SET_MODULE_SN, HOST, MODULE));
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::SendFailed);
    EXPECT_EQ(m_link.m_failure.text, "Fail in sending a command packet !");
    EXPECT_EQ(m_link.m_failure.caption, "Communication Error");
    EXPECT_EQ(m_link.m_failure.boxFlags, MB_OK | MB_ICONWARNING);
}

// A response arriving in two pieces with a pause longer than the inter-byte interval: the current edition
// reads on until the packet is whole, the earlier one takes a single read and rejects the piece.
TEST_F(PacketExchange, ResponseInTwoPieces) {
    // Same scripted split for both editions: 12 bytes, a 120 ms pause, then the remaining 14
    // bytes.
    for (bool legacy : {false, true}) {
        m_link.m_bLegacy = legacy;
        const auto response = ResponseBytes(CMD_GET_EMPTY_ID, MODULE, HOST, 0, {3, 0});
        std::thread module([&] {
            m_pty.Receive(26, 2000);
            m_pty.Send(std::vector<uint8_t>(response.begin(), response.begin() + 12));
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            m_pty.Send(std::vector<uint8_t>(response.begin() + 12, response.end()));
        });
        MakeCommandPacket(m_link, CMD_GET_EMPTY_ID, HOST, MODULE);
        const bool accepted = SendCommandPacket(m_link, CMD_GET_EMPTY_ID, HOST, MODULE);
        module.join();
        // Only the current edition keeps reading until all 26 bytes arrive. The legacy edition's
        // single read sees 12 bytes and rejects them.
        EXPECT_EQ(accepted, !legacy);
        // In the legacy round the second piece arrives after the rejection; purging keeps it from
        // reaching the next round.
        m_link.m_serialPort.Purge();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace
