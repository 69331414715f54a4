/*
 * Maps a RunRecord to the runs, steps and measurements tables and back, using SqliteStatement
 * prepared statements bound by position. InsertRun writes the run row first, then each step
 * followed by its measurements, so that every child row's foreign key finds its parent already
 * present; DeleteRun removes the rows in the reverse order. ReadRuns walks the matching run rows,
 * and for each one ReadSteps loads its steps by idx and ReadMeasurements loads each step's
 * measurements by seq, reusing one prepared statement per table across the loops. Each public
 * function reports failure as false, with a short message followed by the database's last error in
 * `error`; none of them begins or ends a transaction.
 */
#include "station/RecordRows.h"

#include <optional>

#include "store/Sqlite.h"

// Steps are keyed by (run_id, idx) and measurements by (run_id, step_idx, seq), which references
// its step. number, low and high are the only nullable columns, matching the optional doubles of a
// Measurement. No function in this file reads or writes the counters table.
const char* const kRecordsSchema =
    "CREATE TABLE IF NOT EXISTS runs (id TEXT PRIMARY KEY NOT NULL, station TEXT NOT NULL, "
    "operator TEXT NOT NULL, batch TEXT NOT NULL, plan_name TEXT NOT NULL, plan_sha256 TEXT NOT NULL, "
    "port TEXT NOT NULL, module_serial TEXT NOT NULL, device_info TEXT NOT NULL, start_ms INTEGER NOT NULL, "
    "end_ms INTEGER NOT NULL, outcome TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS runs_by_start ON runs (start_ms);"
    "CREATE TABLE IF NOT EXISTS steps (run_id TEXT NOT NULL REFERENCES runs (id), idx INTEGER NOT NULL, "
    "name TEXT NOT NULL, kind TEXT NOT NULL, outcome TEXT NOT NULL, message TEXT NOT NULL, "
    "start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL, PRIMARY KEY (run_id, idx));"
    "CREATE TABLE IF NOT EXISTS measurements (run_id TEXT NOT NULL, step_idx INTEGER NOT NULL, "
    "seq INTEGER NOT NULL, name TEXT NOT NULL, number REAL NULL, text TEXT NOT NULL, unit TEXT NOT NULL, "
    "low REAL NULL, high REAL NULL, pattern TEXT NOT NULL, passed INTEGER NOT NULL, "
    "PRIMARY KEY (run_id, step_idx, seq), FOREIGN KEY (run_id, step_idx) REFERENCES steps (run_id, idx));"
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY NOT NULL, next INTEGER NOT NULL);";

namespace {

// Binds NULL for an absent value, so a nullable REAL column keeps "no limit" apart from a limit of
// 0.
bool BindOptionalDouble(SqliteStatement& statement, int index, const std::optional<double>& value) {
    return value ? statement.BindDouble(index, *value) : statement.BindNull(index);
}

// The type is checked first, so a NULL comes back as nothing rather than as a number.
std::optional<double> ColumnOptionalDouble(const SqliteStatement& statement, int column) {
    if (statement.ColumnType(column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return statement.ColumnDouble(column);
}

// Always returns false, so a caller can write `return Failed(...)`; the message is `what`, then ":
// ", then the database's last error.
bool Failed(const SqliteDatabase& db, const std::string& what, std::string& error) {
    error = what + ": " + db.LastError();
    return false;
}

// Gives no message of its own; InsertRun adds one on failure. The chained `ok` stops at the first
// failed bind, and binding is skipped entirely when the statement did not prepare.
bool InsertRunRow(const SqliteDatabase& db, const RunRecord& run) {
    SqliteStatement insert(db,
                           "INSERT INTO runs (id, station, operator, batch, plan_name, plan_sha256, port, "
                           "module_serial, device_info, start_ms, end_ms, outcome) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // Bound to ?1..?9 in this order, which must match the column list above; the times go to ?10
    // and ?11, and the outcome goes to ?12 as its name.
    const std::string* texts[] = {&run.id,    &run.station,      &run.operatorName,
                                  &run.batch, &run.planName,     &run.planSha256,
                                  &run.port,  &run.moduleSerial, &run.deviceInfo};
    bool ok = insert.IsValid();
    int index = 1;
    for (const std::string* text : texts) {
        ok = ok && insert.BindText(index++, *text);
    }
    ok = ok && insert.BindInt(10, run.startMs) && insert.BindInt(11, run.endMs) &&
         insert.BindText(12, RunOutcomeName(run.outcome));
    return ok && insert.Run();
}

// One prepared statement serves every measurement: Reset after each Run lets it be bound again.
// seq counts from 0 in vector order, so three measurements get 0, 1 and 2; ReadMeasurements
// restores this order with ORDER BY seq.
bool InsertMeasurements(SqliteStatement& insert, const std::string& runId, const StepRecord& step) {
    int64_t seq = 0;
    for (const Measurement& m : step.measurements) {
        const bool ok = insert.BindText(1, runId) && insert.BindInt(2, step.index) &&
                        insert.BindInt(3, seq++) && insert.BindText(4, m.name) &&
                        BindOptionalDouble(insert, 5, m.number) && insert.BindText(6, m.text) &&
                        insert.BindText(7, m.unit) && BindOptionalDouble(insert, 8, m.low) &&
                        BindOptionalDouble(insert, 9, m.high) && insert.BindText(10, m.pattern) &&
                        insert.BindInt(11, m.passed ? 1 : 0) && insert.Run() && insert.Reset();
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Both statements are prepared once per run. Each step row goes in before its measurements,
// because the measurements' foreign key refers to (run_id, idx). step.index is stored as given, so
// two steps with the same index fail on the steps primary key.
bool InsertSteps(const SqliteDatabase& db, const RunRecord& run) {
    SqliteStatement insert(db,
                           "INSERT INTO steps (run_id, idx, name, kind, outcome, message, start_ms, end_ms) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    SqliteStatement insertMeasurement(db,
                                      "INSERT INTO measurements (run_id, step_idx, seq, name, number, text, "
                                      "unit, low, high, pattern, passed) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!insert.IsValid() || !insertMeasurement.IsValid()) {
        return false;
    }
    for (const StepRecord& step : run.steps) {
        const bool ok = insert.BindText(1, run.id) && insert.BindInt(2, step.index) &&
                        insert.BindText(3, step.name) && insert.BindText(4, step.kind) &&
                        insert.BindText(5, StepOutcomeName(step.outcome)) &&
                        insert.BindText(6, step.message) && insert.BindInt(7, step.startMs) &&
                        insert.BindInt(8, step.endMs) && insert.Run() && insert.Reset() &&
                        InsertMeasurements(insertMeasurement, run.id, step);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The run columns of the current row, in the order ReadRuns selects them.
bool RunOfRow(const SqliteStatement& row, RunRecord& run, std::string& error) {
    // Columns 0..8 in this order; they must match the select list in ReadRuns.
    std::string* texts[] = {&run.id,         &run.station, &run.operatorName, &run.batch,     &run.planName,
                            &run.planSha256, &run.port,    &run.moduleSerial, &run.deviceInfo};
    int column = 0;
    for (std::string* text : texts) {
        *text = row.ColumnText(column++);
    }
    // Columns 9 to 11 follow the nine text columns.
    run.startMs = row.ColumnInt(9);
    run.endMs = row.ColumnInt(10);
    const std::string outcome = row.ColumnText(11);
    const std::optional<RunOutcome> known = RunOutcomeOfName(outcome);
    // An outcome name the program does not know rejects the whole run. The message names the run
    // and the stored text, not a database error.
    if (!known) {
        error = "run " + run.id + " has an unknown outcome \"" + outcome + "\"";
        return false;
    }
    run.outcome = *known;
    return true;
}

// The statement is shared across the steps of a run, so Reset clears the previous step's finished
// state before the run id and the step index are bound again.
bool ReadMeasurements(SqliteStatement& select, const std::string& runId, StepRecord& step) {
    if (!select.Reset() || !select.BindText(1, runId) || !select.BindInt(2, step.index)) {
        return false;
    }
    int status = SQLITE_ROW;
    // Only SQLITE_DONE counts as success. On an error partway, the caller discards the step
    // together with the measurements read so far.
    while ((status = select.Step()) == SQLITE_ROW) {
        Measurement m;
        m.name = select.ColumnText(0);
        m.number = ColumnOptionalDouble(select, 1);
        m.text = select.ColumnText(2);
        m.unit = select.ColumnText(3);
        m.low = ColumnOptionalDouble(select, 4);
        m.high = ColumnOptionalDouble(select, 5);
        m.pattern = select.ColumnText(6);
        // Any non-zero value reads as passed.
        m.passed = select.ColumnInt(7) != 0;
        step.measurements.push_back(std::move(m));
    }
    return status == SQLITE_DONE;
}

// Steps come back ordered by idx. Each step's measurements are read before it joins run.steps, so
// a failure leaves the step out.
bool ReadSteps(const SqliteDatabase& db, RunRecord& run, std::string& error) {
    SqliteStatement select(db,
                           "SELECT idx, name, kind, outcome, message, start_ms, end_ms FROM steps "
                           "WHERE run_id = ?1 ORDER BY idx");
    SqliteStatement selectMeasurements(db,
                                       "SELECT name, number, text, unit, low, high, pattern, passed "
                                       "FROM measurements WHERE run_id = ?1 AND step_idx = ?2 ORDER BY seq");
    if (!select.IsValid() || !selectMeasurements.IsValid() || !select.BindText(1, run.id)) {
        return Failed(db, "cannot read the steps of run " + run.id, error);
    }
    int status = SQLITE_ROW;
    while ((status = select.Step()) == SQLITE_ROW) {
        StepRecord step;
        // idx is stored as a 64-bit integer but narrowed here to the int of StepRecord::index.
        step.index = static_cast<int>(select.ColumnInt(0));
        step.name = select.ColumnText(1);
        step.kind = select.ColumnText(2);
        const std::string outcome = select.ColumnText(3);
        const std::optional<StepOutcome> known = StepOutcomeOfName(outcome);
        // As with run outcomes, the message describes the bad text rather than the database's last
        // error.
        if (!known) {
            error = "step " + std::to_string(step.index) + " of run " + run.id +
                    " has an unknown outcome \"" + outcome + "\"";
            return false;
        }
        step.outcome = *known;
        step.message = select.ColumnText(4);
        step.startMs = select.ColumnInt(5);
        step.endMs = select.ColumnInt(6);
        if (!ReadMeasurements(selectMeasurements, run.id, step)) {
            return Failed(db, "cannot read the measurements of run " + run.id, error);
        }
        run.steps.push_back(std::move(step));
    }
    // The `||` calls Failed only when the loop ended on something other than SQLITE_DONE.
    return status == SQLITE_DONE || Failed(db, "cannot read the steps of run " + run.id, error);
}

}  // namespace

// `kept` is written only on success. A failure to prepare or bind is forced to SQLITE_ERROR and
// reported just like a failing step.
bool RunIsKept(const SqliteDatabase& db, const std::string& id, bool& kept, std::string& error) {
    SqliteStatement select(db, "SELECT 1 FROM runs WHERE id = ?1");
    const int status = select.IsValid() && select.BindText(1, id) ? select.Step() : SQLITE_ERROR;
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
        return Failed(db, "cannot look for run " + id, error);
    }
    // A row means the id exists; SQLITE_DONE with no row means it does not.
    kept = status == SQLITE_ROW;
    return true;
}

// An id that is already kept fails on the runs primary key before any step is written. A failure
// partway leaves the rows inserted so far, for the caller's transaction to undo.
bool InsertRun(const SqliteDatabase& db, const RunRecord& run, std::string& error) {
    if (!InsertRunRow(db, run) || !InsertSteps(db, run)) {
        return Failed(db, "cannot keep run " + run.id, error);
    }
    return true;
}

// The range is half-open: with fromMs 1000 and toMs 2000, runs starting at 1000 and 1999 are read
// but not one at 2000. `runs` is appended to, not cleared, and on failure it keeps the runs
// already read. Each run's steps are selected while the outer statement is still stepping.
bool ReadRuns(const SqliteDatabase& db, int64_t fromMs, int64_t toMs, std::vector<RunRecord>& runs,
              std::string& error) {
    SqliteStatement select(
        db,
        "SELECT id, station, operator, batch, plan_name, plan_sha256, port, module_serial, "
        "device_info, start_ms, end_ms, outcome FROM runs "
        "WHERE start_ms >= ?1 AND start_ms < ?2 ORDER BY start_ms, id");
    if (!select.IsValid() || !select.BindInt(1, fromMs) || !select.BindInt(2, toMs)) {
        return Failed(db, "cannot read the runs", error);
    }
    int status = SQLITE_ROW;
    while ((status = select.Step()) == SQLITE_ROW) {
        RunRecord run;
        if (!RunOfRow(select, run, error) || !ReadSteps(db, run, error)) {
            return false;
        }
        runs.push_back(std::move(run));
    }
    return status == SQLITE_DONE || Failed(db, "cannot read the runs", error);
}

bool DeleteRun(const SqliteDatabase& db, const std::string& id, std::string& error) {
    // Children first: the foreign keys are on.
    const char* const deletes[] = {"DELETE FROM measurements WHERE run_id = ?1",
                                   "DELETE FROM steps WHERE run_id = ?1", "DELETE FROM runs WHERE id = ?1"};
    // Each delete gets a fresh statement. An id with no rows still succeeds. A failure after the
    // first delete leaves the earlier deletes done, for the caller's transaction to undo.
    for (const char* sql : deletes) {
        SqliteStatement statement(db, sql);
        if (!statement.IsValid() || !statement.BindText(1, id) || !statement.Run()) {
            return Failed(db, "cannot take run " + id + " out", error);
        }
    }
    return true;
}

// count(*) always yields exactly one row, so anything other than SQLITE_ROW means the query
// failed.
bool CountRuns(const SqliteDatabase& db, int64_t& count, std::string& error) {
    SqliteStatement select(db, "SELECT count(*) FROM runs");
    if (select.Step() != SQLITE_ROW) {
        return Failed(db, "cannot count the runs", error);
    }
    count = select.ColumnInt(0);
    return true;
}
