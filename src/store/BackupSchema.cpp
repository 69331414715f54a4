/*
 * Gives the statements that start a backup database, and the fixed spellings of the edition values
 * stored in its meta table.
 */
#include "store/BackupSchema.h"

#include "store/BackupFile.h"

std::string BackupSchemaSql() {
    return "PRAGMA application_id = " + std::to_string(BACKUP_APPLICATION_ID) +
           ";"
           "PRAGMA user_version = " +
           std::to_string(BACKUP_SCHEMA_VERSION) +
           ";"
           "CREATE TABLE meta ("
           " serial_number BLOB, device_info BLOB, edition TEXT, capacity INTEGER,"
           " device_id INTEGER, security_level INTEGER, duplication_check INTEGER, baud_rate INTEGER,"
           " auto_learn INTEGER, created_at TEXT NOT NULL, tool_version TEXT NOT NULL,"
           " complete INTEGER NOT NULL, template_count INTEGER NOT NULL);"
           "CREATE TABLE templates ("
           " id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 65535),"
           " template BLOB NOT NULL CHECK (length(template) = 498),"
           " crc32 INTEGER NOT NULL);"
           "CREATE TABLE unread (id INTEGER PRIMARY KEY, result INTEGER NOT NULL);";
}

std::string BackupEditionName(BackupEdition edition) {
    // Any value other than Earlier is named "current".
    return edition == BackupEdition::Earlier ? "earlier" : "current";
}

std::optional<BackupEdition> BackupEditionFromName(const std::string& name) {
    if (name == "current") {
        return BackupEdition::Current;
    }
    if (name == "earlier") {
        return BackupEdition::Earlier;
    }
    // Names match exactly; any other spelling, including a different letter case, gives no
    // edition.
    return std::nullopt;
}
