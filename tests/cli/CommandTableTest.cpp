// The command table against itself: each usage line names exactly the command's options and arguments,
// no command option takes a global option's name (a global option may follow the command), and the checks
// of typed values say what the table promises.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "cli/GlobalOptions.h"
#include "cli/HelpText.h"

namespace {

// Splits an option's comma-separated names in order, so "-o,--output" gives "-o" then "--output";
// an empty names string gives no names.
std::vector<std::string> Names(const CliOption& option) {
    std::vector<std::string> names;
    std::stringstream list(option.names);
    for (std::string name; std::getline(list, name, ',');) {
        names.push_back(name);
    }
    return names;
}

// The option names in a usage line: "--id", "-o".
std::set<std::string> UsageOptions(const std::string& usage) {
    std::set<std::string> found;
    // Group 1 is a dash or two and a lowercase word, taken only at the start or after whitespace,
    // '[' or '|': "[--id N]" and "a|-o" both yield their option, while the hyphen inside "put-dir"
    // does not, since a letter precedes it.
    const std::regex option(R"((?:^|[\s\[|])(--?[a-z][-a-z]*))");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator();
         ++it) {
        found.insert((*it)[1].str());
    }
    return found;
}

// Returns the first option that has the name among any of its names, or null; the pointer points
// into the vector passed in.
const CliOption* FindOption(const std::vector<CliOption>& options, const std::string& name) {
    for (const CliOption& option : options) {
        for (const std::string& each : Names(option)) {
            if (each == name) {
                return &option;
            }
        }
    }
    return nullptr;
}

// Checks in both directions: every option the usage shows is one of the command's own (so no
// global option appears there), and every own option and argument shows up in the usage.
TEST(CommandTable, EachUsageLineNamesTheCommandsOptionsAndArguments) {
    for (const CliCommand& command : CliCommands()) {
        const std::string usage = command.usage;
        const std::set<std::string> named = UsageOptions(usage);
        for (const std::string& name : named) {
            EXPECT_NE(FindOption(command.options, name), nullptr) << command.name << ": usage names " << name;
        }
        for (const CliOption& option : command.options) {
            bool shown = false;
            for (const std::string& name : Names(option)) {
                // An option counts as shown when any one of its names is in the usage, so
                // "-o,--output" passes with only "-o" there.
                shown = shown || named.count(name) != 0;
            }
            EXPECT_TRUE(shown) << command.name << ": usage lacks " << option.names;
            EXPECT_NE(std::string(option.help), "") << command.name << " " << option.names;
        }
        for (const CliArgument& argument : command.arguments) {
            // A plain substring search, so an argument name passes wherever it appears in the
            // line, even inside another word.
            EXPECT_NE(usage.find(argument.name), std::string::npos)
                << command.name << ": usage lacks " << argument.name;
        }
        // An optional argument is followed by no required one: CLI11 fills them in order.
        for (size_t i = 1; i < command.arguments.size(); ++i) {
            // Reads as "previous required or this one optional": [required, optional] passes,
            // [optional, required] fails.
            EXPECT_TRUE(command.arguments[i - 1].required || !command.arguments[i].required) << command.name;
        }
    }
}

// Global names must be unique among themselves, command names among commands, and each command's
// option names within that command and apart from every global name.
TEST(CommandTable, NamesAreTakenOnceAndNotFromTheGlobalOptions) {
    std::set<std::string> global;
    for (const CliOption& option : GlobalOptionTable()) {
        for (const std::string& name : Names(option)) {
            EXPECT_TRUE(global.insert(name).second) << name;
        }
    }
    std::set<std::string> commands;
    for (const CliCommand& command : CliCommands()) {
        EXPECT_TRUE(commands.insert(command.name).second) << command.name;
        std::set<std::string> own;
        for (const CliOption& option : command.options) {
            for (const std::string& name : Names(option)) {
                EXPECT_TRUE(own.insert(name).second) << command.name << " " << name;
                // Keeping command names off the global ones means a name after the command can
                // stand for only one option.
                EXPECT_EQ(global.count(name), 0u) << command.name << " " << name;
            }
        }
    }
}

TEST(CommandTable, TheRateOptionsHelpListsEveryRate) {
    const CliOption* baud = FindOption(GlobalOptionTable(), "--baud");
    ASSERT_NE(baud, nullptr);
    // The baud option's help must contain the whole BaudRateList() text as one unbroken piece.
    EXPECT_NE(std::string(baud->help).find(BaudRateList()), std::string::npos) << baud->help;
}

TEST(CommandTable, ValuesAreCheckedAsTheTableSays) {
    const CliCommand* enroll = FindCommand("enroll");
    const CliCommand* restore = FindCommand("restore");
    const CliCommand* clone = FindCommand("clone");
    // One assertion covers all three lookups, so the test stops before any null command is
    // dereferenced.
    ASSERT_TRUE(enroll != nullptr && restore != nullptr && clone != nullptr);
    struct Case {
        const CliOption* option;
        std::string value;
        // The exact message CheckOptionValue should return for the value.
        std::string wrong;  // empty: taken
    };
    // The cases fix the edges: --captures takes only 1 to 3 written bare (no sign, no padding, not
    // empty), --device-id takes 0 to 255, rates must be one of BaudRateList() exactly, --policy
    // takes whole words only, --port rejects empty, and --from accepts empty.
    const Case cases[] = {
        {FindOption(enroll->options, "--captures"), "1", ""},
        {FindOption(enroll->options, "--captures"), "3", ""},
        {FindOption(enroll->options, "--captures"), "0", "give 1, 2 or 3"},
        {FindOption(enroll->options, "--captures"), "4", "give 1, 2 or 3"},
        {FindOption(enroll->options, "--captures"), "+2", "give 1, 2 or 3"},
        {FindOption(enroll->options, "--captures"), " 2", "give 1, 2 or 3"},
        {FindOption(enroll->options, "--captures"), "", "give 1, 2 or 3"},
        // User IDs wait for the capacity.
        {FindOption(enroll->options, "--id"), "99999", ""},
        {FindOption(GlobalOptionTable(), "--device-id"), "255", ""},
        {FindOption(GlobalOptionTable(), "--device-id"), "256", "Please input correct device id(0~255)"},
        {FindOption(GlobalOptionTable(), "--device-id"), "-1", "Please input correct device id(0~255)"},
        {FindOption(GlobalOptionTable(), "--baud"), "921600", ""},
        {FindOption(GlobalOptionTable(), "--baud"), "115201", "115201 is not one of " + BaudRateList()},
        {FindOption(clone->options, "--to-baud"), "fast", "fast is not one of " + BaudRateList()},
        {FindOption(restore->options, "--policy"), "overwrite", ""},
        {FindOption(restore->options, "--policy"), "refuse", ""},
        {FindOption(restore->options, "--policy"), "ref", "ref is not one of refuse, skip, overwrite"},
        {FindOption(restore->options, "--policy"), "", " is not one of refuse, skip, overwrite"},
        {FindOption(GlobalOptionTable(), "--port"), "", "give a device path, COMn or Simulator"},
        {FindOption(GlobalOptionTable(), "--port"), "COM3", ""},
        {FindOption(clone->options, "--from"), "", ""},
    };
    for (const Case& c : cases) {
        // A failed lookup stops the test here instead of dereferencing null below.
        ASSERT_NE(c.option, nullptr) << c.value;
        EXPECT_EQ(CheckOptionValue(*c.option, c.value), c.wrong) << c.option->names << " " << c.value;
    }
}

TEST(CommandTable, HelpIsMadeFromTheTable) {
    const std::string global = GlobalHelp();
    for (const CliOption& option : GlobalOptionTable()) {
        // Each global option must start a line indented by two spaces, written with DisplayNames
        // rather than the raw comma list.
        EXPECT_NE(global.find("\n  " + DisplayNames(option)), std::string::npos) << option.names;
    }
    for (const CliCommand& command : CliCommands()) {
        EXPECT_NE(global.find("\n  " + std::string(command.name)), std::string::npos) << command.name;
        const std::string help = CommandHelp(command);
        // rfind(x, 0) == 0 is a prefix test: the help must start with the usage, a blank line,
        // then the details.
        EXPECT_EQ(help.rfind(CommandUsage(command) + "\n\n" + command.details, 0), 0u) << help;
        for (const CliOption& option : command.options) {
            // Each option's line shows its display names, one space, then its value placeholder.
            EXPECT_NE(help.find("\n  " + DisplayNames(option) + " " + option.value), std::string::npos)
                << command.name << "\n"
                << help;
            EXPECT_NE(help.find(option.help), std::string::npos) << command.name << "\n" << help;
        }
    }
    const std::string group = GroupHelp("template");
    for (const char* name : {"template get", "template put", "template put-dir"}) {
        EXPECT_NE(group.find("\n  " + std::string(name) + " "), std::string::npos) << name;
    }
    // GroupHelp of a name that is no group must not list it as an indented entry.
    EXPECT_EQ(GroupHelp("count").find("\n  count"), std::string::npos) << "count is no group";
}

}  // namespace
