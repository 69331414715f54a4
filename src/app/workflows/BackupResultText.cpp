/*
 * Turns the results of a template backup, restore and compare into the multi-line text shown to
 * the user, ending every line with CR LF. Each public function picks its head from the operation's
 * status. When work was done, it adds counts and one line per ID. The helpers provide the step
 * headings, ID lists and per-ID lines that these functions share.
 */
#include "app/workflows/BackupResultText.h"

#include "app/dialog/RidgeonDlg.h"
#include "operations/Counted.h"
#include "operations/Texts.h"

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

QString StepHead(BackupProgress::Step step) {
    switch (step) {
        case BackupProgress::Listing:
            return QStringLiteral("Reading enrolled IDs...\r\n");
        case BackupProgress::Reading:
            return QStringLiteral("Backing up templates...\r\n");
        case BackupProgress::Writing:
            return QStringLiteral("Restoring templates...\r\n");
        case BackupProgress::Verifying:
            return QStringLiteral("Verifying templates...\r\n");
        case BackupProgress::Comparing:
            return QStringLiteral("Comparing templates...\r\n");
    }
    // A step outside the switch gets no heading.
    return QString();
}

QString IdList(const std::vector<int>& ids) {
    QString text;
    for (const int id : ids) {
        // Each ID is on its own line, and an empty list yields an empty string.
        text += QString::number(id) + kLineBreak;
    }
    return text;
}

QString IdLine(const IdReport& line) {
    QString text =
        QStringLiteral("%1 : %2").arg(line.id).arg(QString::fromStdString(IdOutcomeName(line.outcome)));
    if (line.outcome == IdOutcome::Failed) {
        // A failed ID with result 0 is reported as a read-back mismatch; any other result is given
        // as its ResultText.
        text += line.result == 0 ? QStringLiteral(", read back different")
                                 : QStringLiteral(", ") + ResultText(line.result);
    } else if (line.unverified) {
        text += QStringLiteral(", not read back");
    }
    return text + kLineBreak;
}

QString RestoreHead(const RestoreReport& report, int capacity) {
    switch (report.status) {
        case RestoreStatus::Done:
            return QStringLiteral("Result : Success\r\n");
        case RestoreStatus::Failures:
            return QStringLiteral("Result : Fail\r\nSome templates were not restored.\r\n");
        case RestoreStatus::BadFile:
            return QStringLiteral("Result : Fail\r\n") +
                   QString::fromStdString(BackupFileStatusText(report.fileStatus, report.fileProblem)) +
                   QStringLiteral("\r\nNothing was written.\r\n");
        case RestoreStatus::Incomplete:
            return QStringLiteral("Result : Fail\r\nThe backup is incomplete.\r\nNothing was written.\r\n");
        case RestoreStatus::OutOfRange:
            // With capacity 200, the head names the limit 200 and then lists each conflicting ID
            // on its own line.
            return QStringLiteral("Result : Fail\r\nThe backup holds IDs above the Fp Count %1:\r\n")
                       .arg(capacity) +
                   IdList(report.conflicts) + QStringLiteral("Nothing was written.\r\n");
        case RestoreStatus::Refused:
            return QStringLiteral("Result : Fail\r\nThese IDs are already enrolled on the module:\r\n") +
                   IdList(report.conflicts) + QStringLiteral("Nothing was written.\r\n");
        case RestoreStatus::Stopped:
            return QStringLiteral("Restore stopped.\r\n");
        case RestoreStatus::LinkFailed:
        case RestoreStatus::ModuleFailed:
            // Link and module failures show only the text of their result.
            return ResultText(report.result) + kLineBreak;
    }
    return QString();
}

}  // namespace

QString BackupProgressText(BackupProgress::Step step, int done, int total) {
    // The product is taken in 64 bits so that done × 100 cannot overflow an int: 37 of 120 gives
    // 3700 / 120 = 30, truncated. A total of 0 gives 0%.
    const int percent = total > 0 ? static_cast<int>(static_cast<int64_t>(done) * 100 / total) : 0;
    return StepHead(step) + QStringLiteral("%1%...").arg(percent);
}

QString BackupRunText(const BackupRun& run) {
    const int count = static_cast<int>(run.backup.templates.size());
    switch (run.status) {
        case BackupRunStatus::Done:
            break;
        case BackupRunStatus::Stopped:
            return QStringLiteral("Backup stopped.\r\nNo file was written.");
        case BackupRunStatus::LinkFailed:
            // The text says whether the templates read before the break were written to a file,
            // and where.
            return ResultText(run.result) +
                   QStringLiteral("\r\nBackup broke off after %1.")
                       .arg(QString::fromStdString(CountedTemplates(count))) +
                   (run.writtenPath.empty()
                        ? QStringLiteral("\r\nNo file was written.")
                        : QStringLiteral("\r\nThey were kept, marked incomplete, in\r\n") +
                              QString::fromStdString(run.writtenPath));
        case BackupRunStatus::ModuleFailed:
            return ResultText(run.result);
        case BackupRunStatus::FileFailed:
            return QString::fromLatin1(texts::BACKUP_FILE_CREATE_ERROR) + QStringLiteral("\r\n") +
                   QString::fromStdString(run.fileDetail);
    }
    // A finished backup with no unread IDs is a success.
    if (run.backup.unread.empty()) {
        return QStringLiteral("Result : Success\r\nBacked up %1.")
            .arg(QString::fromStdString(CountedTemplates(count)));
    }
    // count is the number of templates in the file and listed is the number of enrolled IDs read
    // at the start, so 18 of 20 means two IDs could not be read; each of them follows with its
    // result.
    QString text = QStringLiteral("Result : Fail\r\nBacked up %1 of %2; the file is marked incomplete.\r\n")
                       .arg(count)
                       .arg(QString::fromStdString(CountedTemplates(run.listed)));
    for (const UnreadId& unread : run.backup.unread) {
        text += QStringLiteral("%1 : %2\r\n").arg(unread.id).arg(ResultText(unread.result));
    }
    return text;
}

QString RestoreReportText(const RestoreReport& report, int capacity) {
    QString text = RestoreHead(report, capacity);
    // Counts and per-ID lines appear only when the restore got as far as writing, which here means
    // either the duplicate check was changed or some ID was skipped. A restore refused before
    // writing shows its head alone.
    const bool ran = report.duplicateCheckChanged || report.Count(IdOutcome::Skipped) > 0;
    if (ran) {
        text += QStringLiteral("Written : %1, Skipped : %2, Failed : %3\r\n")
                    .arg(report.Count(IdOutcome::Written))
                    .arg(report.Count(IdOutcome::Skipped))
                    .arg(report.Count(IdOutcome::Failed));
        for (const IdReport& line : report.ids) {
            text += IdLine(line);
        }
    }
    // This warning is added after any head, including a stopped restore's.
    if (!report.duplicateCheckRestored) {
        text += QStringLiteral("Duplication Check could not be put back!\r\n");
    }
    return text;
}

QString CompareReportText(const CompareReport& report) {
    if (report.status == CompareStatus::Stopped) {
        return QStringLiteral("Compare stopped.");
    }
    // Any status other than Done or Stopped shows only the result text.
    if (report.status != CompareStatus::Done) {
        return ResultText(report.result);
    }
    QString text =
        report.Equal() ? QStringLiteral("Result : Same\r\n") : QStringLiteral("Result : Different\r\n");
    text += QStringLiteral("Same : %1, Differs : %2, Missing : %3, Extra : %4, Unreadable : %5\r\n")
                .arg(report.Count(CompareKind::Same))
                .arg(report.Count(CompareKind::Differs))
                .arg(report.Count(CompareKind::Missing))
                .arg(report.Count(CompareKind::Extra))
                .arg(report.Count(CompareKind::Unreadable));
    for (const CompareEntry& entry : report.entries) {
        // Same entries are counted but not listed.
        if (entry.kind != CompareKind::Same) {
            text +=
                QStringLiteral("%1 : %2").arg(entry.id).arg(QString::fromLatin1(CompareKindName(entry.kind)));
            text += entry.kind == CompareKind::Unreadable ? QStringLiteral(", ") + ResultText(entry.result)
                                                          : QString();
            text += kLineBreak;
        }
    }
    return text;
}
