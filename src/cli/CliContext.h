#pragma once
#include "cli/GlobalOptions.h"

class CCommunication;
class CliOutput;
class LinkSession;
class ProgressBar;

// What a command runs with: the device link (opened by Connect in CommandSupport.h once the arguments are
// checked), the output, the progress bar and the global options.
struct CliContext {
    CCommunication& link;
    LinkSession& session;
    CliOutput& output;
    ProgressBar& progress;
    const GlobalOptions& options;
};
