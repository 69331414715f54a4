/*
 * Builds the report of an identify command from the module's result, the matched template's ID,
 * its learn result and the match time, as both window text and JSON fields.
 */
#include "cli/MatchOutcome.h"

std::string MatchSuccessText(int nId, int nLearn, int nMatchMs) {
    return "Result : Success\r\nTemplate No : " + std::to_string(nId) +
           ", Learn Result : " + std::to_string(nLearn) + "\r\nMatch Time : " + std::to_string(nMatchMs) +
           "ms";
}

void SetIdentifyOutcome(CliReport& report, int nResult, int nId, int nLearn, int nMatchMs) {
    SetResult(report, nResult, MatchSuccessText(nId, nLearn, nMatchMs));
    report.fields.AddInt("match_time_ms", nMatchMs);
    if (nResult == 0) {
        report.fields.AddInt("id", nId).AddInt("learn", nLearn);
    } else {
        // SetResult gives a failure only the result's text, so the match time is appended here to
        // keep it in the plain output.
        report.text += "\r\nMatch Time : " + std::to_string(nMatchMs) + "ms";
    }
}
