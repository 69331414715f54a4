/*
 * Writes a run record into three PostgreSQL tables and reads runs back out of them. A run row goes
 * in first, and its step rows and measurement rows follow only when that row is new. Reading
 * selects runs by start time, then selects the steps and measurements of those same runs by
 * joining on the same range. Each row is then attached to its parent through maps of pointers into
 * the records already read. Every statement goes through Execute, which keeps the result and turns
 * a failure into the server's message.
 */
#include "station/PgRecordRows.h"

#include <map>
#include <optional>
#include <utility>

#include "station/PgQuery.h"

namespace {

// The statements run in this order because steps refers to runs and measurements refers to steps.
// IF NOT EXISTS lets the list run again and make only what is missing.
const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS runs (id TEXT PRIMARY KEY NOT NULL, station TEXT NOT NULL, "
    "operator TEXT NOT NULL, batch TEXT NOT NULL, plan_name TEXT NOT NULL, plan_sha256 TEXT NOT NULL, "
    "port TEXT NOT NULL, module_serial TEXT NOT NULL, device_info TEXT NOT NULL, start_ms BIGINT NOT NULL, "
    "end_ms BIGINT NOT NULL, outcome TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS runs_by_start ON runs (start_ms)",
    "CREATE TABLE IF NOT EXISTS steps (run_id TEXT NOT NULL REFERENCES runs (id), idx INTEGER NOT NULL, "
    "name TEXT NOT NULL, kind TEXT NOT NULL, outcome TEXT NOT NULL, message TEXT NOT NULL, "
    "start_ms BIGINT NOT NULL, end_ms BIGINT NOT NULL, PRIMARY KEY (run_id, idx))",
    "CREATE TABLE IF NOT EXISTS measurements (run_id TEXT NOT NULL, step_idx INTEGER NOT NULL, "
    "seq INTEGER NOT NULL, name TEXT NOT NULL, number DOUBLE PRECISION NULL, text TEXT NOT NULL, "
    "unit TEXT NOT NULL, low DOUBLE PRECISION NULL, high DOUBLE PRECISION NULL, pattern TEXT NOT NULL, "
    "passed INTEGER NOT NULL, PRIMARY KEY (run_id, step_idx, seq), "
    "FOREIGN KEY (run_id, step_idx) REFERENCES steps (run_id, idx))",
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY NOT NULL, next BIGINT NOT NULL)",
};

// The result stays in the caller's holder, so the rows of a SELECT remain readable after this
// returns.
bool Execute(PGconn* conn, const char* sql, const PgParams& params, PgResult& result, std::string& error) {
    result = PgExec(conn, sql, params);
    if (!PgSucceeded(result.get())) {
        error = PgFailure(conn, result.get());
        return false;
    }
    return true;
}

// With ON CONFLICT DO NOTHING, RETURNING yields one row only when the row was inserted. An id
// already stored yields zero rows, so added is false even though the statement succeeded.
bool InsertRunRow(PGconn* conn, const RunRecord& run, bool& added, std::string& error) {
    PgParams params;
    params.Text(run.id).Text(run.station).Text(run.operatorName).Text(run.batch).Text(run.planName);
    params.Text(run.planSha256).Text(run.port).Text(run.moduleSerial).Text(run.deviceInfo);
    params.Int(run.startMs).Int(run.endMs).Text(RunOutcomeName(run.outcome));
    PgResult result;
    const bool ok = Execute(conn,
                            "INSERT INTO runs (id, station, operator, batch, plan_name, plan_sha256, port, "
                            "module_serial, device_info, start_ms, end_ms, outcome) "
                            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
                            "ON CONFLICT (id) DO NOTHING RETURNING id",
                            params, result, error);
    added = ok && PQntuples(result.get()) == 1;
    return ok;
}

bool InsertMeasurements(PGconn* conn, const std::string& runId, const StepRecord& step, std::string& error) {
    // seq numbers the measurements 0, 1, 2, … in their order within the step; the primary key
    // needs it, and the read sorts on it. The first failure stops the loop, and rows already
    // inserted are left to the caller's transaction.
    int64_t seq = 0;
    for (const Measurement& m : step.measurements) {
        PgParams params;
        params.Text(runId).Int(step.index).Int(seq++).Text(m.name).Double(m.number).Text(m.text).Text(m.unit);
        params.Double(m.low).Double(m.high).Text(m.pattern).Int(m.passed ? 1 : 0);
        PgResult result;
        if (!Execute(conn,
                     "INSERT INTO measurements (run_id, step_idx, seq, name, number, text, unit, low, high, "
                     "pattern, passed) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                     params, result, error)) {
            return false;
        }
    }
    return true;
}

bool InsertSteps(PGconn* conn, const RunRecord& run, std::string& error) {
    for (const StepRecord& step : run.steps) {
        PgParams params;
        params.Text(run.id).Int(step.index).Text(step.name).Text(step.kind);
        params.Text(StepOutcomeName(step.outcome)).Text(step.message).Int(step.startMs).Int(step.endMs);
        PgResult result;
        // Each step row is inserted before its measurements, because their foreign key needs it.
        if (!Execute(conn,
                     "INSERT INTO steps (run_id, idx, name, kind, outcome, message, start_ms, end_ms) "
                     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                     params, result, error) ||
            !InsertMeasurements(conn, run.id, step, error)) {
            return false;
        }
    }
    return true;
}

// Reads columns from `first` on, left to right.
class RowReader {
public:
    RowReader(const PGresult* result, int row, int first = 0)
        : m_result(result), m_row(row), m_column(first) {}

    std::string Text() { return PgText(m_result, m_row, m_column++); }
    int64_t Int() {
        int64_t value = 0;
        // PgInt is evaluated before the &&, so the column advances even after a failure. Once any
        // read fails, Ok stays false for the rest of the row.
        m_ok = PgInt(m_result, m_row, m_column++, value) && m_ok;
        return value;
    }
    std::optional<double> Double() {
        std::optional<double> value;
        m_ok = PgDouble(m_result, m_row, m_column++, value) && m_ok;
        return value;
    }
    bool Ok() const { return m_ok; }

private:
    const PGresult* m_result;
    int m_row;
    int m_column;
    bool m_ok = true;
};

// COLLATE "C" orders ids by their bytes whatever the database collation is, so runs with the same
// start keep one fixed order. Rows are appended to runs.
bool ReadRunRows(PGconn* conn, const PgParams& range, std::vector<RunRecord>& runs, std::string& error) {
    PgResult result;
    if (!Execute(
            conn,
            "SELECT id, station, operator, batch, plan_name, plan_sha256, port, module_serial, device_info, "
            "start_ms, end_ms, outcome FROM runs WHERE start_ms >= $1 AND start_ms < $2 "
            "ORDER BY start_ms, id COLLATE \"C\"",
            range, result, error)) {
        return false;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        RowReader read(result.get(), row);
        RunRecord run;
        // These nine text columns must come in the SELECT's order; changing one list means
        // changing the other.
        for (std::string* text : {&run.id, &run.station, &run.operatorName, &run.batch, &run.planName,
                                  &run.planSha256, &run.port, &run.moduleSerial, &run.deviceInfo}) {
            *text = read.Text();
        }
        run.startMs = read.Int();
        run.endMs = read.Int();
        const std::string outcome = read.Text();
        const std::optional<RunOutcome> known = RunOutcomeOfName(outcome);
        if (!read.Ok() || !known) {
            error = "run " + run.id + " has an unreadable row (outcome \"" + outcome + "\")";
            return false;
        }
        run.outcome = *known;
        runs.push_back(std::move(run));
    }
    return true;
}

using StepPlaces = std::map<std::pair<std::string, int64_t>, StepRecord*>;

bool ReadStepRows(PGconn* conn, const PgParams& range, std::map<std::string, RunRecord*>& byId,
                  std::string& error) {
    PgResult result;
    // Joining runs on the same range picks the steps of the runs ReadRunRows read. Ordering by idx
    // keeps each run's steps in order as they are appended.
    if (!Execute(conn,
                 "SELECT s.run_id, s.idx, s.name, s.kind, s.outcome, s.message, s.start_ms, s.end_ms "
                 "FROM steps s JOIN runs r ON r.id = s.run_id WHERE r.start_ms >= $1 AND r.start_ms < $2 "
                 "ORDER BY s.run_id, s.idx",
                 range, result, error)) {
        return false;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        RowReader read(result.get(), row);
        const std::string runId = read.Text();
        StepRecord step;
        step.index = static_cast<int>(read.Int());
        step.name = read.Text();
        step.kind = read.Text();
        const std::string outcome = read.Text();
        step.message = read.Text();
        step.startMs = read.Int();
        step.endMs = read.Int();
        const std::optional<StepOutcome> known = StepOutcomeOfName(outcome);
        // A step whose run is not in byId is an error, not skipped. The check comes before
        // byId[runId], which would otherwise add a null entry.
        if (!read.Ok() || !known || byId.count(runId) == 0) {
            error = "step " + std::to_string(step.index) + " of run " + runId +
                    " has an unreadable row (outcome \"" + outcome + "\")";
            return false;
        }
        step.outcome = *known;
        byId[runId]->steps.push_back(std::move(step));
    }
    return true;
}

bool ReadMeasurementRows(PGconn* conn, const PgParams& range, const StepPlaces& steps, std::string& error) {
    PgResult result;
    if (!Execute(conn,
                 "SELECT m.run_id, m.step_idx, m.name, m.number, m.text, m.unit, m.low, m.high, m.pattern, "
                 "m.passed FROM measurements m JOIN runs r ON r.id = m.run_id "
                 "WHERE r.start_ms >= $1 AND r.start_ms < $2 ORDER BY m.run_id, m.step_idx, m.seq",
                 range, result, error)) {
        return false;
    }
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        RowReader read(result.get(), row);
        const std::string runId = read.Text();
        const int64_t stepIndex = read.Int();
        Measurement m;
        m.name = read.Text();
        m.number = read.Double();
        m.text = read.Text();
        m.unit = read.Text();
        m.low = read.Double();
        m.high = read.Double();
        m.pattern = read.Text();
        m.passed = read.Int() != 0;
        // The key is the run id with the step index read as int64, matching how ReadPgRuns builds
        // StepPlaces from step.index.
        const auto step = steps.find({runId, stepIndex});
        if (!read.Ok() || step == steps.end()) {
            error = "measurement " + m.name + " of run " + runId + " has an unreadable row";
            return false;
        }
        step->second->measurements.push_back(std::move(m));
    }
    return true;
}

}  // namespace

// The advisory lock is keyed by a hash of a fixed text and held until the transaction ends, so a
// second station waits here until the first has committed. Any failed statement returns early, and
// the transaction's destructor then rolls back.
bool CreatePgRecordTables(PGconn* conn, std::string& error) {
    PgTransaction transaction(conn);
    PgResult result;
    if (!transaction.Begin(error) ||
        !Execute(conn, "SELECT pg_advisory_xact_lock(hashtext('whorlix station records'))", PgParams(),
                 result, error)) {
        return false;
    }
    for (const char* sql : kTables) {
        if (!Execute(conn, sql, PgParams(), result, error)) {
            return false;
        }
    }
    return transaction.Commit(error);
}

bool InsertPgRun(PGconn* conn, const RunRecord& run, bool& added, std::string& error) {
    // An id already stored makes this succeed with added false, and nothing more is written.
    return InsertRunRow(conn, run, added, error) && (!added || InsertSteps(conn, run, error));
}

bool ReadPgRuns(PGconn* conn, int64_t fromMs, int64_t toMs, std::vector<RunRecord>& runs,
                std::string& error) {
    PgParams range;
    // The same two values, $1 and $2, bound the run start in all three queries.
    range.Int(fromMs).Int(toMs);
    // The runs are gathered locally, so the caller's vector changes only when all three reads
    // succeed.
    std::vector<RunRecord> read;
    if (!ReadRunRows(conn, range, read, error)) {
        return false;
    }
    // byId and steps hold pointers into read and into each run's steps. Each map is built only
    // after the vector it points into has stopped growing, because a push_back could move the
    // elements.
    std::map<std::string, RunRecord*> byId;
    for (RunRecord& run : read) {
        byId[run.id] = &run;
    }
    if (!ReadStepRows(conn, range, byId, error)) {
        return false;
    }
    StepPlaces steps;
    for (RunRecord& run : read) {
        for (StepRecord& step : run.steps) {
            steps[{run.id, step.index}] = &step;
        }
    }
    if (!ReadMeasurementRows(conn, range, steps, error)) {
        return false;
    }
    runs = std::move(read);
    return true;
}
