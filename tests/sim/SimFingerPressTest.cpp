#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"

using namespace simtest;

namespace {

using Clock = std::chrono::steady_clock;

// Polls CaptureImage until the finger is captured; the time it took, or a minute when it never was.
std::chrono::milliseconds CaptureWithin(SimModule& module, std::chrono::milliseconds limit) {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < limit) {
        if (Ask(module, CMD_CAPTURE_IMAGE) == 0) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::minutes(1);
}

// A person told to lift the finger after each capture: every capture is a press of its own.
TEST(SimFingerPress, CapturedFingerLiftsAndLandsAgainAfterTheSensorDelay) {
    SimModule module;
    SimAutoPress press;
    press.fingerId = 4;
    press.afterSensorOnMs = 150;
    press.holdMs = 1000;
    press.liftOnCapture = true;
    module.SetAutoPress(press);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    for (int capture = 0; capture < 3; ++capture) {
        EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), ERR_FP_NOT_DETECTED) << "lifted before capture " << capture;
        const std::chrono::milliseconds took = CaptureWithin(module, std::chrono::seconds(3));
        EXPECT_GE(took.count(), 100) << capture;
        EXPECT_LT(took.count(), 3000) << capture;
    }
    EXPECT_EQ(module.CaptureCount(), 3u);
}

TEST(SimFingerPress, PeriodicFingerIsCapturedOncePerPress) {
    SimModule module;
    SimAutoPress press;
    press.everyMs = 300;
    press.holdMs = 250;
    press.liftOnCapture = true;
    module.SetAutoPress(press);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    ASSERT_LT(CaptureWithin(module, std::chrono::seconds(2)).count(), 2000);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), ERR_FP_NOT_DETECTED) << "the same press is not captured twice";
    EXPECT_GE(CaptureWithin(module, std::chrono::seconds(2)).count(), 40) << "the next period";
}

TEST(SimFingerPress, WithoutLiftingAHeldFingerIsCapturedAgain) {
    SimModule module;
    SimAutoPress press;
    press.afterSensorOnMs = 0;
    press.holdMs = 0;
    module.SetAutoPress(press);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
}

// Tests lay any picture on the sensor, of any size: Up Image then announces that size.
TEST(SimFingerPress, PressedPictureIsWhatTheSensorCaptures) {
    SimModule module;
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    SimImage picture;
    picture.width = 300;
    picture.height = 301;
    picture.pixels.assign(300 * 301, 0);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = static_cast<uint8_t>(i * 7);
    }
    module.PressImage(picture);
    EXPECT_TRUE(module.IsFingerOn());
    ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    EXPECT_EQ(module.CurrentImage().pixels, picture.pixels);
    const std::vector<Bytes> up = Send(module, Command(CMD_UP_IMAGE, {0}));
    ASSERT_EQ(Result(up), 0);
    EXPECT_EQ(Get16(up[0], 10), 300);
    EXPECT_EQ(Get16(up[0], 12), 301);
    module.LiftFinger();
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), ERR_FP_NOT_DETECTED);
    module.PressFinger(2);
    ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    EXPECT_EQ(module.CurrentImage().width, 242) << "a finger again";
}

}  // namespace
