// The records in a SQLite file: what is saved reads back whole, a run is kept once, counters never give a
// value twice, and only regular files are taken.
#include "station/SqliteRecordStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <map>
#include <thread>

#include "station/RecordSamples.h"
#include "store/ScratchFolder.h"
#include "support/FileKinds.h"

namespace {

// Returns the store even when the checks fail. Both checks are non-fatal, so each caller must
// still ASSERT that the result is non-null before using it.
std::unique_ptr<RecordStore> Open(const std::string& path) {
    std::string error;
    std::unique_ptr<RecordStore> store = OpenSqliteRecordStore(path, &error);
    EXPECT_NE(store, nullptr) << error;
    EXPECT_EQ(error, "");
    return store;
}

std::vector<RunRecord> AllRuns(RecordStore& store) {
    // Seeded with a non-empty value so that the later check proves a successful Runs call clears
    // the error rather than leaving it alone.
    std::string error = "untouched";
    // The full int64 range asks for every run, whatever its start time.
    std::vector<RunRecord> runs = store.Runs(INT64_MIN, INT64_MAX, &error);
    EXPECT_EQ(error, "");
    return runs;
}

// A number from the file, read with SQLite directly.
int64_t QueryNumber(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    // -1 is returned when the open, the prepare or the step fails, so a missing file or table
    // shows as -1 and never as a count of 0.
    int64_t value = -1;
    sqlite3_stmt* statement = nullptr;
    // Opened read-only, so a query on a path that does not exist cannot create a file there.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    // Reached on every path; SQLite treats finalizing a null statement as a no-op.
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return value;
}

TEST(SqliteRecordStore, SavedRunReadsBackWithEveryFieldAfterReopening) {
    ScratchFolder folder;
    // The folder of the file is made on the way.
    const std::string path = folder.Path("data/whorlix/records.sqlite");
    const RunRecord run = samples::FullRun();
    {
        std::unique_ptr<RecordStore> store = Open(path);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->Where(), path);
        const StoreResult saved = store->Save(run);
        ASSERT_TRUE(saved.ok) << saved.error;
        const std::vector<RunRecord> runs = AllRuns(*store);
        ASSERT_EQ(runs.size(), 1u);
        samples::ExpectSameRun(runs[0], run);
    }
    std::unique_ptr<RecordStore> reopened = Open(path);
    ASSERT_NE(reopened, nullptr);
    const std::vector<RunRecord> runs = AllRuns(*reopened);
    ASSERT_EQ(runs.size(), 1u);
    samples::ExpectSameRun(runs[0], run);
    // The file carries its schema number in SQLite's user_version; the refusal test writes 99 to
    // get a file the store must not take.
    EXPECT_EQ(QueryNumber(path, "PRAGMA user_version"), 1);
    // The sample's measurement with text "2.90" has a NULL number, so a value that looks numeric
    // is still kept as text.
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM measurements WHERE number IS NULL AND text = '2.90'"),
              1);
}

// Saving an id that is already kept reports ok but writes nothing. The changed copy differs in
// outcome, serial, step count and measurements, yet the read-back still equals the first save.
TEST(SqliteRecordStore, SecondSaveOfTheSameRunChangesNothing) {
    ScratchFolder folder;
    const std::string path = folder.Path("records.sqlite");
    std::unique_ptr<RecordStore> store = Open(path);
    ASSERT_NE(store, nullptr);
    const RunRecord run = samples::FullRun();
    ASSERT_TRUE(store->Save(run).ok);
    RunRecord changed = run;
    changed.outcome = RunOutcome::Pass;
    changed.moduleSerial = "other";
    changed.steps.pop_back();
    changed.steps[0].measurements.clear();
    const StoreResult again = store->Save(changed);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(store->Save(run).ok);
    const std::vector<RunRecord> runs = AllRuns(*store);
    ASSERT_EQ(runs.size(), 1u);
    samples::ExpectSameRun(runs[0], run);
    // 3 steps and 6 measurements are those of one FullRun, so neither the second nor the third
    // save added rows.
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM steps"), 3);
    EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM measurements"), 6);
}

// The two cases fail at different points: one after rows were already written, one before any
// write. The tables must be empty after both, so a save is all or nothing.
TEST(SqliteRecordStore, FailedSaveLeavesNoPartOfTheRun) {
    ScratchFolder folder;
    const std::string path = folder.Path("records.sqlite");
    std::unique_ptr<RecordStore> store = Open(path);
    ASSERT_NE(store, nullptr);
    RunRecord twoAtOnePlace = samples::FullRun();
    // Two steps at one place: the second step's row cannot be inserted, after the run's and the first's.
    twoAtOnePlace.steps[2].index = 1;
    RunRecord withoutId = samples::FullRun("");
    const struct {
        const RunRecord& run;
        const char* error;
    } cases[] = {
        {twoAtOnePlace,
         "cannot keep run line-3-1765848000123-a1b2: UNIQUE constraint failed: steps.run_id, steps.idx"},
        {withoutId, "a run without an id is not kept"},
    };
    // Each case starts from an empty store, because the case before it left nothing behind.
    for (const auto& c : cases) {
        const StoreResult saved = store->Save(c.run);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, c.error);
        EXPECT_TRUE(AllRuns(*store).empty());
        EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM steps"), 0);
        EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM measurements"), 0);
    }
    // The store is usable afterwards.
    EXPECT_TRUE(store->Save(samples::FullRun()).ok);
    EXPECT_EQ(AllRuns(*store).size(), 1u);
}

// Ranges include their start and exclude their end. For example, 2000 to 5000 keeps b, c and d but
// not e at 5000, and 3000 to 3000 keeps nothing.
TEST(SqliteRecordStore, RunsAreThoseStartedInTheRangeOldestFirst) {
    ScratchFolder folder;
    std::unique_ptr<RecordStore> store = Open(folder.Path("records.sqlite"));
    ASSERT_NE(store, nullptr);
    // Saved out of order; two runs start at the same time and come by id.
    for (const auto& [id, start] : std::vector<std::pair<std::string, int64_t>>{
             {"e", 5000}, {"a", 1000}, {"c", 3000}, {"d", 3000}, {"b", 2000}}) {
        ASSERT_TRUE(store->Save(samples::FullRun(id, start)).ok);
    }
    const struct {
        int64_t from;
        int64_t to;
        std::string ids;
    } cases[] = {
        {INT64_MIN, INT64_MAX, "abcde"},
        {2000, 5000, "bcd"},
        {2001, 5001, "cde"},
        {3000, 3001, "cd"},
        {6000, 7000, ""},
        {3000, 3000, ""},
    };
    for (const auto& c : cases) {
        std::string error;
        std::string ids;
        for (const RunRecord& run : store->Runs(c.from, c.to, &error)) {
            ids += run.id;
        }
        EXPECT_EQ(ids, c.ids) << c.from << " to " << c.to;
        EXPECT_EQ(error, "");
    }
}

// Four connections draw 60 values each from one counter. Sorted together, the 240 values must be
// exactly 1000 through 1239, so the test catches both repeats and gaps.
TEST(SqliteRecordStore, DrawsFromManyStoresAtOnceAreDistinctAndConsecutive) {
    ScratchFolder folder;
    const std::string path = folder.Path("shared/records.sqlite");
    constexpr int kThreads = 4;
    constexpr int kDraws = 60;
    // The value that a counter with no draws yet hands out first.
    constexpr int64_t kFirst = 1000;
    std::vector<std::vector<int64_t>> drawn(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread as a station of its own: its own connection, opened at the same time as the others.
        threads.emplace_back([&, t] {
            std::unique_ptr<RecordStore> store = OpenSqliteRecordStore(path, &errors[t]);
            // A failed open leaves its message in errors[t] and skips the draws. The check after
            // the join then reports it.
            for (int i = 0; store != nullptr && i < kDraws; ++i) {
                const SerialDraw draw = store->DrawSerial("fm220", kFirst);
                // An empty value marks a failed draw, and its reason is kept for the check after
                // the join.
                if (!draw.value) {
                    errors[t] = draw.error;
                    break;
                }
                drawn[t].push_back(*draw.value);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int64_t> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(errors[t], "") << "thread " << t;
        // One station's draws rise.
        EXPECT_TRUE(std::is_sorted(drawn[t].begin(), drawn[t].end())) << "thread " << t;
        all.insert(all.end(), drawn[t].begin(), drawn[t].end());
    }
    std::sort(all.begin(), all.end());
    // Holds 1000, 1001 and so on up to 1000 + 4 × 60 − 1 = 1239.
    std::vector<int64_t> expected(kThreads * kDraws);
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = kFirst + static_cast<int64_t>(i);
    }
    EXPECT_EQ(all, expected);
    // Another counter starts at its own first value; the first one goes on where it was.
    std::unique_ptr<RecordStore> store = Open(path);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->DrawSerial("other", 7).value, std::optional<int64_t>(7));
    // The first-value argument only matters for a counter's first draw. Here 1 is ignored and the
    // draw after 7 is 8.
    EXPECT_EQ(store->DrawSerial("other", 1).value, std::optional<int64_t>(8));
    // 1000 + 240 = 1240, so the counter carries on after the threads' last draw and is not reset
    // by the new first value.
    EXPECT_EQ(store->DrawSerial("fm220", 1).value, std::optional<int64_t>(kFirst + kThreads * kDraws));
}

// SqliteRecordFile adds a run count and removal by id on top of the store calls. The test uses it
// through AllRuns as a RecordStore.
TEST(SqliteRecordStore, RemovedRunLeavesNoRowsAndTheCountFollows) {
    ScratchFolder folder;
    const std::string path = folder.Path("spool.sqlite");
    std::string error = "untouched";
    std::unique_ptr<SqliteRecordFile> file = OpenSqliteRecordFile(path, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(error, "");
    // The count is an optional, so an empty file gives 0 rather than no value.
    EXPECT_EQ(file->RunCount(), std::optional<size_t>(0));
    for (const char* id : {"a", "b", "c"}) {
        ASSERT_TRUE(file->Save(samples::FullRun(id)).ok);
    }
    EXPECT_EQ(file->RunCount(), std::optional<size_t>(3));
    const struct {
        const char* id;
        size_t left;
        std::string ids;
    } cases[] = {
        {"b", 2, "ac"},       {"b", 2, "ac"},  // gone already: no failure
        {"nothing", 2, "ac"}, {"a", 1, "c"},  {"c", 0, ""},
    };
    for (const auto& c : cases) {
        // Removing an id that was never kept, or was already removed, still reports ok.
        const StoreResult removed = file->Remove(c.id);
        EXPECT_TRUE(removed.ok) << removed.error;
        EXPECT_EQ(file->RunCount(&error), std::optional<size_t>(c.left)) << c.id;
        EXPECT_EQ(error, "");
        std::string ids;
        for (const RunRecord& run : AllRuns(*file)) {
            ids += run.id;
        }
        EXPECT_EQ(ids, c.ids) << c.id;
        // Each removed run takes its 3 steps and 6 measurements with it, so the row counts follow
        // the number of runs left.
        EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM steps"), static_cast<int64_t>(c.left * 3));
        EXPECT_EQ(QueryNumber(path, "SELECT count(*) FROM measurements"), static_cast<int64_t>(c.left * 6));
    }
}

// Refused paths: a directory, a fifo, a character device, a 5000-byte non-SQLite file, a database
// with a later user_version, and the empty path. Every error must name the path.
TEST(SqliteRecordStore, RefusesWhatIsNoRecordsFile) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
    folder.File("text.sqlite", 5000, 'x');
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.Path("later.sqlite").c_str(), &db), SQLITE_OK);
        // 99 is above the version 1 that the store itself writes.
        sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string cases[] = {folder.Path(),
                                 folder.Path("fifo"),
                                 "/dev/null",
                                 folder.Path("text.sqlite"),
                                 folder.Path("later.sqlite"),
                                 ""};
    for (const std::string& path : cases) {
        std::string error;
        bool returned = false;
        // Each open runs inside filekinds::ReturnsWithoutWaitingOn with the fifo. returned becomes
        // true only when the call comes back, and comes back with no store.
        filekinds::ReturnsWithoutWaitingOn(
            folder.Path("fifo"), [&] { returned = OpenSqliteRecordStore(path, &error) == nullptr; });
        EXPECT_TRUE(returned) << path;
        EXPECT_NE(error, "") << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // The file that was not a records file is as it was.
    EXPECT_EQ(filekinds::ContentOf(folder.Path("text.sqlite")), std::string(5000, 'x'));
    EXPECT_TRUE(filekinds::IsFifo(folder.Path("fifo")));
}

// The environment of a case, read through a plain function as the programs read theirs.
const std::map<std::string, std::string>* g_environment = nullptr;

// Works like getenv over the current case's map. g_environment must be set before any call, or the
// lookup dereferences null.
const char* LookUp(const char* name) {
    const auto found = g_environment->find(name);
    return found == g_environment->end() ? nullptr : found->second.c_str();
}

// An absolute XDG_DATA_HOME is used as given. An empty or relative one falls back to
// HOME/.local/share. With no HOME, or an empty one, both paths are empty.
TEST(SqliteRecordStore, DefaultPathFollowsTheEnvironment) {
    const struct {
        std::map<std::string, std::string> environment;
        std::string folder;
    } cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/op"}}, "/data/whorlix/"},
        {{{"HOME", "/home/op"}}, "/home/op/.local/share/whorlix/"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/op"}}, "/home/op/.local/share/whorlix/"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/op"}}, "/home/op/.local/share/whorlix/"},
        {{}, ""},
        {{{"HOME", ""}}, ""},
    };
    for (const auto& c : cases) {
        g_environment = &c.environment;
        // The spool of a station with a records server lies beside the records file.
        EXPECT_EQ(DefaultRecordsPath(LookUp), c.folder.empty() ? "" : c.folder + "station-records.sqlite");
        EXPECT_EQ(DefaultSpoolPath(LookUp), c.folder.empty() ? "" : c.folder + "station-spool.sqlite");
    }
    // Cleared because the map it points into belongs to the cases array, which ends with this
    // test.
    g_environment = nullptr;
}

}  // namespace
