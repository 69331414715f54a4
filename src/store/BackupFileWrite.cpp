// Writing a backup file: the database is built in memory, then written beside the target and renamed.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/RegularFile.h"
#include "store/BackupFile.h"
#include "store/BackupSchema.h"
#include "store/Crc32.h"
#include "store/Sqlite.h"

namespace {

// Binds the value at the index when present and SQL NULL otherwise, so the reader can tell an
// unknown value from zero.
bool BindOptionalInt(SqliteStatement& statement, int index, const std::optional<int64_t>& value) {
    return value ? statement.BindInt(index, *value) : statement.BindNull(index);
}

// Fills the single meta row from the backup's info; because each step is joined with &&, binding
// stops at the first failure and the row is not inserted.
bool InsertMeta(const SqliteDatabase& db, const Backup& backup) {
    const BackupInfo& info = backup.info;
    SqliteStatement insert(
        db,
        "INSERT INTO meta (serial_number, device_info, edition, capacity, device_id, "
        "security_level, duplication_check, baud_rate, auto_learn, created_at, tool_version, "
        "complete, template_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    bool ok = insert.IsValid();
    ok = ok && (info.serialNumber ? insert.BindBlob(1, info.serialNumber->data(), MODULE_SN_SIZE)
                                  : insert.BindNull(1));
    // Device info longer than BACKUP_MAX_TEXT is stored as NULL, not truncated, so it reads back
    // as unknown.
    ok = ok && (info.deviceInfo && info.deviceInfo->size() <= BACKUP_MAX_TEXT
                    ? insert.BindBlob(2, info.deviceInfo->data(), static_cast<int>(info.deviceInfo->size()))
                    : insert.BindNull(2));
    ok = ok && (info.edition ? insert.BindText(3, BackupEditionName(*info.edition)) : insert.BindNull(3));
    ok = ok &&
         BindOptionalInt(insert, 4, info.capacity ? std::optional<int64_t>(*info.capacity) : std::nullopt);
    // Parameters bind from placeholder 5 on, in the column order device_id, security_level,
    // duplication_check, baud_rate, auto_learn; created_at takes placeholder 10.
    for (int i = 0; i < BACKUP_PARAM_COUNT; ++i) {
        const std::optional<uint32_t>& param = info.params[static_cast<size_t>(i)];
        ok = ok && BindOptionalInt(insert, 5 + i, param ? std::optional<int64_t>(*param) : std::nullopt);
    }
    // Any ID that could not be read marks the file incomplete, even when the info says complete.
    const bool complete = info.complete && backup.unread.empty();
    // Creation time and tool version are cut to BACKUP_MAX_STAMP characters.
    ok = ok && insert.BindText(10, info.createdAt.substr(0, BACKUP_MAX_STAMP));
    ok = ok && insert.BindText(11, info.toolVersion.substr(0, BACKUP_MAX_STAMP));
    ok = ok && insert.BindInt(12, complete ? 1 : 0);
    ok = ok && insert.BindInt(13, static_cast<int64_t>(backup.templates.size()));
    return ok && insert.Run();
}

// An ID outside 1 to BACKUP_MAX_ID fails the whole insert rather than being skipped; the CRC-32 is
// computed here over the TEMPLATE_SIZE bytes, not taken from the backup.
bool InsertTemplates(const SqliteDatabase& db, const Backup& backup) {
    SqliteStatement insert(db, "INSERT INTO templates (id, template, crc32) VALUES (?1, ?2, ?3)");
    if (!insert.IsValid()) {
        return false;
    }
    for (const BackupTemplate& entry : backup.templates) {
        if (entry.id < 1 || entry.id > BACKUP_MAX_ID) {
            return false;
        }
        // Reset after Run readies the same prepared statement for the next row; a duplicate ID
        // fails at Run against the primary key of the templates table.
        const bool ok =
            insert.BindInt(1, entry.id) && insert.BindBlob(2, entry.bytes.data(), TEMPLATE_SIZE) &&
            insert.BindInt(3, Crc32(entry.bytes.data(), TEMPLATE_SIZE)) && insert.Run() && insert.Reset();
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Records each ID that could not be read, together with the module's result code for it.
bool InsertUnread(const SqliteDatabase& db, const Backup& backup) {
    SqliteStatement insert(db, "INSERT INTO unread (id, result) VALUES (?1, ?2)");
    if (!insert.IsValid()) {
        return false;
    }
    for (const UnreadId& entry : backup.unread) {
        if (!(insert.BindInt(1, entry.id) && insert.BindInt(2, entry.result) && insert.Run() &&
              insert.Reset())) {
            return false;
        }
    }
    return true;
}

// The database image of the backup, or null with the reason in detail.
unsigned char* BuildImage(const Backup& backup, sqlite3_int64* pnSize, std::string& detail) {
    // All rows go in one transaction on an in-memory database; if any step fails, no image is made
    // and the database's last error becomes the reason.
    SqliteDatabase db;
    if (!db.OpenInMemory() || !db.Execute(BackupSchemaSql().c_str()) || !db.Execute("BEGIN")) {
        detail = db.LastError();
        return nullptr;
    }
    if (!InsertMeta(db, backup) || !InsertTemplates(db, backup) || !InsertUnread(db, backup) ||
        !db.Execute("COMMIT")) {
        detail = db.LastError();
        return nullptr;
    }
    // The caller frees the serialized buffer with sqlite3_free.
    unsigned char* image = db.Serialize(pnSize);
    if (image == nullptr) {
        detail = "out of memory";
    }
    return image;
}

}  // namespace

// The image is built first, so a database that cannot be built never touches the disk. Every
// failure, in building or in writing, is reported as WriteFailed.
BackupFileStatus WriteBackupFile(const std::string& path, const Backup& backup, std::string* pDetail) {
    std::string detail;
    sqlite3_int64 size = 0;
    unsigned char* image = BuildImage(backup, &size, detail);
    bool written = false;
    if (image != nullptr) {
        written = WriteFileAtomically(path.c_str(), image, static_cast<size_t>(size));
        if (!written) {
            // errno is read right after the failed write, before sqlite3_free runs.
            detail = std::strerror(errno);
        }
        sqlite3_free(image);
    }
    // Detail is given only on failure; on success the caller's string is left untouched.
    if (!written && pDetail != nullptr) {
        *pDetail = detail;
    }
    return written ? BackupFileStatus::Ok : BackupFileStatus::WriteFailed;
}
