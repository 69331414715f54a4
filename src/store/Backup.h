#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Commands.h"

// A module's template database as a backup holds it: what the module said about itself when it was backed
// up, and the template of every enrolled ID. The file that keeps it is store/BackupFile.h; the operations
// that fill it from a module and write it back are store/ModuleBackup.h and store/ModuleRestore.h.

// The highest template ID a backup may hold: IDs travel as 16-bit values.
constexpr int BACKUP_MAX_ID = 65535;
// How many parameters a module has (device ID, security level, duplication check, baud rate, auto learn).
constexpr int BACKUP_PARAM_COUNT = 5;

// Which program's module was backed up: the current one lists its IDs, the earlier one is asked ID by ID.
enum class BackupEdition { Current, Earlier };

// The module at backup time. A value the module refused to give is left out (nullopt); a backup made from
// a folder of template files knows none of them.
struct BackupInfo {
    std::optional<std::array<uint8_t, MODULE_SN_SIZE>> serialNumber;
    // The information text as the module sent it, without its terminating zero.
    std::optional<std::string> deviceInfo;
    std::optional<BackupEdition> edition;
    std::optional<int> capacity;
    // By parameter type (ParamType): the value GetParam gave.
    std::array<std::optional<uint32_t>, BACKUP_PARAM_COUNT> params;
    // When the backup was made, as "2024-05-01T12:00:00Z", and by which tool version.
    std::string createdAt;
    std::string toolVersion;
    // False when templates the module listed are missing from the backup (see unread).
    bool complete = false;
};

struct BackupTemplate {
    int id = 0;
    std::array<uint8_t, TEMPLATE_SIZE> bytes{};
};

// An ID the module listed as enrolled whose template could not be read, with the module's answer.
struct UnreadId {
    int id = 0;
    int result = 0;
};

struct Backup {
    BackupInfo info;
    // Ascending by ID, each ID once.
    std::vector<BackupTemplate> templates;
    std::vector<UnreadId> unread;
};

// What a long database operation reports while it runs and asks between two module commands. The window
// and the command-line tool drive the same operations through it; either function may be empty.
struct BackupProgress {
    enum Step { Listing, Reading, Writing, Verifying, Comparing };
    // The step, the templates done in it and its total (total 0 while listing an earlier-edition module,
    // whose IDs are counted as they are asked).
    std::function<void(Step step, int done, int total)> report;
    // True ends the operation before its next module command; what was changed on the module is put back.
    std::function<bool()> stopRequested;

    void Report(Step step, int done, int total) const {
        if (report) {
            report(step, done, total);
        }
    }
    bool StopRequested() const { return stopRequested && stopRequested(); }
};

// What the step does, as the progress shows it: "Backing up".
const char* BackupStepText(BackupProgress::Step step);

// The current UTC time as a backup records it.
std::string BackupTimeNow();
// The version of the tool that writes backups.
std::string BackupToolVersion();
