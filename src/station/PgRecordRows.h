#pragma once
#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <vector>

#include "station/RunRecord.h"

// The rows of the records on a PostgreSQL server: the tables of the SQLite records file (runs, steps,
// measurements, counters) with the server's types, a run into them and back. `error` gets the server's
// message; the caller says what was being done.

// Creates the tables that are missing, in one transaction that waits for another station doing the same.
bool CreatePgRecordTables(PGconn* conn, std::string& error);
// Inserts the run, then its steps and their measurements when the run was not there yet (`added`). The
// caller holds the transaction.
bool InsertPgRun(PGconn* conn, const RunRecord& run, bool& added, std::string& error);
// The runs that started in [fromMs, toMs), by start then id (in byte order, as SQLite sorts), each with its
// steps and measurements in order. The caller holds the transaction, so that the three reads agree.
bool ReadPgRuns(PGconn* conn, int64_t fromMs, int64_t toMs, std::vector<RunRecord>& runs, std::string& error);
