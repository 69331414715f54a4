#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "cli/JsonObject.h"
#include "protocol/ResultText.h"

// The outcome of a command, or of one cycle of a command that repeats (identify --loop), as the output
// shows it: a line of JSON on stdout, or plain lines on stdout and the failure on stderr.
struct CliReport {
    explicit CliReport(std::string strCommand) : command(std::move(strCommand)) {}

    std::string command;  // "count", "template get"
    bool ok = true;
    int exitStatus = 0;              // of the program, when this report ends it
    bool ends = true;                // false for the cycles of a repeating command: no "exit" key
    bool hasResult = false;          // a device link result was taken
    int result = 0;                  // 0, the module's code, COMM_FAILED
    std::string text;                // the window's text of the outcome; may hold "\r\n"
    std::string error;               // what went wrong outside the module: usage, files, the port
    JsonObject fields;               // the command's own values
    std::vector<std::string> lines;  // plain output on stdout
    bool linesAreNotice = false;     // the lines only confirm success: --quiet drops them
};

// The window's text with its line breaks ("\r\n") as "\n": JSON carries the texts with line feeds alone.
std::string WithLineFeeds(std::string_view windowText);

// The report says the module answered nResult; successText is the window's text for 0. Plain output
// shows the text on success (a notice when it is one line) and the failure's text otherwise.
CliReport& SetResult(CliReport& report, int nResult, const std::string& successText);
// A failure with a text of the workflow's own ("Template is empty"), after the module answered.
CliReport& SetFailure(CliReport& report, int nExitStatus, const std::string& text);
// A failure outside the module: the command line, a file, the port.
CliReport& SetError(CliReport& report, int nExitStatus, const std::string& error);
// The command stopped on Ctrl+C (or SIGTERM).
CliReport& SetStopped(CliReport& report);
