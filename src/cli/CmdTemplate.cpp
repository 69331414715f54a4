// Templates as files: one out of the module, one into it, and a folder of them.
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "operations/Templates.h"
#include "operations/Texts.h"
#include "protocol/Communication.h"
#include "protocol/ResultText.h"
#include "store/TemplateFile.h"

namespace {

// The suffix " (message)" for a system error number; zero gives nothing, so messages end cleanly
// when no error was recorded.
std::string Reason(int error) {
    return error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
}

// The folder can be read: a missing folder is a failure here, not an empty batch.
bool FolderReadable(const std::string& path, int& error) {
    // The folder is opened only as a test and closed at once; errno is taken before closedir can
    // change it.
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        error = errno;
        return false;
    }
    closedir(folder);
    return true;
}

// The batch's progress on the terminal's bar.
class BatchSink : public CliSink {
public:
    using CliSink::CliSink;
    // Percentage from integer division in 64 bits before narrowing: 3 of 12 gives 25.
    void Progress(int64_t done, int64_t total, const std::string& text) override {
        m_context.progress.Show(text, static_cast<int>(done * 100 / total));
    }
};

void ReportBatch(CliReport& report, size_t files, const TemplateBatchOutcome& batch) {
    report.fields.AddInt("files", static_cast<int64_t>(files))
        .AddInt("stored", batch.stored)
        .AddInt("first_id", batch.firstId)
        .AddInt("last_id", batch.lastId)
        .AddStringArray("skipped", batch.skipped);
}

// The report of a template stored under an ID, with the ID that holds the finger when it is a duplicate.
int EmitDown(CliContext& context, CliReport& report, const TemplateDownOutcome& outcome) {
    // duplicate_id is added only when it is non-zero.
    SetOutcome(report, outcome);
    if (outcome.duplicateId != 0) {
        report.fields.AddInt("duplicate_id", outcome.duplicateId);
    }
    return context.output.Emit(report);
}

}  // namespace

// Checks the output file can be written before connecting, so a bad path fails without reaching
// the module.
int RunTemplateGet(CliContext& context, const CommandArgs& args) {
    CliReport report("template get");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    const std::string* path = args.Value("--output");
    if (path == nullptr || path->empty()) {
        return Refuse(context, report, CLI_EXIT_USAGE, "-o FILE is required: the template file to write");
    }
    if (RefuseUnwritable(context, report, *path, texts::TEMPLATE_FILE_CREATE_ERROR) ||
        !ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id).AddString("file", *path);
    const TemplateUpOutcome outcome = UpTemplate(context.link, *id);
    if (!outcome.Ok()) {
        return context.output.Emit(SetOutcome(report, outcome));
    }
    // Reset so that Reason reports only an error set by WriteWholeFile, and adds nothing if it set
    // none.
    errno = 0;
    // Writes exactly TEMPLATE_SIZE bytes from the template read out of the module.
    if (!WriteWholeFile(*path, outcome.bytes.data(), TEMPLATE_SIZE)) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      *path + ": " + texts::TEMPLATE_FILE_CREATE_ERROR + Reason(errno));
    }
    report.fields.AddInt("bytes", TEMPLATE_SIZE);
    return context.output.Emit(SetOutcome(report, outcome));
}

// The file is read and its size checked before connecting, so a wrong file never reaches the
// module.
int RunTemplatePut(CliContext& context, const CommandArgs& args) {
    CliReport report("template put");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    const std::string& path = args.Arguments()[0];
    const TemplateFile file = ReadTemplateFile(path);
    if (file.read == TemplateFileRead::Unopenable) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      path + ": " + texts::TEMPLATE_FILE_OPEN_ERROR + Reason(file.systemError));
    }
    if (file.read == TemplateFileRead::WrongSize) {
        return Refuse(context, report, CLI_EXIT_FILE, path + ": " + TemplateFileReason(file));
    }
    if (!ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id).AddString("file", path);
    return EmitDown(context, report, DownTemplate(context.link, file.bytes.data(), *id));
}

int RunTemplatePutDir(CliContext& context, const CommandArgs& args) {
    CliReport report("template put-dir");
    const std::optional<int> fromId = UserIdOption(context, report, args, "--from-id");
    if (!fromId) {
        return report.exitStatus;
    }
    const std::string& folder = args.Arguments()[0];
    int error = 0;
    if (!FolderReadable(folder, error)) {
        return Refuse(context, report, CLI_EXIT_FILE, folder + ": cannot read the folder" + Reason(error));
    }
    const std::vector<std::string> files = ListTemplateFiles(folder);
    // The batch ends at the capacity, which is needed only when the files could go past an ID that every
    // capacity holds.
    const bool mayPassEveryCapacity =
        *fromId + static_cast<int64_t>(files.size()) - 1 > context.session.Capacities().Lowest();
    if (!ConnectForId(context, report, "--from-id " + std::to_string(*fromId), *fromId) ||
        (mayPassEveryCapacity && !ConnectWithCapacity(context, report))) {
        return report.exitStatus;
    }
    BatchSink sink(context);
    const TemplateBatchOutcome batch = StoreTemplateFiles(context.link, files, *fromId, sink, CliCancel());
    // The bar is finished before any warning or report is written.
    context.progress.Finish();
    if (!batch.checkRestored) {
        context.output.Warn("the duplication check could not be put back to " +
                            std::to_string(batch.savedCheck) + ": " + LinkResultText(batch.restoreResult));
    }
    // The counts are reported only when the batch began storing.
    if (batch.started) {
        ReportBatch(report, files.size(), batch);
    }
    SetOutcome(report, batch);
    // The batch's lines are shown as output, not as notices.
    report.linesAreNotice = false;
    return context.output.Emit(report);
}
