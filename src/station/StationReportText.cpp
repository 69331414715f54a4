// The report as tables of text for a terminal.
#include <algorithm>
#include <cstdio>

#include "station/StationReport.h"

namespace {

using Row = std::vector<std::string>;

// A cell's text on one line: control characters (a line break in a step's name) become '?'.
std::string CellText(const std::string& text) {
    std::string cell = text;
    for (char& c : cell) {
        // Only bytes below 0x20 and DEL are replaced. Bytes from 0x80 up are kept, so UTF-8 names
        // pass through intact.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return cell;
}

// Columns a text takes: one per character of UTF-8, not per byte.
size_t Width(const std::string& text) {
    // This counts every byte that is not a continuation byte (10xxxxxx). "µs" is three bytes but
    // two columns.
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The rows with their columns aligned: the first to the left, the others (numbers) to the right, two
// spaces apart.
std::string Table(const std::vector<Row>& rows) {
    std::vector<size_t> widths;
    for (const Row& row : rows) {
        // Rows may have different lengths, so the widths grow to fit the longest row.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t i = 0; i < row.size(); ++i) {
            // Widths are measured on the cleaned text, the same text that is printed, so a
            // replaced character still takes one column.
            widths[i] = std::max(widths[i], Width(CellText(row[i])));
        }
    }
    std::string out;
    for (const Row& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string cell = CellText(row[i]);
            const std::string pad(widths[i] - Width(cell), ' ');
            // The first cell is padded after its text. Each later cell gets two spaces and then
            // padding before its text, which right-aligns the numbers.
            line += i == 0 ? cell + pad : "  " + pad + cell;
        }
        // Trailing spaces are trimmed. For a line of spaces only, find_last_not_of gives npos, and
        // npos+1 wraps to 0, so the whole line is cleared.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

std::string YieldText(const StationReport& report) {
    if (!report.firstPassYield) {
        return "-";
    }
    char percent[32];
    // A yield of 0.8 from 4 of 5 modules prints as "80.0% (4 of 5)".
    std::snprintf(percent, sizeof(percent), "%.1f%%", *report.firstPassYield * 100.0);
    return std::string(percent) + " (" + std::to_string(report.firstPassModules) + " of " +
           std::to_string(report.modules) + ")";
}

std::string Summary(const StationReport& report) {
    return Table({{"Runs", std::to_string(report.runs)},
                  {"  passed", std::to_string(report.passed)},
                  {"  failed", std::to_string(report.failed)},
                  {"  errored", std::to_string(report.errored)},
                  {"  aborted", std::to_string(report.aborted)},
                  {"Modules", std::to_string(report.modules)},
                  {"First-pass yield", YieldText(report)}});
}

std::string Failures(const StationReport& report) {
    if (report.failuresByStep.empty()) {
        return "No step failed.\n";
    }
    std::vector<Row> rows = {{"Step", "Failures"}};
    for (const StepFailures& entry : report.failuresByStep) {
        rows.push_back({entry.step, std::to_string(entry.count)});
    }
    return Table(rows);
}

std::string Times(const StationReport& report) {
    if (report.stepTimes.empty()) {
        return "No step ran.\n";
    }
    std::vector<Row> rows = {{"Step", "Runs", "p50 ms", "p90 ms", "p99 ms"}};
    for (const StepTimes& entry : report.stepTimes) {
        rows.push_back({entry.step, std::to_string(entry.count), std::to_string(entry.p50Ms),
                        std::to_string(entry.p90Ms), std::to_string(entry.p99Ms)});
    }
    return Table(rows);
}

}  // namespace

std::string StationReportText(const StationReport& report) {
    // Each section ends with '\n', and the extra "\n" between sections leaves one blank line.
    return Summary(report) + "\n" + Failures(report) + "\n" + Times(report);
}
