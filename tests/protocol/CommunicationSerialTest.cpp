/*
 * Runs CCommunication against SimSerialLink, a simulated module behind a serial line, and checks
 * each command family end to end: parameters, device data, capture and matching, templates, the ID
 * database, chunked image and firmware transfer with progress, legacy ID notes and line faults.
 * Tests set up the module's state through SimModule, call the link, then check both the return
 * code and what the module holds afterwards. The last two tests build their own CCommunication or
 * SimSerialLink to cover opening failures and reopening at another rate.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"
#include "transport/Serial.h"

namespace {

class CommunicationSerial : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.connected); }

    // Pauses between data phases and image chunks, and the module's sensor adjustment, take no real time;
    // the line's own time-outs stay real.
    VirtualTime m_time;
    SimSerialLink m_sim;
    SimModule& m_module = m_sim.module;
    CCommunication& m_link = m_sim.link;
};

TEST_F(CommunicationSerial, ParametersAndDeviceData) {
    EXPECT_EQ(m_link.TestConnection(), 0);
    EXPECT_EQ(m_link.SetParam(PARAM_SECURITY_LEVEL, 4), 0);
    uint32_t value = 0;
    EXPECT_EQ(m_link.GetParam(PARAM_SECURITY_LEVEL, &value), 0);
    EXPECT_EQ(value, 4u);
    value = 77;
    EXPECT_EQ(m_link.SetParam(PARAM_SECURITY_LEVEL, 9), ERR_INVALID_PARAM);
    EXPECT_EQ(m_link.GetParam(9, &value), ERR_INVALID_PARAM);
    EXPECT_EQ(value, 77u) << "a refused command writes no output";

    // All 16 bytes carry text with no terminator, so the round trip is compared with memcmp over
    // the whole array.
    const uint8_t sn[16] = {'W', 'X', '-', '0', '0', '1', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
    EXPECT_EQ(m_link.SetModuleSN(sn), 0);
    uint8_t back[16] = {};
    EXPECT_EQ(m_link.GetModuleSN(back), 0);
    EXPECT_EQ(std::memcmp(back, sn, 16), 0);

    EXPECT_EQ(m_link.EnterStandby(), 0);
    EXPECT_TRUE(m_module.IsInStandby());
    EXPECT_EQ(m_link.AdjustSensor(), 0);
}

TEST_F(CommunicationSerial, DeviceInformationIsCutToTheCallersBuffer) {
    const std::string text(300, 'i');
    m_module.SetDeviceInfo(text);
    char info[256];
    // Filling with 0x7F means std::string(info) stops only at a terminator the link wrote; 255
    // characters plus that terminator fill the 256-byte buffer.
    std::memset(info, 0x7F, sizeof(info));
    EXPECT_EQ(m_link.GetDeviceInfo(info, sizeof(info)), 0);
    EXPECT_EQ(std::string(info), text.substr(0, 255));

    m_module.SetDeviceInfo("FPM v1.2");
    // A 5-byte buffer takes 4 characters and the terminator, so "FPM v1.2" becomes "FPM ". The
    // next full-size call shows the cut does not carry over.
    char small[5];
    EXPECT_EQ(m_link.GetDeviceInfo(small, sizeof(small)), 0);
    EXPECT_STREQ(small, "FPM ");
    EXPECT_EQ(m_link.GetDeviceInfo(info, sizeof(info)), 0);
    EXPECT_STREQ(info, "FPM v1.2");
}

TEST_F(CommunicationSerial, CaptureGenerateStoreAndMatch) {
    m_module.EnrollFinger(7, 41);
    EXPECT_EQ(m_link.SwitchSensor(1), 0);
    uint8_t pressed = 9;
    EXPECT_EQ(m_link.IsPressFinger(&pressed), 0);
    EXPECT_EQ(pressed, 0);
    // With no finger pressed, IsPressFinger reports 0 in place of the preset 9, and the capture
    // fails with ERR_FP_NOT_DETECTED.
    EXPECT_EQ(m_link.CaptureImage(), ERR_FP_NOT_DETECTED);
    m_module.PressFinger(41);
    EXPECT_EQ(m_link.IsPressFinger(&pressed), 0);
    EXPECT_NE(pressed, 0);
    EXPECT_EQ(m_link.CaptureImage(), 0);
    EXPECT_EQ(m_link.Generate(0), 0);

    int learn = -1;
    EXPECT_EQ(m_link.Verify(7, 0, &learn), 0);
    EXPECT_GE(learn, 0);
    learn = -1;
    EXPECT_EQ(m_link.Verify(8, 0, &learn), ERR_TMPL_EMPTY);
    EXPECT_NE(learn, -1) << "the learn result is written whatever the result";

    int id = 0;
    learn = -1;
    EXPECT_EQ(m_link.Identify(0, 1, 3000, &id, &learn), 0);
    EXPECT_EQ(id, 7);

    int dup = -1;
    // Template 0 already sits under ID 7, so storing it as 9 is refused and dup names 7. Storing
    // under the occupied ID 7 gives ERR_TMPL_NOT_EMPTY instead and leaves dup alone.
    EXPECT_EQ(m_link.StoreTemplate(9, 0, &dup), ERR_DUPLICATION_ID);
    EXPECT_EQ(dup, 7);
    dup = -1;
    EXPECT_EQ(m_link.StoreTemplate(7, 0, &dup), ERR_TMPL_NOT_EMPTY);
    EXPECT_EQ(dup, -1) << "only result 24 names a duplicate";

    // Loading ID 7 into buffer 1 puts the same finger beside buffer 0, so Match succeeds. Finger
    // 42 generated into buffer 2 then fails against buffer 1 with ERR_VERIFY.
    EXPECT_EQ(m_link.LoadTemplate(7, 1), 0);
    uint8_t value = 0;
    EXPECT_EQ(m_link.Match(0, 1, &value), 0);
    m_module.PressFinger(42);
    EXPECT_EQ(m_link.CaptureImage(), 0);
    EXPECT_EQ(m_link.Generate(2), 0);
    EXPECT_EQ(m_link.Match(1, 2, &value), ERR_VERIFY);
    EXPECT_EQ(m_link.Merge(0, 9), ERR_GEN_COUNT);
    EXPECT_EQ(m_link.SwitchSensor(0), 0);
}

TEST_F(CommunicationSerial, TemplatesUpAndDown) {
    m_module.EnrollFinger(3, 5);
    uint8_t tmpl[TEMPLATE_SIZE] = {};
    EXPECT_EQ(m_link.LoadTemplate(3, 0), 0);
    EXPECT_EQ(m_link.UpTemplate(0, tmpl), 0);
    EXPECT_EQ(m_link.DownTemplate(1, tmpl), 0);
    int dup = 0;
    // With the module's duplication check off, the copy can be stored under ID 4 without the
    // ERR_DUPLICATION_ID refusal seen in CaptureGenerateStoreAndMatch.
    m_module.SetParam(PARAM_DUPLICATION_CHECK, 0);
    EXPECT_EQ(m_link.StoreTemplate(4, 1, &dup), 0);
    SimTemplate first, second;
    ASSERT_TRUE(m_module.GetTemplate(3, first));
    ASSERT_TRUE(m_module.GetTemplate(4, second));
    EXPECT_EQ(first, second);

    uint8_t junk[TEMPLATE_SIZE];
    std::memset(junk, 0x5A, sizeof(junk));
    // A buffer of 0x5A bytes is not template data the module accepts.
    EXPECT_EQ(m_link.DownTemplate(1, junk), ERR_INVALID_TMPL_DATA);
}

TEST_F(CommunicationSerial, DatabaseCommands) {
    for (int id : {1, 2, 5}) {
        m_module.EnrollFinger(id, 100 + id);
    }
    // ID 600 lies above the capacity of 500 set below, and ID 40 holds a broken template. Both
    // still count among the 5 users found in 1..3000.
    m_module.EnrollFinger(600, 9);
    m_module.PlantBrokenTemplate(40);
    int count = 0, first = 0, status = 9;
    EXPECT_EQ(m_link.GetUserCount(1, 3000, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(m_link.GetEmptyId(1, 3000, &first), 0);
    // 3 is the first ID in the range with no template, because 1 and 2 are taken.
    EXPECT_EQ(first, 3);
    EXPECT_EQ(m_link.GetStatus(4, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_link.GetBrokenId(1, 3000, &count, &first), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(first, 40);

    int ids[5000];
    // With capacity 500, ID 600 is left out of the list while the broken ID 40 stays in.
    m_link.m_nFpCount = 500;
    EXPECT_EQ(m_link.GetEnrolledIdList(&count, ids, 5000), 0);
    EXPECT_EQ(std::vector<int>(ids, ids + count), (std::vector<int>{1, 2, 5, 40}));
    m_link.m_nFpCount = 3000;
    // Capacity 3000 would admit all five IDs, but the array size of 2 stops the list at {1, 2}.
    EXPECT_EQ(m_link.GetEnrolledIdList(&count, ids, 2), 0);
    EXPECT_EQ(std::vector<int>(ids, ids + count), (std::vector<int>{1, 2}))
        << "never past the caller's array";

    // DeleteId takes a range. Deleting 2..2 a second time finds it empty, and 1..3000 clears
    // everything, the broken template included.
    EXPECT_EQ(m_link.DeleteId(2, 2), 0);
    EXPECT_EQ(m_link.DeleteId(2, 2), ERR_TMPL_EMPTY);
    EXPECT_EQ(m_link.DeleteId(1, 3000), 0);
    EXPECT_EQ(m_module.TemplateCount(), 0);
}

TEST_F(CommunicationSerial, ImageUploadInChunksWithProgress) {
    EXPECT_EQ(m_link.SwitchSensor(1), 0);
    m_module.PressFinger(12);
    ASSERT_EQ(m_link.CaptureImage(), 0);
    // 64372 is 242 × 266, the full image the module reports for mode 0.
    std::vector<uint8_t> image(64372, 0);
    int width = 0, height = 0;
    ASSERT_EQ(m_link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height), 0);
    EXPECT_EQ(width, 242);
    EXPECT_EQ(height, 266);
    EXPECT_EQ(image, m_module.CurrentImage().pixels);
    const auto percents = m_sim.progress.Percents();
    // 130 steps fit 496-pixel chunks: 129 × 496 = 63984, and the last chunk brings the remaining
    // 388. Percents use integer division, so the first is 49600 / 64372 = 0 and step 129 is
    // 6398400 / 64372 = 99.
    ASSERT_EQ(percents.size(), 130u);
    EXPECT_EQ(percents.front(), 49600 / 64372);
    EXPECT_EQ(percents[128], 129 * 49600 / 64372);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(m_sim.progress.steps.back().kind, PROGRESS_UP_IMAGE);

    std::vector<uint8_t> quarter(64372, 0);
    // Mode 1 reports 121 × 133, half of each side of the mode 0 image.
    ASSERT_EQ(m_link.UpImage(1, quarter.data(), static_cast<int>(quarter.size()), &width, &height), 0);
    EXPECT_EQ(width, 121);
    EXPECT_EQ(height, 133);

    std::vector<uint8_t> tooSmall(1000, 0xEE);
    width = height = -1;
    // A 1000-byte buffer cannot hold 242 × 266 pixels, so the refusal comes before any pixel is
    // written.
    EXPECT_EQ(m_link.UpImage(0, tooSmall.data(), 1000, &width, &height), IMAGE_SIZE_REFUSED)
        << "told apart from a failed exchange";
    EXPECT_EQ(width, -1);
    EXPECT_EQ(tooSmall, std::vector<uint8_t>(1000, 0xEE)) << "nothing received into a buffer too small";
    EXPECT_EQ(m_link.TestConnection(), 0) << "the refused stream does not meet the next command";
}

TEST_F(CommunicationSerial, ImageDownloadInIndexedChunks) {
    std::vector<uint8_t> image(242 * 266);
    for (size_t i = 0; i < image.size(); ++i) {
        // Multiplying by 7 and truncating to a byte varies the pixels, so a chunk placed at the
        // wrong index would show in the comparison.
        image[i] = static_cast<uint8_t>(i * 7);
    }
    // Clearing first makes ReceivedDataPacketCount count only this download's packets, one per
    // progress step.
    m_module.ClearReceivedCommands();
    ASSERT_EQ(m_link.DownImage(image.data(), 242, 266), 0);
    EXPECT_EQ(m_module.LastDownloadedImage().pixels, image);
    EXPECT_EQ(m_module.ReceivedDataPacketCount(), 130u);
    const auto percents = m_sim.progress.Percents();
    ASSERT_EQ(percents.size(), 130u);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(m_sim.progress.steps.back().kind, PROGRESS_DOWN_IMAGE);
}

TEST_F(CommunicationSerial, FirmwareInChunksWithProgress) {
    // The percents fit a first chunk of 512 bytes: 512 × 100 / 1000 = 51 and 512 × 100 / 1024 =
    // 50, each followed by 100. 300 bytes fit one chunk, and empty firmware records no step.
    const struct {
        uint32_t size;
        std::vector<int> percents;
    } cases[] = {
        {1000, {51, 100}},
        {1024, {50, 100}},
        {300, {100}},
        {0, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> firmware(c.size);
        for (size_t i = 0; i < firmware.size(); ++i) {
            // XOR with the next byte of the index keeps the pattern from repeating every 256
            // bytes, so a misplaced chunk shows in the comparison.
            firmware[i] = static_cast<uint8_t>(i ^ (i >> 8));
        }
        m_sim.progress.steps.clear();
        ASSERT_EQ(m_link.UpgradeFirmware(firmware.data(), c.size), 0) << c.size;
        EXPECT_EQ(m_module.ReceivedFirmware(), firmware) << c.size;
        EXPECT_EQ(m_sim.progress.Percents(), c.percents) << c.size;
    }
}

TEST_F(CommunicationSerial, IdNotesOfTheEarlierEdition) {
    // The 64-byte ID notes are exercised with SetLegacy(true). The connection test after
    // EnterIapMode shows the module still answers.
    m_link.SetLegacy(true);
    uint8_t note[64];
    for (int i = 0; i < 64; ++i) {
        note[i] = static_cast<uint8_t>('a' + i % 26);
    }
    EXPECT_EQ(m_link.SetIdNote(12, note), 0);
    uint8_t back[64] = {};
    EXPECT_EQ(m_link.GetIdNote(12, back), 0);
    EXPECT_EQ(std::memcmp(back, note, 64), 0);
    EXPECT_EQ(m_link.EnterIapMode(), 0);
    EXPECT_TRUE(m_module.IsInIapMode());
    EXPECT_EQ(m_link.TestConnection(), 0);
}

// A line fault in the middle of an image upload fails that command within the time-outs; the next
// command on the same connection succeeds.
TEST_F(CommunicationSerial, LineFaultsDuringAnImageUpload) {
    // Captures any message box, so the final check can show the link raised none while failing.
    MessageBoxCapture boxes;
    ASSERT_EQ(m_link.SwitchSensor(1), 0);
    m_module.PressFinger(3);
    ASSERT_EQ(m_link.CaptureImage(), 0);
    std::vector<uint8_t> image(64372);
    const struct {
        const char* name;
        void (*apply)(SimFaults&);
        LinkFailureKind failure;
    } faults[] = {
        // The next packet's first byte completes the short one, which then fails its check.
        {"dropped byte", [](SimFaults& f) { f.DropByte(40); }, LinkFailureKind::BadAnswer},
        {"corrupted checksum", [](SimFaults& f) { f.CorruptByte(40); }, LinkFailureKind::BadAnswer},
        {"stalled module", [](SimFaults& f) { f.StallAfter(40); }, LinkFailureKind::NoAnswer},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Each fault is armed on the endpoint before UpImage and cleared right after it, so the
        // following TestConnection runs on a clean line.
        fault.apply(m_sim.endpoint.Faults());
        int width = 0, height = 0;
        EXPECT_EQ(m_link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height),
                  COMM_FAILED);
        EXPECT_EQ(m_link.LastFailure().kind, fault.failure) << LinkFailureKindName(m_link.LastFailure().kind);
        m_sim.endpoint.Faults().ClearFaults();
        EXPECT_EQ(m_link.TestConnection(), 0);
        EXPECT_FALSE(m_link.LastFailure()) << "a success leaves no failure behind";
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << "the link shows nothing itself";
}

TEST(CommunicationConnection, PortsThatCannotBeOpened) {
    MessageBoxCapture boxes;
    CCommunication link;
    EXPECT_EQ(link.OpenConnection(COMM_MODE_SERIAL, "/dev/nonexistent-port", 4, 0, 1), OPEN_SERIAL_FAILED);
    // The message the window shows, and below it the system's reason.
    EXPECT_EQ(link.LastFailure().kind, LinkFailureKind::PortNotOpened);
    EXPECT_EQ(
        link.LastFailure().text,
        "Failed to open /dev/nonexistent-port port!\n/dev/nonexistent-port: No such file or directory. There "
        "is no such device: 'whorlix-cli ports' lists the ports present.");
    EXPECT_EQ(link.LastFailure().boxFlags, MB_OK);
    // The COM name is mapped to a device path: COM16 becomes /dev/ttyS15.
    EXPECT_EQ(link.OpenConnection(COMM_MODE_SERIAL, "COM16", 4, 0, 1), OPEN_SERIAL_FAILED);
    EXPECT_EQ(link.LastFailure().kind, LinkFailureKind::PortNotOpened);
    // rfind from position 0 returns 0 only when the text starts with the prefix, so the system's
    // reason after it may vary.
    EXPECT_EQ(link.LastFailure().text.rfind("Failed to open COM16 port!\n/dev/ttyS15: ", 0), 0u)
        << link.LastFailure().text;
    EXPECT_TRUE(boxes.Boxes().empty()) << "the link shows nothing itself";
    // The failed opens leave no port open, so TestConnection has nothing to exchange on.
    EXPECT_FALSE(link.SerialPort().IsOpen());
    EXPECT_EQ(link.TestConnection(), COMM_FAILED) << "nothing open: the first exchange fails";
}

TEST(CommunicationConnection, ReopenAtAnotherRateClosesTheOldPortFirst) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    // The module changes rate through SetParam before the link reopens on the same device path
    // with new arguments. If the reopened port disagreed with the module, TestConnection would
    // fail.
    ASSERT_EQ(sim.link.SetParam(PARAM_BAUDRATE, 8), 0);
    EXPECT_EQ(sim.link.OpenConnection(COMM_MODE_SERIAL, sim.endpoint.DevicePath(), 7, 0, 0), OPEN_OK);
    sim.module.ClearReceivedCommands();
    EXPECT_EQ(sim.link.TestConnection(), 0);
    ASSERT_EQ(sim.module.ReceivedCommandPackets().size(), 1u);
    // Byte 3 of the command packet holds the destination, taken here from the last OpenConnection
    // argument.
    EXPECT_EQ(sim.module.ReceivedCommandPackets()[0][3], 0) << "addressed to destination 0";
}

}  // namespace
