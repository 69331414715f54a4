#pragma once
#include "cli/CliContext.h"
#include "cli/Report.h"
#include "operations/Cancel.h"
#include "operations/Match.h"
#include "operations/OperationSink.h"
#include "operations/Outcome.h"

// The command line as the front end of an operation: prompts go to stderr, Ctrl+C and SIGTERM ask to stop,
// and the outcome becomes the command's report.

class CliSink : public OperationSink {
public:
    explicit CliSink(CliContext& context) : m_context(context) {}
    // A prompt starts on a line of its own, after the progress bar of a transfer.
    void Prompt(const std::string& text) override;

protected:
    CliContext& m_context;
};

// Asks for a stop when a signal asked for one.
CancelToken CliCancel();

// The report of an operation's outcome: its text, and the exit status its kind calls for.
CliReport& SetOutcome(CliReport& report, const Outcome& outcome);

// The report of a match: the outcome, then "match_time_ms" when the module compared, with "learn" on
// success (and "id" first when identify found it).
CliReport& SetMatchOutcome(CliReport& report, const MatchOutcome& outcome, bool withId);
