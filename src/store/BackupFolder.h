#pragma once
#include <string>
#include <vector>

#include "store/Backup.h"

// A backup as a folder of template files, one "<ID>.fpt" per template (the window's template file format:
// the 498 bytes and nothing else), so that templates saved one at a time can be brought in with their IDs
// and a backup can be taken apart.

struct FolderExport {
    // False when the folder could not be made or is not a folder; nothing was written then.
    bool folderOk = true;
    int written = 0;
    // IDs whose file could not be written.
    std::vector<int> failedIds;
};

// Writes each template of the backup as "<ID>.fpt" into the folder, which is made if it does not exist
// (its parent must). A file of the same name is replaced.
FolderExport ExportBackupToFolder(const Backup& backup, const std::string& folder);

struct FolderSkip {
    std::string name;    // the file's name in the folder
    std::string reason;  // why it was left out
};

struct FolderImport {
    bool folderOk = true;
    Backup backup;
    std::vector<FolderSkip> skipped;
};

// Reads the ".fpt" files of the folder whose name is an ID ("77.fpt", "0077.FPT"): each must hold exactly
// 498 bytes. Other files, files of other lengths and a second file for an ID are left out and listed. The
// backup knows nothing of a module; it is complete when no file named by an ID was left out.
FolderImport ImportBackupFromFolder(const std::string& folder);

// The ID a template file's name gives, 0 when the name is not "<digits>.fpt" of an ID from 1 to 65535.
int TemplateFileId(const std::string& name);
