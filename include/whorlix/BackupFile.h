// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "whorlix/Export.h"
#include "whorlix/Module.h"
#include "whorlix/Result.h"

/// @file
/// The backup file that Module::Backup writes and Module::Restore reads: one SQLite database, readable with
/// any SQLite client, whose every row is checked when it is read.

namespace whorlix {

struct BackupEntry {
    int id = 0;
    Template bytes;
};

struct BackupContents {
    std::optional<std::string> serialNumber;
    std::optional<std::string> deviceInfo;
    std::optional<int> capacity;
    std::string createdAt;               ///< UTC, "2026-05-01T12:00:00Z"
    std::string toolVersion;             ///< of the program that wrote it
    bool complete = false;               ///< every template the module listed is in it
    std::vector<BackupEntry> templates;  ///< ascending by ID
    std::vector<int> unread;             ///< IDs the module listed but did not give
};

/// Reads and checks a backup file.
WHORLIX_API Result<BackupContents> ReadBackupFile(const std::string& path);
/// Writes the templates (IDs 1 to 65535, each once) as a backup file, whole or not at all.
WHORLIX_API Status WriteBackupFile(const std::string& path, const BackupContents& contents);

}  // namespace whorlix
