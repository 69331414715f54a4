/*
 * Drives a simulated fingerprint module through capture, template generation, merge, store,
 * verify, identify, match and image round trips, checking the result code of each answer. The
 * SimMatching fixture switches the sensor on before every test, so a capture fails only when no
 * finger is pressed. Take presses, captures, lifts and generates into one RAM buffer. Enroll
 * chains three Takes into buffers 0 to 2, then merges and stores them. The fixture's VirtualTime
 * member is declared before the module, so it is built first; the auto-press test moves it with
 * Advance.
 */
#include <gtest/gtest.h>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"
#include "support/TestSupport.h"

using namespace simtest;

namespace {

class SimMatching : public ::testing::Test {
protected:
    // ASSERT_EQ inside SetUp ends the test before its body runs if switching the sensor on fails.
    void SetUp() override { ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0); }

    // Captures the finger and makes its template in the RAM buffer; the Generate result.
    int Take(uint32_t finger, uint16_t buffer, bool smeared = false) {
        // Generate runs after the lift, and Take still returns 0 for a clean capture, so Generate
        // works from the captured image rather than the live finger.
        module.PressFinger(finger, smeared);
        const int captured = Ask(module, CMD_CAPTURE_IMAGE);
        module.LiftFinger();
        // A failed capture's code is returned as it is and Generate is skipped, so a non-zero
        // result can come from either step.
        return captured != 0 ? captured : Ask(module, CMD_GENERATE, Words({buffer}));
    }

    // Enrolls the finger under the ID the way the host does: three captures, merge, store.
    void Enroll(uint32_t finger, uint16_t id) {
        // Fills buffers 0, 1 and 2, the three that the merge below reads.
        for (uint16_t k = 0; k < 3; ++k) {
            ASSERT_EQ(Take(finger, k), 0);
        }
        // The last byte is how many buffers to merge. MergeRefusals shows 2 merging buffers 0 and
        // 1, and 3 failing when buffer 2 is empty.
        ASSERT_EQ(Ask(module, CMD_MERGE, {0, 0, 3}), 0);
        ASSERT_EQ(Ask(module, CMD_STORE_TEMPLATE, Words({id, 0})), 0);
    }

    // The finger timer runs on it.
    VirtualTime time;
    SimModule module;
};

TEST_F(SimMatching, CaptureNeedsTheSensorAndAFinger) {
    // The sensor is on but no finger is pressed, so the capture is refused. The same call succeeds
    // once PressFinger has run.
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 40);
    std::vector<Bytes> press = Send(module, Command(CMD_IS_PRESS_FINGER));
    ASSERT_EQ(Result(press), 0);
    // Byte 10 of the Is Press Finger answer holds the press flag: 0 before the press and 1 after
    // it.
    EXPECT_EQ(press[0][10], 0);
    module.PressFinger(1);
    press = Send(module, Command(CMD_IS_PRESS_FINGER));
    EXPECT_EQ(press[0][10], 1);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    EXPECT_EQ(module.CaptureCount(), 1u);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({0})), 0);
    // With the sensor off, both capture and the press query answer 39, whether or not a finger is
    // pressed.
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 39) << "sensor off";
    EXPECT_EQ(Ask(module, CMD_IS_PRESS_FINGER), 39);
    // Buffer 3 is past the three RAM buffers. Merge, Identify and Match answer the same 38 for
    // buffer numbers 3 and 5.
    EXPECT_EQ(Ask(module, CMD_GENERATE, Words({3})), 38);
}

TEST_F(SimMatching, TwoCapturesOfAFingerDiffer) {
    module.PressFinger(1);
    ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    // The image is copied before the second capture replaces it, so the two captures can be
    // compared.
    const SimImage first = module.CurrentImage();
    ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    EXPECT_NE(module.CurrentImage().pixels, first.pixels);
    EXPECT_EQ(first.width, 242);
    EXPECT_EQ(first.height, 266);
}

TEST_F(SimMatching, EnrolledFingerVerifiesAndIdentifiesOthersDoNot) {
    Enroll(3, 1);
    Enroll(8, 2);
    // Puts a live capture of the enrolled finger 3 into buffer 0. Verify and Identify below
    // compare against that buffer.
    ASSERT_EQ(Take(3, 0), 0);
    // The payload is the ID to check (1) followed by the buffer (0).
    std::vector<Bytes> answers = Send(module, Command(CMD_VERIFY, Words({1, 0})));
    EXPECT_EQ(Result(answers), 0);
    EXPECT_EQ(answers[0][12], 0) << "auto learn is off";
    // The payload is the buffer, then the first and last ID of the range searched, here 1 to 3000.
    // The ID found comes back at offset 10.
    answers = Send(module, Command(CMD_IDENTIFY, Words({0, 1, 3000})));
    ASSERT_EQ(Result(answers), 0);
    EXPECT_EQ(Get16(answers[0], 10), 1);
    EXPECT_EQ(Ask(module, CMD_VERIFY, Words({2, 0})), 16);
    // The range 2 to 3000 holds only finger 8, so the live finger 3 finds nothing there.
    EXPECT_EQ(Ask(module, CMD_IDENTIFY, Words({0, 2, 3000})), 17) << "range without ID 1";

    // Finger 4 was never enrolled, so every comparison below fails.
    ASSERT_EQ(Take(4, 0), 0);
    EXPECT_EQ(Ask(module, CMD_VERIFY, Words({1, 0})), 16);
    EXPECT_EQ(Ask(module, CMD_IDENTIFY, Words({0, 1, 3000})), 17);
    // A range starting at ID 0 is refused with 29 before any search. A buffer of 3 is refused with
    // 38.
    EXPECT_EQ(Ask(module, CMD_IDENTIFY, Words({0, 0, 3000})), 29);
    EXPECT_EQ(Ask(module, CMD_IDENTIFY, Words({3, 1, 3000})), 38);
}

TEST_F(SimMatching, VerifyGivesTheLearnResultOnFailureToo) {
    Enroll(3, 1);
    ASSERT_EQ(Take(5, 0), 0);
    const std::vector<Bytes> answers = Send(module, Command(CMD_VERIFY, Words({1, 0})));
    // The learn-result byte at offset 12 is still filled in when Verify fails.
    ASSERT_EQ(Result(answers), 16);
    EXPECT_EQ(answers[0][12], 0);
}

TEST_F(SimMatching, MatchComparesTwoRamBuffers) {
    Enroll(3, 1);
    // Loads stored ID 1 into buffer 0, so Match compares the stored template with the live capture
    // in buffer 1.
    ASSERT_EQ(Ask(module, CMD_LOAD_TEMPLATE, Words({1, 0})), 0);
    ASSERT_EQ(Take(3, 1), 0);
    std::vector<Bytes> answers = Send(module, Command(CMD_MATCH, Words({0, 1})));
    ASSERT_EQ(Result(answers), 0);
    // Byte 10 holds the score, which is expected to reach at least 55.
    EXPECT_GE(answers[0][10], 55) << "the score, at least the default level's threshold";
    // Replaces buffer 1 with finger 9, which was never enrolled, so the same Match now fails with
    // 16.
    ASSERT_EQ(Take(9, 1), 0);
    EXPECT_EQ(Ask(module, CMD_MATCH, Words({0, 1})), 16);
    EXPECT_EQ(Ask(module, CMD_MATCH, Words({0, 5})), 38);
    SimModule fresh;
    // A fresh module without the fixture's setup has nothing in its buffers, so Match answers 23.
    EXPECT_EQ(Ask(fresh, CMD_MATCH, Words({0, 1})), 23) << "empty buffers";
}

TEST_F(SimMatching, SmearedCaptureIsBadQuality) {
    EXPECT_EQ(Take(3, 0, true), 25);
    SimTemplate ram;
    // The refused Generate leaves buffer 0 empty.
    EXPECT_FALSE(module.GetRamBuffer(0, ram));
    EXPECT_EQ(Take(3, 0), 0) << "the next clean capture works";
}

TEST_F(SimMatching, MergeRefusals) {
    ASSERT_EQ(Take(3, 0), 0);
    ASSERT_EQ(Take(4, 1), 0);
    // Buffers 0 and 1 hold fingers 3 and 4, which cannot merge into one template.
    EXPECT_EQ(Ask(module, CMD_MERGE, {0, 0, 2}), 26) << "two different fingers";
    EXPECT_EQ(Ask(module, CMD_MERGE, {0, 0, 3}), 23) << "buffer 2 is empty";
    EXPECT_EQ(Ask(module, CMD_MERGE, {0, 0, 0}), 37);
    EXPECT_EQ(Ask(module, CMD_MERGE, {0, 0, 4}), 37);
    EXPECT_EQ(Ask(module, CMD_MERGE, {1, 0, 3}), 37);
    EXPECT_EQ(Ask(module, CMD_MERGE, {3, 0, 1}), 38);
}

TEST_F(SimMatching, DuplicateEnrollmentIsCaughtWhenTheCheckIsOn) {
    Enroll(6, 10);
    for (uint16_t k = 0; k < 3; ++k) {
        // A second set of templates of the same finger 6, to be stored under a new ID.
        ASSERT_EQ(Take(6, k), 0);
    }
    ASSERT_EQ(Ask(module, CMD_MERGE, {0, 0, 3}), 0);
    const std::vector<Bytes> answers = Send(module, Command(CMD_STORE_TEMPLATE, Words({11, 0})));
    ASSERT_EQ(Result(answers), 24);
    // The duplicate refusal names, at offset 10, the ID that already holds the finger.
    EXPECT_EQ(Get16(answers[0], 10), 10);
    // The value is 4 bytes after the type, little endian, so 0 turns the check off.
    ASSERT_EQ(Ask(module, CMD_SET_PARAM, {PARAM_DUPLICATION_CHECK, 0, 0, 0, 0}), 0);
    EXPECT_EQ(Ask(module, CMD_STORE_TEMPLATE, Words({11, 0})), 0);
}

// What the host does with Up Image, a BMP file and Identify Image: the image comes back and still
// matches the finger it shows.
TEST_F(SimMatching, UploadedImageSentBackMatchesTheLiveFinger) {
    Enroll(7, 1);
    // Type 0 uploads the full image and type 1 the quarter image.
    for (uint8_t type : {0, 1}) {
        module.PressFinger(7);
        ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
        const std::vector<Bytes> up = Send(module, Command(CMD_UP_IMAGE, {type}));
        ASSERT_EQ(Result(up), 0);
        const int width = Get16(up[0], 10);
        const int height = Get16(up[0], 12);
        Bytes pixels;
        for (size_t k = 1; k < up.size(); ++k) {
            // Each data packet carries 12 bytes ahead of its pixels and a 2-byte checksum at the
            // end; only the pixels between them are kept.
            pixels.insert(pixels.end(), up[k].begin() + 12, up[k].end() - 2);
        }
        int sentWidth = width;
        int sentHeight = height;
        if (type == 1) {
            // The host shows a Quarter image doubled in both directions.
            Bytes doubled(static_cast<size_t>(4 * width * height));
            // Each quarter pixel fills a 2 by 2 block. For example, doubled pixel (x 5, y 3) reads
            // quarter pixel ((3 / 2) * width + 5 / 2), that is row 1, column 2.
            for (int y = 0; y < 2 * height; ++y) {
                for (int x = 0; x < 2 * width; ++x) {
                    doubled[static_cast<size_t>(y * 2 * width + x)] =
                        pixels[static_cast<size_t>((y / 2) * width + x / 2)];
                }
            }
            pixels = doubled;
            sentWidth *= 2;
            sentHeight *= 2;
        }
        ASSERT_EQ(Ask(module, CMD_DOWN_IMAGE,
                      Words({static_cast<uint16_t>(sentWidth), static_cast<uint16_t>(sentHeight)})),
                  0);
        // Pixels go in chunks of 496, each led by its 16-bit chunk index starting at 0. A 242 by
        // 266 image of 64372 pixels takes 130 chunks, and the last one holds 388.
        for (size_t at = 0, index = 0; at < pixels.size(); at += 496, ++index) {
            Bytes payload = Words({static_cast<uint16_t>(index)});
            payload.insert(payload.end(), pixels.begin() + at,
                           pixels.begin() + std::min(pixels.size(), at + 496));
            ASSERT_EQ(Result(Send(module, Data(CMD_DOWN_IMAGE, payload))), 0);
        }
        // Generate works from the downloaded image, and Identify then has to find the enrolled
        // finger 7 under ID 1.
        ASSERT_EQ(Ask(module, CMD_GENERATE, Words({0})), 0) << int(type);
        const std::vector<Bytes> answers = Send(module, Command(CMD_IDENTIFY, Words({0, 1, 3000})));
        ASSERT_EQ(Result(answers), 0) << int(type);
        EXPECT_EQ(Get16(answers[0], 10), 1);
    }
}

TEST_F(SimMatching, AutomaticPressAfterTheSensorIsSwitchedOn) {
    // The sensor is switched off first, so the switch-on below starts the 300 ms auto-press delay.
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({0})), 0);
    SimAutoPress press;
    press.fingerId = 2;
    press.afterSensorOnMs = 300;
    press.holdMs = 0;
    module.SetAutoPress(press);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 40) << "not yet";
    // At 299 ms the press has not happened yet; 1 ms more reaches the 300 ms delay exactly.
    time.Advance(299);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 40) << "a moment before";
    time.Advance(1);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    // With holdMs at 0, the finger stays on after a long wait and goes away only when the sensor
    // is switched off.
    time.Advance(60000);
    EXPECT_TRUE(module.IsFingerOn());
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({0})), 0);
    EXPECT_FALSE(module.IsFingerOn()) << "the press lasts until the sensor goes off";
}

}  // namespace
