// Templates as files: one out of the module, one into it, and a folder of them.
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/NumberText.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "operations/TemplateStore.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "store/ModuleDatabase.h"
#include "store/TemplateFile.h"

namespace {

const char kSuccess[] = "Result : Success";

std::string Reason(int error) {
    return error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
}

// Reads a template file, which holds exactly the template's bytes. CLI_EXIT_OK, or CLI_EXIT_FILE after
// the refusal was reported.
int ReadTemplateFile(CliContext& context, CliReport& report, const std::string& path,
                     uint8_t (&bytes)[TEMPLATE_SIZE]) {
    // One byte more than a template tells a longer file from a template file.
    uint8_t head[TEMPLATE_SIZE + 1];
    errno = 0;
    const int count = ReadFileHead(path, head, sizeof(head));
    if (count < 0) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      path + ": Error opening template file!" + Reason(errno));
    }
    if (count != TEMPLATE_SIZE) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      path + ": not a template file: it holds " +
                          (count > TEMPLATE_SIZE ? "more than " : "") +
                          std::to_string(count > TEMPLATE_SIZE ? TEMPLATE_SIZE : count) +
                          " bytes, a template " + std::to_string(TEMPLATE_SIZE));
    }
    std::memcpy(bytes, head, TEMPLATE_SIZE);
    return CLI_EXIT_OK;
}

// The folder can be read: a missing folder is a failure here, not an empty batch.
bool FolderReadable(const std::string& path, int& error) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        error = errno;
        return false;
    }
    closedir(folder);
    return true;
}

struct Batch {
    int nextId = 1;
    int stored = 0;
    int firstId = 0;
    int lastId = 0;
    std::vector<std::string> skipped;
};

// Stores the files under consecutive IDs until they run out, a command fails, a stop is asked for or
// the capacity is reached; the outcome of a failure goes to the report. 0 or the failure's result.
int StoreFiles(CliContext& context, CliReport& report, const std::vector<std::string>& files, Batch& batch) {
    for (size_t i = 0; i < files.size() && !StopRequested(); ++i) {
        uint8_t bytes[TEMPLATE_SIZE];
        if (ReadFileHead(files[i], bytes, TEMPLATE_SIZE) != TEMPLATE_SIZE) {
            batch.skipped.push_back(files[i]);
            continue;
        }
        int result = context.link.DownTemplate(0, bytes);
        if (result == 0) {
            result = StoreRamBuffer(context.link, batch.nextId).result;
        }
        if (result != 0) {
            SetResult(report, result, "");
            return result;
        }
        batch.lastId = batch.nextId++;
        batch.firstId = batch.stored++ == 0 ? batch.lastId : batch.firstId;
        context.progress.Show("Downloaded Template Count : " + std::to_string(batch.stored),
                              static_cast<int>((i + 1) * 100 / files.size()));
        if (batch.lastId >= context.link.m_nFpCount) {
            break;
        }
    }
    return 0;
}

void ReportBatch(CliReport& report, const std::vector<std::string>& files, const Batch& batch) {
    report.fields.AddInt("files", static_cast<int64_t>(files.size()))
        .AddInt("stored", batch.stored)
        .AddInt("first_id", batch.firstId)
        .AddInt("last_id", batch.lastId)
        .AddStringArray("skipped", batch.skipped);
}

}  // namespace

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
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id).AddString("file", *path);
    uint8_t bytes[TEMPLATE_SIZE];
    int result = context.link.LoadTemplate(*id, 0);
    if (result == 0) {
        result = context.link.UpTemplate(0, bytes);
    }
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    errno = 0;
    if (!WriteWholeFile(*path, bytes, TEMPLATE_SIZE)) {
        return Refuse(context, report, CLI_EXIT_FILE,
                      *path + ": Error creating template file!" + Reason(errno));
    }
    report.fields.AddInt("bytes", TEMPLATE_SIZE);
    return Finish(context, report, 0, kSuccess);
}

int RunTemplatePut(CliContext& context, const CommandArgs& args) {
    CliReport report("template put");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    const std::string& path = args.Arguments()[0];
    uint8_t bytes[TEMPLATE_SIZE];
    if (ReadTemplateFile(context, report, path, bytes) != CLI_EXIT_OK || !Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id).AddString("file", path);
    const int result = context.link.DownTemplate(0, bytes);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    StoreRamBuffer(context, report, *id, kSuccess);
    return context.output.Emit(report);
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
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    // The module must not refuse the templates as duplicates of each other: its setting is switched off
    // for the run and put back afterwards on every path.
    DuplicateCheckOff duplicateCheck(context.link);
    int result = duplicateCheck.Begin();
    if (!duplicateCheck.WasRead()) {
        return Finish(context, report, result, kSuccess);
    }
    Batch batch;
    batch.nextId = *fromId;
    if (result != 0) {
        SetResult(report, result, "");
    } else {
        result = StoreFiles(context, report, files, batch);
    }
    context.progress.Finish();
    const int restored = duplicateCheck.Restore();
    if (!duplicateCheck.IsRestored()) {
        context.output.Warn("the duplication check could not be put back to " +
                            std::to_string(duplicateCheck.SavedSetting()) + ": " + LinkResultText(restored));
    }
    ReportBatch(report, files, batch);
    if (result == 0 && StopRequested()) {
        SetStopped(report);
    } else if (result == 0) {
        SetResult(report, 0, "Downloaded Template Count : " + std::to_string(batch.stored));
        report.linesAreNotice = false;
    }
    return context.output.Emit(report);
}
