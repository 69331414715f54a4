#pragma once
#include <QString>

#include "store/Backup.h"
#include "store/BackupCompare.h"
#include "store/ModuleBackup.h"
#include "store/ModuleRestore.h"

// What the Received Result box shows for the database commands of the File menu.

// The progress text of a step: its head, then the percentage as the transfers show it.
QString BackupProgressText(BackupProgress::Step step, int done, int total);

QString BackupRunText(const BackupRun& run);
// capacity: the Fp Count, above which a backup's IDs are refused.
QString RestoreReportText(const RestoreReport& report, int capacity);
QString CompareReportText(const CompareReport& report);
