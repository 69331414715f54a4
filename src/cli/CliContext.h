#pragma once
#include "cli/GlobalOptions.h"

class CCommunication;
class CaptureWriter;
class CliOutput;
class LinkObserver;
class LinkSession;
class ProgressBar;

// What a command runs with: the device link (opened by Connect in CommandSupport.h once the arguments are
// checked), the output, the progress bar, the global options, the environment the program reads its
// variables through, the trace (null without --trace) and the capture (null without --capture).
struct CliContext {
    CCommunication& link;
    LinkSession& session;
    CliOutput& output;
    ProgressBar& progress;
    const GlobalOptions& options;
    EnvironmentLookup environment;
    LinkObserver* trace = nullptr;
    CaptureWriter* capture = nullptr;  // --capture: each link the command opens writes into it
};
