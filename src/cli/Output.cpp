/*
 * Writes every result line, prompt and warning of the program and flushes after each line, so
 * stdout and stderr interleave in the order things happened. The first failed write to stdout is
 * remembered in g_stdoutError, and CheckOutputWritten turns it into a message and an exit status
 * at the end.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/TerminalText.h"

namespace {

constexpr char kProgram[] = "whorlix-cli";

// The errno of the first write to stdout that failed; 0 while every one went through.
int g_stdoutError = 0;

void WriteLine(FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    // Only the first failure on stdout is kept. When the flush set no errno, EIO stands in, so the
    // error stays non-zero once recorded.
    if (std::fflush(stream) != 0 && stream == stdout && g_stdoutError == 0) {
        g_stdoutError = errno != 0 ? errno : EIO;
    }
}

}  // namespace

int CheckOutputWritten(int status) {
    // errno is cleared first so that a stale value is not blamed. The final flush and ferror also
    // catch failures of writes that buffered without flushing.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        g_stdoutError = g_stdoutError != 0 ? g_stdoutError : (errno != 0 ? errno : EIO);
    }
    if (g_stdoutError == 0) {
        return status;
    }
    std::fprintf(stderr, "%s: the results could not be written to standard output: %s\n", kProgram,
                 std::strerror(g_stdoutError));
    std::fflush(stderr);
    // A run that failed already keeps its own status; only a success is turned into the file
    // error.
    return status == CLI_EXIT_OK ? CLI_EXIT_FILE : status;
}

void WriteOutputLine(const std::string& line) {
    WriteLine(stdout, line);
}

void ForgetStdoutFailure() {
    g_stdoutError = 0;
}

std::string ReportJson(const CliReport& report) {
    JsonObject object;
    object.AddString("command", report.command).AddBool("ok", report.ok);
    if (report.ends) {
        object.AddInt("exit", report.exitStatus);
    }
    if (report.hasResult) {
        object.AddInt("result", report.result);
    }
    if (!report.text.empty()) {
        object.AddString("text", WithLineFeeds(report.text));
    }
    if (!report.error.empty()) {
        object.AddString("error", report.error);
    }
    object.Append(report.fields);
    return object.Text();
}

int CliOutput::Emit(const CliReport& report) {
    CatchUp();
    if (m_bJson) {
        // In JSON mode the object alone is written: plain lines and the failure line on stderr are
        // left out, because the object carries "ok", "text" and "error".
        WriteLine(stdout, ReportJson(report));
        return report.exitStatus;
    }
    // --quiet drops only the lines that merely confirm success, so lines that carry values are
    // still printed.
    if (!(m_bQuiet && report.linesAreNotice)) {
        for (const std::string& line : report.lines) {
            WriteLine(stdout, TerminalText(line));
        }
    }
    if (report.ends && !report.ok) {
        // An error outside the module is preferred over the window's text. A report with ends
        // false, one cycle of a repeating command, prints no failure line.
        const std::string& why = report.error.empty() ? report.text : report.error;
        WriteLine(stderr, std::string(kProgram) + ": " + TerminalText(why));
    }
    return report.exitStatus;
}

void CliOutput::Prompt(const std::string& text) {
    CatchUp();
    if (!m_bQuiet) {
        WriteLine(stderr, TerminalText(text));
    }
}

void CliOutput::Warn(const std::string& text) {
    CatchUp();
    WriteLine(stderr, std::string(kProgram) + ": " + TerminalText(text));
}
