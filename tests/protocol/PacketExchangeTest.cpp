#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/Edition.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "support/ModuleBytes.h"
#include "support/NotifyRecorder.h"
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
        ASSERT_EQ(g_serialPort.Open(m_pty.SlavePath().c_str(), 2048, 2048, true), 0);
        g_hwndNotify = &m_recorder;
    }
    void TearDown() override {
        g_hwndNotify = nullptr;
        g_serialPort.Close();
        g_edition = Edition::Whorlix;
    }

    // Sends a command while the module side answers with the given bytes after it has read the command.
    bool Exchange(uint16_t command, const std::vector<uint8_t>& answer) {
        std::thread module([&] {
            m_received = m_pty.Receive(26, 2000);
            m_pty.Send(answer);
        });
        MakeCommandPacket(command, HOST, MODULE);
        const bool accepted = SendCommandPacket(command, HOST, MODULE);
        module.join();
        return accepted;
    }

    std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }

    Pty m_pty;
    NotifyRecorder m_recorder;
    std::vector<uint8_t> m_received;
};

TEST_F(PacketExchange, CommandGoesOutFramedAndItsResponseIsAccepted) {
    const auto response = ResponseBytes(CMD_GET_USER_COUNT, MODULE, HOST, 0, {7, 0});
    ASSERT_TRUE(Exchange(CMD_GET_USER_COUNT, response));
    ASSERT_EQ(m_received.size(), 26u);
    EXPECT_EQ(m_received[0], 0x55);
    EXPECT_EQ(m_received[1], 0xAA);
    EXPECT_EQ(m_received[3], MODULE);
    EXPECT_EQ(g_packetLength, 26);
    EXPECT_EQ(std::vector<uint8_t>(g_packetBuffer, g_packetBuffer + 26), response);
    ASSERT_EQ(m_recorder.notes.size(), 2u);
    EXPECT_EQ(m_recorder.notes[0].message, WM_PACKET_SENT);
    EXPECT_EQ(m_recorder.notes[0].length, 26);
    EXPECT_EQ(m_recorder.notes[1].message, WM_PACKET_RECEIVED);
}

TEST_F(PacketExchange, AnswersForOtherHostsAreSkipped) {
    const auto answer = Concat({ResponseBytes(CMD_GET_STATUS, MODULE, 5, 0, {1}),
                                ResponseBytes(CMD_GET_STATUS, MODULE, 6, 0, {1}),
                                ResponseBytes(CMD_GET_STATUS, MODULE, HOST, 18)});
    ASSERT_TRUE(Exchange(CMD_GET_STATUS, answer));
    EXPECT_EQ(PacketResult(), 18);
    EXPECT_EQ(m_recorder.notes.size(), 4u);  // one sent, three received
}

TEST_F(PacketExchange, RejectedResponses) {
    auto damaged = ResponseBytes(CMD_GET_STATUS, MODULE, HOST, 0);
    damaged[24] ^= 0xFF;
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
    } cases[] = {
        {"answer to another command", ResponseBytes(CMD_GET_USER_COUNT, MODULE, HOST, 0)},
        {"damaged checksum", damaged},
        {"data packet instead of a response",
         ResponseDataBytes(CMD_GET_STATUS, MODULE, HOST, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Exchange(CMD_GET_STATUS, c.answer)) << c.name;
    }
}

TEST_F(PacketExchange, DataPacketIsReadByItsLengthWhateverItsAddress) {
    const auto data = ResponseDataBytes(CMD_UP_TEMPLATE, 77, 99, 0, std::vector<uint8_t>(498, 0x3C));
    const auto next = ResponseDataBytes(CMD_UP_TEMPLATE, 77, 99, 0, {1});
    m_pty.Send(Concat({data, next}));
    ASSERT_TRUE(ReceiveDataPacket(CMD_UP_TEMPLATE));
    EXPECT_EQ(g_packetLength, 510);
    EXPECT_EQ(std::vector<uint8_t>(g_packetBuffer, g_packetBuffer + 510), data);
    ASSERT_TRUE(ReceiveDataPacket(CMD_UP_TEMPLATE));  // the next packet was left on the line
    EXPECT_EQ(g_packetLength, 13);
}

TEST_F(PacketExchange, DataPacketFailures) {
    MessageBoxCapture boxes;
    auto wrongCode = ResponseDataBytes(CMD_GET_MODULE_SN, MODULE, HOST, 0, std::vector<uint8_t>(16, 'A'));
    EXPECT_FALSE((m_pty.Send(wrongCode), ReceiveDataPacket(CMD_UP_TEMPLATE)));
    EXPECT_TRUE(boxes.Boxes().empty()) << "a damaged packet is refused silently";

    // A head announcing more data than the packet buffer holds: refused, nothing read into the buffer.
    std::vector<uint8_t> head = {0xA5, 0x5A, MODULE, HOST, CMD_UP_TEMPLATE, 0, 0xF7, 0xFF};
    m_pty.Send(head);
    m_pty.Send(std::vector<uint8_t>(300, 0xEE));
    EXPECT_FALSE(ReceiveDataPacket(CMD_UP_TEMPLATE));
    EXPECT_NE(g_packetBuffer[8], 0xEE);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Please check connection with device");
    EXPECT_EQ(boxes.Boxes()[0].title, "Err");
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_OK | MB_ICONWARNING);

    // The largest length that fits is read in full.
    g_serialPort.Purge();
    const auto largest =
        ResponseDataBytes(CMD_UP_TEMPLATE, MODULE, HOST, 0, std::vector<uint8_t>(65524, 0x11));
    std::thread module([&] { m_pty.Send(largest); });
    EXPECT_TRUE(ReceiveDataPacket(CMD_UP_TEMPLATE));
    module.join();
    EXPECT_EQ(g_packetLength, 65536);
}

TEST_F(PacketExchange, DataPacketTimeoutShowsTheConnectionBox) {
    MessageBoxCapture boxes;
    m_pty.Send({0xA5, 0x5A, MODULE, HOST, CMD_UP_TEMPLATE, 0, 100, 0, 0, 0});  // body never completes
    EXPECT_FALSE(ReceiveDataPacket(CMD_UP_TEMPLATE));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Please check connection with device");
}

TEST_F(PacketExchange, ClosedPortFailsCommandsSilentlyAndDataPacketsWithABox) {
    MessageBoxCapture boxes;
    g_serialPort.Close();
    MakeCommandPacket(CMD_TEST_CONNECTION, HOST, MODULE);
    EXPECT_FALSE(SendCommandPacket(CMD_TEST_CONNECTION, HOST, MODULE));
    EXPECT_TRUE(boxes.Boxes().empty());
    const uint8_t sn[16] = {};
    MakeDataPacket(CMD_SET_MODULE_SN, HOST, MODULE, sn, sizeof(sn));
    EXPECT_FALSE(SendDataPacket(CMD_SET_MODULE_SN, HOST, MODULE));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Fail in sending a command packet !");
    EXPECT_EQ(boxes.Boxes()[0].title, "Communication Error");
}

// A response arriving in two pieces with a pause longer than the inter-byte interval: the current edition
// reads on until the packet is whole, the earlier one takes a single read and rejects the piece.
TEST_F(PacketExchange, ResponseInTwoPieces) {
    for (Edition edition : {Edition::Whorlix, Edition::Loopwell}) {
        g_edition = edition;
        const auto response = ResponseBytes(CMD_GET_EMPTY_ID, MODULE, HOST, 0, {3, 0});
        std::thread module([&] {
            m_pty.Receive(26, 2000);
            m_pty.Send(std::vector<uint8_t>(response.begin(), response.begin() + 12));
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            m_pty.Send(std::vector<uint8_t>(response.begin() + 12, response.end()));
        });
        MakeCommandPacket(CMD_GET_EMPTY_ID, HOST, MODULE);
        const bool accepted = SendCommandPacket(CMD_GET_EMPTY_ID, HOST, MODULE);
        module.join();
        EXPECT_EQ(accepted, edition == Edition::Whorlix);
        g_serialPort.Purge();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace
