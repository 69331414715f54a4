/*
 * Turns run records into CSV or JSON-lines text and sends it either to a stream or to a file
 * written through AtomicFileWriter. ProduceRecords is the single producer: it writes the CSV
 * header once, builds each run's text in a reused buffer and hands it to a write callback,
 * stopping at the first failed write. The two public writers differ only in that callback. A CSV
 * row flattens its run, step and measurement into 12 + 7 + 8 = 27 fields, matching the header.
 */
#include "station/RecordExport.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>

#include "platform/RegularFile.h"
#include "station/RecordJson.h"

namespace {

// The column order must match RunColumns, StepColumns and MeasurementColumns in turn. Like every
// row, the header ends in CRLF.
constexpr const char* kCsvHeader =
    "run_id,station,operator,batch,plan_name,plan_sha256,port,module_serial,device_info,run_start_ms,"
    "run_end_ms,run_outcome,step_index,step_name,step_kind,step_outcome,step_message,step_start_ms,"
    "step_end_ms,measurement,number,text,unit,low,high,pattern,passed\r\n";

// A field as RFC 4180 has it: quoted, with its quotes doubled, when it holds a comma, a quote or a line
// break.
void AppendField(std::string& out, const std::string& field) {
    // Only fields holding a comma, quote, CR or LF are quoted: a"b,c becomes "a""b,c".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// The shortest text that reads back as the same number; empty for none.
std::string NumberText(const std::optional<double>& value) {
    if (!value) {
        return std::string();
    }
    std::array<char, 32> text{};
    // to_chars with no format gives the shortest text that round-trips, so 0.1 is written as
    // "0.1". A conversion that fails gives an empty field.
    const auto [end, failure] = std::to_chars(text.data(), text.data() + text.size(), *value);
    return failure == std::errc() ? std::string(text.data(), end) : std::string();
}

std::vector<std::string> RunColumns(const RunRecord& run) {
    // Twelve fields, in the header's run_* order.
    return {run.id,
            run.station,
            run.operatorName,
            run.batch,
            run.planName,
            run.planSha256,
            run.port,
            run.moduleSerial,
            run.deviceInfo,
            std::to_string(run.startMs),
            std::to_string(run.endMs),
            RunOutcomeName(run.outcome)};
}

std::vector<std::string> StepColumns(const StepRecord& step) {
    return {std::to_string(step.index),    step.name,    step.kind,
            StepOutcomeName(step.outcome), step.message, std::to_string(step.startMs),
            std::to_string(step.endMs)};
}

std::vector<std::string> MeasurementColumns(const Measurement& m) {
    return {m.name,    NumberText(m.number),       m.text, m.unit, NumberText(m.low), NumberText(m.high),
            m.pattern, m.passed ? "true" : "false"};
}

// One row: the groups of columns in turn, a group that is absent as empty fields.
void AppendRow(std::string& out, const std::vector<std::string>& run, const StepRecord* step,
               const Measurement* m) {
    // Empty groups of 7 and 8 must equal the counts StepColumns and MeasurementColumns return, or
    // the rows drift out from under the header.
    std::vector<std::string> fields = run;
    const std::vector<std::string> stepFields =
        step != nullptr ? StepColumns(*step) : std::vector<std::string>(7);
    const std::vector<std::string> mFields =
        m != nullptr ? MeasurementColumns(*m) : std::vector<std::string>(8);
    fields.insert(fields.end(), stepFields.begin(), stepFields.end());
    fields.insert(fields.end(), mFields.begin(), mFields.end());
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendField(out, fields[i]);
    }
    out += "\r\n";
}

void AppendCsvRows(std::string& out, const RunRecord& run) {
    const std::vector<std::string> runFields = RunColumns(run);
    // A run without steps still gets one row, with its step and measurement fields empty.
    if (run.steps.empty()) {
        AppendRow(out, runFields, nullptr, nullptr);
    }
    for (const StepRecord& step : run.steps) {
        if (step.measurements.empty()) {
            AppendRow(out, runFields, &step, nullptr);
        }
        for (const Measurement& m : step.measurements) {
            AppendRow(out, runFields, &step, &m);
        }
    }
}

// Hands the text of the runs to `write` a run at a time; false as soon as it fails.
bool ProduceRecords(const std::vector<RunRecord>& runs, ExportFormat format,
                    const std::function<bool(const std::string&)>& write) {
    // The CSV header is written even when there are no runs. JSON lines has no header.
    if (format == ExportFormat::Csv && !write(kCsvHeader)) {
        return false;
    }
    std::string text;
    for (const RunRecord& run : runs) {
        // The buffer is cleared and reused, so only one run's text is held at a time.
        text.clear();
        if (format == ExportFormat::Csv) {
            AppendCsvRows(text, run);
        } else {
            // The line ends in LF, unlike the CSV rows' CRLF.
            text = RunRecordJsonText(run) + "\n";
        }
        if (!write(text)) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* ExportFormatName(ExportFormat format) {
    return format == ExportFormat::Csv ? "csv" : "jsonl";
}

std::optional<ExportFormat> ExportFormatOfName(const std::string& name) {
    // The match is exact and case-sensitive: "CSV" gives nothing.
    for (const ExportFormat format : {ExportFormat::JsonLines, ExportFormat::Csv}) {
        if (name == ExportFormatName(format)) {
            return format;
        }
    }
    return std::nullopt;
}

bool WriteRecords(std::ostream& out, const std::vector<RunRecord>& runs, ExportFormat format) {
    return ProduceRecords(runs, format,
                          [&out](const std::string& text) {
                              // A failed write ends production at once. A failed final flush also
                              // makes the result false.
                              out.write(text.data(), static_cast<std::streamsize>(text.size()));
                              return out.good();
                          }) &&
           out.flush().good();
}

StoreResult ExportRecords(const std::string& path, const std::vector<RunRecord>& runs, ExportFormat format) {
    StoreResult result;
    AtomicFileWriter writer;
    // The && chain short-circuits: if Begin fails nothing is produced, and a failed write skips
    // Commit, so the target is written in full or not at all.
    const bool written = writer.Begin(path.c_str()) &&
                         ProduceRecords(runs, format,
                                        [&writer](const std::string& text) {
                                            return writer.Write(text.data(), text.size());
                                        }) &&
                         writer.Commit();
    if (!written) {
        result.ok = false;
        // The message uses whatever errno the failed step left.
        result.error = "cannot write " + path + ": " + std::strerror(errno);
    }
    return result;
}
