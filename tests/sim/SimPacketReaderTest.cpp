/*
 * Checks that SimPacketReader picks whole packets out of a byte stream however it is split across
 * Feed calls. It passes over garbage, a damaged packet and an oversized length, tells where in a
 * chunk each packet ended, and holds no more than MAX_PACKET_SIZE bytes.
 */
#include <gtest/gtest.h>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimPacketReader.h"

using namespace simtest;

namespace {

// Feeds the stream in consecutive pieces of `piece` bytes, the last one shorter (10 bytes in
// pieces of 4 go as 4, 4, 2), and gathers every packet's bytes in order.
std::vector<Bytes> FeedAll(SimPacketReader& reader, const Bytes& stream, size_t piece) {
    std::vector<Bytes> packets;
    std::vector<SimPacketReader::Packet> out;
    for (size_t at = 0; at < stream.size(); at += piece) {
        out.clear();
        reader.Feed(stream.data() + at, std::min(piece, stream.size() - at), out);
        for (auto& p : out) {
            packets.push_back(p.bytes);
        }
    }
    return packets;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(SimPacketReader, FindsPacketsInAnyPiecesAndAmongGarbage) {
    const Bytes command = Command(CMD_GET_STATUS, Words({3}));
    const Bytes data = Data(CMD_SET_MODULE_SN, Bytes(16, 'q'));
    Bytes damaged = Command(CMD_TEST_CONNECTION);
    // One changed byte spoils this packet, so three packets are expected, not four.
    damaged[10] = 1;
    const Bytes stream =
        Join({{0x00, 0x55, 0x13, 0x5A}, command, {0xAA, 0x55}, data, damaged, {0x55, 0xAA, 0x01}, command});
    for (size_t piece : {1u, 2u, 7u, 26u, 1000u}) {
        SimPacketReader reader;
        const std::vector<Bytes> packets = FeedAll(reader, stream, piece);
        ASSERT_EQ(packets.size(), 3u) << piece;
        EXPECT_EQ(packets[0], command);
        EXPECT_EQ(packets[1], data);
        EXPECT_EQ(packets[2], command);
    }
}

TEST(SimPacketReader, TellsWhereInTheChunkEachPacketEnded) {
    const Bytes a = Command(CMD_TEST_CONNECTION);
    const Bytes b = Data(CMD_SET_MODULE_SN, Bytes(16, 'z'));
    const Bytes stream = Join({{0x01, 0x02}, a, b, {0x55}});
    SimPacketReader reader;
    std::vector<SimPacketReader::Packet> out;
    reader.Feed(stream.data(), stream.size(), out);
    ASSERT_EQ(out.size(), 2u);
    // completedAt counts bytes into the chunk up to the packet's end: the two leading bytes plus a
    // give 2 + a.size().
    EXPECT_EQ(out[0].completedAt, 2 + a.size());
    EXPECT_EQ(out[1].completedAt, 2 + a.size() + b.size());
    // The trailing byte gives no packet but stays held until Reset.
    EXPECT_EQ(reader.Buffered(), 1u);
    reader.Reset();
    EXPECT_EQ(reader.Buffered(), 0u);
}

TEST(SimPacketReader, OversizedLengthIsSkippedAndMemoryStaysBounded) {
    Bytes huge = {0x5A, 0xA5, 0x00, 0x01, 0x0D, 0x00, 0xFF, 0xFF};
    const Bytes command = Command(CMD_TEST_CONNECTION);
    SimPacketReader reader;
    const std::vector<Bytes> packets = FeedAll(reader, Join({huge, command}), 3);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], command);

    // Endless prefixes of a packet that never completes, and endless noise.
    Bytes noise;
    // Repeats 0x55, 0xAA and the low byte of i: i = 0, 1, 2 give 0x55, 0xAA, 0x02.
    for (int i = 0; i < 200000; ++i) {
        noise.push_back(static_cast<uint8_t>(i % 3 == 0 ? 0x55 : (i % 3 == 1 ? 0xAA : i)));
    }
    SimPacketReader flooded;
    FeedAll(flooded, noise, 4096);
    EXPECT_LE(flooded.Buffered(), SimPacketReader::MAX_PACKET_SIZE);
    const std::vector<Bytes> after = FeedAll(flooded, Join({Bytes(30, 0), command}), 5);
    ASSERT_EQ(after.size(), 1u) << "it finds the next real packet";
}

TEST(SimPacketReader, LargestDataPacketIsTaken) {
    const Bytes chunk = Data(CMD_UPGRADE_FIRMWARE, Bytes(SIM_MAX_COMMAND_DATA, 0xEE));
    const Bytes tooBig = Data(CMD_UPGRADE_FIRMWARE, Bytes(SIM_MAX_COMMAND_DATA + 1, 0xEE));
    SimPacketReader reader;
    EXPECT_EQ(FeedAll(reader, chunk, 100).size(), 1u);
    // One byte over SIM_MAX_COMMAND_DATA and the same reader gives no packet.
    EXPECT_EQ(FeedAll(reader, tooBig, 100).size(), 0u);
}

}  // namespace
