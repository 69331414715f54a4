/*
 * Moves templates between a backup and a folder holding one file per ID. Export makes the folder
 * if needed and writes each template, counting the writes and collecting the IDs that fail. Import
 * goes through the listed template files and keeps the first good file for each ID. It records
 * every skipped entry, and every other folder entry, with a reason. It then sorts the templates by
 * ID and marks the backup complete only when no ID-named file was left out.
 */
#include "store/BackupFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/FolderEntries.h"
#include "store/NaturalOrder.h"
#include "store/TemplateFile.h"

namespace {

constexpr size_t kExtensionLength = 4;  // ".fpt"

// Returns the part after the last slash, or the whole path when it has none.
std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder there already (a link to one counts), or made now.
bool EnsureFolder(const std::string& folder) {
    // An existing path that is not a folder fails. Only a missing path (ENOENT) is created, and
    // only its last level, since mkdir makes no parents.
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    return errno == ENOENT && ::mkdir(folder.c_str(), 0777) == 0;
}

}  // namespace

// Drops the last kExtensionLength characters and reads the rest as digits. For example, "0077.fpt"
// gives 77, and "70000.fpt" returns 0 as soon as the value passes BACKUP_MAX_ID, which also keeps
// long digit runs from overflowing. "0.fpt" gives 0, which callers treat as no ID.
int TemplateFileId(const std::string& name) {
    if (name.size() <= kExtensionLength) {
        return 0;
    }
    const std::string stem = name.substr(0, name.size() - kExtensionLength);
    int id = 0;
    for (const char c : stem) {
        if (c < '0' || c > '9') {
            return 0;
        }
        id = id * 10 + (c - '0');
        if (id > BACKUP_MAX_ID) {
            return 0;
        }
    }
    return id;
}

FolderExport ExportBackupToFolder(const Backup& backup, const std::string& folder) {
    FolderExport result;
    if (folder.empty() || !EnsureFolder(folder)) {
        result.folderOk = false;
        return result;
    }
    // A trailing slash is used as given, so "out/" and "out" give the same prefix.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const BackupTemplate& entry : backup.templates) {
        const std::string path = prefix + std::to_string(entry.id) + ".fpt";
        // A failed file does not stop the export; its ID is listed and the remaining templates are
        // still written.
        if (WriteWholeFile(path, entry.bytes.data(), TEMPLATE_SIZE)) {
            ++result.written;
        } else {
            result.failedIds.push_back(entry.id);
        }
    }
    return result;
}

FolderImport ImportBackupFromFolder(const std::string& folder) {
    FolderImport result;
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        result.folderOk = false;
        return result;
    }
    Backup& backup = result.backup;
    backup.info.createdAt = BackupTimeNow();
    backup.info.toolVersion = BackupToolVersion();
    bool leftOutTemplate = false;
    // Indexed directly by ID; TemplateFileId only returns 1 to BACKUP_MAX_ID, or 0, which is
    // skipped before any lookup.
    std::vector<bool> seen(BACKUP_MAX_ID + 1, false);
    std::vector<std::string> listed;
    for (const std::string& path : ListTemplateFiles(folder)) {
        const std::string name = NameOf(path);
        // Every listed name is recorded, even one that is then skipped, so the pass over all
        // folder entries does not report it a second time.
        listed.push_back(name);
        const int id = TemplateFileId(name);
        if (id == 0) {
            result.skipped.push_back({name, "the name is not an ID from 1 to 65535"});
            continue;
        }
        const bool taken = seen[static_cast<size_t>(id)];
        BackupTemplate entry;
        entry.id = id;
        // One byte more than a template, so that a longer file shows.
        uint8_t bytes[TEMPLATE_SIZE + 1];
        // A repeated ID is not read at all. A file of TEMPLATE_SIZE+1 bytes or more reads as that
        // count and is rejected like a short one; a negative count means the read failed.
        const int count = taken ? 0 : ReadFileHead(path, bytes, TEMPLATE_SIZE + 1);
        if (taken || count != TEMPLATE_SIZE) {
            result.skipped.push_back({name, taken       ? "another file gives the same ID"
                                            : count < 0 ? "it cannot be read"
                                                        : "it does not hold exactly 498 bytes"});
            // A skipped ID-named file marks the backup incomplete; a badly named file does not.
            leftOutTemplate = true;
            continue;
        }
        std::copy(bytes, bytes + TEMPLATE_SIZE, entry.bytes.begin());
        // The ID is claimed only after a good read, so a later file with the same ID can still be
        // taken when the first one is bad.
        seen[static_cast<size_t>(id)] = true;
        backup.templates.push_back(entry);
    }
    // Every other entry is named too, so that nothing is left out in silence.
    std::vector<std::string> others;
    for (std::string& name : FolderEntries(folder)) {
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
            others.push_back(std::move(name));
        }
    }
    // Other entries are listed in natural order, after the skips of the template files.
    std::sort(others.begin(), others.end(), NaturalLess);
    for (const std::string& name : others) {
        result.skipped.push_back(
            {name, EndsWithTemplateExtension(name) ? "not a regular file" : "not a template file (.fpt)"});
    }
    // Templates are sorted by ID so the backup's order does not depend on the listing order.
    std::sort(backup.templates.begin(), backup.templates.end(),
              [](const BackupTemplate& a, const BackupTemplate& b) { return a.id < b.id; });
    backup.info.complete = !leftOutTemplate;
    return result;
}
