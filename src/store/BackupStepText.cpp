/*
 * Maps each progress step to the label shown for it; note that Writing is labelled as restoring.
 */
#include "store/Backup.h"

const char* BackupStepText(BackupProgress::Step step) {
    switch (step) {
        case BackupProgress::Listing:
            return "Reading enrolled IDs";
        case BackupProgress::Reading:
            return "Backing up";
        case BackupProgress::Writing:
            return "Restoring";
        case BackupProgress::Verifying:
            return "Verifying";
        case BackupProgress::Comparing:
            return "Comparing";
    }
    // Reached only for a value outside the listed steps, which gets an empty label.
    return "";
}
