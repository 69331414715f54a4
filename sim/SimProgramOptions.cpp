/*
 * Turns the simulator's command line into SimProgramOptions and applies the line-fault options to
 * a SimFaults. ParseSimProgramOptions walks argv once. A bare flag is set directly, and any other
 * known option takes the next argument as its value. Numeric options are checked against the
 * bounds in their NUMBER_OPTIONS entry before their store function writes the field. The first
 * error stops parsing with a message naming the option, and anything stored before it stays
 * stored. The replay-only options are checked after the walk, so they may appear before --replay.
 */
#include "sim/SimProgramOptions.h"

#include <cstdlib>

#include "sim/SimModule.h"

const char SIM_PROGRAM_USAGE[] =
    "usage: whorlix-sim [--link PATH] [--baud N] [--device-id N] [--finger-every MS] [--finger-after MS] "
    "[--finger ID] [--capture-time MS] [--capacity N] [--pace] [--drop N] [--corrupt N] [--delay MS] "
    "[--late-once MS] "
    "[--stall-after N] "
    "[--silent] [--hang-up-after N] [--answer-to ID] [--copy-to ID] "
    "[--replay FILE [--replay-timing] [--replay-interface N]] [--help] [--version]";

const char SIM_PROGRAM_HELP[] =
    "Runs the simulated fingerprint module on a pseudo-terminal and prints the device path.\n"
    "  --link PATH        also make PATH a symbolic link to the device; PATH must be free or a link to a\n"
    "                     pseudo-terminal, and the link goes at exit unless another simulator took it over\n"
    "  --baud N           the module's baud rate, 9600 to 921600 (default 115200)\n"
    "  --device-id N      the module's device ID, 1 to 255 (default 1)\n"
    "  --finger-every MS  lay a finger on the sensor every MS milliseconds, for half that long (at most 1 "
    "s)\n"
    "  --finger-after MS  lay a finger on the sensor MS milliseconds after it is switched on, for 1 s\n"
    "  --finger ID        the finger laid on by --finger-every and --finger-after (default 1)\n"
    "  --capture-time MS  how long each capture attempt takes, finger or not, 0 to 10000 (default 40)\n"
    "  --capacity N       the highest template ID the module takes, 1 to 5000 (default 3000)\n"
    "  --pace             move bytes no faster than the baud rate allows\n"
    "  --help             show this text\n"
    "  --version          print the version\n"
    "A captured finger lifts: it lands again with the next period, or MS milliseconds after the capture.\n"
    "On a terminal, Enter lays the finger on the sensor for a second.\n"
    "\n"
    "Line faults. N counts the packets the module sends, 1 being its first:\n"
    "  --drop N           leave one byte (the one at offset 10) out of packet N\n"
    "  --corrupt N        invert the high byte of packet N's checksum\n"
    "  --delay MS         hold every answer back MS milliseconds, at most 600000\n"
    "  --late-once MS     hold back only the answer to the first command, MS milliseconds, at most 600000;\n"
    "                     what comes meanwhile is answered after it\n"
    "  --stall-after N    after N packets, take in and answer nothing more (0: from the start)\n"
    "  --silent           take in and answer nothing\n"
    "  --hang-up-after N  hang the line up after N packets (0: at once); the program then ends\n"
    "  --answer-to ID     address every answer to host ID instead of the host that asked, 0 to 255\n"
    "  --copy-to ID       send a copy of every answer, addressed to host ID, before it, 0 to 255\n"
    "\n"
    "Replay:\n"
    "  --replay FILE      play the module's side of a capture (pcapng, as whorlix-cli --capture writes it)\n"
    "                     instead of simulating a module: each command the host sends is answered with the\n"
    "                     packets that followed it in the capture, passed-over ones too; a command the\n"
    "                     capture did not answer meets silence, and a hang-up hangs the line up. A command\n"
    "                     other than the one the capture has next is told on stderr with its packet number\n"
    "                     and refused with result 39; the next one is compared with the same packet again.\n"
    "                     The line rate is --baud when given, else the capture's; the module's own\n"
    "                     options and fingers have no effect, line faults do\n"
    "  --replay-timing    send each answer as long after its command as in the capture (default: at once)\n"
    "  --replay-interface N  replay the link with interface ID N (default 0, the first)\n"
    "\n"
    "Ends on SIGINT or SIGTERM.\n";

namespace {

// Serves as the upper bound meaning the full 32-bit range, and is also the largest value
// ParseWholeNumber accepts.
constexpr uint32_t NO_LIMIT = 0xFFFFFFFFu;

// An option that takes a whole number within a range, and where the number goes.
struct NumberOption {
    const char* name;
    uint32_t low;
    uint32_t high;
    // A captureless lambda converts to this function pointer, so each table entry writes exactly
    // one field.
    void (*store)(SimProgramOptions&, uint32_t);
};

const NumberOption NUMBER_OPTIONS[] = {
    {"--device-id", 1, 255, [](SimProgramOptions& o, uint32_t v) { o.deviceId = v; }},
    {"--finger-every", 1, 3600000, [](SimProgramOptions& o, uint32_t v) { o.fingerEvery = v; }},
    {"--finger-after", 1, 3600000, [](SimProgramOptions& o, uint32_t v) { o.fingerAfter = v; }},
    {"--finger", 1, NO_LIMIT, [](SimProgramOptions& o, uint32_t v) { o.finger = v; }},
    {"--capture-time", 0, 10000, [](SimProgramOptions& o, uint32_t v) { o.captureMs = v; }},
    {"--capacity", 1, SIM_MAX_CAPACITY, [](SimProgramOptions& o, uint32_t v) { o.capacity = v; }},
    {"--drop", 1, NO_LIMIT, [](SimProgramOptions& o, uint32_t v) { o.dropPacket = v; }},
    {"--corrupt", 1, NO_LIMIT, [](SimProgramOptions& o, uint32_t v) { o.corruptPacket = v; }},
    {"--delay", 0, 600000, [](SimProgramOptions& o, uint32_t v) { o.delayMs = v; }},
    {"--late-once", 1, 600000, [](SimProgramOptions& o, uint32_t v) { o.lateOnceMs = v; }},
    {"--stall-after", 0, NO_LIMIT, [](SimProgramOptions& o, uint32_t v) { o.stallAfter = v; }},
    {"--hang-up-after", 0, NO_LIMIT, [](SimProgramOptions& o, uint32_t v) { o.hangUpAfter = v; }},
    {"--answer-to", 0, 255, [](SimProgramOptions& o, uint32_t v) { o.answerTo = v; }},
    {"--copy-to", 0, 255, [](SimProgramOptions& o, uint32_t v) { o.copyTo = v; }},
    {"--replay-interface", 0, NO_LIMIT - 1, [](SimProgramOptions& o, uint32_t v) { o.replayInterface = v; }},
};

bool IsDigits(const std::string& text) {
    // Empty text fails, and so does any sign, blank or other non-digit character.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Digits only, no sign, no blanks, and no more than 32 bits.
bool ParseWholeNumber(const std::string& text, uint32_t& out) {
    // Text longer than 10 digits cannot fit 32 bits and is refused before strtoull runs, even if
    // it is only leading zeros, such as "00000000001". A 10-digit value such as 4294967296 gets
    // past this check and is caught by the comparison below.
    if (!IsDigits(text) || text.size() > 10) {
        return false;
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > NO_LIMIT) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

const NumberOption* FindNumberOption(const std::string& arg) {
    for (const NumberOption& option : NUMBER_OPTIONS) {
        if (arg == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// What is wrong with the value, or empty when it was taken.
std::string ParseNumber(const NumberOption& option, const std::string& text, SimProgramOptions& options) {
    // Checking the digits first gives a separate message for text that is not a number. An
    // overlong digit string gets the range message instead; for example, "--device-id 256" reports
    // "256 is not between 1 and 255".
    if (!IsDigits(text)) {
        return text + " is not a whole number";
    }
    uint32_t value = 0;
    if (!ParseWholeNumber(text, value) || value < option.low || value > option.high) {
        return text + " is not between " + std::to_string(option.low) + " and " + std::to_string(option.high);
    }
    option.store(options, value);
    return {};
}

std::string ParseBaud(const std::string& text, SimProgramOptions& options) {
    uint32_t value = 0;
    // A speed is accepted only if SimBaudIndex knows it. On failure, the message lists every known
    // speed, built by walking indexes from 1 until SimBaudRate returns 0.
    if (ParseWholeNumber(text, value) && SimBaudIndex(value) != 0) {
        options.baud = value;
        options.baudGiven = true;
        return {};
    }
    std::string rates;
    for (uint32_t index = 1; SimBaudRate(index) != 0; ++index) {
        rates += (index > 1 ? ", " : "") + std::to_string(SimBaudRate(index));
    }
    return text + " is not one of " + rates;
}

// True when the argument is a flag, which is then set.
bool ParseFlag(const std::string& arg, SimProgramOptions& options) {
    if (arg == "--help") {
        options.help = true;
    } else if (arg == "--version") {
        options.version = true;
    } else if (arg == "--pace") {
        options.pace = true;
    } else if (arg == "--silent") {
        options.silent = true;
    } else if (arg == "--replay-timing") {
        options.replayTiming = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string ParseSimProgramOptions(int argc, char** argv, SimProgramOptions& options) {
    for (int i = 1; i < argc; ++i) {
        // A null entry in argv is treated as an empty string, which then fails as no such option.
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (ParseFlag(arg, options)) {
            continue;
        }
        const NumberOption* number = FindNumberOption(arg);
        // --link, --baud and --replay are the only options that take a value but are not in the
        // numeric table.
        if (number == nullptr && arg != "--link" && arg != "--baud" && arg != "--replay") {
            return arg + ": no such option";
        }
        // Only a missing or empty next argument counts as a missing value. A value starting with
        // "--" is still taken, so "--link --pace" makes "--pace" the link path.
        if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
            return arg + ": a value is missing";
        }
        const std::string value = argv[++i];
        std::string why;
        if (number != nullptr) {
            why = ParseNumber(*number, value, options);
        } else if (arg == "--baud") {
            why = ParseBaud(value, options);
        } else if (arg == "--replay") {
            options.replay = value;
        } else {
            options.link = value;
        }
        if (!why.empty()) {
            return arg + ": " + why;
        }
    }
    // These checks run after the loop so that their result does not depend on the order of the
    // options.
    if (options.replay.empty() && options.replayTiming) {
        return "--replay-timing: only with --replay";
    }
    if (options.replay.empty() && options.replayInterface != 0) {
        return "--replay-interface: only with --replay";
    }
    return {};
}

void ApplySimFaults(const SimProgramOptions& options, SimFaults& faults) {
    // Each field dereferenced here is applied whenever the option was given, so a given 0 still
    // applies. This is what the help text's "0: from the start" and "0: at once" depend on.
    if (options.dropPacket) {
        faults.DropByte(*options.dropPacket);
    }
    if (options.corruptPacket) {
        faults.CorruptByte(*options.corruptPacket);
    }
    // --delay accepts 0 but only applies above it, so "--delay 0" leaves the SimFaults delay as it
    // was.
    if (options.delayMs > 0) {
        faults.SetDelay(options.delayMs);
    }
    if (options.lateOnceMs > 0) {
        faults.AnswerLate(options.lateOnceMs);
    }
    if (options.stallAfter) {
        faults.StallAfter(*options.stallAfter);
    }
    // SetSilent is called either way, so false also clears any silence set earlier on the same
    // SimFaults.
    faults.SetSilent(options.silent);
    if (options.hangUpAfter) {
        faults.HangUpAfter(*options.hangUpAfter);
    }
    if (options.answerTo) {
        // The range check in NUMBER_OPTIONS keeps both host IDs within 0 to 255, so the narrowing
        // to a byte loses nothing.
        faults.AddressAnswersTo(static_cast<uint8_t>(*options.answerTo));
    }
    if (options.copyTo) {
        faults.PrecedeAnswersWithForeign(static_cast<uint8_t>(*options.copyTo));
    }
}
