/*
 * Drives CCommunication over a pseudo-terminal whose far end is scripted by hand. Each test builds
 * raw module bytes with ResponseBytes and ResponseDataBytes and queues them on a helper thread
 * with AnswerNextCommand. It then makes one call on the link and joins the thread with Finish. The
 * answers cover a bitmap shorter than announced, an image of no pixels, a data packet too short
 * for its pixels, and a module error between data packets.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "support/ModuleBytes.h"
#include "support/Pty.h"
#include "support/SimLink.h"

namespace {

// Answers no sound module gives, played byte for byte on the far side of a pseudo-terminal.
class CommunicationAnswers : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.IsValid());
        ASSERT_EQ(m_link.OpenConnection(COMM_MODE_SERIAL, m_pty.SlavePath(), 4, 0, 1), OPEN_OK);
        m_link.SetProgressWindow(&m_progress);
    }
    void TearDown() override { m_link.CloseConnection(); }

    // The module side: waits for the command, then sends the answer.
    void AnswerNextCommand(std::vector<uint8_t> answer) {
        m_pty.Join();
        // Finish must run before the next AnswerNextCommand, because move-assigning a new
        // std::thread over one that is still joinable ends the program with std::terminate.
        m_module = std::thread([this, answer = std::move(answer)] {
            // Reading before sending keeps the answer from reaching the link before its command
            // has been written.
            m_pty.Receive(26, 2000);
            m_pty.Send(answer);
        });
    }
    void Finish() {
        if (m_module.joinable()) {
            m_module.join();
        }
    }

    static std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    Pty m_pty;
    CCommunication m_link;
    ProgressRecorder m_progress;
    std::thread m_module;
};

TEST_F(CommunicationAnswers, EnrolledListSkipsIdZeroStopsAtTheCapacityAndTrustsNoLength) {
    // Bits 0, 1, 2, 5 and 8: IDs 1, 2, 5, 8 (ID 0 is never reported). The response announces 100 bitmap
    // bytes, the data packet carries 2.
    const auto answer = Concat(ResponseBytes(CMD_GET_ENROLLED_ID_LIST, 1, 0, 0, {100, 0}),
                               ResponseDataBytes(CMD_GET_ENROLLED_ID_LIST, 1, 0, 0, {0x27, 0x01}));
    const struct {
        int capacity;
        std::vector<int> ids;
    } cases[] = {{3000, {1, 2, 5, 8}}, {5, {1, 2, 5}}, {4, {1, 2}}};
    // 0x27 is 00100111, which sets bits 0, 1, 2 and 5, and 0x01 in the second byte sets bit 8.
    // Capacity 5 keeps ID 5 but drops 8, and capacity 4 drops 5, so only IDs not above m_nFpCount
    // are listed.
    for (const auto& c : cases) {
        m_link.m_nFpCount = c.capacity;
        AnswerNextCommand(answer);
        int ids[5000];
        int count = -1;
        EXPECT_EQ(m_link.GetEnrolledIdList(&count, ids, 5000), 0);
        Finish();
        EXPECT_EQ(std::vector<int>(ids, ids + count), c.ids) << c.capacity;
    }
}

TEST_F(CommunicationAnswers, ImageOfNoPixelsNeedsNoDataPacket) {
    // Width and height are little-endian 16-bit fields: {0, 0} is width 0, and {10, 1} is 10 + 256
    // = 266.
    AnswerNextCommand(ResponseBytes(CMD_UP_IMAGE, 1, 0, 0, {0, 0, 10, 1}));
    uint8_t pixel = 0x42;
    int width = -1, height = -1;
    EXPECT_EQ(m_link.UpImage(0, &pixel, 1, &width, &height), 0);
    Finish();
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 266);
    // The untouched pixel and the empty progress list show the link read nothing more once the
    // size came to zero pixels.
    EXPECT_EQ(pixel, 0x42);
    EXPECT_TRUE(m_progress.steps.empty());
}

TEST_F(CommunicationAnswers, ImageChunkShorterThanItsShareIsRefused) {
    // 10 × 10 pixels announced, but the one data packet carries only 20 of them.
    const auto answer = Concat(ResponseBytes(CMD_UP_IMAGE, 1, 0, 0, {10, 0, 10, 0}),
                               ResponseDataBytes(CMD_UP_IMAGE, 1, 0, 0, std::vector<uint8_t>(22, 7)));
    AnswerNextCommand(answer);
    std::vector<uint8_t> image(100, 0);
    int width = -1, height = -1;
    EXPECT_EQ(m_link.UpImage(0, image.data(), 100, &width, &height), COMM_FAILED);
    Finish();
    // Width keeps its preset -1, so no size is reported when the pixel data is refused.
    EXPECT_EQ(width, -1);
}

TEST_F(CommunicationAnswers, ModuleResultInTheMiddleOfAnUploadIsReturned) {
    std::vector<uint8_t> answer = ResponseBytes(CMD_UP_IMAGE, 1, 0, 0, {0xE8, 0x03, 1, 0});  // 1000 × 1
    answer = Concat(answer, ResponseDataBytes(CMD_UP_IMAGE, 1, 0, 0, std::vector<uint8_t>(498, 1)));
    answer = Concat(answer, ResponseDataBytes(CMD_UP_IMAGE, 1, 0, ERR_MEMORY));
    AnswerNextCommand(answer);
    std::vector<uint8_t> image(1000, 0);
    int width = -1, height = -1;
    EXPECT_EQ(m_link.UpImage(0, image.data(), 1000, &width, &height), ERR_MEMORY);
    Finish();
    // 49 is 496 × 100 / 1000 in integer arithmetic. That is the first packet's share of the 1000
    // pixels, recorded before the second packet's ERR_MEMORY ends the upload.
    EXPECT_EQ(m_progress.Percents(), std::vector<int>{49});
}

}  // namespace
