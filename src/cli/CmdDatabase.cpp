// The template database: count, list, first empty ID, status, broken templates, delete.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/LinkSession.h"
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
    // SetOutcome runs whatever the result, so a failure keeps its own text; only on success are
    // the value lines put in place and shown as plain output rather than a notice.
    SetOutcome(report, outcome);
    if (outcome.Ok()) {
        report.lines = std::move(lines);
        report.linesAreNotice = false;
    }
    return context.output.Emit(report);
}

// "A-B" with 1 <= A <= B <= the bound.
bool ParseRange(const std::string& text, int bound, int& first, int& last) {
    // Only the first dash splits the text, so "3-7" gives "3" and "7", and "5" with no dash is
    // refused; anything after a second dash stays in the second part and is left to ParseDecimal.
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        return false;
    }
    const auto a = ParseDecimal(text.substr(0, dash), 1, bound);
    const auto b = ParseDecimal(text.substr(dash + 1), 1, bound);
    // Both ends must parse within 1 to bound and may not run backwards: "7-3" is refused, while
    // "4-4" is one ID. first and last are written only when true is returned.
    if (!a || !b || *a > *b) {
        return false;
    }
    first = static_cast<int>(*a);
    last = static_cast<int>(*b);
    return true;
}

// The report of a delete names the IDs it was sent for, and the capacity when it was every ID up to it.
int EmitDelete(CliContext& context, CliReport& report, const DeleteOutcome& outcome,
               const CapacityOutcome* capacity = nullptr) {
    // The IDs come from the outcome, so --id 5 reports first_id 5 and last_id 5.
    report.fields.AddInt("first_id", outcome.first).AddInt("last_id", outcome.last);
    SetOutcome(report, outcome);
    // Only RunDeleteAll passes a capacity, so only a delete of every ID adds it to the report.
    if (capacity != nullptr) {
        ReportCapacityFirst(report, *capacity);
    }
    return context.output.Emit(report);
}

int DeleteRange(CliContext& context, CliReport& report, const std::string& given, int first, int last) {
    // ConnectForId gets the user's text and the range's last ID, its largest; if it fails, its
    // status is returned and DeleteIds is never called.
    if (!ConnectForId(context, report, given, last)) {
        return report.exitStatus;
    }
    return EmitDelete(context, report, DeleteIds(context.link, first, last));
}

}  // namespace

int RunCount(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("count");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    // The count is asked of the session, while the other queries here go to context.link directly.
    const CountOutcome outcome = context.session.CountTemplates();
    if (outcome.Ok()) {
        report.fields.AddInt("count", outcome.count);
    }
    return EmitValues(context, report, outcome, {std::to_string(outcome.count)});
}

int RunList(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("list");
    if (!ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    const IdListOutcome outcome = ListEnrolledIds(context.link);
    std::vector<std::string> lines;
    if (outcome.Ok()) {
        report.fields.AddInt("count", static_cast<int64_t>(outcome.ids.size()))
            .AddIntArray("ids", outcome.ids);
        // Each ID becomes its own output line; an empty database gives no lines but still a count
        // of 0.
        for (const int id : outcome.ids) {
            lines.push_back(std::to_string(id));
        }
    }
    return EmitValues(context, report, outcome, std::move(lines));
}

int RunEmptyId(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("empty-id");
    if (!ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    const IdOutcome outcome = FindEmptyId(context.link);
    if (outcome.Ok()) {
        report.fields.AddInt("empty_id", outcome.id);
    }
    // On failure, EmitValues drops this line, so outcome.id does not matter then.
    return EmitValues(context, report, outcome, {std::to_string(outcome.id)});
}

int RunStatus(CliContext& context, const CommandArgs& args) {
    CliReport report("status");
    // UserIdOption has already reported any refusal and set report.exitStatus, so an empty result
    // only returns it.
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    // The ID is checked before connecting, so a bad --id never opens the link.
    if (!ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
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
    if (!ConnectWithCapacity(context, report)) {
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
    // Giving both --id and --range, or neither, is refused the same way.
    if (args.Has("--id") == args.Has("--range")) {
        return Refuse(context, report, CLI_EXIT_USAGE, "give either --id N or --range A-B");
    }
    if (args.Has("--id")) {
        const std::optional<int> id = UserIdOption(context, report, args, "--id");
        // A single ID is deleted as a range of one, from *id to *id, through the same path as
        // --range.
        return id ? DeleteRange(context, report, "--id " + std::to_string(*id), *id, *id) : report.exitStatus;
    }
    int first = 0;
    int last = 0;
    const std::string given = "--range " + *args.Value("--range");
    const int bound = UserIdBound(context.options);
    if (!ParseRange(*args.Value("--range"), bound, first, last)) {
        // This second parse, with INT32_MAX as the bound, only tells the causes apart. With a
        // bound of 200, "1-9999" parses as numbers, so 9999 is passed to UserIdRefusal. "a-b" or
        // "9-3" fails again and passes nullopt.
        const bool numbers = ParseRange(*args.Value("--range"), INT32_MAX, first, last);
        return Refuse(
            context, report, CLI_EXIT_USAGE,
            given + ": " +
                UserIdRefusal(context.options, numbers ? std::optional<int64_t>(last) : std::nullopt));
    }
    return DeleteRange(context, report, given, first, last);
}

int RunDeleteAll(CliContext& context, const CommandArgs& args) {
    CliReport report("delete-all");
    // The capacity in the refusal is taken from --capacity when given; otherwise it is named in
    // words.
    if (!args.Has("--yes")) {
        // Nothing is sent before --yes: without --capacity the capacity is not known yet.
        const std::string top = context.options.capacityGiven ? std::to_string(context.options.capacity)
                                                              : "the module's capacity";
        return Refuse(context, report, CLI_EXIT_USAGE,
                      "delete-all deletes every template (IDs 1 to " + top + "); add --yes to do it");
    }
    if (!ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    // DeleteAll runs only after --yes and a connection with the capacity, which is then passed to
    // EmitDelete.
    return EmitDelete(context, report, DeleteAll(context.link), &context.session.Capacity());
}
