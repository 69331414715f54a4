#pragma once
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

private:
    bool m_bJson;
    bool m_bQuiet;
};

// The JSON object of the report, without line break.
std::string ReportJson(const CliReport& report);
