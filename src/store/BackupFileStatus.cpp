/*
 * Turns a backup file status and its problem record into one sentence for the user, adding the bad
 * row count for damaged files and any detail text in parentheses.
 */
#include "store/BackupFile.h"

std::string BackupFileStatusText(BackupFileStatus status, const BackupFileProblem& problem) {
    std::string text;
    switch (status) {
        case BackupFileStatus::Ok:
            return "the backup file is intact";
        case BackupFileStatus::OpenFailed:
            text = "the backup file cannot be read";
            break;
        case BackupFileStatus::TooLarge:
            text = "the file is too large for a backup";
            break;
        case BackupFileStatus::NotABackup:
            text = "the file is not a template database backup";
            break;
        case BackupFileStatus::NewerSchema:
            text = "the backup was written by a later version of the tool";
            break;
        case BackupFileStatus::BadRows:
            text = "the backup file is damaged: " + std::to_string(problem.badRows) +
                   (problem.badRows == 1 ? " row fails" : " rows fail") + " its checks";
            break;
        case BackupFileStatus::WriteFailed:
            text = "the backup file cannot be written";
            break;
    }
    // Ok returns before this, so it never carries detail. For example, BadRows with badRows 2 and
    // detail "x" gives "the backup file is damaged: 2 rows fail its checks (x)".
    return problem.detail.empty() ? text : text + " (" + problem.detail + ")";
}
