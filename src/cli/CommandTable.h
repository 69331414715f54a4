#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CommandArgs.h"

// The one description of whorlix-cli's command line: the global options and every command with its options
// and arguments. The parser (CommandLine.cpp) and the help (HelpText.cpp) are made from it.

enum class OptionKind {
    Flag,    // --yes
    Text,    // --output FILE
    Choice,  // --policy refuse|skip|overwrite: one of the words of its value name
    Number,  // --captures 1-3: decimal digits only, within its bound
    Help,    // -h, --help
};

// Where a number's bound comes from.
enum class NumberBound {
    Range,     // low to high, checked while parsing
    BaudRate,  // one of the rates of BaudRateTable, checked while parsing
    UserId,    // 1 to the capacity, checked once the global options gave the capacity
    Capacity,  // one of the edition's capacities, checked once --legacy is known
};

struct CliOption {
    const char* names;  // as CLI11 takes them: "--id", "-o,--output"
    OptionKind kind;
    const char*
        value;  // the value's name in the help ("N", "FILE.fpt", "refuse|skip|overwrite"); "" for flags
    const char* help;  // for --help; lines after the first are indented under the first
    NumberBound bound = NumberBound::Range;
    int64_t low = 0;
    int64_t high = 0;
    // What a wrong value is told: for a number in a range, for a Text option that must not be empty.
    const char* refusal = nullptr;
    const char* environment = nullptr;  // the variable that gives the default of a global option
    bool repeatable = false;            // a command's Text option that may be given more than once
};

// A plain argument after the command's name and options, in order.
struct CliArgument {
    const char* name;  // "FILE.fpt", as the usage line shows it
    bool required;
};

// Which edition of the module a command is for.
enum class CommandEdition { Both, CurrentOnly, EarlierOnly };

struct CliCommand {
    const char* name;     // "count", "template get": the second word makes the first a group
    const char* usage;    // the arguments after the name, as the usage line shows them
    const char* summary;  // one line for --help
    const char* details;  // COMMAND --help
    std::vector<CliOption> options;
    std::vector<CliArgument> arguments;
    CommandEdition edition;
    int (*run)(CliContext& context, const CommandArgs& args);
};

// The options before (or after) the command.
const std::vector<CliOption>& GlobalOptionTable();
const std::vector<CliCommand>& CliCommands();

// The command of that full name ("template get"); null when there is none.
const CliCommand* FindCommand(const std::string& name);
// The commands of a group ("template": template get, template put, template put-dir).
std::vector<const CliCommand*> GroupCommands(const std::string& group);

// "--output" of "-o,--output", "--id" of "--id".
std::string LongName(const CliOption& option);
// "-o, --output" of "-o,--output", as the help shows the names.
std::string DisplayNames(const CliOption& option);
// What is wrong with a value of the option, checked as far as the option alone tells; empty when nothing
// is. Numbers bound by the capacity are checked later, with the capacity.
std::string CheckOptionValue(const CliOption& option, const std::string& value);
