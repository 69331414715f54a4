/*
 * Formats ID lists as comma-separated text and builds the one-line reason for a restore that ended
 * Refused or OutOfRange; any other status gets the clash wording.
 */
#include "store/ModuleRestore.h"

std::string IdListText(const std::vector<int>& ids) {
    std::string text;
    for (const int id : ids) {
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    }
    return text;
}

std::string RestoreConflictText(const RestoreReport& report, int capacity) {
    if (report.status == RestoreStatus::OutOfRange) {
        return "the backup holds IDs above the capacity " + std::to_string(capacity) + ": " +
               IdListText(report.conflicts);
    }
    return "these IDs are already enrolled on the module: " + IdListText(report.conflicts);
}
