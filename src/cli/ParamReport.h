#pragma once
#include "cli/Report.h"

class CCommunication;

// Reads the five parameters into the report: a "Label : value" line each and the "params" object (with
// "baud", the line rate of the module's baud-rate value). 0, or the first failure's result with nothing
// added.
int ReadAllParams(CCommunication& link, CliReport& report);
