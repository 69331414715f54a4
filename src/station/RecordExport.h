#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "station/RecordStore.h"
#include "station/RunRecord.h"

// Runs written out for other programs: JSON lines (one run a line, its steps and their measurements
// nested, as RecordJson writes them) or CSV (RFC 4180: a header, then one row per measurement with the
// columns of its run and step; a step without measurements, and a run without steps, get a row of their
// own with those columns empty).
enum class ExportFormat { JsonLines, Csv };

// "jsonl", "csv", and back; nothing for an unknown name.
const char* ExportFormatName(ExportFormat format);
std::optional<ExportFormat> ExportFormatOfName(const std::string& name);

// Writes the runs to the stream; false when the stream failed.
bool WriteRecords(std::ostream& out, const std::vector<RunRecord>& runs, ExportFormat format);

// Writes the runs to a file in full or not at all (a new file beside it, renamed over it). A target that
// exists must be a regular file; anything else is refused before a byte is written.
StoreResult ExportRecords(const std::string& path, const std::vector<RunRecord>& runs, ExportFormat format);
