#include "cli/CliMain.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/Interrupt.h"
#include "cli/LinkHint.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "cli/TraceObserver.h"
#include "platform/Edition.h"
#include "platform/StopEvent.h"
#include "protocol/CaptureWriter.h"
#include "protocol/Communication.h"
#include "protocol/Packet.h"
#include "protocol/StopCleanup.h"

namespace {

const char* Environment(const char* name) {
    return std::getenv(name);
}

// Reports the usage error; on stderr the usage of what it is about follows.
int UsageError(CliOutput& output, const CommandLine& line) {
    CliReport report(line.name);
    const int status = output.Emit(SetError(report, CLI_EXIT_USAGE, line.text));
    if (!output.Json()) {
        std::fputs(line.usage.c_str(), stderr);
    }
    return status;
}

// --capture: the file is put in place (with its section header alone) before the command runs, so that a
// target that cannot be written is refused before anything is sent. False with the refusal emitted.
bool StartCapture(const CliCommand& command, const GlobalOptions& options, CliOutput& output,
                  CaptureWriter& capture, int& status) {
    std::string failure;
    if (options.capture.empty() || capture.Open(options.capture, failure)) {
        return true;
    }
    CliReport report(command.name);
    status = output.Emit(SetError(report, CLI_EXIT_FILE, failure));
    return false;
}

// At the end of the run: a capture that could not be written whole is said on stderr, and turns a
// successful status into CLI_EXIT_FILE. What was written stays readable either way.
int FinishCapture(CaptureWriter& capture, CliOutput& output, int status) {
    std::string failure;
    if (!capture.IsOpen() || capture.Close(failure)) {
        return status;
    }
    output.Warn(failure);
    return status == CLI_EXIT_OK ? CLI_EXIT_FILE : status;
}

// Runs the command with the link, the output and the stop handling set up.
int Execute(const CliCommand& command, const CommandArgs& args, const GlobalOptions& options,
            CliOutput& output, EnvironmentLookup environment) {
    g_edition = options.legacy ? Edition::Loopwell : Edition::Whorlix;
    InstallStopHandlers();
    ProgressBar progress(StderrIsTerminal() && !options.quiet && !options.trace);
    TraceObserver trace;
    LinkObserver* const tracer = options.trace ? &trace : nullptr;
    CaptureWriter capture(options.capturePrivate);
    int status = CLI_EXIT_OK;
    if (!StartCapture(command, options, output, capture, status)) {
        return status;
    }
    CaptureWriter* const capturing = capture.IsOpen() ? &capture : nullptr;
    CCommunication link;
    {
        LinkSession session(link, options, output, progress, tracer, capturing);
        CliContext context{link, session, output, progress, options, environment, tracer, capturing};
        status = command.run(context, args);
        progress.Finish();
        if (status == CLI_EXIT_LINK && session.IsOpen() && !output.Json()) {
            output.Warn(LinkHint(options, link.LastFailure()));
        }
        if (StopRequested() && session.IsOpen()) {
            // Whatever the command was doing, the sensor goes off; the command also ends any transfer the
            // module still waits for.
            const StopCleanup afterStop(link);
            link.SwitchSensor(0);
        }
    }
    return FinishCapture(capture, output, status);
}

}  // namespace

int RunCli(int argc, char** argv) {
    return RunCli(argc, argv, Environment);
}

int RunCli(int argc, char** argv, EnvironmentLookup environment) {
    const CommandLine line = ParseCommandLine(argc, argv, environment);
    CliOutput output(line.options.json, line.options.quiet);
    switch (line.ask) {
        case CommandLine::Ask::Help:
            std::printf("%s", line.text.c_str());
            return CLI_EXIT_OK;
        case CommandLine::Ask::Version:
            std::printf("%s\n", VersionText().c_str());
            return CLI_EXIT_OK;
        case CommandLine::Ask::UsageError:
            return UsageError(output, line);
        case CommandLine::Ask::Run:
            break;
    }
    return Execute(*line.command, line.args, line.options, output, environment);
}

void ResetCliRunState() {
    g_nStopSignal = 0;
    ProgramStopEvent().Clear();
    ForgetStdoutFailure();
    g_edition = Edition::Whorlix;
}
