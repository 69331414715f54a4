/*
 * Builds every help and usage text of whorlix-cli from the command table and the global option
 * table, laid out in aligned columns. OptionLine and CommandEntry lay out one option or one
 * command. GlobalHelp, GroupHelp, GroupUsage and CommandHelp join a fixed head or usage line,
 * those entries and a fixed tail. CommandHint is built on CommandUsage and GroupHelp on
 * GroupUsage, so a usage line reads the same in a hint as in the help.
 */
#include "cli/HelpText.h"

#include <algorithm>

#include "cli/CommandTable.h"

#ifndef WHORLIX_VERSION
// Without a version from the build, --version reports "unknown".
#define WHORLIX_VERSION "unknown"
#endif

namespace {

// Where the one-line summaries of the commands start, after the two blanks of indentation.
constexpr size_t kSummaryColumn = 35;
// Where the texts of the global options start.
constexpr size_t kGlobalHelpColumn = 30;
// The farthest a command's option texts start.
constexpr size_t kCommandHelpColumn = 30;

// The head of each usage line that GroupUsage and CommandUsage write; kHead spells out its own
// copy.
const char kProgram[] = "whorlix-cli [global options]";

const char kHead[] =
    "Usage: whorlix-cli [global options] COMMAND [options]\n"
    "\n"
    "Drives a fingerprint module from the command line, over a serial line or its USB drive, with\n"
    "the same device link as the Whorlix window.\n"
    "\n"
    "Global options (before or after the command):\n";

const char kTail[] =
    "\n"
    "IDs run from 1 to the capacity: --capacity, or else the module's own, found by the commands that\n"
    "need it by asking the status of each capacity's highest ID, the largest first (the first the module\n"
    "answers is its capacity; the edition's initial one when it answers none). An ID that every capacity\n"
    "holds needs no query. Prompts, progress (on a terminal only) and failures go to stderr; results go\n"
    "to stdout. Ctrl+C stops between two packets, switches the sensor off, puts the duplication check\n"
    "back after template put-dir, and exits with 130.\n"
    "\n"
    "Exit status:\n"
    "  0    success\n"
    "  1    the module answered with a failure (its text on stderr)\n"
    "  2    usage error: nothing was sent but the queries that found the capacity\n"
    "  3    the link failed: the port cannot be opened, no answer, time-out\n"
    "  4    a file could not be read or written, standard output included\n"
    "  130  stopped by Ctrl+C (143 by SIGTERM)\n"
    "\n"
    "Environment (defaults that the options override):\n"
    "  WHORLIX_PORT       as --port\n"
    "  WHORLIX_BAUD       as --baud\n"
    "  WHORLIX_DEVICE_ID  as --device-id (not used with --legacy)\n"
    "  WHORLIX_DEBUG=1    the driver's diagnostic lines on stderr: failed serial operations, failed SCSI\n"
    "                     requests with their status and sense data, drives that USB discovery passed over\n"
    "\n"
    "JSON output: one object per line. Every object has\n"
    "  \"command\"  the command's name (\"count\", \"template get\")\n"
    "  \"ok\"       true on success\n"
    "  \"exit\"     the exit status (missing only in the per-finger objects of identify --loop)\n"
    "and, as the outcome asks,\n"
    "  \"result\"   the device link's result: 0, the module's result code, or 2 when the exchange failed\n"
    "  \"text\"     the text the Whorlix window shows for that outcome (its line breaks are \\n)\n"
    "  \"error\"    what went wrong outside the module: usage, a file, the port, \"stopped\"\n"
    "and the command's own keys, listed under COMMAND --help.\n";

// "  --id N" and its text, lines after the first indented to the column (or all of them, when the names
// reach it).
std::string OptionLine(const CliOption& option, size_t column) {
    // Two blanks of indentation, then the names as DisplayNames gives them.
    std::string line = "  " + DisplayNames(option);
    if (option.value[0] != '\0') {
        line += std::string(" ") + option.value;
    }
    // Pads to the column when at least two blanks are left before it; otherwise breaks the line
    // and indents the text to the column. With column 30, "  --id N" (8 characters) gets 22
    // blanks, while names 29 characters wide put the text on the next line.
    line +=
        line.size() + 2 <= column ? std::string(column - line.size(), ' ') : "\n" + std::string(column, ' ');
    // Each line break inside the help is followed by the column's blanks, so the text's later
    // lines line up under its first.
    for (const char* c = option.help; *c != '\0'; ++c) {
        line += *c;
        if (*c == '\n') {
            line += std::string(column, ' ');
        }
    }
    return line + "\n";
}

std::string OptionLines(const std::vector<CliOption>& options, size_t column) {
    std::string text;
    for (const CliOption& option : options) {
        text += OptionLine(option, column);
    }
    return text;
}

// "  template get --id N -o FILE.fpt" and the command's summary.
std::string CommandEntry(const CliCommand& command) {
    // No blank follows the name when the command takes no arguments.
    std::string synopsis = std::string(command.name) + (command.usage[0] != '\0' ? " " : "") + command.usage;
    // A synopsis of up to 33 characters is padded to 35, so at least two blanks come before the
    // summary. From 34 characters on, the summary goes to the next line, indented by 37 to match
    // the two leading blanks plus the column.
    if (synopsis.size() < kSummaryColumn - 1) {
        synopsis.resize(kSummaryColumn, ' ');
    } else {
        synopsis += "\n" + std::string(kSummaryColumn + 2, ' ');
    }
    return "  " + synopsis + command.summary + "\n";
}

// "get|put|put-dir" of the group "template".
std::string SubcommandWords(const std::string& group) {
    std::string words;
    for (const CliCommand* command : GroupCommands(group)) {
        // Each command's name starts with the group and one separator character, and these are cut
        // off: "template get" gives "get".
        words += (words.empty() ? "" : "|") + std::string(command->name).substr(group.size() + 1);
    }
    return words;
}

}  // namespace

std::string GlobalHelp() {
    // The global options are aligned at their own fixed column; the commands follow in the table's
    // order.
    std::string text = kHead + OptionLines(GlobalOptionTable(), kGlobalHelpColumn) + "\nCommands:\n";
    for (const CliCommand& command : CliCommands()) {
        text += CommandEntry(command);
    }
    return text + kTail;
}

std::string GroupUsage(const std::string& group) {
    std::string text = "Usage: " + std::string(kProgram) + " " + group + " " + SubcommandWords(group) +
                       " [options]\n\nCommands:\n";
    for (const CliCommand* command : GroupCommands(group)) {
        text += CommandEntry(*command);
    }
    return text;
}

std::string GroupHelp(const std::string& group) {
    return GroupUsage(group) + "\nwhorlix-cli " + group + " " + SubcommandWords(group) +
           " --help tells more about each.\n";
}

std::string CommandUsage(const CliCommand& command) {
    std::string text = "Usage: " + std::string(kProgram) + " " + command.name;
    // A command without arguments ends the line at its name, with no trailing blank.
    return command.usage[0] != '\0' ? text + " " + command.usage : text;
}

std::string CommandHelp(const CliCommand& command) {
    std::string text = CommandUsage(command) + "\n\n" + command.details + "\n";
    if (command.edition == CommandEdition::CurrentOnly) {
        text += "Not a command of the earlier edition (--legacy).\n";
    } else if (command.edition == CommandEdition::EarlierOnly) {
        text += "A command of the earlier edition only: give --legacy.\n";
    }
    if (!command.options.empty()) {
        // Past the longest names that leave room for two blanks before the column; longer names take a
        // line of their own.
        size_t column = 0;
        for (const CliOption& option : command.options) {
            // The width an option's line needs for its text to start two blanks after the value:
            // "--id N" gives 2+4+1+1+2 = 10. The blank before the value is counted even when the
            // option takes no value.
            const size_t width = 2 + DisplayNames(option).size() + 1 + std::string(option.value).size() + 2;
            // Widths over 30 are skipped, so one long option does not push every text to the
            // right; its own text then falls on the next line in OptionLine.
            column = width <= kCommandHelpColumn ? std::max(column, width) : column;
        }
        // When every option is too wide, the column falls back to 30.
        column = column == 0 ? kCommandHelpColumn : column;
        text += "\nOptions:\n" + OptionLines(command.options, column);
    }
    return text + "\nThe global options go before or after the command; see whorlix-cli --help.\n";
}

std::string VersionText() {
    return std::string("whorlix-cli ") + WHORLIX_VERSION;
}

std::string UsageHint() {
    return "Usage: whorlix-cli [global options] COMMAND [options]; see whorlix-cli --help";
}

std::string CommandHint(const CliCommand& command) {
    return CommandUsage(command) + "; see whorlix-cli " + command.name + " --help";
}
