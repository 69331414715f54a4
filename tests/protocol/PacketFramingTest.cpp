/*
 * Checks how command and data packets are framed into the link's packet buffer and how CheckPacket
 * validates them. A command packet is always 26 bytes: an 8-byte head (prefix, source,
 * destination, command, length), up to 16 payload bytes zero-padded, and a 16-bit byte-sum
 * checksum at offset 24. A data packet is the head, the data and the checksum, so its length is
 * the data length plus 10, with the checksum right after the data. Oversized payloads are refused
 * with FrameRefused and a zero length. The last test checks how ResponseTimeoutMs picks a time-out
 * by command, edition and whether the link carries its own time-outs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"

namespace {

// Sums into 32 bits with no wrap; callers truncate to 16 bits to match the packet checksum.
uint32_t ByteSum(const uint8_t* bytes, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

// Framing writes into the link's packet buffer.
class PacketFraming : public testing::Test {
protected:
    LinkState m_link;
};

TEST_F(PacketFraming, CommandPacketWithoutPayload) {
    m_link.m_packetBuffer[500] = 0x77;  // framing a command wipes what the last exchange left
    ASSERT_TRUE(MakeCommandPacket(m_link, CMD_GET_USER_COUNT, 0x12, 0x34));
    EXPECT_EQ(m_link.m_packetLength, 26);
    // Prefix bytes, then source 0x12, destination 0x34, command 0x48 with a zero high byte, then a
    // length of 0.
    const uint8_t head[] = {0x55, 0xAA, 0x12, 0x34, 0x48, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(m_link.m_packetBuffer, head, sizeof(head)), 0);
    for (int i = 8; i < 24; ++i) {
        EXPECT_EQ(m_link.m_packetBuffer[i], 0) << i;
    }
    // 0x55 + 0xAA + 0x12 + 0x34 + 0x48 = 397 (0x018D); the zero bytes add nothing.
    const uint16_t expected = 0x55 + 0xAA + 0x12 + 0x34 + 0x48;
    EXPECT_EQ(GetU16(m_link.m_packetBuffer + 24), expected);
    EXPECT_EQ(m_link.m_packetBuffer[500], 0);
}

TEST_F(PacketFraming, CommandPacketWithPayload) {
    const uint8_t payload[] = {0x01, 0x00, 0xB8, 0x0B};
    ASSERT_TRUE(MakeCommandPacket(m_link, CMD_DELETE_ID, 0, 1, payload, sizeof(payload)));
    EXPECT_EQ(GetU16(m_link.m_packetBuffer + 6), 4);
    EXPECT_EQ(std::memcmp(m_link.m_packetBuffer + 8, payload, sizeof(payload)), 0);
    // The checksum covers bytes 0 to 23, including the zero padding, truncated to 16 bits.
    EXPECT_EQ(GetU16(m_link.m_packetBuffer + 24), static_cast<uint16_t>(ByteSum(m_link.m_packetBuffer, 24)));
    EXPECT_TRUE(CheckPacket(m_link.m_packetBuffer, 26, PREFIX_COMMAND, CMD_DELETE_ID));
}

TEST_F(PacketFraming, CommandPayloadOverSixteenBytesIsRefused) {
    uint8_t payload[17] = {};
    // Pre-filling bytes 8 to 71 with 0xEE shows the refused framing still clears the buffer.
    std::memset(m_link.m_packetBuffer + 8, 0xEE, 64);
    EXPECT_FALSE(MakeCommandPacket(m_link, CMD_SET_PARAM, 0, 1, payload, sizeof(payload)));
    EXPECT_EQ(m_link.m_packetLength, 0);
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::FrameRefused);
    for (int i = 8; i < 72; ++i) {
        ASSERT_EQ(m_link.m_packetBuffer[i], 0) << i;
    }
    // Sixteen bytes is the largest command payload that is accepted.
    EXPECT_TRUE(MakeCommandPacket(m_link, CMD_SET_PARAM, 0, 1, payload, 16));
}

struct DataCase {
    uint16_t length;
    uint8_t fill;
};

class DataPacketFraming : public testing::TestWithParam<DataCase> {
protected:
    LinkState m_link;
};

TEST_P(DataPacketFraming, ChecksumCoversHeaderAndDataOnly) {
    const DataCase c = GetParam();
    std::vector<uint8_t> payload(c.length, c.fill);
    std::memset(m_link.m_packetBuffer, 0xCC, 1024);  // a data packet does not clear the buffer
    ASSERT_TRUE(MakeDataPacket(m_link, CMD_DOWN_TEMPLATE, 3, 4, payload.data(), c.length));
    // 8 bytes of head plus 2 of checksum around the data.
    EXPECT_EQ(m_link.m_packetLength, c.length + 10);
    EXPECT_EQ(GetU16(m_link.m_packetBuffer), PREFIX_COMMAND_DATA);
    // Prefix bytes, source 3, destination 4, command byte 0x43, then the two length bytes. For
    // length 7: 255 + 7 + 67 + 7 + 0 = 336.
    const uint32_t header = 0x5A + 0xA5 + 3 + 4 + 0x43 + (c.length & 0xFF) + (c.length >> 8);
    // Each data byte adds fill, and the cast models the 16-bit wrap. For {7, 0x11}: 336 + 7 × 17 =
    // 455, stored at odd offset 15.
    const uint16_t expected = static_cast<uint16_t>(header + static_cast<uint32_t>(c.length) * c.fill);
    EXPECT_EQ(GetU16(m_link.m_packetBuffer + 8 + c.length), expected);
    // Only the first 1024 bytes were pre-filled, so the byte after the packet is checked only when
    // it falls inside them.
    if (10 + c.length < 1024) {
        EXPECT_EQ(m_link.m_packetBuffer[10 + c.length], 0xCC);
    }
    EXPECT_TRUE(
        CheckPacket(m_link.m_packetBuffer, m_link.m_packetLength, PREFIX_COMMAND_DATA, CMD_DOWN_TEMPLATE));
}

// Empty, odd length (checksum at an odd offset), and a sum that wraps past 65535.
INSTANTIATE_TEST_SUITE_P(Lengths, DataPacketFraming,
                         testing::Values(DataCase{0, 0}, DataCase{7, 0x11}, DataCase{512, 0xFF},
                                         DataCase{65526, 0x80}));

TEST_F(PacketFraming, DataPayloadLargerThanTheBufferIsRefused) {
    // One byte more than the 65526 accepted above, which is the most that fits with its 10 bytes
    // of framing.
    std::vector<uint8_t> payload(65527, 1);
    EXPECT_FALSE(MakeDataPacket(m_link, CMD_UPGRADE_FIRMWARE, 0, 1, payload.data(), 65527));
    EXPECT_EQ(m_link.m_packetLength, 0);
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::FrameRefused);
}

struct CheckCase {
    const char* name;
    int offset;  // byte to change, -1 for none
    uint16_t prefix;
    uint16_t command;
    int size;
    bool accepted;
};

TEST_F(PacketFraming, CheckPacketCases) {
    const CheckCase cases[] = {
        {"sound", -1, PREFIX_COMMAND, CMD_GET_STATUS, 26, true},
        {"other prefix", -1, PREFIX_RESPONSE, CMD_GET_STATUS, 26, false},
        {"other command", -1, PREFIX_COMMAND, CMD_GET_EMPTY_ID, 26, false},
        {"damaged data", 9, PREFIX_COMMAND, CMD_GET_STATUS, 26, false},
        {"damaged checksum", 25, PREFIX_COMMAND, CMD_GET_STATUS, 26, false},
        {"too short to hold a packet", -1, PREFIX_COMMAND, CMD_GET_STATUS, 9, false},
    };
    // Each case reframes the same packet, so damage from the case before never carries over.
    for (const CheckCase& c : cases) {
        const uint8_t payload[] = {5, 0};
        // Offset 9 lies in the payload and offset 25 is the checksum's high byte. Size 9 cannot
        // hold the 8-byte head and 2-byte checksum.
        MakeCommandPacket(m_link, CMD_GET_STATUS, 0, 1, payload, 2);
        if (c.offset >= 0) {
            m_link.m_packetBuffer[c.offset] ^= 0x01;
        }
        EXPECT_EQ(CheckPacket(m_link.m_packetBuffer, c.size, c.prefix, c.command), c.accepted) << c.name;
    }
}

// CheckPacket checks prefix, command and sum only; a changed destination passes once the checksum
// is rewritten to match.
TEST_F(PacketFraming, ChangedDestinationWithMatchingChecksumIsAccepted) {
    MakeCommandPacket(m_link, CMD_GET_STATUS, 0, 1);
    m_link.m_packetBuffer[3] = 9;
    PutU16(m_link.m_packetBuffer + 24, static_cast<uint16_t>(ByteSum(m_link.m_packetBuffer, 24)));
    EXPECT_TRUE(CheckPacket(m_link.m_packetBuffer, 26, PREFIX_COMMAND, CMD_GET_STATUS));
}

// Without own time-outs, the current edition gives 2000 ms to TestConnection, 30000 ms to
// AdjustSensor and 5000 ms to the rest, while the legacy edition gives AdjustSensor only 5000 ms.
// With own time-outs, the legacy edition takes AdjustSensor from defaultMs (33), not
// adjustSensorMs.
TEST_F(PacketFraming, ResponseTimeoutsPerCommand) {
    // A link's own time-outs, set apart from the defaults: each command must take the one meant for it.
    LinkTimeouts own;
    own.testConnectionMs = 11;
    own.adjustSensorMs = 22;
    own.defaultMs = 33;
    struct {
        bool legacy;
        bool ownTimeouts;
        uint16_t command;
        uint32_t timeout;
    } const cases[] = {
        {false, false, CMD_TEST_CONNECTION, 2000}, {false, false, CMD_ADJUST_SENSOR, 30000},
        {false, false, CMD_VERIFY, 5000},          {false, false, CMD_UP_IMAGE, 5000},
        {true, false, CMD_TEST_CONNECTION, 2000},  {true, false, CMD_ADJUST_SENSOR, 5000},
        {true, false, CMD_GET_ID_NOTE, 5000},      {false, true, CMD_TEST_CONNECTION, 11},
        {false, true, CMD_ADJUST_SENSOR, 22},      {false, true, CMD_VERIFY, 33},
        {true, true, CMD_ADJUST_SENSOR, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.legacy ? "earlier edition, " : "")
                                        << (c.ownTimeouts ? "own time-outs, " : "") << c.command);
        // A fresh link per case, so neither the edition flag nor the time-outs leak between cases.
        LinkState link;
        link.m_bLegacy = c.legacy;
        if (c.ownTimeouts) {
            link.m_timeouts = own;
        }
        EXPECT_EQ(ResponseTimeoutMs(link, c.command), c.timeout);
    }
}

}  // namespace
