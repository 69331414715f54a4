// The template database: count, list, first empty ID, status, broken templates, delete.
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/NumberText.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "operations/Database.h"
#include "operations/Texts.h"
#include "protocol/Communication.h"

namespace {

// Emits the outcome; on success the values' lines are printed in place of the text.
int EmitValues(CliContext& context, CliReport& report, const Outcome& outcome,
               std::vector<std::string> lines) {
    SetOutcome(report, outcome);
    if (outcome.Ok()) {
        report.lines = std::move(lines);
        report.linesAreNotice = false;
    }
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

// Connects and runs the delete; the report names the IDs it was sent for.
int Delete(CliContext& context, CliReport& report, const std::function<DeleteOutcome()>& remove) {
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const DeleteOutcome outcome = remove();
    report.fields.AddInt("first_id", outcome.first).AddInt("last_id", outcome.last);
    return context.output.Emit(SetOutcome(report, outcome));
}

int DeleteRange(CliContext& context, CliReport& report, int first, int last) {
    return Delete(context, report, [&context, first, last] { return DeleteIds(context.link, first, last); });
}

}  // namespace

int RunCount(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("count");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const CountOutcome outcome = CountUsers(context.link);
    if (outcome.Ok()) {
        report.fields.AddInt("count", outcome.count);
    }
    return EmitValues(context, report, outcome, {std::to_string(outcome.count)});
}

int RunList(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("list");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const IdListOutcome outcome = ListEnrolledIds(context.link);
    std::vector<std::string> lines;
    if (outcome.Ok()) {
        report.fields.AddInt("count", static_cast<int64_t>(outcome.ids.size()))
            .AddIntArray("ids", outcome.ids);
        for (const int id : outcome.ids) {
            lines.push_back(std::to_string(id));
        }
    }
    return EmitValues(context, report, outcome, std::move(lines));
}

int RunEmptyId(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("empty-id");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const IdOutcome outcome = FindEmptyId(context.link);
    if (outcome.Ok()) {
        report.fields.AddInt("empty_id", outcome.id);
    }
    return EmitValues(context, report, outcome, {std::to_string(outcome.id)});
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
    const StatusOutcome outcome = IdStatus(context.link, *id);
    if (outcome.Ok()) {
        report.fields.AddInt("status", outcome.status).AddBool("enrolled", outcome.Enrolled());
    }
    return EmitValues(context, report, outcome,
                      {outcome.Enrolled() ? texts::STATUS_NOT_EMPTY : texts::STATUS_EMPTY});
}

int RunBroken(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("broken");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const BrokenOutcome outcome = FindBrokenIds(context.link);
    if (outcome.Ok()) {
        report.fields.AddInt("broken_count", outcome.count).AddInt("first_broken_id", outcome.firstId);
    }
    return EmitValues(context, report, outcome,
                      {texts::BROKEN_COUNT + std::to_string(outcome.count),
                       texts::FIRST_BROKEN_ID + std::to_string(outcome.firstId)});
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
                      "--range " + *args.Value("--range") + ": " + UserIdRangeText(context.link.m_nFpCount));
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
    return Delete(context, report, [&context] { return DeleteAll(context.link); });
}
