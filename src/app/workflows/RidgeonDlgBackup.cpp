// The File menu's database commands: back up, restore and compare the module's whole template database.
#include <QCoreApplication>
#include <QFile>
#include <optional>
#include <string>

#include "app/dialog/MainDialogControls.h"
#include "app/dialog/RestoreChoiceDialog.h"
#include "app/dialog/RidgeonDlg.h"
#include "app/files/FilePicker.h"
#include "app/workflows/BackupResultText.h"
#include "platform/Edition.h"
#include "platform/MessageBox.h"
#include "store/BackupCompare.h"
#include "store/BackupFile.h"
#include "store/ModuleBackup.h"
#include "store/ModuleRestore.h"

namespace {

// A path as the file system spells it.
std::string FileSystemPath(const QString& path) {
    // encodeName gives the local 8-bit file name encoding, so the narrow string can go to the
    // backup file readers and writers.
    return QFile::encodeName(path).toStdString();
}

// The picker's title is in the program's language.
std::optional<std::string> PickBackupFile(CRidgeonDlg& dlg, FilePickRequest::Kind kind,
                                          const QString& title) {
    FilePickRequest request;
    request.kind = kind;
    request.title = title;
    request.filter = QCoreApplication::translate("DatabaseDialogs", "Template Database(*.fpdb)");
    request.defaultSuffix = QStringLiteral("fpdb");
    request.confirmOverwrite = true;
    const std::optional<QString> path = PickFile(&dlg, request);
    // A cancelled picker and an empty path both count as no choice, so each caller simply returns.
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    return FileSystemPath(*path);
}

BackupEdition ModuleEdition() {
    // The edition comes from the platform's legacy flag, and the same value goes to back up,
    // restore and compare.
    return IsLegacyEdition() ? BackupEdition::Earlier : BackupEdition::Current;
}

// Progress in the Received Result box; Stop (or a Disconnect) is looked at between module commands, after
// the window has handled what is pending.
BackupProgress WindowProgress(CRidgeonDlg& dlg) {
    BackupProgress progress;
    // Each step replaces the result box text with the step's head and its percentage.
    progress.report = [&dlg](BackupProgress::Step step, int done, int total) {
        dlg.ShowResult(BackupProgressText(step, done, total));
    };
    progress.stopRequested = [&dlg] {
        CRidgeonDlg::PumpMessages();
        // Only a value of exactly 1 counts as Stop. Callers reset m_bCancel to 0 before a run, so
        // a Stop left over from an earlier command does not end this one.
        return dlg.m_bCancel == 1 || dlg.m_bDisconnectRequested;
    };
    return progress;
}

// A backup read for a restore or a compare; nothing, after a message box, when the file is refused.
std::optional<Backup> OpenBackup(const std::string& path) {
    Backup backup;
    BackupFileProblem problem;
    // When the file is refused, problem carries the detail that BackupFileStatusText puts under
    // the warning.
    const BackupFileStatus status = ReadBackupFile(path, backup, &problem);
    if (status != BackupFileStatus::Ok) {
        ShowMessageBox(
            QCoreApplication::translate("DatabaseDialogs", "Error opening backup file!").toStdString() +
                "\n" + BackupFileStatusText(status, problem),
            "", MB_OK | MB_ICONWARNING);
        return std::nullopt;
    }
    return backup;
}

// The restore options the user agrees to; nothing when a question was answered No or cancelled.
std::optional<RestoreOptions> AskRestoreOptions(CRidgeonDlg& dlg, const Backup& backup) {
    RestoreOptions options;
    // An incomplete backup needs an explicit Yes before the restore choice is offered, and it
    // marks the restore as partial.
    if (!backup.info.complete) {
        if (ShowMessageBox(
                QCoreApplication::translate("DatabaseDialogs",
                                            "This backup is incomplete: some templates of the module "
                                            "are missing from it.\nRestore the templates it holds?")
                    .toStdString(),
                "", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return std::nullopt;
        }
        options.partial = true;
    }
    // No choice means the restore choice dialog was cancelled, which ends the whole command.
    const std::optional<RestoreChoice> choice = ChooseRestore(&dlg);
    if (!choice) {
        return std::nullopt;
    }
    // A clean restore asks a second question, and anything but Yes cancels the restore before any
    // module command is sent.
    if (choice->clean &&
        ShowMessageBox(QCoreApplication::translate("DatabaseDialogs",
                                                   "Every template on the module will be deleted before the "
                                                   "restore.\nContinue?")
                           .toStdString(),
                       "", MB_YESNO | MB_ICONWARNING) != IDYES) {
        return std::nullopt;
    }
    options.policy = choice->policy;
    options.clean = choice->clean;
    // The capacity is the connected link's Fp Count, read once all the questions are answered.
    options.capacity = dlg.m_link.m_nFpCount;
    options.edition = ModuleEdition();
    return options;
}

}  // namespace

void CRidgeonDlg::OnBackUpDatabase() {
    const std::optional<std::string> path = PickBackupFile(
        *this, FilePickRequest::Save, QCoreApplication::translate("DatabaseDialogs", "Back Up Database"));
    // A Disconnect requested while the picker was open ends the command before the module is
    // touched.
    if (!path || m_bDisconnectRequested) {
        return;
    }
    BeginBusy();
    // WindowProgress reads this between module commands, so it must be cleared before the run
    // starts.
    m_bCancel = 0;
    // The options are the Fp Count as capacity and the module edition, the same pair that compare
    // uses.
    const BackupRun run =
        BackUpModuleToFile(m_link, *path, {m_link.m_nFpCount, ModuleEdition()}, WindowProgress(*this));
    ShowResult(BackupRunText(run));
    EndBusy();
}

void CRidgeonDlg::OnRestoreDatabase() {
    const std::optional<std::string> path = PickBackupFile(
        *this, FilePickRequest::Open, QCoreApplication::translate("DatabaseDialogs", "Restore Database"));
    if (!path) {
        return;
    }
    const std::optional<Backup> backup = OpenBackup(*path);
    if (!backup) {
        return;
    }
    const std::optional<RestoreOptions> options = AskRestoreOptions(*this, *backup);
    // Disconnect is checked only after the last dialog, because the window may have handled a
    // Disconnect click during any of them.
    if (!options || m_bDisconnectRequested) {
        return;
    }
    BeginBusy();
    m_bCancel = 0;
    const RestoreReport report = RestoreBackup(m_link, *backup, *options, WindowProgress(*this));
    // The Fp Count is passed again so that the report can name the IDs above it as refused.
    ShowResult(RestoreReportText(report, m_link.m_nFpCount));
    EndBusy();
}

void CRidgeonDlg::OnCompareWithBackup() {
    const std::optional<std::string> path = PickBackupFile(
        *this, FilePickRequest::Open, QCoreApplication::translate("DatabaseDialogs", "Compare with Backup"));
    if (!path) {
        return;
    }
    const std::optional<Backup> backup = OpenBackup(*path);
    // As with restore, a Disconnect seen during the picker or the error box stops the command
    // before the busy state begins.
    if (!backup || m_bDisconnectRequested) {
        return;
    }
    BeginBusy();
    m_bCancel = 0;
    const CompareReport report =
        CompareWithModule(m_link, *backup, {m_link.m_nFpCount, ModuleEdition()}, WindowProgress(*this));
    ShowResult(CompareReportText(report));
    EndBusy();
}
