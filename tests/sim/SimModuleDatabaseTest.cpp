/*
 * Checks the simulated module's template database through command packets. One table covers result
 * codes and returned values for status, counting, free and broken ID search, load, store, upload,
 * delete and verify. Other tests cover store refusals and the duplication check, range delete, the
 * enrolled-ID bitmap, the template upload and download round trip with its refusals, and an empty
 * database. Fixture tests start with finger 1 valid at ID 5 and a broken template at ID 7.
 */
#include <gtest/gtest.h>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"

using namespace simtest;

namespace {

// A module holding a template of finger 1 under ID 5 and a broken template under ID 7.
class SimDatabase : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test before its body if the seeding fails.
    void SetUp() override {
        ASSERT_TRUE(module.EnrollFinger(5, 1));
        ASSERT_TRUE(module.PlantBrokenTemplate(7));
    }
    SimModule module;
};

// One command with its payload and the result code expected back.
struct DatabaseCase {
    const char* name;
    uint16_t code;
    Bytes payload;
    int result;
    // Expected 16-bit values at offsets 10 and 12 (or the byte at 10 for statuses), -1 to skip.
    int value10;
    int value12;
};

// Worked values: counting IDs 1..3000 gives 2, because the broken template at 7 counts alongside
// 5. The first empty ID in 5..7 is 6. The broken search gives count 1 at offset 10 and ID 7 at
// offset 12.
TEST_F(SimDatabase, ResultCodesAndValues) {
    const DatabaseCase cases[] = {
        {"status enrolled", CMD_GET_STATUS, Words({5}), 0, 1, -1},
        {"status empty", CMD_GET_STATUS, Words({6}), 0, 0, -1},
        {"status broken", CMD_GET_STATUS, Words({7}), 0, 1, -1},
        {"status id 0", CMD_GET_STATUS, Words({0}), 29, -1, -1},
        {"status id 3001", CMD_GET_STATUS, Words({3001}), 29, -1, -1},
        {"user count all", CMD_GET_USER_COUNT, Words({1, 3000}), 0, 2, -1},
        {"user count none", CMD_GET_USER_COUNT, Words({6, 6}), 0, 0, -1},
        {"user count from 0", CMD_GET_USER_COUNT, Words({0, 5}), 29, -1, -1},
        {"user count reversed", CMD_GET_USER_COUNT, Words({10, 5}), 29, -1, -1},
        {"user count past capacity", CMD_GET_USER_COUNT, Words({1, 3001}), 29, -1, -1},
        {"empty id all", CMD_GET_EMPTY_ID, Words({1, 3000}), 0, 1, -1},
        {"empty id after 5", CMD_GET_EMPTY_ID, Words({5, 7}), 0, 6, -1},
        {"empty id none", CMD_GET_EMPTY_ID, Words({5, 5}), 21, -1, -1},
        {"broken all", CMD_GET_BROKEN_ID, Words({1, 3000}), 0, 1, 7},
        {"broken none", CMD_GET_BROKEN_ID, Words({1, 6}), 22, -1, -1},
        {"load enrolled", CMD_LOAD_TEMPLATE, Words({5, 0}), 0, -1, -1},
        {"load empty", CMD_LOAD_TEMPLATE, Words({6, 0}), 18, -1, -1},
        {"load broken", CMD_LOAD_TEMPLATE, Words({7, 0}), 23, -1, -1},
        {"load bad buffer", CMD_LOAD_TEMPLATE, Words({5, 3}), 38, -1, -1},
        {"load id 0", CMD_LOAD_TEMPLATE, Words({0, 0}), 29, -1, -1},
        {"store empty buffer", CMD_STORE_TEMPLATE, Words({6, 1}), 23, -1, -1},
        {"store bad buffer", CMD_STORE_TEMPLATE, Words({6, 3}), 38, -1, -1},
        {"store bad id", CMD_STORE_TEMPLATE, Words({3001, 0}), 29, -1, -1},
        {"up template empty buffer", CMD_UP_TEMPLATE, Words({2}), 23, -1, -1},
        {"up template bad buffer", CMD_UP_TEMPLATE, Words({3}), 38, -1, -1},
        {"delete one empty", CMD_DELETE_ID, Words({6, 6}), 18, -1, -1},
        {"delete empty range", CMD_DELETE_ID, Words({8, 20}), 20, -1, -1},
        {"delete bad range", CMD_DELETE_ID, Words({0, 3000}), 29, -1, -1},
        {"verify empty id", CMD_VERIFY, Words({6, 0}), 18, -1, -1},
        {"verify broken id", CMD_VERIFY, Words({7, 0}), 23, -1, -1},
        {"verify empty buffer", CMD_VERIFY, Words({5, 2}), 23, -1, -1},
    };
    // Each command here is answered by one response packet. A status is a single byte at offset
    // 10; other values are 16-bit.
    for (const DatabaseCase& c : cases) {
        const std::vector<Bytes> answers = Send(module, Command(c.code, c.payload));
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(Result(answers), c.result) << c.name;
        if (c.code == CMD_GET_STATUS && c.value10 >= 0) {
            EXPECT_EQ(answers[0][10], c.value10) << c.name;
        } else if (c.value10 >= 0) {
            EXPECT_EQ(Get16(answers[0], 10), c.value10) << c.name;
        }
        if (c.value12 >= 0) {
            EXPECT_EQ(Get16(answers[0], 12), c.value12) << c.name;
        }
    }
}

// With duplication checking off, the stored finger reaches the ID checks: ID 5 and the broken ID 7
// are both refused with 19, and the free ID 9 receives a copy equal to ID 5's template.
TEST_F(SimDatabase, StoreRefusesAnOccupiedIdAndStoresAnEmptyOne) {
    ASSERT_EQ(Ask(module, CMD_SET_PARAM, {PARAM_DUPLICATION_CHECK, 0, 0, 0, 0}), 0);
    ASSERT_EQ(Ask(module, CMD_LOAD_TEMPLATE, Words({5, 0})), 0);
    EXPECT_EQ(Ask(module, CMD_STORE_TEMPLATE, Words({5, 0})), 19);
    EXPECT_EQ(Ask(module, CMD_STORE_TEMPLATE, Words({7, 0})), 19);
    EXPECT_EQ(Ask(module, CMD_STORE_TEMPLATE, Words({9, 0})), 0);
    SimTemplate a, b;
    ASSERT_TRUE(module.GetTemplate(5, a));
    ASSERT_TRUE(module.GetTemplate(9, b));
    EXPECT_EQ(a, b);
}

// The check is on by default. Storing finger 1 again is refused with 24, the ID already holding it
// comes back at offset 10, and ID 9 stays empty.
TEST_F(SimDatabase, DuplicationCheckNamesTheIdHoldingTheFinger) {
    ASSERT_EQ(module.Params().duplicationCheck, 1u);
    ASSERT_EQ(Ask(module, CMD_LOAD_TEMPLATE, Words({5, 0})), 0);
    const std::vector<Bytes> answers = Send(module, Command(CMD_STORE_TEMPLATE, Words({9, 0})));
    ASSERT_EQ(Result(answers), 24);
    EXPECT_EQ(Get16(answers[0], 10), 5);
    EXPECT_EQ(module.TemplateState(9), SimSlot::Empty);
}

// The range 1..2999 takes both the valid 5 and the broken 7; ID 3000 lies outside it and is the
// only one left.
TEST_F(SimDatabase, DeleteRangeEmptiesEveryIdInIt) {
    ASSERT_TRUE(module.EnrollFinger(3000, 2));
    EXPECT_EQ(Ask(module, CMD_DELETE_ID, Words({1, 2999})), 0);
    EXPECT_EQ(module.TemplateState(5), SimSlot::Empty);
    EXPECT_EQ(module.TemplateState(7), SimSlot::Empty);
    EXPECT_EQ(module.TemplateState(3000), SimSlot::Valid);
    EXPECT_EQ(module.TemplateCount(), 1);
}

TEST_F(SimDatabase, EnrolledIdBitmap) {
    ASSERT_TRUE(module.EnrollFinger(3000, 2));
    const std::vector<Bytes> answers = Send(module, Command(CMD_GET_ENROLLED_ID_LIST));
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(Result(answers), 0);
    const uint16_t length = Get16(answers[0], 10);
    EXPECT_EQ(length, 376) << "one bit for each ID 0..3000";
    const Bytes& data = answers[1];
    ASSERT_EQ(data.size(), 10u + 2 + length);
    std::vector<int> ids;
    for (int i = 0; i < 8 * length; ++i) {
        if (data[10 + i / 8] & (1 << (i % 8))) {
            ids.push_back(i);
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{5, 7, 3000}));
}

// The upload's length field at offset 6 is 500, and bytes 10..507 equal the stored template. For
// the download, a 2-byte buffer number plus those 498 bytes make the 500 announced before the data
// packet.
TEST_F(SimDatabase, TemplateUpAndDownRoundTrip) {
    ASSERT_EQ(Ask(module, CMD_LOAD_TEMPLATE, Words({5, 1})), 0);
    const std::vector<Bytes> up = Send(module, Command(CMD_UP_TEMPLATE, Words({1})));
    ASSERT_EQ(up.size(), 2u);
    ASSERT_EQ(Get16(up[1], 6), 500);
    const Bytes tmpl(up[1].begin() + 10, up[1].begin() + 508);
    SimTemplate stored;
    ASSERT_TRUE(module.GetTemplate(5, stored));
    EXPECT_EQ(tmpl, Bytes(stored.begin(), stored.end()));

    Bytes down = Words({2});
    down.insert(down.end(), tmpl.begin(), tmpl.end());
    ASSERT_EQ(Ask(module, CMD_DOWN_TEMPLATE, Words({500})), 0);
    ASSERT_EQ(Result(Send(module, Data(CMD_DOWN_TEMPLATE, down))), 0);
    SimTemplate ram;
    ASSERT_TRUE(module.GetRamBuffer(2, ram));
    EXPECT_EQ(Bytes(ram.begin(), ram.end()), tmpl);
}

TEST_F(SimDatabase, DownTemplateRefusesBadDataAndBuffers) {
    struct Case {
        const char* name;
        Bytes payload;
        int result;
    };
    // Each payload starts with a 2-byte buffer number, so flipping template byte 100 means
    // touching offset 102.
    Bytes garbage = Words({0});
    garbage.resize(500, 0x11);
    Bytes badBuffer = Words({3});
    badBuffer.resize(500, 0);
    SimTemplate good;
    ASSERT_TRUE(module.GetTemplate(5, good));
    Bytes damaged = Words({0});
    damaged.insert(damaged.end(), good.begin(), good.end());
    damaged[2 + 100] ^= 0x01;
    const Case cases[] = {
        {"not a template", garbage, 23},
        {"bad checksum", damaged, 23},
        {"buffer 3", badBuffer, 38},
        {"short", Bytes(499, 0), 34},
    };
    // Each case announces 500 bytes again before its data packet. Afterwards buffer 0 must still
    // be empty, so no refused download stored anything.
    for (const Case& c : cases) {
        ASSERT_EQ(Ask(module, CMD_DOWN_TEMPLATE, Words({500})), 0) << c.name;
        EXPECT_EQ(Result(Send(module, Data(CMD_DOWN_TEMPLATE, c.payload))), c.result) << c.name;
    }
    SimTemplate ram;
    EXPECT_FALSE(module.GetRamBuffer(0, ram));
}

// With nothing enrolled, identify and delete both return 20, while counting still succeeds.
TEST(SimDatabaseEmpty, IdentifyWithNothingEnrolled) {
    SimModule module;
    module.PressFinger(1);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    ASSERT_EQ(Ask(module, CMD_GENERATE, Words({0})), 0);
    EXPECT_EQ(Ask(module, CMD_IDENTIFY, Words({0, 1, 3000})), 20);
    EXPECT_EQ(Ask(module, CMD_GET_USER_COUNT, Words({1, 3000})), 0);
    EXPECT_EQ(Ask(module, CMD_DELETE_ID, Words({1, 3000})), 20);
}

// IDs 0 and 3001 are refused by the accessors as they are by the commands. Zero bytes stored at ID
// 10 count as a broken template, and clearing it leaves the database empty.
TEST(SimDatabaseEmpty, TestAccessors) {
    SimModule module;
    SimTemplate t{};
    EXPECT_FALSE(module.SetTemplate(0, t));
    EXPECT_FALSE(module.PlantBrokenTemplate(3001));
    ASSERT_TRUE(module.SetTemplate(10, t));
    EXPECT_EQ(module.TemplateState(10), SimSlot::Broken) << "bytes that are no template count as broken";
    ASSERT_TRUE(module.ClearTemplate(10));
    EXPECT_EQ(module.TemplateCount(), 0);
}

}  // namespace
