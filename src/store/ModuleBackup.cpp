/*
 * Reads a module's identity, parameters, enrolled IDs and templates into a backup, and can write
 * the result to a file. ReadModuleBackup checks for a stop first and then runs the steps in order.
 * Any ending result goes through EndRun, which maps it to a run status. Templates the module
 * refuses are kept as unread IDs along with its result. BackUpModuleToFile writes the full file on
 * success, or a suffixed partial file when the link failed after some templates were read.
 */
#include "store/ModuleBackup.h"

#include <cstring>

#include "protocol/Communication.h"
#include "store/BackupFile.h"
#include "store/ModuleDatabase.h"

namespace {

// Longest device information text asked for.
constexpr int kDeviceInfoCapacity = 4096;

// What the module says about itself; a value it refuses stays unknown. COMM_FAILED ends it.
int ReadModuleInfo(CCommunication& link, const BackupOptions& options, BackupInfo& info) {
    // Edition and capacity come from the options, not from the module. A refused query leaves its
    // field unset and the next query still runs; only COMM_FAILED skips the rest.
    info.edition = options.edition;
    info.capacity = options.capacity;
    info.createdAt = BackupTimeNow();
    info.toolVersion = BackupToolVersion();
    std::array<uint8_t, MODULE_SN_SIZE> serialNumber{};
    int result = link.GetModuleSN(serialNumber.data());
    if (result == 0) {
        info.serialNumber = serialNumber;
    }
    std::vector<char> text(kDeviceInfoCapacity, '\0');
    if (result != COMM_FAILED) {
        result = link.GetDeviceInfo(text.data(), kDeviceInfoCapacity);
        if (result == 0) {
            // strnlen bounds the text by the buffer, in case the module left no terminator.
            info.deviceInfo = std::string(text.data(), ::strnlen(text.data(), text.size()));
        }
    }
    for (int type = 0; type < BACKUP_PARAM_COUNT && result != COMM_FAILED; ++type) {
        uint32_t value = 0;
        result = link.GetParam(static_cast<uint8_t>(type), &value);
        if (result == 0) {
            info.params[static_cast<size_t>(type)] = value;
        }
    }
    // Any other nonzero result from the last query is dropped, since it only left a value unknown.
    return result == COMM_FAILED ? COMM_FAILED : 0;
}

// Ends the run on a result that is not the module's answer about one ID.
void EndRun(BackupRun& run, int result) {
    // A stop is not an error, so its result is stored as 0; a link failure or any other code is
    // kept as given.
    run.result = result;
    run.status = result == DATABASE_STOPPED ? BackupRunStatus::Stopped
                 : result == COMM_FAILED    ? BackupRunStatus::LinkFailed
                                            : BackupRunStatus::ModuleFailed;
    if (result == DATABASE_STOPPED) {
        run.result = 0;
    }
}

void ReadTemplates(CCommunication& link, const std::vector<int>& ids, const BackupProgress& progress,
                   BackupRun& run) {
    const int total = static_cast<int>(ids.size());
    progress.Report(BackupProgress::Reading, 0, total);
    for (int i = 0; i < total; ++i) {
        if (progress.StopRequested()) {
            EndRun(run, DATABASE_STOPPED);
            return;
        }
        BackupTemplate entry;
        entry.id = ids[static_cast<size_t>(i)];
        // A result other than 0 or COMM_FAILED is the module's answer for that one ID and does not
        // end the loop.
        const int result = ReadTemplate(link, entry.id, entry.bytes);
        if (result == COMM_FAILED) {
            // The IDs not read are missing from what was kept: the backup says which.
            for (int k = i; k < total; ++k) {
                run.backup.unread.push_back({ids[static_cast<size_t>(k)], COMM_FAILED});
            }
            EndRun(run, StoppedOr(link, result));
            return;
        }
        if (result == 0) {
            run.backup.templates.push_back(entry);
        } else {
            run.backup.unread.push_back({entry.id, result});
        }
        // Progress counts IDs tried, whether or not they were read.
        progress.Report(BackupProgress::Reading, i + 1, total);
    }
}

}  // namespace

BackupRun ReadModuleBackup(CCommunication& link, const BackupOptions& options,
                           const BackupProgress& progress) {
    BackupRun run;
    if (progress.StopRequested()) {
        EndRun(run, DATABASE_STOPPED);
        return run;
    }
    int result = ReadModuleInfo(link, options, run.backup.info);
    std::vector<int> ids;
    if (result == 0) {
        result = ReadEnrolledIds(link, options.capacity, options.edition, progress, ids);
    }
    if (result != 0) {
        EndRun(run, StoppedOr(link, result));
        return run;
    }
    run.listed = static_cast<int>(ids.size());
    ReadTemplates(link, ids, progress, run);
    // A stopped or failed run is never complete, and neither is one in which the module refused
    // any ID.
    run.backup.info.complete = run.status == BackupRunStatus::Done && run.backup.unread.empty();
    return run;
}

BackupRun BackUpModuleToFile(CCommunication& link, const std::string& path, const BackupOptions& options,
                             const BackupProgress& progress) {
    BackupRun run = ReadModuleBackup(link, options, progress);
    std::string target;
    // A stop, a module failure, or a link failure with no templates read writes no file.
    if (run.status == BackupRunStatus::Done) {
        target = path;
    } else if (run.status == BackupRunStatus::LinkFailed && !run.backup.templates.empty()) {
        // A partial file gets the suffix, so it never takes the place of a full backup at the
        // path.
        target = path + BACKUP_PARTIAL_SUFFIX;
    }
    if (target.empty()) {
        return run;
    }
    if (WriteBackupFile(target, run.backup, &run.fileDetail) != BackupFileStatus::Ok) {
        // A link failure stays the reason the run ended; the partial file is only a bonus.
        if (run.status == BackupRunStatus::Done) {
            run.status = BackupRunStatus::FileFailed;
        }
        return run;
    }
    // writtenPath is set only when a file was written; on a file failure, fileDetail holds the
    // reason instead.
    run.writtenPath = target;
    return run;
}
