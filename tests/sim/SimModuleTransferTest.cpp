/*
 * Covers the module's bulk transfers. Firmware upgrades take an announced length followed by data
 * chunks of up to 512 bytes. Up Image streams full or quarter images in 496-pixel data packets.
 * Down Image takes indexed 496-pixel chunks, and a raw bulk mode moves images and firmware through
 * direct calls instead of data packets. Each transfer starts with a command that announces its
 * size. The tests check that the module takes exactly that many bytes and refuses sizes, chunk
 * orders and stray packets that do not fit. SendFirmware and SendImage replay the host's chunking
 * and stop at the first refusal.
 */
#include <gtest/gtest.h>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimModule.h"

using namespace simtest;

namespace {

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        // The i >> 8 term shifts the sequence every 256 bytes so it does not repeat. For example,
        // bytes 0 and 256 would both equal the seed, but differ by 1 with it.
        b[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    }
    return b;
}

Bytes Announce(uint32_t length) {
    // The length goes out as 4 bytes, low byte first; 600 becomes 0x58, 0x02, 0, 0.
    return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
}

// Sends the firmware in chunks of 512 bytes as the host does; the result of the first refused chunk.
int SendFirmware(SimModule& module, const Bytes& firmware) {
    for (size_t at = 0; at < firmware.size(); at += 512) {
        const size_t count = std::min<size_t>(512, firmware.size() - at);
        const std::vector<Bytes> ack = Send(
            module, Data(CMD_UPGRADE_FIRMWARE, Bytes(firmware.begin() + at, firmware.begin() + at + count)));
        // -1 stands for any acknowledgement that is not a single data-prefixed packet for the
        // upgrade command, as distinct from a refusal code.
        if (ack.size() != 1 || ack[0][0] != 0xA5 || Get16(ack[0], 4) != CMD_UPGRADE_FIRMWARE) {
            return -1;
        }
        // The acknowledgement's result is at offset 8; the first non-zero value ends the upload.
        if (Get16(ack[0], 8) != 0) {
            return Get16(ack[0], 8);
        }
    }
    return 0;
}

TEST(SimFirmware, ReceivesTheAnnouncedBytesExactly) {
    // The sizes cover one byte, just under, at and over one chunk, exactly two chunks, and 70001
    // bytes: 136 full chunks plus 369.
    for (size_t size : {1u, 511u, 512u, 1000u, 1024u, 70001u}) {
        SimModule module;
        const Bytes firmware = Pattern(size, static_cast<uint8_t>(size));
        ASSERT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(static_cast<uint32_t>(size))), 0);
        EXPECT_FALSE(module.FirmwareComplete());
        ASSERT_EQ(SendFirmware(module, firmware), 0) << size;
        EXPECT_EQ(module.AnnouncedFirmwareLength(), size);
        EXPECT_EQ(module.ReceivedFirmware(), firmware);
        EXPECT_TRUE(module.FirmwareComplete());
    }
}

TEST(SimFirmware, EmptyImageCompletesAtOnce) {
    SimModule module;
    ASSERT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(0)), 0);
    EXPECT_TRUE(module.FirmwareComplete());
    // With nothing left to receive, a later data packet is not expected and answers 39.
    EXPECT_EQ(Result(Send(module, Data(CMD_UPGRADE_FIRMWARE, Bytes(10, 1)))), 39);
}

TEST(SimFirmware, RefusesOversizeAnnouncementsAndChunks) {
    SimModule module;
    EXPECT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(SIM_MAX_FIRMWARE_SIZE + 1)), 34);
    EXPECT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(0xFFFFFFFFu)), 34);
    // A 2-byte payload is refused because the length needs 4 bytes.
    EXPECT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, {1, 0}), 34) << "length needs 4 bytes";

    ASSERT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(600)), 0);
    EXPECT_EQ(Result(Send(module, Data(CMD_UPGRADE_FIRMWARE, Bytes(513, 1)))), 34) << "chunk over 512";
    // Announces again, so the next case starts from a fresh 600-byte transfer.
    ASSERT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(600)), 0);
    ASSERT_EQ(Result(Send(module, Data(CMD_UPGRADE_FIRMWARE, Bytes(512, 1)))), 0);
    // 512 + 100 would reach 612, past the 600 announced, so the chunk is refused while the 512
    // bytes already taken remain.
    EXPECT_EQ(Result(Send(module, Data(CMD_UPGRADE_FIRMWARE, Bytes(100, 1)))), 34) << "past the length";
    EXPECT_EQ(module.ReceivedFirmware().size(), 512u);
    EXPECT_FALSE(module.FirmwareComplete());
}

TEST(SimImages, UpImageStreamsFullAndQuarterImages) {
    struct Case {
        uint8_t type;
        int width;
        int height;
    };
    for (const Case c : {Case{0, 242, 266}, Case{1, 121, 133}}) {
        SimModule module;
        module.PressFinger(3);
        ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
        ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
        const std::vector<Bytes> answers = Send(module, Command(CMD_UP_IMAGE, {c.type}));
        ASSERT_FALSE(answers.empty());
        ASSERT_EQ(Result(answers), 0);
        ASSERT_EQ(Get16(answers[0], 10), c.width);
        ASSERT_EQ(Get16(answers[0], 12), c.height);
        const size_t total = static_cast<size_t>(c.width) * c.height;
        // One response packet plus one data packet per started 496-pixel chunk. The full image of
        // 64372 pixels takes 130 data packets and the quarter image of 16093 takes 33.
        ASSERT_EQ(answers.size(), 1 + (total + 495) / 496);
        Bytes pixels;
        for (size_t k = 1; k < answers.size(); ++k) {
            const Bytes& p = answers[k];
            ASSERT_TRUE(IsIntactAnswer(p));
            ASSERT_EQ(Get16(p, 4), CMD_UP_IMAGE);
            ASSERT_EQ(Get16(p, 8), 0);
            pixels.insert(pixels.end(), p.begin() + 12, p.end() - 2);
        }
        // QuarterImage recomputes the expected quarter from the current image.
        const SimImage expected = c.type == 0 ? module.CurrentImage() : QuarterImage(module.CurrentImage());
        EXPECT_EQ(pixels, expected.pixels);
        // The last packet holds the leftover pixels plus 14 bytes of framing, e.g. 388 + 14 = 402
        // for the full image.
        EXPECT_EQ(answers.back().size(), 10u + 4 + total % 496);
    }
}

TEST(SimImages, UpImageRefusals) {
    SimModule module;
    // Before any capture there is no image to upload, so Up Image answers 40.
    EXPECT_EQ(Ask(module, CMD_UP_IMAGE, {0}), 40) << "nothing captured yet";
    module.PressFinger(1);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    // Only image types 0 and 1 are accepted; 2 is refused with 34.
    EXPECT_EQ(Ask(module, CMD_UP_IMAGE, {2}), 34);
}

// Sends an image in 496-pixel chunks as the host does; the result of the first refused packet.
int SendImage(SimModule& module, const Bytes& pixels, int width, int height) {
    const int announced =
        Ask(module, CMD_DOWN_IMAGE, Words({static_cast<uint16_t>(width), static_cast<uint16_t>(height)}));
    // If the size is refused, no chunk is sent.
    if (announced != 0) {
        return announced;
    }
    for (size_t at = 0, index = 0; at < pixels.size(); at += 496, ++index) {
        Bytes payload = Words({static_cast<uint16_t>(index)});
        payload.insert(payload.end(), pixels.begin() + at,
                       pixels.begin() + std::min(pixels.size(), at + 496));
        const int result = Result(Send(module, Data(CMD_DOWN_IMAGE, payload)));
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

TEST(SimImages, DownImageBecomesTheCurrentImage) {
    SimModule module;
    Bytes pixels(192 * 258);
    uint32_t noise = 12345;
    for (uint8_t& p : pixels) {
        // A linear congruential generator; its top byte gives each pixel, so the image is
        // random-looking but the same on every run.
        noise = noise * 1103515245u + 12345u;
        p = static_cast<uint8_t>(noise >> 24);
    }
    ASSERT_EQ(SendImage(module, pixels, 192, 258), 0);
    EXPECT_EQ(module.LastDownloadedImage().pixels, pixels);
    EXPECT_EQ(module.CurrentImage().width, 192);
    EXPECT_EQ(module.CurrentImage().height, 258);
    EXPECT_EQ(module.CurrentImage().pixels, pixels);
    // The downloaded noise yields no usable template, and Generate answers 25, the same code as a
    // smeared capture.
    EXPECT_EQ(Ask(module, CMD_GENERATE, Words({0})), 25) << "noise is no finger";
}

TEST(SimImages, DownImageRefusesSizesAndChunks) {
    struct Case {
        int width;
        int height;
        int result;
    };
    // Width must be 1 to 256 and height 1 to 288, so 0, 257 and 289 are refused.
    const Case sizes[] = {{0, 266, 34},   {242, 0, 34},  {257, 266, 34},
                          {242, 289, 34}, {256, 288, 0}, {1, 1, 0}};
    for (const Case& c : sizes) {
        SimModule module;
        EXPECT_EQ(Ask(module, CMD_DOWN_IMAGE,
                      Words({static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height)})),
                  c.result)
            << c.width << "x" << c.height;
    }
    SimModule module;
    ASSERT_EQ(Ask(module, CMD_DOWN_IMAGE, Words({242, 266})), 0);
    Bytes chunk = Words({1});
    chunk.resize(498, 0);
    // Chunks must arrive in index order, starting at 0.
    EXPECT_EQ(Result(Send(module, Data(CMD_DOWN_IMAGE, chunk))), 34) << "chunk 1 before chunk 0";
    ASSERT_EQ(Ask(module, CMD_DOWN_IMAGE, Words({10, 10})), 0);
    Bytes tooLong = Words({0});
    tooLong.resize(2 + 101, 0);
    // A 10 by 10 image takes 100 pixels, so a first chunk of 101 is refused, and neither refused
    // transfer leaves a downloaded image.
    EXPECT_EQ(Result(Send(module, Data(CMD_DOWN_IMAGE, tooLong))), 34) << "more pixels than announced";
    EXPECT_TRUE(module.LastDownloadedImage().IsEmpty());
}

TEST(SimRawBulk, ImagesAndFirmwareMoveThroughRawCalls) {
    SimModule module;
    module.SetRawBulk(true);
    module.PressFinger(2);
    ASSERT_EQ(Ask(module, CMD_SWITCH_SENSOR, Words({1})), 0);
    ASSERT_EQ(Ask(module, CMD_CAPTURE_IMAGE), 0);
    std::vector<uint8_t> out;
    EXPECT_FALSE(module.ReadRawImage(out)) << "nothing announced yet";
    const std::vector<Bytes> answers = Send(module, Command(CMD_UP_IMAGE, {0}));
    // In raw mode the pixels do not come as data packets; they are read with ReadRawImage instead.
    ASSERT_EQ(answers.size(), 1u) << "only the response packet";
    ASSERT_TRUE(module.ReadRawImage(out));
    EXPECT_EQ(out, module.CurrentImage().pixels);
    EXPECT_FALSE(module.ReadRawImage(out)) << "handed out once";

    const Bytes pixels = Pattern(100 * 50, 3);
    ASSERT_EQ(Ask(module, CMD_DOWN_IMAGE, Words({100, 50})), 0);
    EXPECT_FALSE(module.WriteRawImage(pixels.data(), pixels.size() - 1)) << "wrong size";
    // After the refused write, even the right size is refused until Down Image is announced again.
    EXPECT_FALSE(module.WriteRawImage(pixels.data(), pixels.size()))
        << "the refused write ended the transfer";
    ASSERT_EQ(Ask(module, CMD_DOWN_IMAGE, Words({100, 50})), 0);
    ASSERT_TRUE(module.WriteRawImage(pixels.data(), pixels.size()));
    EXPECT_EQ(module.LastDownloadedImage().pixels, pixels);

    const Bytes firmware = Pattern(150000, 1);
    ASSERT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(150000)), 0);
    // 61440 + 61440 = 122880 bytes, which leaves 27120 for the last write to reach 150000.
    ASSERT_TRUE(module.WriteRawFirmware(firmware.data(), 61440));
    ASSERT_TRUE(module.WriteRawFirmware(firmware.data() + 61440, 61440));
    EXPECT_FALSE(module.FirmwareComplete());
    ASSERT_TRUE(module.WriteRawFirmware(firmware.data() + 122880, 150000 - 122880));
    EXPECT_TRUE(module.FirmwareComplete());
    EXPECT_EQ(module.ReceivedFirmware(), firmware);
    EXPECT_FALSE(module.WriteRawFirmware(firmware.data(), 1)) << "nothing more announced";

    ASSERT_EQ(Ask(module, CMD_UPGRADE_FIRMWARE, Announce(100)), 0);
    // 101 bytes exceed the 100 announced, so the write is refused as a whole.
    EXPECT_FALSE(module.WriteRawFirmware(firmware.data(), 101)) << "more than announced";
}

}  // namespace
