// SPDX-License-Identifier: Apache-2.0
#include "whorlix/BackupFile.h"

#include "lib/ModuleState.h"
#include "operations/FieldText.h"
#include "store/BackupFile.h"

namespace whorlix {

using namespace libwhorlix;

// Reads through the store-level reader and converts its Backup into the public BackupContents. Any
// status other than Ok becomes a File error prefixed with the path, and no partial contents are
// returned.
Result<BackupContents> ReadBackupFile(const std::string& path) {
    ::Backup backup;
    BackupFileProblem problem;
    const BackupFileStatus status = ::ReadBackupFile(path, backup, &problem);
    if (status != BackupFileStatus::Ok) {
        return MakeError(ErrorKind::File, 0, path + ": " + BackupFileStatusText(status, problem));
    }
    BackupContents contents;
    // The serial number is optional in the file; when it is absent, contents.serialNumber stays
    // empty.
    if (backup.info.serialNumber) {
        contents.serialNumber = FieldText(backup.info.serialNumber->data(), backup.info.serialNumber->size());
    }
    contents.deviceInfo = backup.info.deviceInfo;
    contents.capacity = backup.info.capacity;
    contents.createdAt = backup.info.createdAt;
    contents.toolVersion = backup.info.toolVersion;
    contents.complete = backup.info.complete;
    for (const BackupTemplate& stored : backup.templates) {
        contents.templates.push_back(
            BackupEntry{stored.id, Template(stored.bytes.begin(), stored.bytes.end())});
    }
    // Only the ID of each unread entry is kept; its second field is dropped.
    for (const UnreadId& unread : backup.unread) {
        contents.unread.push_back(unread.id);
    }
    return contents;
}

// Every template is checked before the file is written, so one bad entry means no file is written
// at all.
Status WriteBackupFile(const std::string& path, const BackupContents& contents) {
    ::Backup backup;
    // An empty creation time or tool version is replaced by the current time or this tool's
    // version.
    backup.info.createdAt = contents.createdAt.empty() ? BackupTimeNow() : contents.createdAt;
    backup.info.toolVersion = contents.toolVersion.empty() ? BackupToolVersion() : contents.toolVersion;
    backup.info.complete = contents.complete;
    backup.info.deviceInfo = contents.deviceInfo;
    backup.info.capacity = contents.capacity;
    if (contents.serialNumber) {
        // Value-initialised, so every byte is zero before PutFieldText fills the field.
        std::array<uint8_t, MODULE_SN_SIZE> field{};
        if (contents.serialNumber->size() > field.size()) {
            return MakeError(ErrorKind::Argument, 0, "a serial number takes 16 bytes at most");
        }
        PutFieldText(*contents.serialNumber, field.data(), field.size());
        backup.info.serialNumber = field;
    }
    // previous starts at 0, so the first ID must be at least 1 and each later ID must exceed the
    // one before. For example, 3, 5, 9 passes, while 3, 3 or 5, 2 is refused at the second entry.
    int previous = 0;
    for (const BackupEntry& entry : contents.templates) {
        if (entry.id <= previous || entry.id > BACKUP_MAX_ID) {
            return MakeError(ErrorKind::Argument, 0,
                             "template IDs must ascend from 1 to " + std::to_string(BACKUP_MAX_ID) +
                                 ", each once: " + std::to_string(entry.id) + " does not");
        }
        if (entry.bytes.size() != TEMPLATE_SIZE) {
            return MakeError(ErrorKind::Argument, 0,
                             "ID " + std::to_string(entry.id) + ": a template is " +
                                 std::to_string(TEMPLATE_SIZE) + " bytes, not " +
                                 std::to_string(entry.bytes.size()));
        }
        BackupTemplate stored;
        stored.id = entry.id;
        std::copy(entry.bytes.begin(), entry.bytes.end(), stored.bytes.begin());
        backup.templates.push_back(stored);
        previous = entry.id;
    }
    for (const int id : contents.unread) {
        // Unread IDs are written with 0 in the second field and are not checked for range or
        // order.
        backup.unread.push_back(UnreadId{id, 0});
    }
    std::string detail;
    const BackupFileStatus status = ::WriteBackupFile(path, backup, &detail);
    if (status != BackupFileStatus::Ok) {
        // The writer's detail text is preferred; the generic status text is used only when the
        // writer gave none.
        return MakeError(ErrorKind::File, 0,
                         path + ": " + (detail.empty() ? BackupFileStatusText(status) : detail));
    }
    return {};
}

}  // namespace whorlix
