#include "cli/Output.h"

#include <cstdio>

#include "cli/TerminalText.h"

namespace {

constexpr char kProgram[] = "whorlix-cli";

void WriteLine(FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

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
        WriteLine(stdout, ReportJson(report));
        return report.exitStatus;
    }
    if (!(m_bQuiet && report.linesAreNotice)) {
        for (const std::string& line : report.lines) {
            WriteLine(stdout, TerminalText(line));
        }
    }
    if (report.ends && !report.ok) {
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
