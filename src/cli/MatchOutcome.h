#pragma once
#include <string>

#include "cli/Report.h"

// The window's text of a successful match: template ID, learn result and match time.
std::string MatchSuccessText(int nId, int nLearn, int nMatchMs);

// Sets the outcome of an identify command: the success text with "id", "learn", or the result's text
// followed by the match time; "match_time_ms" either way.
void SetIdentifyOutcome(CliReport& report, int nResult, int nId, int nLearn, int nMatchMs);
