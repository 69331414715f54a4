// The command line as the parser reads it, run in this process against the built-in simulated module:
// global options after the command, a group's help and usage, short options bundled, typed options out of
// their range, the environment's defaults, and how refusals are worded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CliInProcess.h"
#include "cli/CommandTable.h"
#include "cli/HelpText.h"
#include "store/ScratchFolder.h"

namespace {

// The program run in this process with the case's variables added to the environment.
CliOutcome RunInProcess(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& environment) {
    // Each map entry becomes a NAME=VALUE string, in the map's name order.
    CliRunOptions options;
    for (const auto& [name, value] : environment) {
        options.environment.push_back(name + "=" + value);
    }
    return RunCli(args, options);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One table row. out and err list substrings that must each appear, not whole outputs. environment
// and quietOut have defaults, so most rows give only the first five fields.
struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;  // parts stdout holds
    std::vector<std::string> err;  // parts stderr holds
    std::map<std::string, std::string> environment = {};
    bool quietOut = false;  // nothing on stdout
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT, so every row is run even after one fails. Each message names
        // the row by what and shows both streams.
        const CliOutcome outcome = RunInProcess(c.args, c.environment);
        EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.out << outcome.err;
        for (const std::string& part : c.out) {
            EXPECT_TRUE(Contains(outcome.out, part)) << c.what << ": stdout lacks " << part << "\n"
                                                     << outcome.out;
        }
        for (const std::string& part : c.err) {
            EXPECT_TRUE(Contains(outcome.err, part)) << c.what << ": stderr lacks " << part << "\n"
                                                     << outcome.err;
        }
        // Only rows that set quietOut demand an empty stdout. Elsewhere an empty out list checks
        // nothing.
        if (c.quietOut) {
            EXPECT_EQ(outcome.out, "") << c.what;
        }
    }
}

// The port name that selects the built-in simulated module.
const std::string kPort = "Simulator";

TEST(CliCommandLine, GlobalOptionsAreTakenAfterTheCommandToo) {
    // Global options such as --port, --json, -q and --version are accepted on either side of the
    // command. A usage error under --json goes to stdout as a JSON error, and --device-id 256 is
    // refused even though it comes after the command.
    RunCases({
        {"port after the command", {"count", "--port", kPort}, 0, {"0\n"}, {}},
        {"JSON after the command", {"count", "--json", "--port", kPort}, 0, {"\"command\":\"count\""}, {}},
        {"both sides of the command",
         {"--port", kPort, "status", "--json", "--id", "3"},
         0,
         {"\"id\":3"},
         {}},
        {"quiet after the command drops the confirmation",
         {"--port", kPort, "test", "-q"},
         0,
         {},
         {},
         {},
         true},
        {"a usage error in JSON with --json at the end",
         {"count", "extra", "--json"},
         2,
         {"\"error\":\"too many arguments (extra)\""},
         {},
         {}},
        {"a global option checked after the command",
         {"--port", kPort, "status", "--id", "1", "--device-id", "256"},
         2,
         {},
         {"--device-id: Please input correct device id(0~255)"}},
        {"the version after the command", {"count", "--version"}, 0, {"whorlix-cli "}, {}},
    });
}

TEST(CliCommandLine, AGroupShowsItsHelpOrItsUsage) {
    // A group with --help, or --help before the group, prints the group's commands on stdout. A
    // group with no subcommand, or with a word it does not know, is status 2, and the error lists
    // the group's subcommands with its usage. With --json that error goes to stdout instead.
    RunCases({
        {"template --help",
         {"template", "--help"},
         0,
         {"template get --id N -o FILE.fpt", "template put-dir"},
         {}},
        {"param --help", {"param", "--help"}, 0, {"param get NAME|all", "param set NAME VALUE"}, {}},
        {"--help before the group", {"--help", "sn"}, 0, {"sn get", "sn set VALUE"}, {}},
        {"a group's command's help", {"sn", "set", "-h"}, 0, {"at most 16 characters"}, {}},
        {"a group alone",
         {"template"},
         2,
         {},
         {"template needs a subcommand: template get, template put, template put-dir",
          "Usage: whorlix-cli [global options] template get|put|put-dir", "template put --id N FILE.fpt"}},
        {"a group with a word it has no command for",
         {"--port", kPort, "template", "fetch"},
         2,
         {},
         {"template needs a subcommand"}},
        {"a group alone in JSON",
         {"--json", "param"},
         2,
         {"param needs a subcommand: param get, param set"},
         {}},
    });
}

TEST(CliCommandLine, CommandHelpListsTheCommandsOptions) {
    // --help wins even over an unknown option such as --bogus, and still exits 0.
    RunCases({
        {"enroll", {"enroll", "--help"}, 0, {"Options:", "--captures 1-3", "--id N"}, {}},
        {"short names", {"template", "get", "--help"}, 0, {"-o, --output FILE.fpt"}, {}},
        {"edition", {"note", "get", "-h"}, 0, {"give --legacy"}, {}},
        {"help wins over a wrong option", {"count", "--bogus", "--help"}, 0, {"Usage: whorlix-cli"}, {}},
    });
}

// A command's options are added to the parser only when the command is chosen: each one is chosen here
// once, and answers with the help the table makes.
TEST(CliCommandLine, EveryCommandOfTheTableIsParsed) {
    // Each table name is split on whitespace into words, so "template get" runs as template get
    // --help. The output must equal CommandHelp for that entry byte for byte, which ties the
    // parser's help to the table.
    for (const CliCommand& command : CliCommands()) {
        std::vector<std::string> args;
        std::stringstream words(command.name);
        for (std::string word; words >> word;) {
            args.push_back(word);
        }
        args.push_back("--help");
        const CliOutcome outcome = RunInProcess(args, {});
        EXPECT_EQ(outcome.status, 0) << command.name << ": " << outcome.err;
        EXPECT_EQ(outcome.out, CommandHelp(command)) << command.name;
    }
}

TEST(CliCommandLine, ShortOptionsBundle) {
    ScratchFolder scratch;
    const std::string file = scratch.Path("bundled.fpdb");
    // -qh joins quiet and help. In -qo FILE, -o takes the next word as its value. In -qx, the
    // unknown x is named on its own.
    RunCases({
        {"-qh", {"-qh"}, 0, {"Global options", "Commands:"}, {}},
        {"-qo FILE", {"--port", kPort, "backup", "-qo", file}, 0, {}, {}},
        {"an unknown short option in a bundle", {"-qx", "count"}, 2, {}, {"unknown option -x"}},
    });
    // The file existing shows that -o in the bundle received FILE.
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << "-qo FILE wrote no backup to " << file;
}

TEST(CliCommandLine, TypedOptionsOutOfTheirRangeAreUsageErrors) {
    // Each typed option is range-checked before anything runs. --id is bounded by --capacity (501
    // is refused under 500 but passes under 1000) and by 3000 when no capacity is given. --legacy
    // with 2000 bounds note IDs to 2000. Rates and choices list what is allowed.
    RunCases({
        {"a fixed range",
         {"--port", kPort, "enroll", "--id", "1", "--captures", "0"},
         2,
         {},
         {"--captures: give 1, 2 or 3"}},
        {"a number that is not one",
         {"--port", kPort, "enroll", "--id", "1", "--captures", "2x"},
         2,
         {},
         {"--captures"}},
        {"an ID past the capacity",
         {"--port", kPort, "--capacity", "500", "status", "--id", "501"},
         2,
         {},
         {"--id 501: Please input correct user id(1~500)", "give --capacity 1000, 1700, 2000 or 3000"}},
        {"an ID past every capacity",
         {"--port", kPort, "status", "--id", "3001"},
         2,
         {},
         {"--id 3001: Please input correct user id(1~3000)"}},
        {"the capacity the options give",
         {"--port", kPort, "--capacity", "1000", "status", "--id", "501"},
         0,
         {"Empty"},
         {}},
        {"the earlier edition's capacity",
         {"--port", kPort, "--legacy", "--capacity", "2000", "note", "get", "--id", "2001"},
         2,
         {},
         {"user id(1~2000)"}},
        {"the first ID of put-dir",
         {"--port", kPort, "template", "put-dir", "--from-id", "0", "."},
         2,
         {},
         {"--from-id 0"}},
        {"a rate",
         {"clone", "--from", kPort, "--to", "usb:Simulator", "--to-baud", "12345"},
         2,
         {},
         {"--to-baud: 12345 is not one of 9600"}},
        {"a device ID of one side",
         {"clone", "--from", kPort, "--to", "usb:Simulator", "--from-device-id", "256"},
         2,
         {},
         {"--from-device-id: Please input correct device id(0~255)"}},
        {"a choice",
         {"--port", kPort, "restore", "none.fpdb", "--policy", "sometimes"},
         2,
         {},
         {"--policy: sometimes is not one of refuse, skip, overwrite"}},
        {"an empty port", {"--port", "", "count"}, 2, {}, {"--port: give a device path, COMn or Simulator"}},
    });
}

TEST(CliCommandLine, RefusalsNameWhatIsWrong) {
    // Each refusal is status 2 and names the offending word. An argument after -- is taken as
    // plain even if it starts with a dash. A negative number like -1 is taken as an argument and
    // not as an option, but it is still refused here.
    RunCases({
        {"a value missing at the end", {"--port", kPort, "status", "--id"}, 2, {}, {"--id needs a value"}},
        {"a value for a flag", {"--port", kPort, "delete-all", "--yes=no"}, 2, {}, {"--yes takes no value"}},
        {"an option given twice",
         {"--port", kPort, "status", "--id", "1", "--id", "1"},
         2,
         {},
         {"--id given twice"}},
        {"a plain argument too many",
         {"--port", kPort, "enroll-images", "--id", "1", "a.bmp", "b.bmp", "c.bmp", "d.bmp"},
         2,
         {},
         {"too many arguments (d.bmp)", "Usage: whorlix-cli [global options] enroll-images"}},
        {"the second argument missing", {"export", "only.fpdb"}, 2, {}, {"DIR is required"}},
        {"an option of another command",
         {"--port", kPort, "count", "--loop"},
         2,
         {},
         {"unknown option --loop"}},
        {"an unknown command",
         {"frobnicate"},
         2,
         {},
         {"unknown command frobnicate", "see whorlix-cli --help"}},
        {"a dash argument after --", {"--port", kPort, "sn", "set", "--", "-SN"}, 0, {}, {}},
        {"a negative number is an argument",
         {"--port", kPort, "param", "set", "security-level", "-1"},
         2,
         {},
         {}},
    });
}

TEST(CliCommandLine, TheEnvironmentGivesDefaultsThatTheCommandLineOverrides) {
    // WHORLIX_PORT supplies the port, and --port overrides it. An empty variable counts as unset.
    // A bad WHORLIX_BAUD or WHORLIX_DEVICE_ID is refused by name even when the matching option is
    // also given. --legacy ignores the device ID, so device ID 7 that fails with status 3 passes
    // there.
    RunCases({
        {"the port", {"count"}, 0, {"0\n"}, {}, {{"WHORLIX_PORT", kPort}}},
        {"the command line wins",
         {"--port", kPort, "count"},
         0,
         {"0\n"},
         {},
         {{"WHORLIX_PORT", "/dev/null/none"}}},
        {"an empty variable is none", {"count"}, 2, {}, {"no port"}, {{"WHORLIX_PORT", ""}}},
        {"a device ID the module does not answer to",
         {"test"},
         3,
         {},
         {"device ID 7"},
         {{"WHORLIX_PORT", kPort}, {"WHORLIX_DEVICE_ID", "7"}}},
        {"the device ID is not used with --legacy",
         {"--legacy", "test"},
         0,
         {},
         {},
         {{"WHORLIX_PORT", kPort}, {"WHORLIX_DEVICE_ID", "7"}}},
        {"a wrong rate names its variable",
         {"--port", kPort, "count"},
         2,
         {},
         {"WHORLIX_BAUD: fast is not one of 9600"},
         {{"WHORLIX_BAUD", "fast"}}},
        {"a wrong variable is refused where the option overrides it too",
         {"--device-id", "0", "--port", kPort, "count"},
         2,
         {},
         {"WHORLIX_DEVICE_ID: Please input correct device id(0~255)"},
         {{"WHORLIX_DEVICE_ID", "300"}}},
    });
}

}  // namespace
