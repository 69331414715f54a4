#pragma once
#include <string>
#include <vector>

#include "cli/CliContext.h"
#include "cli/CommandArgs.h"

// Which edition of the module a command is for.
enum class CommandEdition { Both, CurrentOnly, EarlierOnly };

struct CliCommand {
    const char* name;     // "count", "template get"
    const char* usage;    // the arguments after the name
    const char* summary;  // one line for --help
    const char* details;  // COMMAND --help
    CommandSyntax syntax;
    CommandEdition edition;
    bool needsLink;
    int (*run)(CliContext& context, const CommandArgs& args);
};

const std::vector<CliCommand>& CliCommands();

// The command named by args[index] (and args[index + 1] for the two-word ones); wordCount receives how
// many arguments the name took. Null when there is none of that name.
const CliCommand* FindCommand(const std::vector<std::string>& args, size_t index, size_t& wordCount);
