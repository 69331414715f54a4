#pragma once
#include "cli/Report.h"
#include "operations/Params.h"

// Adds the parameters to the report: a "Label : value" line each and the "params" object, with "baud", the
// line rate of the module's baud-rate value, when it names one.
void AddParams(CliReport& report, const ParamValues& values);
