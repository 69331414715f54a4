#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/Backup.h"

// Backups made up by the tests, and a way to change a written backup file behind the writer's back.
namespace backupsamples {

// A template whose bytes tell its ID apart from every other.
inline BackupTemplate SampleTemplate(int id) {
    BackupTemplate entry;
    entry.id = id;
    for (size_t i = 0; i < entry.bytes.size(); ++i) {
        entry.bytes[i] = static_cast<uint8_t>(id * 31 + i * 7);
    }
    return entry;
}

inline Backup SampleBackup(const std::vector<int>& ids) {
    Backup backup;
    BackupInfo& info = backup.info;
    info.serialNumber = std::array<uint8_t, MODULE_SN_SIZE>{'W', 'X', '-', '0', '0', '4', '2'};
    info.deviceInfo = std::string("Sim module\nfirmware 1.0");
    info.edition = BackupEdition::Current;
    info.capacity = 3000;
    info.params = {1u, 3u, 1u, 5u, 0u};
    info.createdAt = "2024-05-01T12:00:00Z";
    info.toolVersion = "2.9";
    info.complete = true;
    for (const int id : ids) {
        backup.templates.push_back(SampleTemplate(id));
    }
    return backup;
}

// Runs statements on a file as any SQLite client could, check constraints off; true when all ran.
inline bool Tamper(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, ("PRAGMA ignore_check_constraints = 1;" + sql).c_str(), nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace backupsamples
