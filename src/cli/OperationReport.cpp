/*
 * Connects an operation to the command line: prompts go through CliOutput after the progress bar
 * ends its line, stops are polled from the signal flag, and an Outcome is mapped onto a CliReport
 * with the exit status its kind calls for.
 */
#include "cli/OperationReport.h"

#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"

void CliSink::Prompt(const std::string& text) {
    m_context.progress.Finish();
    m_context.output.Prompt(text);
}

CancelToken CliCancel() {
    return CancelToken([] { return StopRequested(); });
}

CliReport& SetOutcome(CliReport& report, const Outcome& outcome) {
    // An exchange that a stop cut short is the stop's outcome.
    if (outcome.kind == OutcomeKind::LinkFailed && StopRequested()) {
        return SetStopped(report);
    }
    switch (outcome.kind) {
        case OutcomeKind::Declined:
            return SetFailure(report, CLI_EXIT_MODULE, outcome.text);
        case OutcomeKind::Stopped:
            SetStopped(report).text = outcome.text;
            return report;
        case OutcomeKind::Succeeded:
        case OutcomeKind::Refused:
        case OutcomeKind::LinkFailed:
            break;
    }
    // SetResult picks the exit status and the ok flag from the result. The operation's own text
    // then replaces the link's generic text, on failures too.
    SetResult(report, outcome.result, outcome.text);
    report.text = outcome.text;
    return report;
}

CliReport& SetMatchOutcome(CliReport& report, const MatchOutcome& outcome, bool withId) {
    SetOutcome(report, outcome);
    if (!outcome.compared) {
        return report;
    }
    // With an ID, the match time is reported whenever the module compared, even on a failed match.
    // Without one, the learn result and the match time appear only on success.
    if (withId) {
        report.fields.AddInt("match_time_ms", outcome.matchMs);
        if (outcome.Ok()) {
            report.fields.AddInt("id", outcome.id).AddInt("learn", outcome.learn);
        }
    } else if (outcome.Ok()) {
        report.fields.AddInt("learn", outcome.learn).AddInt("match_time_ms", outcome.matchMs);
    }
    return report;
}
