// Backup files through their reader: whatever a file holds (a database of any shape, a damaged page, a
// row with a wrong length or checksum, no database at all), the reader ends with a status and a line for
// the user, and a backup it takes is one the writer could have written: IDs ascending, unique and in
// range, and a file it takes back as it was.
//
// Input: the bytes of the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "MemoryFile.h"
#include "store/BackupFile.h"

namespace {

// Whether the templates are ascending, unique and within the IDs a backup may hold.
bool TemplatesInOrder(const Backup& backup) {
    int last = 0;
    for (const BackupTemplate& entry : backup.templates) {
        if (entry.id <= last || entry.id > BACKUP_MAX_ID) {
            return false;
        }
        last = entry.id;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile memory;
    if (!memory.Hold(data, size)) {
        return 0;
    }
    Backup backup;
    BackupFileProblem problem;
    const BackupFileStatus status = ReadBackupFile(memory.Path(), backup, &problem);
    if (BackupFileStatusText(status, problem).empty()) {
        std::fprintf(stderr, "backup file: status %d has no text\n", static_cast<int>(status));
        std::abort();
    }
    if (status != BackupFileStatus::Ok) {
        return 0;
    }
    if (!TemplatesInOrder(backup)) {
        std::fprintf(stderr, "backup file: a backup was taken whose templates are out of order\n");
        std::abort();
    }
    return 0;
}
