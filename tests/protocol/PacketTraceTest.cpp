// The packet decoder and the trace line: every kind of packet, and packets cut short or damaged.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "protocol/CommandNames.h"
#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "protocol/PacketTrace.h"

namespace {

// Copies the framed packet out, since the next framing call overwrites the buffer.
std::vector<uint8_t> Framed(const LinkState& link) {
    return std::vector<uint8_t>(link.m_packetBuffer, link.m_packetBuffer + link.m_packetLength);
}

// Appends the 16-bit sum low byte first, the order the framing code uses.
std::vector<uint8_t> WithChecksum(std::vector<uint8_t> bytes) {
    const uint16_t sum = PacketChecksum(bytes.data(), bytes.size());
    bytes.push_back(static_cast<uint8_t>(sum));
    bytes.push_back(static_cast<uint8_t>(sum >> 8));
    return bytes;
}

TEST(PacketTrace, DecodesEachKindByItsPrefix) {
    const auto link = std::make_unique<LinkState>();
    ASSERT_TRUE(
        MakeCommandPacket(*link, CMD_GET_USER_COUNT, 0, 1, std::vector<uint8_t>{1, 0, 0xF4, 1}.data(), 4));
    const std::vector<uint8_t> command = Framed(*link);
    // Only the first byte is 2; the other 499 are zero.
    const uint8_t data[500] = {2};
    ASSERT_TRUE(MakeDataPacket(*link, CMD_DOWN_TEMPLATE, 0, 1, data, sizeof(data)));
    const std::vector<uint8_t> commandData = Framed(*link);
    // A response: prefix 0x55AA, from 1 to 0, result 0x0115 (low byte 0x15: "Empty Template no Exist").
    std::vector<uint8_t> response = {0xAA, 0x55, 1, 0, 0x45, 0, 2, 0, 0x15, 0x01};
    // Padded to 24 bytes so that, with the checksum, it has the 26-byte size of a command-sized
    // packet.
    response.resize(24, 0);
    response = WithChecksum(response);
    // A 10-byte data head whose length field of 2 covers two zero result bytes, making 12 bytes
    // with the checksum.
    const std::vector<uint8_t> responseData = WithChecksum({0xA5, 0x5A, 1, 0, 0x09, 0, 2, 0, 0, 0});

    struct Case {
        std::vector<uint8_t> bytes;
        PacketKind kind;
        const char* name;
        uint16_t length;
        bool hasResult;
        int32_t result;
    };
    const Case cases[] = {
        {command, PacketKind::Command, "GetUserCount", 4, false, 0},
        {commandData, PacketKind::CommandData, "DownTemplate", 500, false, 0},
        {response, PacketKind::Response, "GetEmptyId", 2, true, 0x0115},
        {responseData, PacketKind::ResponseData, "GetModuleSN", 2, true, 0},
    };
    for (const Case& c : cases) {
        // Each packet's kind is told from its first two bytes, and the length comes from the
        // head's length field, not from the buffer size.
        const PacketFields packet = DecodePacket(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(packet.kind, c.kind) << c.name;
        ASSERT_NE(packet.commandName, nullptr);
        EXPECT_STREQ(packet.commandName, c.name);
        EXPECT_EQ(packet.length, c.length) << c.name;
        EXPECT_EQ(packet.hasResult, c.hasResult) << c.name;
        EXPECT_EQ(packet.result, c.result) << c.name;
        EXPECT_TRUE(packet.checksumOk) << c.name;
        EXPECT_EQ(packet.size, static_cast<int32_t>(c.bytes.size()));
    }
    // The text comes from the low byte of the result.
    EXPECT_EQ(DecodePacket(response.data(), 26).resultText, "Empty Template no Exist");
}

TEST(PacketTrace, FormatsOneLineWithTheFirst64BytesInHex) {
    const auto link = std::make_unique<LinkState>();
    ASSERT_TRUE(MakeCommandPacket(*link, CMD_TEST_CONNECTION, 0, 3));
    const std::vector<uint8_t> command = Framed(*link);
    // The checksum 0x55 + 0xAA + 0x03 + 0x01 = 0x0103 appears at the end as 03 01, low byte first.
    EXPECT_EQ(
        FormatPacketTrace(DecodePacket(command.data(), 26), PacketDirection::Sent, "12:00:01.250"),
        "12:00:01.250 TX command       TestConnection (0x01) 0->3 len 0  55 AA 00 03 01 00 00 00 00 00 00 00 "
        "00 00 00 00 00 00 00 00 00 00 00 00 03 01");

    const uint8_t data[100] = {};
    ASSERT_TRUE(MakeDataPacket(*link, CMD_UP_IMAGE, 0, 1, data, sizeof(data)));
    const std::vector<uint8_t> big = Framed(*link);
    // 110 bytes is 100 data bytes plus 10 of framing, more than the 64 the trace shows.
    const std::string line = FormatPacketTrace(DecodePacket(big.data(), 110), PacketDirection::Received, "t");
    EXPECT_NE(line.find("t RX command data  UpImage (0x22) 0->1 len 100  5A A5 00 01 22 00 64 00"),
              std::string::npos)
        << line;
    // 64 bytes are 64 groups of two digits, then the ellipsis.
    const std::string hex = line.substr(line.find("  5A") + 2);
    // 64 two-digit groups with single spaces make 191 characters, plus a space and the 3-byte
    // UTF-8 ellipsis.
    EXPECT_EQ(hex.size(), 64 * 3 - 1 + 4u) << hex;
    EXPECT_EQ(hex.substr(hex.size() - 4), " \xE2\x80\xA6");
}

TEST(PacketTrace, ShortAndDamagedPacketsAreShownWithoutReadingPastThem) {
    // Five bytes carry a prefix but not a full 8-byte head, so the kind is known but neither the
    // head nor the result is decoded.
    const std::vector<uint8_t> shortOne = {0xAA, 0x55, 1, 0, 0x48};
    const PacketFields cut = DecodePacket(shortOne.data(), 5);
    EXPECT_EQ(cut.kind, PacketKind::Response);
    EXPECT_FALSE(cut.hasHead);
    EXPECT_FALSE(cut.hasResult);
    EXPECT_EQ(FormatPacketTrace(cut, PacketDirection::Received, "t"),
              "t RX response      (5 bytes, too short for a packet)  AA 55 01 00 48");
    // A zero size, a negative size or a null pointer all decode to an empty packet without
    // touching memory.
    EXPECT_EQ(DecodePacket(shortOne.data(), 0).hex, "");
    EXPECT_EQ(DecodePacket(shortOne.data(), -4).size, 0);
    EXPECT_EQ(DecodePacket(nullptr, 26).size, 0);

    std::vector<uint8_t> bad(26, 0);
    // 0x12 starts no known prefix and 0x77 names no command, so neither the kind nor the name is
    // found.
    bad[0] = 0x12;
    bad[4] = 0x77;
    const PacketFields unknown = DecodePacket(bad.data(), 26);
    EXPECT_EQ(unknown.kind, PacketKind::Unknown);
    EXPECT_EQ(unknown.commandName, nullptr);
    const std::string line = FormatPacketTrace(unknown, PacketDirection::Received, "t");
    EXPECT_NE(line.find("unknown       ? (0x77)"), std::string::npos) << line;
    // The zeroed checksum does not match the two non-zero bytes, so the line flags it.
    EXPECT_NE(line.find("BAD CHECKSUM"), std::string::npos) << line;
}

TEST(PacketTrace, EveryCommandCodeHasItsName) {
    const uint16_t codes[] = {CMD_TEST_CONNECTION,
                              CMD_SET_PARAM,
                              CMD_GET_PARAM,
                              CMD_GET_DEVICE_INFO,
                              CMD_ENTER_IAP_MODE,
                              CMD_SET_ID_NOTE,
                              CMD_GET_ID_NOTE,
                              CMD_SET_MODULE_SN,
                              CMD_GET_MODULE_SN,
                              CMD_ENTER_STANDBY,
                              CMD_UPGRADE_FIRMWARE,
                              CMD_CAPTURE_IMAGE,
                              CMD_IS_PRESS_FINGER,
                              CMD_UP_IMAGE,
                              CMD_DOWN_IMAGE,
                              CMD_SWITCH_SENSOR,
                              CMD_ADJUST_SENSOR,
                              CMD_STORE_TEMPLATE,
                              CMD_LOAD_TEMPLATE,
                              CMD_UP_TEMPLATE,
                              CMD_DOWN_TEMPLATE,
                              CMD_DELETE_ID,
                              CMD_GET_EMPTY_ID,
                              CMD_GET_STATUS,
                              CMD_GET_BROKEN_ID,
                              CMD_GET_USER_COUNT,
                              CMD_GET_ENROLLED_ID_LIST,
                              CMD_GENERATE,
                              CMD_MERGE,
                              CMD_MATCH,
                              CMD_IDENTIFY,
                              CMD_VERIFY};
    std::vector<std::string> names;
    for (const uint16_t code : codes) {
        ASSERT_NE(CommandName(code), nullptr) << code;
        names.emplace_back(CommandName(code));
    }
    std::sort(names.begin(), names.end());
    // After sorting, std::unique returns end only if no two names are equal, so each code's name
    // is distinct.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    // Codes outside the table give a null name, which the trace shows as "?".
    EXPECT_EQ(CommandName(0), nullptr);
    EXPECT_EQ(CommandName(0xFFFF), nullptr);
}

}  // namespace
