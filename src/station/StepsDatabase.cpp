// The step that loads a site's templates from a backup file.
#include "operations/Capacity.h"
#include "operations/ModuleCapacity.h"
#include "protocol/Communication.h"
#include "station/Sha256.h"
#include "station/Steps.h"
#include "store/ModuleRestore.h"

namespace {

// The backup's bytes, checked against the plan's hash when it pins one; nothing, with the step errored,
// when the file cannot be read or does not match.
bool CheckBackupHash(const RestoreSettings& settings, StepRecord& record) {
    // Without a pinned hash the file is not read here; whether it is usable is then decided by the
    // restore itself, which reports BadFile below.
    if (settings.sha256.empty()) {
        return true;
    }
    std::string error;
    const std::optional<std::string> hash = Sha256OfFile(settings.file, &error);
    if (!hash) {
        ErrorStep(record, "cannot read the backup file " + settings.file + ": " + error);
        return false;
    }
    // An exact string comparison: the plan's hash must be written in the same form Sha256OfFile
    // gives, or a correct file errors the step.
    if (*hash != settings.sha256) {
        ErrorStep(record, "the backup file " + settings.file + " has SHA-256 " + *hash + ", not the plan's " +
                              settings.sha256);
        return false;
    }
    return true;
}

}  // namespace

// The backup file is checked first and the module's capacity second, so an unreadable or
// mismatched file errors the step before any module command is sent.
void RunRestoreStep(StepContext& context, const PlanStep& step, StepRecord& record) {
    const RestoreSettings& settings = step.restore;
    if (!CheckBackupHash(settings, record)) {
        return;
    }
    // The restore needs the capacity in its options; a refusal or a failed link here ends the step
    // through TakeOutcome with nothing written.
    const CapacityOutcome capacity = DetectCapacity(context.link, Capacities(context.link.IsLegacy()));
    if (!TakeOutcome(record, capacity)) {
        return;
    }
    // TakeOutcome keeps a success's text as the message; it is cleared so the capacity text does
    // not stand as the restore step's message.
    record.message.clear();
    RestoreOptions options;
    options.policy = RestorePolicy::Overwrite;
    options.clean = settings.clean;
    options.capacity = capacity.capacity;
    // A legacy link is restored as BackupEdition::Earlier. The empty BackupProgress reports
    // nothing and never asks to stop, since both its functions are empty; context.cancel does not
    // reach the restore.
    options.edition = context.link.IsLegacy() ? BackupEdition::Earlier : BackupEdition::Current;
    const RestoreReport report = RestoreBackupFile(context.link, settings.file, options, BackupProgress{});
    const int written = report.Count(IdOutcome::Written);
    // Recorded before the status is judged, so the written count is in the record for failed and
    // errored restores too.
    MeasureNumber(record, "templates_written", written, "", Limits{});
    switch (report.status) {
        case RestoreStatus::Done:
            record.message = std::to_string(written) + " templates written and read back";
            return;
        case RestoreStatus::Failures:
        case RestoreStatus::OutOfRange:
        case RestoreStatus::Refused:
        case RestoreStatus::ModuleFailed:
        case RestoreStatus::Incomplete:
            // Failures from the module or the templates fail the step; only the file, a stop and
            // the link error it. The count named is of Failed templates only.
            FailStep(record, "the restore did not go through (" +
                                 std::to_string(report.Count(IdOutcome::Failed)) + " templates failed)");
            return;
        case RestoreStatus::BadFile:
            ErrorStep(record, "the backup file " + settings.file + " was refused");
            return;
        case RestoreStatus::Stopped:
            ErrorStep(record, "stopped");
            return;
        case RestoreStatus::LinkFailed:
            ErrorStep(record, "the link failed");
            return;
    }
}
