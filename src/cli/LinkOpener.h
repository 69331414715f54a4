#pragma once
#include <string>

#include "cli/GlobalOptions.h"

class CCommunication;

// Opens the link the global options ask for: the serial port at the rate, or the module's drive found
// over USB, addressed to the device ID. No command is sent beyond USB discovery's connection test: the
// first command tells whether the module answers. CLI_EXIT_OK, or CLI_EXIT_USAGE for a port name that
// names nothing, or CLI_EXIT_LINK; on failure `failure` says why in one line, with a hint.
int OpenLink(CCommunication& link, const GlobalOptions& options, std::string& failure);
