// Fingers on the sensor: enroll, verify, identify, and whether a finger lies there.
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/OperationReport.h"
#include "cli/Output.h"
#include "operations/Enroll.h"
#include "operations/Match.h"
#include "operations/Texts.h"

namespace {

// The report of an enrollment's outcome, with the ID that holds the finger when it is a duplicate.
int EmitEnroll(CliContext& context, CliReport& report, const EnrollOutcome& outcome) {
    SetOutcome(report, outcome);
    // duplicate_id is added only when nonzero, so a plain failure carries no such field.
    if (outcome.duplicateId != 0) {
        report.fields.AddInt("duplicate_id", outcome.duplicateId);
    }
    return context.output.Emit(report);
}

}  // namespace

int RunEnroll(CliContext& context, const CommandArgs& args) {
    CliReport report("enroll");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    if (!id) {
        return report.exitStatus;
    }
    // Without --captures, the count is ENROLL_MOST_CAPTURES.
    const int captures = static_cast<int>(args.Int("--captures").value_or(ENROLL_MOST_CAPTURES));
    // The ID is checked before the link is opened, so a bad --id touches no module.
    if (!ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    CliSink sink(context);
    // The sink passes the enrollment's requests to the screen while it runs, and CliCancel lets it
    // be stopped.
    return EmitEnroll(context, report, Enroll(context.link, *id, captures, sink, CliCancel()));
}

int RunVerify(CliContext& context, const CommandArgs& args) {
    CliReport report("verify");
    const std::optional<int> id = UserIdOption(context, report, args, "--id");
    // Both the ID check and the connection report their own refusal, so either one failing only
    // returns the status.
    if (!id || !ConnectForId(context, report, "--id " + std::to_string(*id), *id)) {
        return report.exitStatus;
    }
    report.fields.AddInt("id", *id);
    CliSink sink(context);
    SetMatchOutcome(report, Verify(context.link, *id, sink, CliCancel()), false);
    return context.output.Emit(report);
}

int RunIdentify(CliContext& context, const CommandArgs& args) {
    CliReport report("identify");
    if (!ConnectWithCapacity(context, report)) {
        return report.exitStatus;
    }
    CliSink sink(context);
    // With --loop, each outcome before the end goes to the callback; the one Identify returns is
    // reported as the command's result.
    const MatchOutcome end = Identify(context.link, args.Has("--loop"), sink, CliCancel(),
                                      [&context](const MatchOutcome& outcome) {
                                          // Each cycle has its own report with ends set to false,
                                          // its text printed as a plain line; the callback returns
                                          // true every time.
                                          CliReport cycle("identify");
                                          SetMatchOutcome(cycle, outcome, true);
                                          cycle.ends = false;
                                          cycle.lines = {cycle.text};
                                          cycle.linesAreNotice = false;
                                          context.output.Emit(cycle);
                                          return true;
                                      });
    return context.output.Emit(SetMatchOutcome(report, end, true));
}

int RunPress(CliContext& context, const CommandArgs& /*args*/) {
    CliReport report("press");
    if (!Connect(context, report)) {
        return report.exitStatus;
    }
    const PressOutcome outcome = IsFingerPressed(context.link);
    SetOutcome(report, outcome);
    if (outcome.Ok()) {
        // The finger line and field are added only when the query succeeded; otherwise the
        // outcome's own text is reported.
        report.lines = {outcome.pressed ? texts::FINGER_DETECTED : texts::FINGER_NOT_DETECTED};
        report.linesAreNotice = false;
        report.fields.AddBool("finger", outcome.pressed);
    }
    return context.output.Emit(report);
}
