// The steps that need more than a module: an image's measures, the firmware upgrade from a pinned file, and
// a site's templates restored from a backup file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "station/ImageMeasure.h"
#include "station/PlanRun.h"
#include "station/Sha256.h"
#include "station/StepRun.h"
#include "store/ModuleBackup.h"
#include "support/SimLink.h"

namespace {

namespace fs = std::filesystem;

// A uniform image has no spread and no ridged blocks, so its coverage is 0.
TEST(ImageMeasure, MeanSpreadAndTheShareOfRidgedBlocks) {
    constexpr int width = 64;
    constexpr int height = 32;
    std::vector<uint8_t> even(width * height, 200);
    const ImageMeasures bare = MeasureImage(even.data(), width, height);
    EXPECT_DOUBLE_EQ(bare.meanGrey, 200);
    EXPECT_DOUBLE_EQ(bare.greySpread, 0);
    EXPECT_DOUBLE_EQ(bare.coverage, 0);

    // Ridges of 0 and 100 on the left half, bare 200 on the right.
    std::vector<uint8_t> half(even);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            // Stripes two pixels wide alternate 0 and 100, so the left half averages 50 and the
            // whole image averages (50 + 200) / 2.
            half[y * width + x] = (x / 2) % 2 == 0 ? 0 : 100;
        }
    }
    const ImageMeasures finger = MeasureImage(half.data(), width, height);
    EXPECT_DOUBLE_EQ(finger.meanGrey, (50.0 + 200.0) / 2);
    EXPECT_DOUBLE_EQ(finger.coverage, 0.5);
    EXPECT_GT(finger.greySpread, 50);

    // A size that blocks do not divide, and nothing at all.
    EXPECT_DOUBLE_EQ(MeasureImage(half.data(), 13, 5).coverage, 1.0);
    EXPECT_DOUBLE_EQ(MeasureImage(nullptr, 0, 0).coverage, 0);
}

class PinnedFileSteps : public testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent test processes and
        // separate tests never share a folder.
        m_folder =
            fs::temp_directory_path() / ("whorlix-steps-" + std::to_string(getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
        ASSERT_TRUE(m_sim.connected);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Each call builds a fresh context on the simulated link, the fixture's plan and run, a silent
    // sink and a new CancelToken, and runs the step at index 0.
    StepRecord Run(const PlanStep& step) {
        SilentSink sink;
        StepContext context{m_sim.link, m_plan, nullptr, m_run, sink, CancelToken(), ""};
        return RunStep(context, step, 0);
    }
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = m_folder / name;
        // Truncates any earlier file of the same name, which is how the firmware test changes the
        // file after pinning its digest.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path m_folder;
    SimSerialLink m_sim;
    Plan m_plan;
    RunRecord m_run;
};

// The step compares the module's reported version with the plan's. It sends the file only when
// they differ, and only when the file's SHA-256 matches the plan's.
TEST_F(PinnedFileSteps, FirmwareIsSentOnlyToAModuleOfAnotherVersionAndOnlyAsPinned) {
    const std::vector<uint8_t> firmware(3000, 0x5A);
    PlanStep step;
    step.kind = StepKind::Firmware;
    step.firmware.file = WriteBytes("fw.bin", firmware);
    step.firmware.sha256 = Sha256Hex(firmware.data(), firmware.size());

    step.firmware.version = "2.90";  // what the simulated module reports
    StepRecord record = Run(step);
    EXPECT_EQ(record.outcome, StepOutcome::Pass) << record.message;
    EXPECT_EQ(record.message, "already at 2.90");
    // No firmware length was announced, so a module already at the plan's version gets no transfer
    // at all.
    EXPECT_EQ(m_sim.module.AnnouncedFirmwareLength(), 0u);

    step.firmware.version = "3.00";
    record = Run(step);
    EXPECT_EQ(record.outcome, StepOutcome::Pass) << record.message;
    EXPECT_EQ(record.message, "upgraded from 2.90 to 3.00");
    EXPECT_EQ(m_sim.module.ReceivedFirmware(), firmware);

    // The file changed after the plan was read: nothing goes to the module.
    WriteBytes("fw.bin", std::vector<uint8_t>(3000, 0x00));
    record = Run(step);
    EXPECT_EQ(record.outcome, StepOutcome::Error);
    EXPECT_NE(record.message.find("not the plan's"), std::string::npos) << record.message;
}

TEST_F(PinnedFileSteps, ASitesTemplatesAreRestoredFromItsBackup) {
    SimSerialLink site;
    ASSERT_TRUE(site.connected);
    site.module.EnrollFinger(3, 11);
    site.module.EnrollFinger(40, 12);
    const std::string backup = (m_folder / "site.fpdb").string();
    // The backup is taken from a second simulated module holding templates in slots 3 and 40.
    ASSERT_EQ(BackUpModuleToFile(site.link, backup, {3000, BackupEdition::Current}, BackupProgress{}).status,
              BackupRunStatus::Done);
    m_sim.module.EnrollFinger(7, 13);  // emptied first: clean is the default

    PlanStep step;
    step.kind = StepKind::Restore;
    step.restore.file = backup;
    StepRecord record = Run(step);
    EXPECT_EQ(record.outcome, StepOutcome::Pass) << record.message;
    // The target's slot 7 is emptied and the backup's two templates are written. The one
    // measurement records how many templates were restored.
    EXPECT_EQ(m_sim.module.TemplateCount(), 2);
    EXPECT_EQ(m_sim.module.TemplateState(7), SimSlot::Empty);
    ASSERT_EQ(record.measurements.size(), 1u);
    EXPECT_EQ(record.measurements[0].number, 2);

    // Once restore.sha256 is set, the backup file is checked against it before use, and a mismatch
    // ends the step as Error.
    step.restore.sha256 = std::string(64, '0');
    record = Run(step);
    EXPECT_EQ(record.outcome, StepOutcome::Error);
    EXPECT_NE(record.message.find("not the plan's"), std::string::npos) << record.message;
}

}  // namespace
