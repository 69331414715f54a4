#pragma once
#include <optional>
#include <string>

#include "store/Backup.h"

// What the writer and the reader of backup files share: the schema and the names and bounds of its values.

// Longest device information text kept, and longest time and version texts.
constexpr size_t BACKUP_MAX_TEXT = 4096;
constexpr size_t BACKUP_MAX_STAMP = 64;

// The statements that create an empty backup database of the current schema version.
std::string BackupSchemaSql();

// "current" or "earlier", as the meta table spells the edition; and back.
std::string BackupEditionName(BackupEdition edition);
std::optional<BackupEdition> BackupEditionFromName(const std::string& name);
