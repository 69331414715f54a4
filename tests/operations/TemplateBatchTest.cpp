// The folder batch of template files: how far it gets on each way out, and the module's duplication check
// put back on every one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "operations/Templates.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"

namespace {

// Keeps every progress text and the last done count so a test can check the final report, fails
// the test on any report whose done exceeds its total, and runs onProgress after each report so a
// test can act in the middle of a batch.
class CountingSink : public OperationSink {
public:
    void Prompt(const std::string& /*text*/) override {}
    void Progress(int64_t done, int64_t total, const std::string& text) override {
        texts.push_back(text);
        last = done;
        EXPECT_LE(done, total);
        if (onProgress) {
            onProgress();
        }
    }
    std::vector<std::string> texts;
    int64_t last = 0;
    std::function<void()> onProgress;
};

class TemplateBatch : public testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the run's random seed and the test's name, so each test of a run
        // writes into a folder of its own that TearDown removes whole.
        m_dir = std::filesystem::temp_directory_path() /
                ("whorlix-batch-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        ASSERT_TRUE(m_sim.connected);
        // Three templates of different fingers, a file too short to be one, and a copy of the first.
        for (uint32_t finger = 1; finger <= 3; ++finger) {
            ASSERT_TRUE(m_module.EnrollFinger(static_cast<int>(finger), finger));
            SimTemplate bytes;
            ASSERT_TRUE(m_module.GetTemplate(static_cast<int>(finger), bytes));
            m_files.push_back(Write("t" + std::to_string(finger) + ".fpt", bytes.data(), bytes.size()));
        }
        // Inserted at index 1, so the list reads t1, short, t2, t3 and then t1 again: five paths,
        // with the too-short file at m_files[1].
        m_files.insert(m_files.begin() + 1, Write("short.fpt", reinterpret_cast<const uint8_t*>("abc"), 3));
        // The same path as the first entry, so the last file holds exactly the bytes of the first.
        m_files.push_back(m_files.front());
        // Emptying slots 1 to 3 leaves the module with none of these templates when a batch
        // starts.
        for (int id = 1; id <= 3; ++id) {
            ASSERT_TRUE(m_module.ClearTemplate(id));
        }
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const uint8_t* bytes, size_t size) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        return path;
    }

    // Declared before the simulated link, so it is constructed before it and destroyed after it;
    // the two references below bind to members of m_sim, which is already constructed by then.
    VirtualTime m_time;
    SimUsbLink m_sim;
    SimModule& m_module = m_sim.module;
    CCommunication& m_link = m_sim.link;
    std::filesystem::path m_dir;
    std::vector<std::string> m_files;
    CountingSink m_sink;
};

TEST_F(TemplateBatch, StoresEveryTemplateFileAndSkipsTheRest) {
    // Trace: t1 goes to id 10, short.fpt is skipped, t2 and t3 go to 11 and 12, and the repeat of
    // t1 goes to 13, so four are stored and the fifth progress report carries the final count.
    const TemplateBatchOutcome batch = StoreTemplateFiles(m_link, m_files, 10, m_sink, CancelToken());
    EXPECT_TRUE(batch.Ok()) << batch.text;
    EXPECT_EQ(batch.text, "Downloaded Template Count : 4");
    EXPECT_EQ(batch.stored, 4);
    EXPECT_EQ(batch.firstId, 10);
    EXPECT_EQ(batch.lastId, 13);
    EXPECT_EQ(batch.skipped, std::vector<std::string>{m_files[1]});
    EXPECT_EQ(m_sink.texts.back(), batch.text);
    EXPECT_EQ(m_sink.last, 5);
    EXPECT_EQ(m_module.TemplateState(13), SimSlot::Valid) << "the copy is stored: the check was off";
    EXPECT_TRUE(batch.checkRestored);
    EXPECT_EQ(m_module.Params().duplicationCheck, 1u);
}

// Stopped, refused by the module, cut at the capacity: the module's own setting is back every time.
TEST_F(TemplateBatch, PutsTheDuplicationCheckBackOnEveryWayOut) {
    bool stop = false;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        OutcomeKind kind;
        int stored;
    };
    // Stopping on the first progress report leaves one store; a zero-filled file of template size
    // at index 2 follows t1 and short.fpt, so one store is made before the refusal; a count of 11
    // with the batch starting at id 10 lets two stores in and still ends as success.
    const Case cases[] = {
        {"stopped after the first store", [&] { m_sink.onProgress = [&stop] { stop = true; }; },
         OutcomeKind::Stopped, 1},
        {"the module refuses a template",
         [&] {
             std::vector<uint8_t> zeros(TEMPLATE_SIZE, 0);
             m_files.insert(m_files.begin() + 2, Write("zero.fpt", zeros.data(), zeros.size()));
         },
         OutcomeKind::Refused, 1},
        {"the capacity is reached", [&] { m_link.m_nFpCount = 11; }, OutcomeKind::Succeeded, 2},
    };
    const std::vector<std::string> files = m_files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop = false;
        // The arrange steps change m_files, the sink hook and the link's count, so each case
        // starts again from the same files, no hook and the same count.
        m_files = files;
        m_sink.onProgress = nullptr;
        m_link.m_nFpCount = 1700;
        c.arrange();
        const TemplateBatchOutcome batch =
            StoreTemplateFiles(m_link, m_files, 10, m_sink, CancelToken([&stop] { return stop; }));
        EXPECT_EQ(batch.kind, c.kind) << batch.text;
        EXPECT_EQ(batch.stored, c.stored);
        EXPECT_TRUE(batch.checkRestored);
        EXPECT_EQ(m_module.Params().duplicationCheck, 1u);
        // These ids cover every id the cases above store to, so the next case starts with empty
        // slots; a clear of an already empty slot is not checked.
        for (int id = 10; id <= 14; ++id) {
            m_module.ClearTemplate(id);
        }
    }
}

// The drive is pulled out in the middle: the outcome says the link failed and that the setting could not
// be put back, with the value it should have.
TEST_F(TemplateBatch, ALostLinkSaysTheCheckIsStillOff) {
    // The hook runs at the first progress report, so the drive goes away once one template is at
    // id 1, and the later restore of the duplication check cannot reach the module.
    m_sink.onProgress = [this] { m_sim.Drive()->UnplugAfter(0); };
    const TemplateBatchOutcome batch = StoreTemplateFiles(m_link, m_files, 1, m_sink, CancelToken());
    EXPECT_EQ(batch.kind, OutcomeKind::LinkFailed);
    EXPECT_EQ(batch.stored, 1);
    EXPECT_FALSE(batch.checkRestored);
    EXPECT_EQ(batch.savedCheck, 1u);
    EXPECT_NE(batch.restoreResult, 0);
}

// The reasons give a template as 498 bytes; one byte under or over is refused, and a longer file
// is reported as more than 498 rather than by its exact length.
TEST_F(TemplateBatch, TemplateFilesOfAnotherSizeAreRefusedWithTheirSize) {
    struct Case {
        size_t size;
        TemplateFileRead read;
        std::string reason;
    };
    const Case cases[] = {
        {0, TemplateFileRead::WrongSize, "not a template file: it holds 0 bytes, a template 498"},
        {497, TemplateFileRead::WrongSize, "not a template file: it holds 497 bytes, a template 498"},
        {498, TemplateFileRead::Read, ""},
        {499, TemplateFileRead::WrongSize,
         "not a template file: it holds more than 498 bytes, a template 498"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<uint8_t> bytes(c.size, 0x5A);
        // The same name is rewritten for each case, so only the size differs between reads.
        const TemplateFile file = ReadTemplateFile(Write("f.fpt", bytes.data(), bytes.size()));
        EXPECT_EQ(file.read, c.read);
        EXPECT_EQ(TemplateFileReason(file), c.reason);
    }
    // A folder exists but cannot be read as a file, so it reports Unopenable rather than a wrong
    // size.
    const TemplateFile folder = ReadTemplateFile(m_dir.string());
    EXPECT_EQ(folder.read, TemplateFileRead::Unopenable);
}

}  // namespace
