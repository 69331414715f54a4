// Backing up, restoring and comparing a module's database against simulated modules over real terminals.
#include "store/ModuleBackup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BackupSamples.h"
#include "ScratchFolder.h"
#include "protocol/Communication.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "store/BackupCompare.h"
#include "store/BackupFile.h"
#include "store/ModuleRestore.h"
#include "support/FileKinds.h"
#include "support/SimModuleQueries.h"
#include "support/TestSupport.h"

using namespace backupsamples;
using namespace filekinds;

namespace {

// The same value is set as the link's template count in SetUp and passed as the capacity to every
// backup, restore and comparison, so the highest ID used is 499.
constexpr int kCapacity = 500;
// Scattered over the whole range: the first two, one in the middle, and the one below the top.
const std::vector<int> kScatteredIds = {1, 2, 77, kCapacity - 1};

// Module packets of a backup before the first template: serial number and device information (two each),
// the five parameters, and the enrolled-ID list (two).
constexpr uint32_t kBackupPreamblePackets = 2 + 2 + 5 + 2;
// Module packets of each template read: LoadTemplate, then UpTemplate with its data.
constexpr uint32_t kPacketsPerRead = 3;
// Module packets of a restore before the first template: the ID list (two), reading and clearing the
// duplication check; and of each template written: DownTemplate with its data, StoreTemplate.
constexpr uint32_t kRestorePreamblePackets = 2 + 1 + 1;
// With these counts, the packet of a given template can be found by arithmetic; the fault tests
// below rely on this.
constexpr uint32_t kPacketsPerWrite = 3;

// Template IDs of a backup in stored order.
std::vector<int> IdsOf(const Backup& backup) {
    std::vector<int> ids;
    for (const BackupTemplate& entry : backup.templates) {
        ids.push_back(entry.id);
    }
    return ids;
}

// Picks out the report's IDs with one outcome, keeping the report's order, so tests can compare
// whole lists.
std::vector<int> IdsWith(const RestoreReport& report, IdOutcome outcome) {
    std::vector<int> ids;
    for (const IdReport& line : report.ids) {
        if (line.outcome == outcome) {
            ids.push_back(line.id);
        }
    }
    return ids;
}

// Commands that change a module.
bool ReceivedAnyWrite(const SimModule& module) {
    // Only these four commands count as changes; reading commands sent during a refused restore or
    // a comparison do not.
    for (const uint16_t command : {CMD_SET_PARAM, CMD_DOWN_TEMPLATE, CMD_STORE_TEMPLATE, CMD_DELETE_ID}) {
        if (Received(module, command)) {
            return true;
        }
    }
    return false;
}

// A progress that asks to stop once the step has reported the count.
BackupProgress StopAfter(BackupProgress::Step step, int count) {
    // Both lambdas share one flag through a shared_ptr, so copies of the progress still see the
    // same state. The || latches the flag: once the step has reached the count, every later report
    // keeps it set. The total is ignored.
    BackupProgress progress;
    auto stop = std::make_shared<bool>(false);
    progress.report = [stop, step, count](BackupProgress::Step now, int done, int) {
        *stop = *stop || (now == step && done >= count);
    };
    progress.stopRequested = [stop] { return *stop; };
    return progress;
}

// A simulated module served on a terminal of its own.
struct SimOnPty {
    // Start returning 0 counts as success. The flag is checked in SetUp, so a failed start stops
    // the test with a message.
    SimOnPty() { started = endpoint.Start() == 0; }
    SimModule module;
    SimSerialEndpoint endpoint{module};
    bool started = false;
};

// Two simulated modules and one device link, opened to the module a step needs.
class ModuleBackupTest : public testing::Test {
protected:
    // The link's template count must match kCapacity, because the runs below walk IDs up to that
    // count.
    void SetUp() override {
        m_link.m_nFpCount = kCapacity;
        ASSERT_TRUE(m_source.started);
        ASSERT_TRUE(m_target.started);
        ASSERT_FALSE(m_folder.Path().empty());
    }
    // The one link may still be open to whichever module the last step used.
    void TearDown() override { m_link.CloseConnection(); }

    // A single link serves both modules, so any earlier connection is closed before the new one
    // opens. The same m_link is returned each time.
    CCommunication& ConnectTo(SimOnPty& sim) {
        m_link.CloseConnection();
        EXPECT_EQ(
            m_link.OpenConnection(COMM_MODE_SERIAL, sim.endpoint.DevicePath(), 4, 0, sim.module.DeviceId()),
            OPEN_OK);
        return m_link;
    }

    // Enrolls a finger of its own under each ID of the source module.
    void EnrollSource(const std::vector<int>& ids) {
        for (const int id : ids) {
            ASSERT_TRUE(m_source.module.EnrollFinger(id, static_cast<uint32_t>(100 + id)));
        }
    }

    // Backups are always taken from the source module.
    BackupRun BackUp(const std::string& path, BackupEdition edition = BackupEdition::Current,
                     const BackupProgress& progress = {}) {
        return BackUpModuleToFile(ConnectTo(m_source), path, {kCapacity, edition}, progress);
    }

    // Restores always go to the target. A capacity of 0 in the options means kCapacity, so a test
    // only sets it to try a different value.
    RestoreReport Restore(const std::string& path, RestoreOptions options,
                          const BackupProgress& progress = {}) {
        options.capacity = options.capacity == 0 ? kCapacity : options.capacity;
        return RestoreBackupFile(ConnectTo(m_target), path, options, progress);
    }

    CompareReport Compare(SimOnPty& sim, const Backup& backup,
                          BackupEdition edition = BackupEdition::Current) {
        // Comparison can run against either module; no progress is passed.
        return CompareWithModule(ConnectTo(sim), backup, {kCapacity, edition}, {});
    }

    // Every template of the source module is on the target, byte for byte.
    void ExpectTargetHolds(const std::vector<int>& ids) {
        // Compares each ID's template on both simulated modules directly, without going through
        // the link.
        for (const int id : ids) {
            SimTemplate source{};
            SimTemplate target{};
            ASSERT_TRUE(m_source.module.GetTemplate(id, source)) << id;
            ASSERT_TRUE(m_target.module.GetTemplate(id, target)) << id;
            EXPECT_EQ(source, target) << id;
        }
    }

    // Declared first, so it is built before the modules and the link and destroyed after them.
    MessageBoxCapture m_boxes;
    SimOnPty m_source;
    SimOnPty m_target;
    CCommunication m_link;
    ScratchFolder m_folder;
};

TEST_F(ModuleBackupTest, RoundTripKeepsEveryIdAndTheModulesDescription) {
    EnrollSource(kScatteredIds);
    m_source.module.SetDeviceInfo("Sim 2.0");
    m_source.module.SetParam(PARAM_SECURITY_LEVEL, 4);
    const std::string path = m_folder.Path("module.fpdb");
    std::vector<int> reported;
    BackupProgress progress;
    progress.report = [&](BackupProgress::Step step, int done, int total) {
        if (step == BackupProgress::Reading && done > 0) {
            // Four reads give done over total as 1/4 through 4/4, and the integer percentages are
            // 25, 50, 75 and 100.
            reported.push_back(done * 100 / total);
        }
    };
    const BackupRun run = BackUp(path, BackupEdition::Current, progress);
    ASSERT_EQ(run.status, BackupRunStatus::Done);
    EXPECT_EQ(run.writtenPath, path);
    EXPECT_EQ(reported, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_FALSE(Received(m_source.module, CMD_GET_STATUS)) << "the current edition lists its IDs";

    Backup backup;
    ASSERT_EQ(ReadBackupFile(path, backup), BackupFileStatus::Ok);
    EXPECT_EQ(IdsOf(backup), kScatteredIds);
    EXPECT_TRUE(backup.info.complete);
    EXPECT_EQ(backup.info.serialNumber, m_source.module.SerialNumber());
    EXPECT_EQ(backup.info.deviceInfo, "Sim 2.0");
    EXPECT_EQ(backup.info.capacity, kCapacity);
    EXPECT_EQ(backup.info.edition, BackupEdition::Current);
    EXPECT_EQ(backup.info.params[PARAM_SECURITY_LEVEL], 4u);
    EXPECT_EQ(backup.info.params[PARAM_DUPLICATION_CHECK], 1u);
    EXPECT_EQ(backup.info.toolVersion, "2.9");
    EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{"module.fpdb"})
        << "no temporary file is left";

    // Default options: policy as defaulted and no clean. duplicateCheckChanged and
    // duplicateCheckRestored show that the run switched the check and set it back, ending at 1.
    const RestoreReport report = Restore(path, {});
    EXPECT_EQ(report.status, RestoreStatus::Done);
    EXPECT_EQ(IdsWith(report, IdOutcome::Written), kScatteredIds);
    EXPECT_TRUE(report.duplicateCheckChanged);
    EXPECT_TRUE(report.duplicateCheckRestored);
    EXPECT_EQ(m_target.module.Params().duplicationCheck, 1u);
    EXPECT_EQ(EnrolledIds(m_target.module), kScatteredIds);
    ExpectTargetHolds(kScatteredIds);

    // The restored target must compare equal to the backup, with one entry per backed-up ID.
    const CompareReport compared = Compare(m_target, backup);
    EXPECT_TRUE(compared.Equal());
    EXPECT_EQ(compared.entries.size(), kScatteredIds.size());
}

// In each case the target first gets fingers of its own under 2, 77 and 300. IDs 2 and 77 clash
// with the backup, and 300 is only on the target. Refuse writes nothing. Skip writes only 1 and
// 499. Overwrite writes all four and keeps 300. Clean removes 300, so the target ends with exactly
// the backup's IDs.
TEST_F(ModuleBackupTest, ClashingIdsFollowThePolicy) {
    EnrollSource(kScatteredIds);
    const std::string path = m_folder.Path("module.fpdb");
    ASSERT_EQ(BackUp(path).status, BackupRunStatus::Done);
    const struct {
        const char* name;
        RestorePolicy policy;
        bool clean;
        RestoreStatus status;
        std::vector<int> written;
        std::vector<int> skipped;
        std::vector<int> enrolledAfter;
    } cases[] = {
        {"refuse", RestorePolicy::Refuse, false, RestoreStatus::Refused, {}, {}, {2, 77, 300}},
        {"skip",
         RestorePolicy::Skip,
         false,
         RestoreStatus::Done,
         {1, kCapacity - 1},
         {2, 77},
         {1, 2, 77, 300, 499}},
        {"overwrite",
         RestorePolicy::Overwrite,
         false,
         RestoreStatus::Done,
         kScatteredIds,
         {},
         {1, 2, 77, 300, 499}},
        {"clean", RestorePolicy::Refuse, true, RestoreStatus::Done, kScatteredIds, {}, kScatteredIds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before enrolling lets each case start from the same three templates whatever
        // the last case left. The 900 + id seeds differ from the source's 100 + id, so these
        // templates differ from the backup's.
        for (const int id : {2, 77, 300}) {
            m_target.module.ClearTemplate(id);
            ASSERT_TRUE(m_target.module.EnrollFinger(id, static_cast<uint32_t>(900 + id)));
        }
        // Template 2 as the target had it, kept to check that Skip leaves it alone.
        SimTemplate before{};
        ASSERT_TRUE(m_target.module.GetTemplate(2, before));
        m_target.module.ClearReceivedCommands();

        RestoreOptions options;
        options.policy = c.policy;
        options.clean = c.clean;
        const RestoreReport report = Restore(path, options);
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(IdsWith(report, IdOutcome::Written), c.written);
        EXPECT_EQ(IdsWith(report, IdOutcome::Skipped), c.skipped);
        EXPECT_EQ(EnrolledIds(m_target.module), c.enrolledAfter);
        EXPECT_EQ(m_target.module.Params().duplicationCheck, 1u);
        SimTemplate after{};
        if (c.policy == RestorePolicy::Refuse && !c.clean) {
            EXPECT_EQ(report.conflicts, (std::vector<int>{2, 77}));
            EXPECT_FALSE(ReceivedAnyWrite(m_target.module)) << "nothing is written, not even the setting";
        } else if (c.policy == RestorePolicy::Skip) {
            ASSERT_TRUE(m_target.module.GetTemplate(2, after));
            EXPECT_EQ(after, before) << "a skipped ID keeps the module's template";
        } else {
            ExpectTargetHolds(kScatteredIds);
        }
        // All enrolled IDs are cleared so the next case starts empty apart from the three it
        // enrolls.
        for (const int id : EnrolledIds(m_target.module)) {
            m_target.module.ClearTemplate(id);
        }
    }
}

// The same finger is stored under IDs 1 and 2. The restore must write both, and the target's
// duplication check must end as it began, at 1.
TEST_F(ModuleBackupTest, DuplicateFingersAreRestoredWithTheCheckPutBack) {
    EnrollSource({1});
    SimTemplate finger{};
    ASSERT_TRUE(m_source.module.GetTemplate(1, finger));
    ASSERT_TRUE(m_source.module.SetTemplate(2, finger));
    const std::string path = m_folder.Path("twins.fpdb");
    ASSERT_EQ(BackUp(path).status, BackupRunStatus::Done);
    ASSERT_EQ(m_target.module.Params().duplicationCheck, 1u);

    const RestoreReport report = Restore(path, {});
    EXPECT_EQ(report.status, RestoreStatus::Done);
    EXPECT_EQ(IdsWith(report, IdOutcome::Written), (std::vector<int>{1, 2}));
    EXPECT_EQ(m_target.module.Params().duplicationCheck, 1u);
}

// The path already holds a complete one-template backup. Both kinds of failure must leave it byte
// for byte, and write what was read to the partial path instead.
TEST_F(ModuleBackupTest, ALinkFailureDuringABackupLeavesNoCompleteLookingFile) {
    EnrollSource(kScatteredIds);
    const std::string path = m_folder.Path("module.fpdb");
    ASSERT_EQ(WriteBackupFile(path, SampleBackup({5})), BackupFileStatus::Ok);
    const std::string before = ContentOf(path);
    // The link breaks while the third template (ID 77) comes up: once by a damaged answer, once for good.
    const uint32_t third = kBackupPreamblePackets + 2 * kPacketsPerRead + 2;
    const struct {
        const char* name;
        bool hangUp;
    } cases[] = {{"damaged answer", false}, {"hang-up", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source per case, so a fault set in one case cannot act on the next.
        SimOnPty source;
        ASSERT_TRUE(source.started);
        for (const int id : kScatteredIds) {
            ASSERT_TRUE(source.module.EnrollFinger(id, static_cast<uint32_t>(100 + id)));
        }
        if (c.hangUp) {
            // The hang-up comes after packet 18, so packet 19 never arrives. The corruption
            // damages packet 19 itself. Both strike the same read.
            source.endpoint.Faults().HangUpAfter(third - 1);
        } else {
            source.endpoint.Faults().CorruptByte(third);
        }
        const BackupRun run =
            BackUpModuleToFile(ConnectTo(source), path, {kCapacity, BackupEdition::Current}, {});
        EXPECT_EQ(run.status, BackupRunStatus::LinkFailed);
        EXPECT_EQ(run.result, COMM_FAILED);
        EXPECT_EQ(ContentOf(path), before) << "the backup that was there stays";
        const std::string partial = path + BACKUP_PARTIAL_SUFFIX;
        EXPECT_EQ(run.writtenPath, partial);
        Backup kept;
        ASSERT_EQ(ReadBackupFile(partial, kept), BackupFileStatus::Ok);
        EXPECT_FALSE(kept.info.complete);
        EXPECT_EQ(IdsOf(kept), (std::vector<int>{1, 2}));
        // The IDs the run did not reach are named as missing, so that what lacks can be counted.
        std::vector<int> missing;
        for (const UnreadId& unread : kept.unread) {
            missing.push_back(unread.id);
            EXPECT_EQ(unread.result, COMM_FAILED);
        }
        EXPECT_EQ(missing, std::vector<int>(kScatteredIds.begin() + 2, kScatteredIds.end()));

        // Without the partial option, an incomplete file is refused before any command is sent.
        const RestoreReport refused = Restore(partial, {});
        EXPECT_EQ(refused.status, RestoreStatus::Incomplete);
        EXPECT_TRUE(m_target.module.ReceivedCommands().empty()) << "nothing is sent for an incomplete backup";
        RestoreOptions partialOptions;
        partialOptions.partial = true;
        const RestoreReport taken = Restore(partial, partialOptions);
        EXPECT_EQ(taken.status, RestoreStatus::Done);
        EXPECT_EQ(EnrolledIds(m_target.module), (std::vector<int>{1, 2}));
        m_target.module.ClearTemplate(1);
        m_target.module.ClearTemplate(2);
        m_target.module.ClearReceivedCommands();
        // The partial file is removed, so the folder check after the loop sees only the original
        // backup.
        std::remove(partial.c_str());
    }
    EXPECT_EQ(NamesIn(m_folder.Path()), std::vector<std::string>{"module.fpdb"});
}

TEST_F(ModuleBackupTest, ALinkFailureDuringARestoreReportsWhatWasWritten) {
    EnrollSource(kScatteredIds);
    const std::string path = m_folder.Path("module.fpdb");
    ASSERT_EQ(BackUp(path).status, BackupRunStatus::Done);
    // The answer to the third StoreTemplate (ID 77) arrives damaged.
    m_target.endpoint.Faults().CorruptByte(kRestorePreamblePackets + 3 * kPacketsPerWrite);

    const RestoreReport report = Restore(path, {});
    EXPECT_EQ(report.status, RestoreStatus::LinkFailed);
    EXPECT_EQ(report.result, COMM_FAILED);
    // IDs 1 and 2 were written, 77 was cut off mid-write, and 499 was never started.
    EXPECT_EQ(IdsWith(report, IdOutcome::Written), (std::vector<int>{1, 2}));
    EXPECT_EQ(IdsWith(report, IdOutcome::Interrupted), std::vector<int>{77});
    EXPECT_EQ(IdsWith(report, IdOutcome::NotWritten), std::vector<int>{kCapacity - 1});
    for (const IdReport& line : report.ids) {
        // Every written ID, and only those, is marked unverified after the link failed.
        EXPECT_EQ(line.unverified, line.outcome == IdOutcome::Written) << line.id;
    }
    EXPECT_TRUE(report.duplicateCheckRestored);
    EXPECT_EQ(m_target.module.Params().duplicationCheck, 1u);
    EXPECT_EQ(m_target.module.TemplateState(kCapacity - 1), SimSlot::Empty)
        << "nothing is written after the failure";
}

TEST_F(ModuleBackupTest, ADamagedTemplateInTheFileIsRefusedBeforeAnythingIsSent) {
    EnrollSource(kScatteredIds);
    const std::string path = m_folder.Path("module.fpdb");
    ASSERT_EQ(BackUp(path).status, BackupRunStatus::Done);
    // A template changed behind its checksum, as a bad copy or a careless edit leaves it.
    ASSERT_TRUE(Tamper(path, "UPDATE templates SET template = zeroblob(498) WHERE id = 77"));
    m_target.module.ClearReceivedCommands();
    const RestoreReport report = Restore(path, {});
    EXPECT_EQ(report.status, RestoreStatus::BadFile);
    EXPECT_EQ(report.fileStatus, BackupFileStatus::BadRows);
    EXPECT_EQ(report.fileProblem.badIds, std::vector<int>{77});
    EXPECT_TRUE(m_target.module.ReceivedCommands().empty());
    EXPECT_TRUE(EnrolledIds(m_target.module).empty());
}

// An earlier-edition module has no ID list command. The backup asks for status once per slot, 500
// times, and the restore uses the same edition. The target holds its own ID 77, so Overwrite is
// needed for the restore to finish.
TEST_F(ModuleBackupTest, AnEarlierEditionModuleIsAskedIdById) {
    EnrollSource(kScatteredIds);
    const std::string path = m_folder.Path("earlier.fpdb");
    const BackupRun run = BackUp(path, BackupEdition::Earlier);
    ASSERT_EQ(run.status, BackupRunStatus::Done);
    EXPECT_FALSE(Received(m_source.module, CMD_GET_ENROLLED_ID_LIST));
    const std::vector<uint16_t> commands = m_source.module.ReceivedCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), CMD_GET_STATUS), kCapacity);
    Backup backup;
    ASSERT_EQ(ReadBackupFile(path, backup), BackupFileStatus::Ok);
    EXPECT_EQ(backup.info.edition, BackupEdition::Earlier);
    EXPECT_EQ(IdsOf(backup), kScatteredIds);

    RestoreOptions options;
    options.edition = BackupEdition::Earlier;
    ASSERT_TRUE(m_target.module.EnrollFinger(77, 5));
    options.policy = RestorePolicy::Overwrite;
    const RestoreReport report = Restore(path, options);
    EXPECT_EQ(report.status, RestoreStatus::Done);
    EXPECT_FALSE(Received(m_target.module, CMD_GET_ENROLLED_ID_LIST));
    ExpectTargetHolds(kScatteredIds);
    EXPECT_TRUE(Compare(m_target, backup, BackupEdition::Earlier).Equal());
}

// After the backup of IDs 1 to 4, the source changes each ID in a different way. ID 1 is
// untouched, 2 is cleared, 3 gets a new finger, 4 gets a broken template, and 450 is added. The
// entries come back in ID order, one per kind.
TEST_F(ModuleBackupTest, CompareNamesEveryDifferenceAndWritesNothing) {
    EnrollSource({1, 2, 3, 4});
    const std::string path = m_folder.Path("module.fpdb");
    ASSERT_EQ(BackUp(path).status, BackupRunStatus::Done);
    Backup backup;
    ASSERT_EQ(ReadBackupFile(path, backup), BackupFileStatus::Ok);
    ASSERT_TRUE(m_source.module.ClearTemplate(2));
    ASSERT_TRUE(m_source.module.ClearTemplate(3));
    ASSERT_TRUE(m_source.module.EnrollFinger(3, 333));
    ASSERT_TRUE(m_source.module.PlantBrokenTemplate(4));
    ASSERT_TRUE(m_source.module.EnrollFinger(450, 450));
    m_source.module.ClearReceivedCommands();

    const CompareReport report = Compare(m_source, backup);
    ASSERT_EQ(report.status, CompareStatus::Done);
    EXPECT_FALSE(report.Equal());
    const std::vector<std::pair<int, CompareKind>> expected = {{1, CompareKind::Same},
                                                               {2, CompareKind::Missing},
                                                               {3, CompareKind::Differs},
                                                               {4, CompareKind::Unreadable},
                                                               {450, CompareKind::Extra}};
    ASSERT_EQ(report.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(report.entries[i].id, expected[i].first);
        EXPECT_EQ(report.entries[i].kind, expected[i].second) << report.entries[i].id;
    }
    // Entry 3 is ID 4, whose template the module could not give up.
    EXPECT_EQ(report.entries[3].result, ERR_INVALID_TMPL_DATA);
    EXPECT_FALSE(ReceivedAnyWrite(m_source.module));
}

// The broken template 2 does not fail the run: the file is written at the path itself, with 2
// listed as unread. The restore then needs the partial option and writes only 1 and 3.
TEST_F(ModuleBackupTest, AnUnreadableTemplateMarksTheBackupIncomplete) {
    EnrollSource({1, 2, 3});
    ASSERT_TRUE(m_source.module.PlantBrokenTemplate(2));
    const std::string path = m_folder.Path("module.fpdb");
    const BackupRun run = BackUp(path);
    EXPECT_EQ(run.status, BackupRunStatus::Done);
    EXPECT_EQ(run.writtenPath, path);
    ASSERT_EQ(run.backup.unread.size(), 1u);
    EXPECT_EQ(run.backup.unread[0].id, 2);
    EXPECT_EQ(run.backup.unread[0].result, ERR_INVALID_TMPL_DATA);

    EXPECT_EQ(Restore(path, {}).status, RestoreStatus::Incomplete);
    RestoreOptions options;
    options.partial = true;
    const RestoreReport report = Restore(path, options);
    EXPECT_EQ(report.status, RestoreStatus::Done);
    EXPECT_EQ(EnrolledIds(m_target.module), (std::vector<int>{1, 3}));
}

TEST_F(ModuleBackupTest, StopEndsARunAndPutsTheModuleBack) {
    EnrollSource(kScatteredIds);
    const std::string path = m_folder.Path("module.fpdb");
    // The stop takes effect after the second template is read. A stopped backup writes neither the
    // file nor a partial file.
    const BackupRun stopped = BackUp(path, BackupEdition::Current, StopAfter(BackupProgress::Reading, 2));
    EXPECT_EQ(stopped.status, BackupRunStatus::Stopped);
    EXPECT_TRUE(stopped.writtenPath.empty());
    EXPECT_TRUE(NamesIn(m_folder.Path()).empty()) << "a stopped backup writes nothing";

    ASSERT_EQ(BackUp(path).status, BackupRunStatus::Done);
    // Stopping after two writes leaves 1 and 2 written, 77 and 499 not written, and the
    // duplication check set back to 1.
    const RestoreReport report = Restore(path, {}, StopAfter(BackupProgress::Writing, 2));
    EXPECT_EQ(report.status, RestoreStatus::Stopped);
    EXPECT_EQ(IdsWith(report, IdOutcome::Written), (std::vector<int>{1, 2}));
    EXPECT_EQ(IdsWith(report, IdOutcome::NotWritten), (std::vector<int>{77, kCapacity - 1}));
    EXPECT_EQ(EnrolledIds(m_target.module), (std::vector<int>{1, 2}));
    EXPECT_EQ(m_target.module.Params().duplicationCheck, 1u);
}

TEST_F(ModuleBackupTest, IdsAboveTheCapacityAreRefusedBeforeAnythingIsWritten) {
    EnrollSource(kScatteredIds);
    const std::string path = m_folder.Path("module.fpdb");
    ASSERT_EQ(BackUp(path).status, BackupRunStatus::Done);
    RestoreOptions options;
    // With a capacity of 100, IDs 1, 2 and 77 fit but 499 does not. The restore must name 499 and
    // send no command at all.
    options.capacity = 100;
    const RestoreReport report = Restore(path, options);
    EXPECT_EQ(report.status, RestoreStatus::OutOfRange);
    EXPECT_EQ(report.conflicts, std::vector<int>{kCapacity - 1});
    EXPECT_TRUE(m_target.module.ReceivedCommands().empty());
}

}  // namespace
