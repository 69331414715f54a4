/*
 * Checks simulated finger captures and the templates extracted from them. Captures depend only on
 * finger and capture index. Each enrolled finger matches its own live captures at the strictest
 * level, while distinct fingers stay below the loosest. Smeared captures and unusable images give
 * no template, and validity is checked against damaged copies.
 */
#include <gtest/gtest.h>

#include "sim/SimFinger.h"
#include "sim/SimModule.h"
#include "sim/SimTemplate.h"

namespace {

// Thirty fingers give 435 distinct pairs in the cross-check below.
constexpr uint32_t kFingers = 30;

// Extracts a template from an unsmeared capture. A failed extraction is reported with its finger,
// but the zero-initialized template is still returned.
SimTemplate Live(uint32_t finger, uint32_t capture) {
    SimTemplate t{};
    EXPECT_TRUE(ExtractTemplate(CaptureFinger(finger, capture, false), t)) << finger;
    return t;
}

TEST(SimFingers, CapturesAreDeterministic) {
    EXPECT_EQ(CaptureFinger(4, 2, false).pixels, CaptureFinger(4, 2, false).pixels);
    EXPECT_NE(CaptureFinger(4, 2, false).pixels, CaptureFinger(4, 3, false).pixels);
}

// Finger n is enrolled under ID n, and each of three fresh captures must then reach the level 5
// threshold.
TEST(SimFingers, EachFingerMatchesItsEnrollmentAtTheHighestLevel) {
    SimModule module;
    for (uint32_t finger = 1; finger <= kFingers; ++finger) {
        ASSERT_TRUE(module.EnrollFinger(static_cast<int>(finger), finger));
        SimTemplate enrolled;
        ASSERT_TRUE(module.GetTemplate(static_cast<int>(finger), enrolled));
        for (uint32_t capture = 0; capture < 3; ++capture) {
            EXPECT_GE(MatchScore(enrolled, Live(finger, capture)), MatchThreshold(5)) << finger;
        }
    }
}

TEST(SimFingers, DifferentFingersDoNotMatchAtTheLowestLevel) {
    std::vector<SimTemplate> live;
    for (uint32_t finger = 1; finger <= kFingers; ++finger) {
        live.push_back(Live(finger, 0));
    }
    for (uint32_t a = 0; a < kFingers; ++a) {
        for (uint32_t b = a + 1; b < kFingers; ++b) {
            EXPECT_LT(MatchScore(live[a], live[b]), MatchThreshold(1)) << a + 1 << " and " << b + 1;
        }
    }
}

TEST(SimFingers, SmearedCapturesGiveNoTemplate) {
    for (uint32_t finger = 1; finger <= 10; ++finger) {
        SimTemplate t;
        EXPECT_FALSE(ExtractTemplate(CaptureFinger(finger, 0, true), t)) << finger;
    }
}

// Each damaged copy changes one thing: the first byte, byte 4 set to more columns than the grid
// has, or one bit at 200 that the checksum catches. An intact template scores 100 against itself.
TEST(SimTemplates, ValidityCheck) {
    SimTemplate t = Live(1, 0);
    EXPECT_TRUE(IsValidTemplate(t.data()));
    SimTemplate bad = t;
    bad[0] = 'Z';
    EXPECT_FALSE(IsValidTemplate(bad.data()));
    bad = t;
    bad[4] = 21;
    EXPECT_FALSE(IsValidTemplate(bad.data())) << "more columns than the grid has";
    bad = t;
    bad[200] ^= 0x10;
    EXPECT_FALSE(IsValidTemplate(bad.data())) << "checksum";
    EXPECT_EQ(MatchScore(t, t), 100);
}

// No template comes from an empty image, an 11 by 11 image, a uniform grey one, or one whose pixel
// vector is shorter than width times height.
TEST(SimTemplates, ImagesTooSmallOrEmptyGiveNoTemplate) {
    SimTemplate t;
    EXPECT_FALSE(ExtractTemplate(SimImage(), t));
    SimImage tiny;
    tiny.width = 11;
    tiny.height = 11;
    tiny.pixels.assign(121, 0);
    EXPECT_FALSE(ExtractTemplate(tiny, t));
    SimImage flat;
    flat.width = 242;
    flat.height = 266;
    flat.pixels.assign(242 * 266, 128);
    EXPECT_FALSE(ExtractTemplate(flat, t));
    SimImage lying;
    lying.width = 242;
    lying.height = 266;
    lying.pixels.resize(10);
    EXPECT_FALSE(ExtractTemplate(lying, t)) << "fewer pixels than the size says";
}

}  // namespace
