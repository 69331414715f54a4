#pragma once
#include <string>

#include "cli/GlobalOptions.h"
#include "protocol/LinkFailure.h"

// What to look at when the module does not answer, in one line: on the serial line the port, rate and
// device ID to check; over USB what happened on the module's drive, from the link's last failure.
std::string LinkHint(const GlobalOptions& options, const LinkFailure& failure);
