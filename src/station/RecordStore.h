#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/RunRecord.h"

// Where a station keeps its records: a SQLite file of its own, or a PostgreSQL database that every station
// of a line shares. Safe to use from several threads at once. Failures come back as values; `error` says
// what went wrong.
struct StoreResult {
    bool ok = true;
    std::string error;  // what went wrong; with `spooled`, why the server did not take the run
    // Failed before the run was looked at: the store could not be reached or made ready. The same run may
    // well be taken later.
    bool unreachable = false;
    // Kept, but in the station's local spool: the server could not take it, and it goes there later (see
    // SpoolingRecordStore).
    bool spooled = false;
};

struct SerialDraw {
    std::optional<int64_t> value;  // set on success
    std::string error;
};

class RecordStore {
public:
    virtual ~RecordStore() = default;
    // Keeps a finished run with its steps and measurements; a run already kept (same id) is not kept twice.
    virtual StoreResult Save(const RunRecord& run) = 0;
    // The counter's next value, drawn inside a transaction, so that no two draws from any station ever get
    // the same value. A counter that does not exist yet starts at `first`.
    virtual SerialDraw DrawSerial(const std::string& counter, int64_t first) = 0;
    // The runs that started in [fromMs, toMs), oldest first, with their steps and measurements.
    virtual std::vector<RunRecord> Runs(int64_t fromMs, int64_t toMs, std::string* error = nullptr) = 0;
    // Where the records are, for messages: a file path, or the server without its password.
    virtual std::string Where() const = 0;
};
