// Reading a backup file: nothing in it is trusted until it has been checked.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/RegularFile.h"
#include "store/BackupFile.h"
#include "store/BackupSchema.h"
#include "store/Crc32.h"
#include "store/Sqlite.h"

namespace {

// No value of a backup is longer than this; SQLite refuses longer ones before they reach us.
constexpr int kMaxValueLength = 64 * 1024;
// sizeof includes the terminating zero, so all 16 bytes of SQLite's header string, zero included,
// are compared.
constexpr char kSqliteHeader[] = "SQLite format 3";
// Bad rows named one by one in the detail; the rest are counted.
constexpr size_t kNamedProblems = 5;

// Fail records the detail and hands back the status, so each check can end its function in one
// line; problem also collects bad rows across the whole read.
struct Reader {
    SqliteDatabase db;
    BackupFileProblem problem;

    BackupFileStatus Fail(BackupFileStatus status, const std::string& detail) {
        problem.detail = detail;
        return status;
    }
};

// Takes the file into memory: a regular file, bounded, read through the one descriptor that was checked.
BackupFileStatus LoadImage(const std::string& path, Reader& reader) {
    uint64_t size = 0;
    FileDescriptor file = OpenRegularFileForReading(path.c_str(), &size);
    if (!file.IsOpen()) {
        return reader.Fail(BackupFileStatus::OpenFailed, std::strerror(errno));
    }
    // The size is checked before any buffer is allocated, so an oversized file is refused without
    // allocating its length.
    if (size > BACKUP_FILE_MAX_SIZE) {
        return reader.Fail(BackupFileStatus::TooLarge, std::to_string(size) + " bytes");
    }
    // On a failed read or header check the buffer is freed here; once handed to OpenImage this
    // function no longer frees it.
    auto* image = static_cast<unsigned char*>(sqlite3_malloc64(size + 1));
    if (image == nullptr) {
        return reader.Fail(BackupFileStatus::OpenFailed, "out of memory");
    }
    const ssize_t count = ReadUpTo(file.Get(), image, static_cast<size_t>(size));
    // A read that errors or gives fewer bytes than the size found at opening is reported as the
    // file changing.
    if (count < 0 || static_cast<uint64_t>(count) != size) {
        sqlite3_free(image);
        return reader.Fail(BackupFileStatus::OpenFailed, "the file changed while it was read");
    }
    // 100 bytes is the SQLite database header's length: a shorter file cannot be a database, and
    // the comparison needs its first 16 bytes.
    if (size < 100 || std::memcmp(image, kSqliteHeader, sizeof(kSqliteHeader)) != 0) {
        sqlite3_free(image);
        return reader.Fail(BackupFileStatus::NotABackup, "not an SQLite database");
    }
    if (!reader.db.OpenImage(image, static_cast<sqlite3_int64>(size), kMaxValueLength)) {
        return reader.Fail(BackupFileStatus::NotABackup, reader.db.LastError());
    }
    return BackupFileStatus::Ok;
}

// The integer a pragma gives, or nullopt when the database cannot answer it.
std::optional<int64_t> PragmaValue(const SqliteDatabase& db, const char* pszPragma) {
    SqliteStatement statement(db, pszPragma);
    // No row, or a value that is not an integer, counts as no answer; CheckSchema turns that into
    // NotABackup.
    if (statement.Step() != SQLITE_ROW || statement.ColumnType(0) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return statement.ColumnInt(0);
}

BackupFileStatus CheckSchema(Reader& reader) {
    const std::optional<int64_t> application = PragmaValue(reader.db, "PRAGMA application_id");
    const std::optional<int64_t> version = PragmaValue(reader.db, "PRAGMA user_version");
    if (!application || !version) {
        return reader.Fail(BackupFileStatus::NotABackup, reader.db.LastError());
    }
    // A user_version of 0, SQLite's value for a database that never set one, is not a backup; a
    // version above BACKUP_SCHEMA_VERSION, such as 2, is reported apart as NewerSchema.
    if (*application != BACKUP_APPLICATION_ID || *version < 1) {
        return reader.Fail(BackupFileStatus::NotABackup, "not a template database backup");
    }
    if (*version > BACKUP_SCHEMA_VERSION) {
        return reader.Fail(BackupFileStatus::NewerSchema, "schema version " + std::to_string(*version));
    }
    return BackupFileStatus::Ok;
}

// Column readers for the meta row: false when the value has a type or range the schema does not allow.
bool ReadOptionalInt(const SqliteStatement& row, int column, int64_t low, int64_t high,
                     std::optional<int64_t>& out) {
    // NULL is allowed and clears the output; otherwise only an INTEGER within low to high
    // inclusive passes, so a number stored as REAL or TEXT is refused.
    if (row.ColumnType(column) == SQLITE_NULL) {
        out.reset();
        return true;
    }
    if (row.ColumnType(column) != SQLITE_INTEGER || row.ColumnInt(column) < low ||
        row.ColumnInt(column) > high) {
        return false;
    }
    out = row.ColumnInt(column);
    return true;
}

bool ReadText(const SqliteStatement& row, int column, size_t maxSize, std::string& out) {
    const int type = row.ColumnType(column);
    // TEXT and BLOB are both taken as the same bytes; NULL is refused, which makes created_at and
    // tool_version required.
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        return false;
    }
    int size = 0;
    const uint8_t* bytes = row.ColumnBytes(column, &size);
    if (static_cast<size_t>(size) > maxSize) {
        return false;
    }
    out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    return true;
}

bool ReadSerialNumber(const SqliteStatement& row, BackupInfo& info) {
    if (row.ColumnType(0) == SQLITE_NULL) {
        return true;
    }
    int size = 0;
    const uint8_t* bytes = row.ColumnBytes(0, &size);
    // A present serial number must be a BLOB of exactly MODULE_SN_SIZE bytes; NULL leaves it
    // unset.
    if (row.ColumnType(0) != SQLITE_BLOB || size != MODULE_SN_SIZE) {
        return false;
    }
    info.serialNumber.emplace();
    std::memcpy(info.serialNumber->data(), bytes, MODULE_SN_SIZE);
    return true;
}

bool ReadDescription(const SqliteStatement& row, BackupInfo& info) {
    if (row.ColumnType(1) != SQLITE_NULL) {
        std::string text;
        if (!ReadText(row, 1, BACKUP_MAX_TEXT, text)) {
            return false;
        }
        info.deviceInfo = text;
    }
    if (row.ColumnType(2) != SQLITE_NULL) {
        std::string name;
        // The edition is stored by the assignment inside the condition; a name
        // BackupEditionFromName does not know fails the row.
        if (!ReadText(row, 2, BACKUP_MAX_STAMP, name) || !(info.edition = BackupEditionFromName(name))) {
            return false;
        }
    }
    std::optional<int64_t> capacity;
    // A present capacity runs from 1 to BACKUP_MAX_ID; 0 is refused.
    if (!ReadOptionalInt(row, 3, 1, BACKUP_MAX_ID, capacity)) {
        return false;
    }
    if (capacity) {
        info.capacity = static_cast<int>(*capacity);
    }
    for (int i = 0; i < BACKUP_PARAM_COUNT; ++i) {
        std::optional<int64_t> value;
        // Column 4 + i goes into params[i], for i from 0 to 4; each must fit in 32 unsigned bits.
        if (!ReadOptionalInt(row, 4 + i, 0, 0xFFFFFFFFll, value)) {
            return false;
        }
        if (value) {
            info.params[static_cast<size_t>(i)] = static_cast<uint32_t>(*value);
        }
    }
    return ReadText(row, 9, BACKUP_MAX_STAMP, info.createdAt) &&
           ReadText(row, 10, BACKUP_MAX_STAMP, info.toolVersion);
}

BackupFileStatus ReadMeta(Reader& reader, Backup& backup, int64_t& templateCount) {
    // LIMIT 2 lets the second Step below find an extra row without reading the whole table.
    SqliteStatement row(reader.db,
                        "SELECT serial_number, device_info, edition, capacity, device_id, security_level, "
                        "duplication_check, baud_rate, auto_learn, created_at, tool_version, complete, "
                        "template_count FROM meta LIMIT 2");
    if (!row.IsValid()) {
        return reader.Fail(BackupFileStatus::NotABackup, reader.db.LastError());
    }
    if (row.Step() != SQLITE_ROW) {
        return reader.Fail(BackupFileStatus::NotABackup, "no description of the module");
    }
    std::optional<int64_t> complete;
    std::optional<int64_t> count;
    // complete and template_count read as NULL without error but leave their optionals empty,
    // which fails the row: both are required, complete as 0 or 1 only.
    const bool ok = ReadSerialNumber(row, backup.info) && ReadDescription(row, backup.info) &&
                    ReadOptionalInt(row, 11, 0, 1, complete) && complete &&
                    ReadOptionalInt(row, 12, 0, BACKUP_MAX_ID, count) && count;
    if (!ok) {
        return reader.Fail(BackupFileStatus::NotABackup, "the description of the module holds a wrong value");
    }
    if (row.Step() != SQLITE_DONE) {
        return reader.Fail(BackupFileStatus::NotABackup, "more than one description of the module");
    }
    backup.info.complete = *complete == 1;
    templateCount = *count;
    return BackupFileStatus::Ok;
}

// Notes a row that fails its checks; id 0 when the row has no usable ID.
void NoteBadRow(BackupFileProblem& problem, int id, const std::string& what) {
    // Only the first kNamedProblems rows are named, joined by "; "; later ones are counted. With 7
    // bad rows the detail names 5 and badRows is 7.
    if (problem.badRows < static_cast<int>(kNamedProblems)) {
        problem.detail += problem.detail.empty() ? "" : "; ";
        problem.detail += (id > 0 ? "ID " + std::to_string(id) + ": " : std::string("a row: ")) + what;
    }
    ++problem.badRows;
    // badIds stays ascending because rows arrive by ID; consecutive problems with one ID list it
    // once.
    if (id > 0 && (problem.badIds.empty() || problem.badIds.back() != id)) {
        problem.badIds.push_back(id);
    }
}

// The ID of a row, 0 when it is not an integer from 1 to BACKUP_MAX_ID.
int RowId(const SqliteStatement& row) {
    // 0 can mark a row with no usable ID because valid IDs start at 1.
    if (row.ColumnType(0) != SQLITE_INTEGER || row.ColumnInt(0) < 1 || row.ColumnInt(0) > BACKUP_MAX_ID) {
        return 0;
    }
    return static_cast<int>(row.ColumnInt(0));
}

void CheckTemplateRow(const SqliteStatement& row, Backup& backup, BackupFileProblem& problem) {
    const int id = RowId(row);
    if (id == 0) {
        NoteBadRow(problem, 0, "the ID is not a number from 1 to 65535");
        return;
    }
    // The rows come ordered by ID, so a repeat follows its ID directly and is compared with the
    // last template accepted.
    if (!backup.templates.empty() && backup.templates.back().id == id) {
        NoteBadRow(problem, id, "the ID appears more than once");
        return;
    }
    int size = 0;
    const uint8_t* bytes = row.ColumnBytes(1, &size);
    if (row.ColumnType(1) != SQLITE_BLOB || size != TEMPLATE_SIZE) {
        NoteBadRow(problem, id, "the template is not 498 bytes long");
        return;
    }
    // The stored value must be an INTEGER equal to the template's CRC-32 taken as an unsigned
    // 32-bit number.
    if (row.ColumnType(2) != SQLITE_INTEGER ||
        row.ColumnInt(2) != static_cast<int64_t>(Crc32(bytes, TEMPLATE_SIZE))) {
        NoteBadRow(problem, id, "the checksum does not match the template");
        return;
    }
    BackupTemplate entry;
    entry.id = id;
    std::memcpy(entry.bytes.data(), bytes, TEMPLATE_SIZE);
    backup.templates.push_back(entry);
}

BackupFileStatus ReadTemplates(Reader& reader, Backup& backup, int64_t templateCount) {
    // At most one row more than the highest valid ID is fetched: since template_count is at most
    // BACKUP_MAX_ID, 65536 rows always show as a count mismatch without an unbounded read.
    SqliteStatement rows(reader.db, "SELECT id, template, crc32 FROM templates ORDER BY id LIMIT ?1");
    if (!rows.IsValid() || !rows.BindInt(1, BACKUP_MAX_ID + 1)) {
        return reader.Fail(BackupFileStatus::NotABackup, reader.db.LastError());
    }
    int64_t count = 0;
    int step = SQLITE_ROW;
    while ((step = rows.Step()) == SQLITE_ROW) {
        ++count;
        CheckTemplateRow(rows, backup, reader.problem);
    }
    // A database error during the rows makes the file NotABackup, whatever rows were already
    // noted.
    if (step != SQLITE_DONE) {
        return reader.Fail(BackupFileStatus::NotABackup, reader.db.LastError());
    }
    // A count that differs from the description is one more bad row without an ID: a description
    // of 10 against 9 rows adds one.
    if (count != templateCount) {
        NoteBadRow(reader.problem, 0,
                   "the file holds " + std::to_string(count) + " templates, its description " +
                       std::to_string(templateCount));
    }
    // Any bad row makes the whole read BadRows; the templates accepted are then discarded by
    // ReadBackupFile, which keeps only an Ok read.
    return reader.problem.badRows > 0 ? BackupFileStatus::BadRows : BackupFileStatus::Ok;
}

BackupFileStatus ReadUnread(Reader& reader, Backup& backup) {
    SqliteStatement rows(reader.db, "SELECT id, result FROM unread ORDER BY id LIMIT ?1");
    if (!rows.IsValid() || !rows.BindInt(1, BACKUP_MAX_ID + 1)) {
        return reader.Fail(BackupFileStatus::NotABackup, reader.db.LastError());
    }
    int step = SQLITE_ROW;
    while ((step = rows.Step()) == SQLITE_ROW) {
        const int id = RowId(rows);
        // Unlike a template row, any wrong value here refuses the whole file as NotABackup;
        // results must lie from 0 to 0xFFFF and IDs must not repeat.
        if (id == 0 || rows.ColumnType(1) != SQLITE_INTEGER || rows.ColumnInt(1) < 0 ||
            rows.ColumnInt(1) > 0xFFFF || (!backup.unread.empty() && backup.unread.back().id == id)) {
            return reader.Fail(BackupFileStatus::NotABackup, "the list of unread IDs holds a wrong value");
        }
        backup.unread.push_back({id, static_cast<int>(rows.ColumnInt(1))});
    }
    if (step != SQLITE_DONE) {
        return reader.Fail(BackupFileStatus::NotABackup, reader.db.LastError());
    }
    // A file that lists templates it misses is incomplete, whatever its mark says.
    backup.info.complete = backup.info.complete && backup.unread.empty();
    return BackupFileStatus::Ok;
}

// Each stage runs only when the previous one passed; templates come last, so BadRows is reported
// only for a file whose other parts all checked out.
BackupFileStatus ReadAll(const std::string& path, Reader& reader, Backup& backup) {
    BackupFileStatus status = LoadImage(path, reader);
    int64_t templateCount = 0;
    if (status == BackupFileStatus::Ok) {
        status = CheckSchema(reader);
    }
    if (status == BackupFileStatus::Ok) {
        status = ReadMeta(reader, backup, templateCount);
    }
    if (status == BackupFileStatus::Ok) {
        status = ReadUnread(reader, backup);
    }
    if (status == BackupFileStatus::Ok) {
        status = ReadTemplates(reader, backup, templateCount);
    }
    return status;
}

}  // namespace

BackupFileStatus ReadBackupFile(const std::string& path, Backup& backup, BackupFileProblem* pProblem) {
    Reader reader;
    // Reading goes into a fresh Backup so the caller's is replaced only on Ok; the problem is
    // handed back whatever the status, so BadRows details reach the caller.
    Backup read;
    const BackupFileStatus status = ReadAll(path, reader, read);
    if (status == BackupFileStatus::Ok) {
        backup = std::move(read);
    }
    if (pProblem != nullptr) {
        *pProblem = std::move(reader.problem);
    }
    return status;
}
