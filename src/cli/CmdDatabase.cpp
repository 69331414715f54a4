// The template database: count, list, first empty ID, status, broken templates, delete.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/NumberText.h"
#include "cli/Output.h"
#include "protocol/Communication.h"

namespace {

// The most IDs the enrolled-ID list takes in.
constexpr int ENROLLED_LIST_MAX = 5000;

const char kSuccess[] = "Result : Success";

// Emits the report of a command that answers with one value, printed alone.
int EmitValue(CliContext& context, CliReport& report, const std::string& windowText,
              const std::string& value) {
    SetResult(report, 0, windowText);
    report.lines = {value};
    report.linesAreNotice = false;
    return context.output.Emit(report);
}

// "A-B" with 1 <= A <= B <= the capacity.
bool ParseRange(const std::string& text, int capacity, int& first, int& last) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    const auto a = ParseDecimal(text.substr(0, dash), 1, capacity);
    const auto b = ParseDecimal(text.substr(dash + 1), 1, capacity);
    if (!a || !b || *a > *b) {
        return false;
    }
    first = static_cast<int>(*a);
    last = static_cast<int>(*b);
    return true;
}

int DeleteRange(CliContext& context, CliReport& report, int first, int last) {
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("first_id", first).AddInt("last_id", last);
    return Finish(context, report, context.link.DeleteId(first, last), kSuccess);
}

}  // namespace

int RunCount(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("count");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    int count = 0;
    const int result = context.link.GetUserCount(1, context.link.m_nFpCount, &count);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    report.fields.AddInt("count", count);
    return EmitValue(context, report, std::string(kSuccess) + "\r\nEnroll Count = " + std::to_string(count),
                     std::to_string(count));
}

int RunList(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("list");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    std::vector<int> ids(ENROLLED_LIST_MAX);
    int count = 0;
    const int result = context.link.GetEnrolledIdList(&count, ids.data(), ENROLLED_LIST_MAX);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    ids.resize(static_cast<size_t>(std::clamp(count, 0, ENROLLED_LIST_MAX)));
    std::string text =
        std::string(kSuccess) + "\r\nEnroll Count = " + std::to_string(ids.size()) + "\r\nID = \r\n";
    SetResult(report, 0, "");
    report.lines.clear();
    report.linesAreNotice = false;
    for (const int id : ids) {
        text += std::to_string(id) + "\r\n";
        report.lines.push_back(std::to_string(id));
    }
    report.text = text;
    report.fields.AddInt("count", static_cast<int64_t>(ids.size())).AddIntArray("ids", ids);
    return context.output.Emit(report);
}

int RunEmptyId(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("empty-id");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    int emptyId = 0;
    const int result = context.link.GetEmptyId(1, context.link.m_nFpCount, &emptyId);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    report.fields.AddInt("empty_id", emptyId);
    return EmitValue(context, report, std::string(kSuccess) + "\r\nEmpty ID = " + std::to_string(emptyId),
                     std::to_string(emptyId));
}

int RunStatus(CliContext& context, const CommandArgs& args) {
    CliReport report("status");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    int status = 0;
    const int result = context.link.GetStatus(*id, &status);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    report.fields.AddInt("status", status).AddBool("enrolled", status != 0);
    const char* word = status != 0 ? "Not Empty" : "Empty";
    return EmitValue(context, report, std::string(kSuccess) + "\r\nStatus : " + word, word);
}

int RunBroken(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("broken");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    int count = 0;
    int firstId = 0;
    const int result = context.link.GetBrokenId(1, context.link.m_nFpCount, &count, &firstId);
    if (result != 0) {
        return Finish(context, report, result, kSuccess);
    }
    report.fields.AddInt("broken_count", count).AddInt("first_broken_id", firstId);
    const std::string countLine = "Broken FP Count : " + std::to_string(count);
    const std::string firstLine = "First Broken FP No : " + std::to_string(firstId);
    SetResult(report, 0, std::string(kSuccess) + "\r\n" + countLine + "\r\n" + firstLine);
    report.lines = {countLine, firstLine};
    report.linesAreNotice = false;
    return context.output.Emit(report);
}

int RunDelete(CliContext& context, const CommandArgs& args) {
    CliReport report("delete");
    if (args.Has("--id") == args.Has("--range")) {
        return Refuse(context, report, CLI_EXIT_USAGE, "give either --id N or --range A-B");
    }
    if (args.Has("--id")) {
        const std::optional<int> id = UserIdOption(context, report, args, "--id");
        return id ? DeleteRange(context, report, *id, *id) : report.exitStatus;
    }
    int first = 0;
    int last = 0;
    if (!ParseRange(*args.Value("--range"), context.link.m_nFpCount, first, last)) {
        return Refuse(context, report, CLI_EXIT_USAGE,
                      "--range " + *args.Value("--range") + ": " + UserIdMessage(context.link.m_nFpCount));
    }
    return DeleteRange(context, report, first, last);
}

int RunDeleteAll(CliContext& context, const CommandArgs& args) {
    CliReport report("delete-all");
    if (!args.Has("--yes")) {
        return Refuse(context, report, CLI_EXIT_USAGE,
                      "delete-all deletes every template (IDs 1 to " +
                          std::to_string(context.link.m_nFpCount) + "); add --yes to do it");
    }
    return DeleteRange(context, report, 1, context.link.m_nFpCount);
}
