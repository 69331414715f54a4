#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "station/RunRecord.h"

class SqliteDatabase;

// The rows of the records file: a run into its tables and back. The caller holds the transaction.

// The schema this program writes, and its version in the file's user_version.
constexpr int kRecordsSchemaVersion = 1;
extern const char* const kRecordsSchema;

// Whether a run of the id is kept; false, with `error` set, when the query failed.
bool RunIsKept(const SqliteDatabase& db, const std::string& id, bool& kept, std::string& error);
// Inserts the run, its steps and their measurements; false, with `error` set, on any failure.
bool InsertRun(const SqliteDatabase& db, const RunRecord& run, std::string& error);
// The runs that started in [fromMs, toMs), by start then id, each with its steps and measurements in order.
bool ReadRuns(const SqliteDatabase& db, int64_t fromMs, int64_t toMs, std::vector<RunRecord>& runs,
              std::string& error);
// Deletes the run of the id with its steps and measurements; false, with `error` set, on any failure.
bool DeleteRun(const SqliteDatabase& db, const std::string& id, std::string& error);
// The number of runs kept; false, with `error` set, when the query failed.
bool CountRuns(const SqliteDatabase& db, int64_t& count, std::string& error);
