#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Edition.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"

namespace {

uint32_t ByteSum(const uint8_t* bytes, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

TEST(PacketFraming, CommandPacketWithoutPayload) {
    g_packetBuffer[500] = 0x77;  // framing a command wipes what the last exchange left
    ASSERT_TRUE(MakeCommandPacket(CMD_GET_USER_COUNT, 0x12, 0x34));
    EXPECT_EQ(g_packetLength, 26);
    const uint8_t head[] = {0x55, 0xAA, 0x12, 0x34, 0x48, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(g_packetBuffer, head, sizeof(head)), 0);
    for (int i = 8; i < 24; ++i) {
        EXPECT_EQ(g_packetBuffer[i], 0) << i;
    }
    const uint16_t expected = 0x55 + 0xAA + 0x12 + 0x34 + 0x48;
    EXPECT_EQ(GetU16(g_packetBuffer + 24), expected);
    EXPECT_EQ(g_packetBuffer[500], 0);
}

TEST(PacketFraming, CommandPacketWithPayload) {
    const uint8_t payload[] = {0x01, 0x00, 0xB8, 0x0B};
    ASSERT_TRUE(MakeCommandPacket(CMD_DELETE_ID, 0, 1, payload, sizeof(payload)));
    EXPECT_EQ(GetU16(g_packetBuffer + 6), 4);
    EXPECT_EQ(std::memcmp(g_packetBuffer + 8, payload, sizeof(payload)), 0);
    EXPECT_EQ(GetU16(g_packetBuffer + 24), static_cast<uint16_t>(ByteSum(g_packetBuffer, 24)));
    EXPECT_TRUE(CheckPacket(g_packetBuffer, 26, PREFIX_COMMAND, CMD_DELETE_ID));
}

TEST(PacketFraming, CommandPayloadOverSixteenBytesIsRefused) {
    uint8_t payload[17] = {};
    std::memset(g_packetBuffer + 8, 0xEE, 64);
    EXPECT_FALSE(MakeCommandPacket(CMD_SET_PARAM, 0, 1, payload, sizeof(payload)));
    EXPECT_EQ(g_packetLength, 0);
    for (int i = 8; i < 72; ++i) {
        ASSERT_EQ(g_packetBuffer[i], 0) << i;
    }
    EXPECT_TRUE(MakeCommandPacket(CMD_SET_PARAM, 0, 1, payload, 16));
}

struct DataCase {
    uint16_t length;
    uint8_t fill;
};

class DataPacketFraming : public testing::TestWithParam<DataCase> {};

TEST_P(DataPacketFraming, ChecksumCoversHeaderAndDataOnly) {
    const DataCase c = GetParam();
    std::vector<uint8_t> payload(c.length, c.fill);
    std::memset(g_packetBuffer, 0xCC, 1024);  // a data packet does not clear the buffer
    ASSERT_TRUE(MakeDataPacket(CMD_DOWN_TEMPLATE, 3, 4, payload.data(), c.length));
    EXPECT_EQ(g_packetLength, c.length + 10);
    EXPECT_EQ(GetU16(g_packetBuffer), PREFIX_COMMAND_DATA);
    const uint32_t header = 0x5A + 0xA5 + 3 + 4 + 0x43 + (c.length & 0xFF) + (c.length >> 8);
    const uint16_t expected = static_cast<uint16_t>(header + static_cast<uint32_t>(c.length) * c.fill);
    EXPECT_EQ(GetU16(g_packetBuffer + 8 + c.length), expected);
    if (10 + c.length < 1024) {
        EXPECT_EQ(g_packetBuffer[10 + c.length], 0xCC);
    }
    EXPECT_TRUE(CheckPacket(g_packetBuffer, g_packetLength, PREFIX_COMMAND_DATA, CMD_DOWN_TEMPLATE));
}

// Empty, odd length (checksum at an odd offset), and a sum that wraps past 65535.
INSTANTIATE_TEST_SUITE_P(Lengths, DataPacketFraming,
                         testing::Values(DataCase{0, 0}, DataCase{7, 0x11}, DataCase{512, 0xFF},
                                         DataCase{65526, 0x80}));

TEST(PacketFraming, DataPayloadLargerThanTheBufferIsRefused) {
    std::vector<uint8_t> payload(65527, 1);
    EXPECT_FALSE(MakeDataPacket(CMD_UPGRADE_FIRMWARE, 0, 1, payload.data(), 65527));
    EXPECT_EQ(g_packetLength, 0);
}

struct CheckCase {
    const char* name;
    int offset;  // byte to change, -1 for none
    uint16_t prefix;
    uint16_t command;
    int size;
    bool accepted;
};

TEST(PacketFraming, CheckPacketCases) {
    const CheckCase cases[] = {
        {"sound", -1, PREFIX_COMMAND, CMD_GET_STATUS, 26, true},
        {"other prefix", -1, PREFIX_RESPONSE, CMD_GET_STATUS, 26, false},
        {"other command", -1, PREFIX_COMMAND, CMD_GET_EMPTY_ID, 26, false},
        {"damaged data", 9, PREFIX_COMMAND, CMD_GET_STATUS, 26, false},
        {"damaged checksum", 25, PREFIX_COMMAND, CMD_GET_STATUS, 26, false},
        {"too short to hold a packet", -1, PREFIX_COMMAND, CMD_GET_STATUS, 9, false},
    };
    for (const CheckCase& c : cases) {
        const uint8_t payload[] = {5, 0};
        MakeCommandPacket(CMD_GET_STATUS, 0, 1, payload, 2);
        if (c.offset >= 0) {
            g_packetBuffer[c.offset] ^= 0x01;
        }
        EXPECT_EQ(CheckPacket(g_packetBuffer, c.size, c.prefix, c.command), c.accepted) << c.name;
    }
}

TEST(PacketFraming, ChangedDestinationWithMatchingChecksumIsAccepted) {
    MakeCommandPacket(CMD_GET_STATUS, 0, 1);
    g_packetBuffer[3] = 9;
    PutU16(g_packetBuffer + 24, static_cast<uint16_t>(ByteSum(g_packetBuffer, 24)));
    EXPECT_TRUE(CheckPacket(g_packetBuffer, 26, PREFIX_COMMAND, CMD_GET_STATUS));
}

TEST(PacketFraming, ResponseTimeoutsPerCommand) {
    struct {
        Edition edition;
        uint16_t command;
        uint32_t timeout;
    } const cases[] = {
        {Edition::Whorlix, CMD_TEST_CONNECTION, 2000},  {Edition::Whorlix, CMD_ADJUST_SENSOR, 30000},
        {Edition::Whorlix, CMD_VERIFY, 5000},           {Edition::Whorlix, CMD_UP_IMAGE, 5000},
        {Edition::Loopwell, CMD_TEST_CONNECTION, 2000}, {Edition::Loopwell, CMD_ADJUST_SENSOR, 5000},
        {Edition::Loopwell, CMD_GET_ID_NOTE, 5000},
    };
    for (const auto& c : cases) {
        g_edition = c.edition;
        EXPECT_EQ(ResponseTimeoutMs(c.command), c.timeout) << c.command;
    }
    g_edition = Edition::Whorlix;
}

}  // namespace
