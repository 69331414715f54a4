#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "cli/CommandSupport.h"
#include "cli/CommandTable.h"
#include "cli/HelpText.h"
#include "cli/NumberText.h"
#include "operations/BuiltInModulePort.h"
#include "operations/Texts.h"

namespace {

// An option of the table and what CLI11 parsed for it.
struct ParsedOption {
    const CliOption* option;
    CLI::Option* parsed;
};

// A command of the table, or a group of commands ("template"), as a CLI11 subcommand. A command's options
// and arguments are added when the command is chosen: a run builds those of its own command alone.
struct CommandApp {
    const CliCommand* command;  // null for a group
    std::string group;          // a group's name
    CLI::App* app;
    std::vector<ParsedOption> options;
    std::vector<CLI::Option*> arguments;
};

const CliOption& HelpOption() {
    for (const CliOption& option : GlobalOptionTable()) {
        if (option.kind == OptionKind::Help) {
            return option;
        }
    }
    return GlobalOptionTable().back();
}

// The help of the app asked for, made from the table.
class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(const std::vector<CommandApp>& apps) : m_apps(apps) {}

    std::string make_help(const CLI::App* app, std::string /*name*/,
                          CLI::AppFormatMode /*mode*/) const override {
        for (const CommandApp& entry : m_apps) {
            if (entry.app == app) {
                return entry.command != nullptr ? CommandHelp(*entry.command) : GroupHelp(entry.group);
            }
        }
        return GlobalHelp();
    }

private:
    const std::vector<CommandApp>& m_apps;
};

// Checked by CLI11 as it parses: fixed ranges, rates, choices, a port that is not empty. User IDs and the
// capacity wait for the other options.
bool CheckedWhileParsing(const CliOption& option) {
    switch (option.kind) {
        case OptionKind::Choice:
            return true;
        case OptionKind::Text:
            return option.refusal != nullptr;
        case OptionKind::Number:
            return option.bound == NumberBound::Range || option.bound == NumberBound::BaudRate;
        case OptionKind::Flag:
        case OptionKind::Help:
            break;
    }
    return false;
}

void AddOption(CLI::App& app, const CliOption& option, bool global, std::vector<ParsedOption>& parsed) {
    if (option.kind == OptionKind::Help) {
        app.set_help_flag(option.names, option.help);
        return;
    }
    CLI::Option* added = nullptr;
    if (option.kind == OptionKind::Flag) {
        added = app.add_flag(option.names, option.help)->disable_flag_override();
    } else {
        added = app.add_option(option.names, option.help);
        // A global option given twice takes the last value; a command's is refused (see GivenTwice).
        added->multi_option_policy(global && !option.repeatable ? CLI::MultiOptionPolicy::TakeLast
                                                                : CLI::MultiOptionPolicy::TakeAll);
        if (CheckedWhileParsing(option)) {
            added->check(CLI::Validator(
                [&option](std::string& value) { return CheckOptionValue(option, value); }, option.value));
        }
    }
    parsed.push_back({&option, added});
}

// Called when the command (or group) is chosen, before CLI11 reads what follows its name.
void AddCommandOptions(CommandApp& entry) {
    entry.app->set_help_flag(HelpOption().names, HelpOption().help);
    if (entry.command == nullptr) {
        return;
    }
    for (const CliOption& option : entry.command->options) {
        AddOption(*entry.app, option, false, entry.options);
    }
    for (const CliArgument& argument : entry.command->arguments) {
        CLI::Option* added = entry.app->add_option(argument.name);
        if (argument.required) {
            added->required();
        }
        entry.arguments.push_back(added);
    }
}

// Every command of the table as a subcommand of the root; "template get" as get of the group template.
void AddCommands(CLI::App& root, std::vector<CommandApp>& apps) {
    apps.reserve(CliCommands().size() * 2);
    for (const CliCommand& command : CliCommands()) {
        const std::string name = command.name;
        const size_t space = name.find(' ');
        CLI::App* parent = &root;
        if (space != std::string::npos) {
            const std::string group = name.substr(0, space);
            parent = nullptr;
            for (const CommandApp& entry : apps) {
                if (entry.command == nullptr && entry.group == group) {
                    parent = entry.app;
                }
            }
            if (parent == nullptr) {
                parent = root.add_subcommand(group);
                apps.push_back({nullptr, group, parent, {}, {}});
            }
        }
        CLI::App* app =
            parent->add_subcommand(name.substr(space == std::string::npos ? 0 : space + 1), command.summary);
        apps.push_back({&command, {}, app, {}, {}});
    }
    for (size_t i = 0; i < apps.size(); ++i) {
        apps[i].app->preparse_callback([&apps, i](size_t /*remaining*/) { AddCommandOptions(apps[i]); });
    }
}

// The table's options and arguments as the command line gave them.
void Collect(const std::vector<ParsedOption>& options, CommandArgs& args) {
    for (const ParsedOption& entry : options) {
        if (entry.parsed->count() == 0) {
            continue;
        }
        const std::string name = LongName(*entry.option);
        const bool flag = entry.option->kind == OptionKind::Flag;
        const std::string value =
            flag || entry.parsed->results().empty() ? "" : entry.parsed->results().back();
        args.AddOption(name, value, static_cast<int>(entry.parsed->count()));
        if (entry.option->repeatable) {
            args.SetValues(name, entry.parsed->results());
        }
        if (CheckedWhileParsing(*entry.option) && entry.option->kind == OptionKind::Number) {
            args.SetNumber(name, ParseDecimal(value, 0, INT64_MAX).value_or(0));
        }
    }
}

// "-1" is a value, not an option.
bool LooksLikeOption(const std::string& word) {
    return word.size() >= 2 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

// What CLI11 refused, in the words of our other usage errors where it says less plainly.
std::string MismatchText(const CLI::ArgumentMismatch& error) {
    const std::string what = error.what();
    const size_t colon = what.find(':');
    const std::string missing = " missing";
    if (colon != std::string::npos && what.size() > missing.size() &&
        what.compare(what.size() - missing.size(), missing.size(), missing) == 0) {
        return what.substr(0, colon) + " needs a value";
    }
    // CLI11 names the flag here as it was typed, without its dashes.
    const size_t override = what.find(" was given a disallowed flag override");
    if (override != std::string::npos) {
        return (override == 1 ? "-" : "--") + what.substr(0, override) + " takes no value";
    }
    return what;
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

// A user ID (1 to UserIdBound) of every option that takes one; empty when all are within. An ID above the
// capacity --capacity gave is told which capacities take it.
std::string CheckUserIds(const CommandApp& chosen, const GlobalOptions& options, CommandArgs& args) {
    const int bound = UserIdBound(options);
    for (const ParsedOption& entry : chosen.options) {
        const CliOption& option = *entry.option;
        const std::string name = LongName(option);
        const std::string* text = args.Value(name);
        if (option.kind != OptionKind::Number || option.bound != NumberBound::UserId || text == nullptr) {
            continue;
        }
        const std::optional<int64_t> id = ParseDecimal(*text, 1, bound);
        if (!id) {
            return name + " " + *text + ": " + UserIdRefusal(options, ParseDecimal(*text, 1, INT32_MAX));
        }
        args.SetNumber(name, *id);
    }
    return {};
}

// The usage error, with the usage of what it is about.
CommandLine& Refused(CommandLine& line, const CommandApp* chosen, std::string why) {
    line.ask = CommandLine::Ask::UsageError;
    line.text = std::move(why);
    if (chosen == nullptr) {
        line.usage = UsageHint() + "\n";
    } else if (chosen->command == nullptr) {
        line.name = chosen->group;
        line.usage = GroupUsage(chosen->group);
    } else {
        line.command = chosen->command;
        line.name = chosen->command->name;
        line.usage = CommandHint(*chosen->command) + "\n";
    }
    return line;
}

// The extra words CLI11 found no place for; "--" is no such word.
std::vector<std::string> Extras(const CLI::App& root) {
    std::vector<std::string> extras;
    for (std::string& word : root.remaining(true)) {
        if (word != "--") {
            extras.push_back(std::move(word));
        }
    }
    return extras;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, EnvironmentLookup environment) {
    CommandLine line;
    std::vector<CommandApp> apps;
    std::vector<ParsedOption> globals;
    CLI::App root("", "whorlix-cli");
    bool help = false;
    std::string refusal;
    // CLI11 reports what it cannot take by throwing; this is the one place that catches it.
    try {
        // Subcommands take the settings the root has when they are added, but not its help flag: each
        // adds its own when it is chosen.
        root.set_help_flag();
        root.formatter(std::make_shared<HelpFormatter>(apps));
        // The global options are taken after the command too; a word that fits nowhere is left over.
        root.fallthrough();
        root.allow_extras();
        root.require_subcommand(0, 1);
        AddCommands(root, apps);
        for (const CliOption& option : GlobalOptionTable()) {
            AddOption(root, option, true, globals);
        }
        root.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        help = true;
    } catch (const CLI::ArgumentMismatch& error) {
        refusal = MismatchText(error);
    } catch (const CLI::Error& error) {
        refusal = error.what();
    }

    CommandArgs given;
    Collect(globals, given);
    line.options.json = given.Has("--json");
    line.options.quiet = given.Has("--quiet");
    CommandApp* chosen = nullptr;
    for (const CLI::App* app = &root; !app->get_subcommands().empty();) {
        app = app->get_subcommands().front();
        for (CommandApp& entry : apps) {
            chosen = entry.app == app ? &entry : chosen;
        }
    }
    if (help) {
        line.ask = given.Has("--version") ? CommandLine::Ask::Version : CommandLine::Ask::Help;
        line.text = line.ask == CommandLine::Ask::Help ? root.help() : "";
        return line;
    }
    if (!refusal.empty()) {
        return Refused(line, chosen, refusal);
    }
    if (given.Has("--version")) {
        line.ask = CommandLine::Ask::Version;
        return line;
    }
    const std::vector<std::string> extras = Extras(root);
    if (chosen == nullptr) {
        if (!extras.empty()) {
            line.name = LooksLikeOption(extras.front()) ? "" : extras.front();
            return Refused(line, nullptr,
                           (line.name.empty() ? "unknown option " : "unknown command ") + extras.front());
        }
        return Refused(line, nullptr, "no command");
    }
    if (chosen->command == nullptr) {
        std::string names;
        for (const CliCommand* command : GroupCommands(chosen->group)) {
            names += (names.empty() ? "" : ", ") + std::string(command->name);
        }
        return Refused(line, chosen, chosen->group + " needs a subcommand: " + names);
    }
    if (!extras.empty()) {
        return Refused(line, chosen,
                       LooksLikeOption(extras.front()) ? "unknown option " + extras.front()
                                                       : "too many arguments (" + extras.front() + ")");
    }
    for (const ParsedOption& entry : chosen->options) {
        if (entry.parsed->count() > 1 && !entry.option->repeatable) {
            return Refused(line, chosen, LongName(*entry.option) + " given twice");
        }
    }
    std::string wrong = ReadGlobalOptions(given, environment, line.options);
    if (wrong.empty()) {
        wrong = Conflict(line.options, *chosen->command);
    }
    Collect(chosen->options, line.args);
    for (const CLI::Option* argument : chosen->arguments) {
        for (const std::string& value : argument->results()) {
            line.args.AddArgument(value);
        }
    }
    if (wrong.empty()) {
        wrong = CheckUserIds(*chosen, line.options, line.args);
    }
    if (!wrong.empty()) {
        return Refused(line, chosen, wrong);
    }
    line.ask = CommandLine::Ask::Run;
    line.command = chosen->command;
    line.name = chosen->command->name;
    return line;
}
