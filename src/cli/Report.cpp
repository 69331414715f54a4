#include "cli/Report.h"

#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/ResultText.h"

std::string WithLineFeeds(std::string_view windowText) {
    std::string text;
    text.reserve(windowText.size());
    for (size_t i = 0; i < windowText.size(); ++i) {
        if (windowText[i] == '\r' && i + 1 < windowText.size() && windowText[i + 1] == '\n') {
            continue;
        }
        text += windowText[i];
    }
    return text;
}

CliReport& SetResult(CliReport& report, int nResult, const std::string& successText) {
    // An exchange that a stop cut short is the stop's outcome, not a failure of the link.
    if (nResult == COMM_FAILED && StopRequested()) {
        return SetStopped(report);
    }
    report.hasResult = true;
    report.result = nResult;
    report.ok = nResult == 0;
    report.exitStatus = ExitForResult(nResult);
    report.text = nResult == 0 ? successText : LinkResultText(nResult);
    if (report.ok) {
        // A one-line text only confirms; a longer one carries values (an ID, a match time).
        report.lines = {report.text};
        report.linesAreNotice = report.text.find('\n') == std::string::npos;
    }
    return report;
}

CliReport& SetFailure(CliReport& report, int nExitStatus, const std::string& text) {
    report.ok = false;
    report.exitStatus = nExitStatus;
    report.text = text;
    return report;
}

CliReport& SetError(CliReport& report, int nExitStatus, const std::string& error) {
    report.ok = false;
    report.exitStatus = nExitStatus;
    report.error = error;
    return report;
}

CliReport& SetStopped(CliReport& report) {
    return SetError(report, StoppedExitStatus(), "stopped");
}
