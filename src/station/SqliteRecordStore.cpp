/*
 * Keeps run records and serial counters in one SQLite file that several stations may share.
 * OpenSqliteRecordFile checks the path, makes its folder and calls Open. Open sets the busy
 * timeout, creates or checks the schema, switches the file to WAL and turns on foreign keys, in
 * that order. Each public method holds m_mutex while it uses the connection, and each write runs
 * in one transaction. DataFilePath derives the default records and spool paths from the
 * environment.
 */
#include "station/SqliteRecordStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>

#include "station/RecordRows.h"
#include "store/Sqlite.h"

namespace {

// How long a write waits for another station's to end before it fails.
constexpr int kBusyTimeoutMs = 15000;
// How long a switch to WAL that found the file busy waits before it tries again.
constexpr int kWalRetryMs = 10;

// Reached only through the Open functions below, as a SqliteRecordFile or a RecordStore.
class SqliteRecordStore : public SqliteRecordFile {
public:
    explicit SqliteRecordStore(std::string path) : m_path(std::move(path)) {}

    // Opens the file and brings its schema up; false, with `error` set, when it is not a records file.
    bool Open(std::string& error);

    StoreResult Save(const RunRecord& run) override;
    SerialDraw DrawSerial(const std::string& counter, int64_t first) override;
    std::vector<RunRecord> Runs(int64_t fromMs, int64_t toMs, std::string* error) override;
    std::string Where() const override { return m_path; }
    std::optional<size_t> RunCount(std::string* error) override;
    StoreResult Remove(const std::string& id) override;

private:
    // Returns false, so callers can write "return Fail(...)", "x || Fail(...)" or "result.ok =
    // Fail(...)". It reads m_db.LastError, so it must run before another statement on m_db
    // replaces that message.
    bool Fail(const std::string& what, std::string& error) const {
        error = what + " in " + m_path + ": " + m_db.LastError();
        return false;
    }
    bool CreateSchema(std::string& error);
    bool SwitchToWal(std::string& error);
    bool DrawLocked(const std::string& counter, int64_t first, int64_t& value, std::string& error);

    const std::string m_path;
    // Serialises the threads that share this one connection. Other stations are held off by
    // SQLite's locking and the busy timeout.
    std::mutex m_mutex;
    SqliteDatabase m_db;
};

// A folder, a device or a pipe is no records file; a link to a regular file is.
bool RefuseOddPath(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A path that does not exist yet is accepted, since opening creates the file. stat follows
        // links, so a link is judged by its target.
        if (errno == ENOENT) {
            return true;
        }
        error = "cannot use " + path + " for the records: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot use " + path + " for the records: it is not a regular file";
        return false;
    }
    return true;
}

bool MakeParentFolder(const std::string& path, std::string& error) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code failure;
    // A bare file name has an empty parent, the current folder. An error from is_directory is not
    // reported; create_directories then reports its own.
    if (parent.empty() || std::filesystem::is_directory(parent, failure)) {
        return true;
    }
    std::filesystem::create_directories(parent, failure);
    if (failure) {
        error = "cannot make the folder " + parent.string() + " for the records: " + failure.message();
        return false;
    }
    return true;
}

bool SqliteRecordStore::Open(std::string& error) {
    if (!m_db.OpenFile(m_path)) {
        return Fail("cannot open the records", error);
    }
    // Set first, so the schema's transaction already waits for other stations instead of failing
    // at once.
    sqlite3_busy_timeout(m_db.Get(), kBusyTimeoutMs);
    // foreign_keys belongs to the connection, not the file, so every open sets it. The chain stops
    // at the first failure, which sets error.
    return CreateSchema(error) && SwitchToWal(error) &&
           (m_db.Execute("PRAGMA foreign_keys = ON") || Fail("cannot switch on foreign keys", error));
}

// Creates the tables of a new file and checks the version of an existing one.
bool SqliteRecordStore::CreateSchema(std::string& error) {
    // Reading the version and creating the tables share one transaction, so the tables and their
    // version are committed together or not at all.
    SqliteTransaction transaction(m_db);
    if (!transaction.Begin(true)) {
        return Fail("cannot read the records", error);
    }
    int64_t found = 0;
    {
        SqliteStatement version(m_db, "PRAGMA user_version");
        if (version.Step() != SQLITE_ROW) {
            return Fail("cannot read the records", error);
        }
        found = version.ColumnInt(0);
    }
    // A file written by a later schema is refused. A new file reads version 0 and gets the whole
    // schema.
    if (found > kRecordsSchemaVersion) {
        error = m_path + " holds records of a later version (" + std::to_string(found) + ") of this program";
        return false;
    }
    if (found < kRecordsSchemaVersion) {
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(kRecordsSchemaVersion);
        if (!m_db.Execute(kRecordsSchema) || !m_db.Execute(setVersion.c_str())) {
            return Fail("cannot create the records", error);
        }
    }
    return transaction.Commit() || Fail("cannot create the records", error);
}

// WAL, so that readers and a writer on other stations do not wait for each other; the mode stays with
// the file. Another station that opens a new file at the same moment may hold it just then, and SQLite
// does not wait for that on its own: the switch is tried again for as long as a write would wait.
bool SqliteRecordStore::SwitchToWal(std::string& error) {
    // waited grows by kWalRetryMs per failed try, so a busy file is tried for about 15000 ms, some
    // 1500 times.
    for (int waited = 0;; waited += kWalRetryMs) {
        int status = SQLITE_ERROR;
        std::string mode;
        {
            SqliteStatement journal(m_db, "PRAGMA journal_mode = WAL");
            status = journal.Step();
            mode = status == SQLITE_ROW ? journal.ColumnText(0) : std::string();
        }
        if (mode == "wal") {
            return true;
        }
        // A row naming another mode means the switch did not take, and it counts as busy. & 0xFF
        // takes the primary code from an extended one. Any other error fails at once.
        const bool busy =
            status == SQLITE_ROW || (status & 0xFF) == SQLITE_BUSY || (status & 0xFF) == SQLITE_LOCKED;
        if (!busy || waited >= kBusyTimeoutMs) {
            return Fail("cannot switch the records to WAL mode", error);
        }
        sqlite3_sleep(kWalRetryMs);
    }
}

StoreResult SqliteRecordStore::Save(const RunRecord& run) {
    std::lock_guard<std::mutex> lock(m_mutex);
    StoreResult result;
    SqliteTransaction transaction(m_db);
    bool kept = false;
    // Runs are found by id, so a run without one cannot be kept.
    if (run.id.empty()) {
        result.ok = false;
        result.error = "a run without an id is not kept";
    } else if (!transaction.Begin(true)) {
        result.ok = Fail("cannot keep run " + run.id, result.error);
    } else if (!RunIsKept(m_db, run.id, kept, result.error)) {
        result.ok = false;
    } else if (!kept && !InsertRun(m_db, run, result.error)) {
        result.ok = false;
    } else if (!transaction.Commit()) {
        result.ok = Fail("cannot keep run " + run.id, result.error);
    }
    return result;
}

// Reads the counter's next value and stores it plus one in one transaction, so the read and the
// write commit together. A new counter starts at first: drawing "x" with first 1000 returns 1000
// and stores 1001, and the next draw returns 1001 whatever first it passes.
bool SqliteRecordStore::DrawLocked(const std::string& counter, int64_t first, int64_t& value,
                                   std::string& error) {
    SqliteTransaction transaction(m_db);
    if (!transaction.Begin(true)) {
        return Fail("cannot draw from counter " + counter, error);
    }
    SqliteStatement select(m_db, "SELECT next FROM counters WHERE name = ?1");
    // A statement that could not be prepared or bound counts as a failed step.
    const int status = select.IsValid() && select.BindText(1, counter) ? select.Step() : SQLITE_ERROR;
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
        return Fail("cannot read counter " + counter, error);
    }
    const bool exists = status == SQLITE_ROW;
    value = exists ? select.ColumnInt(0) : first;
    // The largest int64_t cannot be drawn, since storing it plus one would overflow.
    if (value == std::numeric_limits<int64_t>::max()) {
        error = "counter " + counter + " has no value left";
        return false;
    }
    SqliteStatement write(m_db, exists ? "UPDATE counters SET next = ?2 WHERE name = ?1"
                                       : "INSERT INTO counters (name, next) VALUES (?1, ?2)");
    if (!write.IsValid() || !write.BindText(1, counter) || !write.BindInt(2, value + 1) || !write.Run() ||
        !transaction.Commit()) {
        return Fail("cannot draw from counter " + counter, error);
    }
    return true;
}

SerialDraw SqliteRecordStore::DrawSerial(const std::string& counter, int64_t first) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SerialDraw draw;
    int64_t value = 0;
    if (DrawLocked(counter, first, value, draw.error)) {
        draw.value = value;
    }
    return draw;
}

std::vector<RunRecord> SqliteRecordStore::Runs(int64_t fromMs, int64_t toMs, std::string* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RunRecord> runs;
    std::string failure;
    // One read transaction: the runs as they were at one moment, whatever other stations write meanwhile.
    SqliteTransaction transaction(m_db);
    if (!transaction.Begin(false)) {
        Fail("cannot read the runs", failure);
    } else if (ReadRuns(m_db, fromMs, toMs, runs, failure)) {
        transaction.Commit();
    }
    // A failure gives an empty list with the reason, never part of the runs.
    if (!failure.empty()) {
        runs.clear();
    }
    if (error != nullptr) {
        *error = failure;
    }
    return runs;
}

std::optional<size_t> SqliteRecordStore::RunCount(std::string* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string failure;
    int64_t count = 0;
    // One count, without a transaction; on failure the reason gains the path.
    const bool counted = CountRuns(m_db, count, failure);
    if (error != nullptr) {
        *error = counted ? std::string() : failure + " in " + m_path;
    }
    return counted ? std::optional<size_t>(static_cast<size_t>(count)) : std::nullopt;
}

StoreResult SqliteRecordStore::Remove(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    StoreResult result;
    SqliteTransaction transaction(m_db);
    if (!transaction.Begin(true)) {
        result.ok = Fail("cannot take run " + id + " out", result.error);
    } else if (!DeleteRun(m_db, id, result.error)) {
        result.ok = false;
        result.error += " in " + m_path;
    } else if (!transaction.Commit()) {
        result.ok = Fail("cannot take run " + id + " out", result.error);
    }
    return result;
}

// The file of the name in the station's data folder.
std::string DataFilePath(const char* (*environment)(const char* name), const char* name) {
    // XDG_DATA_HOME counts only when it is an absolute path. Otherwise the file goes under
    // HOME/.local/share. With neither, the path is empty, which OpenSqliteRecordFile refuses.
    const char* data = environment("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/whorlix/" + name;
    }
    const char* home = environment("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/whorlix/" + name;
    }
    return std::string();
}

}  // namespace

std::unique_ptr<RecordStore> OpenSqliteRecordStore(const std::string& path, std::string* error) {
    return OpenSqliteRecordFile(path, error);
}

std::unique_ptr<SqliteRecordFile> OpenSqliteRecordFile(const std::string& path, std::string* error) {
    std::string failure;
    std::unique_ptr<SqliteRecordStore> store;
    // The checks run in order and stop at the first failure. On success failure is never written,
    // so error comes back empty.
    if (path.empty()) {
        failure = "no path for the records";
    } else if (RefuseOddPath(path, failure) && MakeParentFolder(path, failure)) {
        store = std::make_unique<SqliteRecordStore>(path);
        // A store whose Open failed is dropped, so any store returned has an opened file with a
        // current schema.
        if (!store->Open(failure)) {
            store.reset();
        }
    }
    if (error != nullptr) {
        *error = failure;
    }
    return store;
}

std::string DefaultRecordsPath(const char* (*environment)(const char* name)) {
    return DataFilePath(environment, "station-records.sqlite");
}

// The spool lives in the same data folder as the records file, under its own name.
std::string DefaultSpoolPath(const char* (*environment)(const char* name)) {
    return DataFilePath(environment, "station-spool.sqlite");
}
