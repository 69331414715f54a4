#pragma once
#include <string>
#include <vector>

#include "store/Backup.h"

// The backup file: one SQLite database, readable with any SQLite client.
//
//   PRAGMA application_id = 0x57484258 ("WHBX"), PRAGMA user_version = 1 (BACKUP_SCHEMA_VERSION)
//   meta       one row: serial_number BLOB (16 bytes), device_info BLOB, edition TEXT ('current' or
//              'earlier'), capacity INTEGER, device_id, security_level, duplication_check, baud_rate,
//              auto_learn INTEGER, created_at TEXT (UTC, ISO 8601), tool_version TEXT, complete INTEGER
//              (1: every enrolled template is in the file), template_count INTEGER; what the module
//              did not tell is NULL
//   templates  id INTEGER PRIMARY KEY, template BLOB (498 bytes), crc32 INTEGER (CRC-32 of the template,
//              as zlib computes it)
//   unread     id INTEGER PRIMARY KEY, result INTEGER: IDs the module listed but whose template it refused
//
// The file is built in memory and written in one piece beside the target, then renamed over it: a write
// that fails leaves the file that was there. Reading trusts nothing in the file: it must be a regular file
// of at most BACKUP_FILE_MAX_SIZE bytes, an SQLite database of this schema version, and every row is
// checked (ID range, template length, checksum) before any of it is used.

constexpr int BACKUP_SCHEMA_VERSION = 1;
constexpr int BACKUP_APPLICATION_ID = 0x57484258;
// Far above what 65535 templates take; anything larger is not a backup of this tool.
constexpr uint64_t BACKUP_FILE_MAX_SIZE = 64ull * 1024 * 1024;

enum class BackupFileStatus {
    Ok,
    OpenFailed,   // missing, unreadable, or not a regular file (a folder, a pipe, a device)
    TooLarge,     // longer than BACKUP_FILE_MAX_SIZE
    NotABackup,   // not an SQLite database, or not one of this schema
    NewerSchema,  // written by a later version of the tool
    BadRows,      // rows that fail their checks: badIds names those with an ID
    WriteFailed,  // the file could not be written; the target is as it was
};

struct BackupFileProblem {
    std::string detail;
    // IDs of the rows refused, ascending; a row without a usable ID counts in badRows only.
    std::vector<int> badIds;
    int badRows = 0;
};

// Reads the whole backup; the backup is left as it was unless the status is Ok.
BackupFileStatus ReadBackupFile(const std::string& path, Backup& backup,
                                BackupFileProblem* pProblem = nullptr);

// Writes the backup to the path in full or not at all. Its templates must be ascending and unique, with
// IDs from 1 to BACKUP_MAX_ID.
BackupFileStatus WriteBackupFile(const std::string& path, const Backup& backup,
                                 std::string* pDetail = nullptr);

// One line for the user: what is wrong with the file, the problem's detail included.
std::string BackupFileStatusText(BackupFileStatus status, const BackupFileProblem& problem = {});
