// The whole template database from the command line: backup, restore, clone, compare, export and import,
// between simulated modules on real terminals.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "CliInProcess.h"
#include "CliJson.h"
#include "CliProcess.h"
#include "SimulatedPort.h"
#include "store/BackupFile.h"
#include "store/ScratchFolder.h"
#include "support/SimModuleQueries.h"
#include "support/TestSupport.h"

namespace {

// SetUp enrolls each of these on the source with the value 40 + id (77 gets 117); tests compare
// EnrolledIds to this vector whole, so its order is part of what they expect.
const std::vector<int> kIds = {1, 2, 77, 499};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CliBackup : public ::testing::Test {
protected:
    // An ASSERT failure here stops the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(source.started);
        ASSERT_TRUE(target.started);
        ASSERT_FALSE(scratch.Path().empty());
        for (const int id : kIds) {
            ASSERT_TRUE(source.module.EnrollFinger(id, static_cast<uint32_t>(40 + id)));
        }
    }
    // Runs the command with --json and the temporary folder in the scratch folder; the one object it wrote.
    Json RunJson(const SimulatedPort& port, std::vector<std::string> command, int expectedStatus,
                 CliOutcome* pOutcome = nullptr) {
        // --json goes ahead of the subcommand. TMPDIR points into the scratch folder, so temporary
        // backups land where the clone test can check that none are left.
        command.insert(command.begin(), "--json");
        CliRunOptions options;
        options.environment = {"TMPDIR=" + scratch.Path()};
        const CliOutcome outcome = RunCli(port.Args(command), options);
        // Lets a caller also check the standard error, as the import test does for the skipped
        // file.
        if (pOutcome != nullptr) {
            *pOutcome = outcome;
        }
        return OnlyJsonObject(outcome, expectedStatus);
    }
    std::string BackUpSource() {
        const std::string file = scratch.Path("source.fpdb");
        Json json = RunJson(source, {"backup", "-o", file}, 0);
        EXPECT_EQ(json["templates"], 4);
        EXPECT_EQ(json["complete"], true);
        return file;
    }
    // Compares the source and target template for each ID; the ID is streamed into the failure
    // message.
    void ExpectTargetHolds(const std::vector<int>& ids) {
        for (const int id : ids) {
            SimTemplate a{};
            SimTemplate b{};
            ASSERT_TRUE(source.module.GetTemplate(id, a));
            ASSERT_TRUE(target.module.GetTemplate(id, b)) << id;
            EXPECT_EQ(a, b) << id;
        }
    }

    // The program and the modules on a virtual clock: the pauses of the template transfers take no real time.
    VirtualTime time;
    // Declared after time, so the ports are constructed after the clock and destroyed before it.
    SimulatedPort source{-1};
    SimulatedPort target{-1};
    ScratchFolder scratch;
};

TEST_F(CliBackup, BackupRestoreAndCompareKeepEveryId) {
    const std::string file = BackUpSource();
    // The plain report lists the written IDs in the order checked against kIds.
    const CliOutcome plain = RunCli(target.Args({"restore", file}));
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "Capacity : 3000 (found on the module)\n1 written\n2 written\n77 written\n499 written\n"
              "Result : Success\n");
    EXPECT_EQ(EnrolledIds(target.module), kIds);
    ExpectTargetHolds(kIds);
    EXPECT_EQ(target.module.Params().duplicationCheck, 1u);

    const CliOutcome same = RunCli(target.Args({"compare", file}));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "Capacity : 3000 (found on the module)\nResult : Same\n");
    // Dropping 77 and adding 300 gives one missing and one extra ID, listed in that order; compare
    // then exits 1. Clearing the log first lets the two checks below prove that compare sends
    // neither a parameter change nor a template write.
    ASSERT_TRUE(target.module.ClearTemplate(77));
    ASSERT_TRUE(target.module.EnrollFinger(300, 3));
    target.module.ClearReceivedCommands();
    Json differs = RunJson(target, {"compare", file}, 1);
    EXPECT_EQ(differs["missing"], 1);
    EXPECT_EQ(differs["extra"], 1);
    ASSERT_EQ(ItemCount(differs["differences"]), 2u);
    EXPECT_EQ(differs["differences"][0]["id"], 77);
    EXPECT_EQ(differs["differences"][1]["id"], 300);
    EXPECT_FALSE(Received(target.module, CMD_SET_PARAM));
    EXPECT_FALSE(Received(target.module, CMD_STORE_TEMPLATE));
}

TEST_F(CliBackup, RestoreFollowsThePolicyForEnrolledIds) {
    const std::string file = BackUpSource();
    // An enrolled ID 2 on the target is a conflict: the default policy refuses the whole restore
    // with exit 1 and writes nothing, leaving only that ID.
    ASSERT_TRUE(target.module.EnrollFinger(2, 999));
    Json refused = RunJson(target, {"restore", file}, 1);
    EXPECT_EQ(refused["conflicts"], Json::array({2}));
    EXPECT_EQ(refused["written"], 0);
    EXPECT_EQ(EnrolledIds(target.module), std::vector<int>{2});

    // With skip, the conflicting ID is left in place and the other three are written; the second
    // entry of ids is ID 2.
    Json skipped = RunJson(target, {"restore", file, "--policy", "skip"}, 0);
    EXPECT_EQ(skipped["written"], 3);
    EXPECT_EQ(skipped["skipped"], 1);
    EXPECT_EQ(skipped["ids"][1]["outcome"], "skipped");
    EXPECT_EQ(EnrolledIds(target.module), kIds);

    // An unknown policy and a --clean without --yes are usage errors, exit 2; the log is cleared
    // between them so the second check covers the unconfirmed clean alone.
    EXPECT_EQ(RunCli(target.Args({"restore", file, "--policy", "sometimes"})).status, 2);
    target.module.ClearReceivedCommands();
    const CliOutcome unconfirmed = RunCli(target.Args({"restore", file, "--clean"}));
    EXPECT_EQ(unconfirmed.status, 2);
    EXPECT_TRUE(Contains(unconfirmed.err, "--yes")) << unconfirmed.err;
    EXPECT_TRUE(target.module.ReceivedCommands().empty()) << "nothing is sent without the confirmation";

    // ID 400 is not in the backup; a confirmed --clean removes it, so exactly kIds remain
    // afterwards.
    ASSERT_TRUE(target.module.EnrollFinger(400, 4));
    Json clean = RunJson(target, {"restore", file, "--clean", "--yes"}, 0);
    EXPECT_EQ(clean["written"], 4);
    EXPECT_EQ(EnrolledIds(target.module), kIds);
    ExpectTargetHolds(kIds);
}

TEST_F(CliBackup, DamagedAndIncompleteBackupsAreRefusedBeforeAnythingIsSent) {
    const std::string file = BackUpSource();
    const std::string damaged = scratch.Path("damaged.fpdb");
    std::filesystem::copy_file(file, damaged);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(damaged.c_str(), &db), SQLITE_OK);
    // Zeroing the stored checksum of ID 77 makes the restore refuse with exit 4 and name that ID,
    // before any command reaches the target.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE templates SET crc32 = 0 WHERE id = 77", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    target.module.ClearReceivedCommands();
    Json refused = RunJson(target, {"restore", damaged}, 4);
    EXPECT_EQ(refused["bad_ids"], Json::array({77}));
    EXPECT_TRUE(target.module.ReceivedCommands().empty());

    // The broken slot 5 is a fifth template on the source that cannot be read: the backup exits 1,
    // marks itself incomplete, and holds the other four.
    ASSERT_TRUE(source.module.PlantBrokenTemplate(5));
    const std::string incomplete = scratch.Path("incomplete.fpdb");
    Json backup = RunJson(source, {"backup", "-o", incomplete}, 1);
    EXPECT_EQ(backup["complete"], false);
    EXPECT_EQ(backup["unread"], Json::array({5}));
    const CliOutcome refusedIncomplete = RunCli(target.Args({"restore", incomplete}));
    EXPECT_EQ(refusedIncomplete.status, 2);
    EXPECT_TRUE(Contains(refusedIncomplete.err, "(1 template of the module is missing from it)"))
        << refusedIncomplete.err;
    EXPECT_TRUE(target.module.ReceivedCommands().empty());
    // --partial accepts the incomplete file and writes the four templates it holds.
    const CliOutcome partial = RunCli(target.Args({"--json", "restore", incomplete, "--partial"}));
    EXPECT_EQ(OnlyJsonObject(partial, 0, "partial")["written"], 4);
    EXPECT_TRUE(Contains(partial.err,
                         "the backup is incomplete (1 template of the module is missing from it): "
                         "restoring the 4 templates it holds"))
        << partial.err;
}

TEST_F(CliBackup, CloneCopiesOneModuleToAnother) {
    CliRunOptions options;
    options.environment = {"TMPDIR=" + scratch.Path()};
    const CliOutcome cloned = RunCli(
        {"--json", "clone", "--from", source.endpoint.DevicePath(), "--to", target.endpoint.DevicePath()},
        options);
    EXPECT_EQ(cloned.status, 0) << cloned.out << cloned.err;
    EXPECT_EQ(EnrolledIds(target.module), kIds);
    ExpectTargetHolds(kIds);
    // A clone that succeeds removes its temporary backup, leaving the scratch folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path())) << "the temporary backup is gone";

    // A restore that fails keeps the backup, and says where.
    ASSERT_TRUE(source.module.EnrollFinger(9, 9));
    auto objects = JsonLines(RunCli({"--json", "clone", "--from", source.endpoint.DevicePath(), "--to",
                                     target.endpoint.DevicePath()},
                                    options)
                                 .out);
    ASSERT_TRUE(objects && objects->size() == 1);
    Json& refused = objects->front();
    EXPECT_EQ(refused["exit"], 1);
    EXPECT_EQ(refused["conflicts"], Json(kIds));
    const std::string kept = StringOf(refused["backup_file"]);
    ASSERT_FALSE(kept.empty());
    Backup backup;
    ASSERT_EQ(ReadBackupFile(kept, backup), BackupFileStatus::Ok);
    EXPECT_EQ(backup.templates.size(), 5u);
    EXPECT_EQ(target.module.TemplateState(9), SimSlot::Empty);
}

TEST_F(CliBackup, ExportAndImportGoThroughTemplateFilesNamedByTheirIds) {
    const std::string file = BackUpSource();
    const std::string folder = scratch.Path("templates");
    Json exported = RunJson(source, {"export", file, folder}, 0);
    EXPECT_EQ(exported["written"], 4);
    for (const int id : kIds) {
        // Each exported file is named <id>.fpt and is 498 bytes long.
        EXPECT_EQ(std::filesystem::file_size(folder + "/" + std::to_string(id) + ".fpt"), 498u) << id;
    }
    // A file that is not a template is skipped and named on standard error, while the four real
    // ones still import and restore.
    std::ofstream(folder + "/notes.fpt") << "not a template";
    const std::string imported = scratch.Path("imported.fpdb");
    CliOutcome outcome;
    Json json = RunJson(source, {"import", folder, "-o", imported}, 0, &outcome);
    EXPECT_EQ(json["templates"], 4);
    EXPECT_EQ(ItemCount(json["skipped"]), 1u);
    EXPECT_TRUE(Contains(outcome.err, "notes.fpt")) << outcome.err;
    EXPECT_EQ(RunJson(target, {"restore", imported}, 0)["written"], 4);
    ExpectTargetHolds(kIds);
}

TEST_F(CliBackup, TheEarlierEditionIsAskedIdById) {
    const std::string file = scratch.Path("earlier.fpdb");
    Json json = RunJson(source, {"--legacy", "backup", "-o", file}, 0);
    EXPECT_EQ(json["templates"], 4);
    // --legacy builds the backup without asking for the enrolled ID list, and the file records the
    // earlier edition.
    EXPECT_FALSE(Received(source.module, CMD_GET_ENROLLED_ID_LIST));
    Backup backup;
    ASSERT_EQ(ReadBackupFile(file, backup), BackupFileStatus::Ok);
    EXPECT_EQ(backup.info.edition, BackupEdition::Earlier);
}

TEST(CliBackupStop, CtrlCLeavesNoBackupFile) {
    SimulatedPort port(-1, true);
    ASSERT_TRUE(port.started);
    // Thirty templates keep the backup running long enough for the interrupt to arrive
    // mid-transfer; the wait holds until the first template load has been received.
    for (int id = 1; id <= 30; ++id) {
        ASSERT_TRUE(port.module.EnrollFinger(id, static_cast<uint32_t>(id)));
    }
    ScratchFolder scratch;
    const std::string file = scratch.Path("stopped.fpdb");
    CliProcess process(port.Args({"backup", "-o", file}));
    ASSERT_TRUE(WaitUntil([&] { return Received(port.module, CMD_LOAD_TEMPLATE); }));
    process.Signal(SIGINT);
    const CliOutcome outcome = process.Wait();
    // 130 is 128 plus SIGINT's number, 2; the scratch folder must hold no file, finished or
    // partial.
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path())) << "no file, complete or not";
}

}  // namespace
