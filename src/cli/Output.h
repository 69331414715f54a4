#pragma once
#include <functional>
#include <string>

#include "cli/Report.h"

// Where whorlix-cli writes: results on stdout (plain or one JSON object per line), prompts, progress and
// failures on stderr. --quiet drops the prompts and the lines that only confirm a success.
class CliOutput {
public:
    CliOutput(bool bJson, bool bQuiet) : m_bJson(bJson), m_bQuiet(bQuiet) {}

    bool Json() const { return m_bJson; }
    bool Quiet() const { return m_bQuiet; }

    // Writes the report; returns its exit status.
    int Emit(const CliReport& report);
    // Tells the user what to do next ("Input your finger"), on stderr.
    void Prompt(const std::string& text);
    // A failure that happens on the way (a lost connection), on stderr.
    void Warn(const std::string& text);
    // Runs before every line written: the trace, which a thread of the link writes, catches up first, so
    // that the lines come in the order things happened.
    void SetBeforeWrite(std::function<void()> hook) { m_beforeWrite = std::move(hook); }

private:
    void CatchUp() const {
        if (m_beforeWrite) {
            m_beforeWrite();
        }
    }

    bool m_bJson;
    bool m_bQuiet;
    std::function<void()> m_beforeWrite;
};

// At the end of the run: when a result could not be written to stdout (a full disk, a closed pipe), says so
// on stderr and turns a successful status into CLI_EXIT_FILE; otherwise returns the status.
int CheckOutputWritten(int status);
// Forgets a failed write to stdout, for a next run in the same process (ResetCliRunState).
void ForgetStdoutFailure();

// A line of results written to stdout as it comes (a station's events), its failure kept like a report's.
void WriteOutputLine(const std::string& line);

// The JSON object of the report, without line break.
std::string ReportJson(const CliReport& report);
