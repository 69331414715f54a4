#include "cli/HelpText.h"

#include "cli/CommandTable.h"
#include "cli/GlobalOptions.h"

#ifndef WHORLIX_VERSION
#define WHORLIX_VERSION "unknown"
#endif

namespace {

// Where the one-line summaries of the commands start, after the two blanks of indentation.
constexpr size_t kSummaryColumn = 35;

const char kHead[] =
    "Usage: whorlix-cli [global options] COMMAND [options]\n"
    "\n"
    "Drives a fingerprint module from the command line, over a serial line or its USB drive, with\n"
    "the same device link as the Whorlix window.\n"
    "\n"
    "Global options:\n"
    "  --port PATH|COMn|Simulator  serial port: a device path, COM1 to COM16 (/dev/ttyS0 to /dev/ttyS15),\n"
    "                              or Simulator for the built-in simulated module\n"
    "  --usb                       find the module among the drives (with --port Simulator: the\n"
    "                              simulated drive)\n"
    "  --baud N                    line rate: ";

const char kOptionsTail[] =
    "\n"
    "                              (default 115200)\n"
    "  --device-id N               the module's device ID, 0 to 255 (default 0)\n"
    "  --legacy                    an earlier-edition module: its command set, device ID 0\n"
    "  --capacity N                the highest user ID: 500, 1000, 1700, 2000 or 3000 (default 500;\n"
    "                              earlier edition 1700, 2000 or 3000, default 2000)\n"
    "  --json                      one JSON object per result on stdout (keys below)\n"
    "  --trace                     every packet on stderr: time, direction, command, IDs, length,\n"
    "                              result, hex\n"
    "  -q, --quiet                 no prompts, no progress, no confirmations; values and failures stay\n"
    "  --version                   print the version\n"
    "  -h, --help                  this text; COMMAND --help for a command's own\n"
    "\n"
    "Commands:\n";

const char kTail[] =
    "\n"
    "IDs run from 1 to the capacity. Prompts, progress (on a terminal only) and failures go to stderr;\n"
    "results go to stdout. Ctrl+C stops between two packets, switches the sensor off, puts the\n"
    "duplication check back after template put-dir, and exits with 130.\n"
    "\n"
    "Exit status:\n"
    "  0    success\n"
    "  1    the module answered with a failure (its text on stderr)\n"
    "  2    usage error: nothing was sent\n"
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

}  // namespace

std::string GlobalHelp() {
    std::string text = kHead + BaudRateList() + kOptionsTail;
    for (const CliCommand& command : CliCommands()) {
        std::string synopsis =
            std::string(command.name) + (command.usage[0] != '\0' ? " " : "") + command.usage;
        if (synopsis.size() < kSummaryColumn - 1) {
            synopsis.resize(kSummaryColumn, ' ');
        } else {
            synopsis += "\n" + std::string(kSummaryColumn + 2, ' ');
        }
        text += "  " + synopsis + command.summary + "\n";
    }
    return text + kTail;
}

std::string CommandHelp(const CliCommand& command) {
    std::string text = "Usage: whorlix-cli [global options] " + std::string(command.name);
    if (command.usage[0] != '\0') {
        text += " " + std::string(command.usage);
    }
    text += "\n\n" + std::string(command.details) + "\n";
    if (command.edition == CommandEdition::CurrentOnly) {
        text += "Not a command of the earlier edition (--legacy).\n";
    } else if (command.edition == CommandEdition::EarlierOnly) {
        text += "A command of the earlier edition only: give --legacy.\n";
    }
    return text;
}

std::string VersionText() {
    return std::string("whorlix-cli ") + WHORLIX_VERSION;
}

std::string UsageHint() {
    return "Usage: whorlix-cli [global options] COMMAND [options]; see whorlix-cli --help";
}
