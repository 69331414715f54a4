#include "cli/CliMain.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CommandTable.h"
#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/Interrupt.h"
#include "cli/LinkSession.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "cli/TraceObserver.h"
#include "operations/BuiltInModulePort.h"
#include "platform/Edition.h"
#include "protocol/Communication.h"
#include "protocol/Packet.h"
#include "protocol/StopCleanup.h"

namespace {

const char* Environment(const char* name) {
    return std::getenv(name);
}

int UsageError(CliOutput& output, const std::string& command, const std::string& why) {
    CliReport report(command);
    const int status = output.Emit(SetError(report, CLI_EXIT_USAGE, why));
    if (!output.Json()) {
        std::fprintf(stderr, "%s\n", UsageHint().c_str());
    }
    return status;
}

// The commands whose name starts with the word, for a word such as "template" given alone.
std::string CommandsStartingWith(const std::string& word) {
    std::string names;
    for (const CliCommand& command : CliCommands()) {
        if (std::string(command.name).rfind(word + " ", 0) == 0) {
            names += (names.empty() ? "" : ", ") + std::string(command.name);
        }
    }
    return names;
}

std::string UnknownCommand(const std::string& word) {
    const std::string group = CommandsStartingWith(word);
    return group.empty() ? "unknown command " + word : word + " needs a subcommand: " + group;
}

// Refuses what the global options cannot mean together, or a command of the other edition. Empty when
// the run can go on.
std::string Conflict(const GlobalOptions& options, const CliCommand& command) {
    if (options.usb && !options.port.empty() && !options.portFromEnvironment &&
        options.port != BUILT_IN_MODULE_PORT) {
        return "--port " + options.port + " and --usb exclude each other (--usb finds the module's drive)";
    }
    if (options.legacy && command.edition == CommandEdition::CurrentOnly) {
        return std::string(command.name) + " is not a command of the earlier edition";
    }
    if (!options.legacy && command.edition == CommandEdition::EarlierOnly) {
        return std::string(command.name) + " is a command of the earlier edition: give --legacy";
    }
    return {};
}

// What to look at when the module does not answer.
std::string LinkHint(const GlobalOptions& options) {
    if (options.usb) {
        return "the module's drive stopped answering: is it still plugged in?";
    }
    return "no answer from the module on " + options.port + " at " +
           std::to_string(BaudRateTable[options.baudIndex]) + " baud to device ID " +
           std::to_string(options.deviceId) + ": check the cable, the rate (--baud) and the ID (--device-id)";
}

// Runs the command with the link, the output and the stop handling set up.
int Execute(const CliCommand& command, const CommandArgs& args, const GlobalOptions& options,
            CliOutput& output) {
    g_edition = options.legacy ? Edition::Loopwell : Edition::Whorlix;
    InstallStopHandlers();
    ProgressBar progress(StderrIsTerminal() && !options.quiet && !options.trace);
    TraceObserver trace;
    LinkObserver* const tracer = options.trace ? &trace : nullptr;
    CCommunication link;
    int status = CLI_EXIT_OK;
    {
        LinkSession session(link, options, output, progress, tracer);
        CliContext context{link, session, output, progress, options, tracer};
        status = command.run(context, args);
        progress.Finish();
        if (status == CLI_EXIT_LINK && session.IsOpen() && !output.Json()) {
            output.Warn(LinkHint(options));
        }
        if (StopRequested() && session.IsOpen()) {
            // Whatever the command was doing, the sensor goes off; the command also ends any transfer the
            // module still waits for.
            const StopCleanup afterStop(link);
            link.SwitchSensor(0);
        }
    }
    return status;
}

}  // namespace

int RunCli(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    GlobalOptions options;
    size_t index = args.size();
    const std::string wrong = ParseGlobalOptions(args, Environment, options, index);
    CliOutput output(options.json, options.quiet);
    if (!wrong.empty()) {
        return UsageError(output, "", wrong);
    }
    if (options.version) {
        std::printf("%s\n", VersionText().c_str());
        return CLI_EXIT_OK;
    }
    if (index >= args.size()) {
        if (options.help) {
            std::printf("%s", GlobalHelp().c_str());
            return CLI_EXIT_OK;
        }
        return UsageError(output, "", "no command");
    }
    size_t words = 0;
    const CliCommand* command = FindCommand(args, index, words);
    if (command == nullptr) {
        return UsageError(output, args[index], UnknownCommand(args[index]));
    }
    CommandArgs commandArgs;
    const std::string badArgs = commandArgs.Parse(args, index + words, command->syntax);
    if (commandArgs.Help() || options.help) {
        std::printf("%s", CommandHelp(*command).c_str());
        return CLI_EXIT_OK;
    }
    if (!badArgs.empty()) {
        return UsageError(output, command->name,
                          std::string(command->name) + ": " + badArgs + " (usage: " + command->name + " " +
                              command->usage + ")");
    }
    const std::string conflict = Conflict(options, *command);
    if (!conflict.empty()) {
        return UsageError(output, command->name, conflict);
    }
    return Execute(*command, commandArgs, options, output);
}
