#include <gtest/gtest.h>

#include <optional>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"
#include "support/TestSupport.h"

using namespace simtest;

namespace {

// Asks for a capture at every millisecond of virtual time until the finger is captured; the time that
// took, or nothing when the limit passed first.
std::optional<uint64_t> CaptureWithin(SimModule& module, VirtualTime& time, uint64_t limitMs) {
    const uint64_t start = time.Elapsed();
    for (;;) {
        if (Ask(module, CMD_CAPTURE_IMAGE) == 0) {
            return time.Elapsed() - start;
        }
        if (time.Elapsed() - start >= limitMs) {
            return std::nullopt;
        }
        time.Advance(1);
    }
}

// A person told to lift the finger after each capture: every capture is a press of its own, which lands
// the sensor delay after the last capture.
TEST(SimFingerPress, CapturedFingerLiftsAndLandsAgainAfterTheSensorDelay) {
    VirtualTime time;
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
        EXPECT_EQ(CaptureWithin(module, time, 3000), std::optional<uint64_t>(150)) << capture;
    }
    EXPECT_EQ(module.CaptureCount(), 3u);
}

// A finger nobody captures stays for its hold time, then lifts until the sensor is switched on again.
TEST(SimFingerPress, UncapturedFingerLiftsAfterItsHoldTime) {
    VirtualTime time;
    SimModule module;
    SimAutoPress press;
    press.afterSensorOnMs = 150;
    press.holdMs = 1000;
    module.SetAutoPress(press);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    const struct {
        uint64_t advanceMs;
        bool on;
    } steps[] = {{149, false}, {1, true}, {999, true}, {1, false}, {5000, false}};
    for (const auto& step : steps) {
        time.Advance(step.advanceMs);
        EXPECT_EQ(module.IsFingerOn(), step.on) << time.Elapsed();
    }
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({0})), 0);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    time.Advance(150);
    EXPECT_TRUE(module.IsFingerOn()) << "the sensor switched on again";
}

TEST(SimFingerPress, PeriodicFingerIsCapturedOncePerPress) {
    VirtualTime time;
    SimModule module;
    SimAutoPress press;
    press.everyMs = 300;
    press.holdMs = 250;
    press.liftOnCapture = true;
    module.SetAutoPress(press);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    EXPECT_EQ(CaptureWithin(module, time, 2000), std::optional<uint64_t>(300)) << "the first period";
    EXPECT_EQ(Ask(module, CMD_CAPTURE_IMAGE), ERR_FP_NOT_DETECTED) << "the same press is not captured twice";
    EXPECT_EQ(CaptureWithin(module, time, 2000), std::optional<uint64_t>(300)) << "the next period";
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
