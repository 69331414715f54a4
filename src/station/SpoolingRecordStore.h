#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "station/RecordStore.h"
#include "station/SqliteRecordStore.h"

// A station's records on a server (the primary store) with a local spool for the runs the server cannot
// take at the moment, so that the operator keeps working while the line's server or network is down. A run
// the primary does not take goes to the spool, and the save counts as done (`spooled` set, `error` says
// why); Flush sends the spooled runs on, before every save and whenever the station's timer calls it. A
// spooled run leaves the spool only after the primary took it, and the primary keeps a run once, so each
// reaches it once even when a flush is cut short. Serial numbers come from the primary alone.
class SpoolingRecordStore : public RecordStore {
public:
    SpoolingRecordStore(std::unique_ptr<RecordStore> primary, std::unique_ptr<SqliteRecordFile> spool);

    StoreResult Save(const RunRecord& run) override;
    SerialDraw DrawSerial(const std::string& counter, int64_t first) override;
    // The primary's runs and those still in the spool, merged by id; an error when the primary cannot be
    // read.
    std::vector<RunRecord> Runs(int64_t fromMs, int64_t toMs, std::string* error) override;
    // The primary's place.
    std::string Where() const override { return m_primary->Where(); }

    // Sends the spooled runs to the primary, oldest first, and lets each go from the spool once the primary
    // took it. Stops at the first run the primary cannot be reached for; goes on past one it refuses. ok
    // when no run waits any more.
    StoreResult Flush();
    // How many runs wait in the spool (the last count known, should the spool not be readable).
    size_t Waiting();
    std::string SpoolWhere() const { return m_spool->Where(); }

private:
    StoreResult FlushLocked();
    void Recount();

    const std::unique_ptr<RecordStore> m_primary;
    const std::unique_ptr<SqliteRecordFile> m_spool;
    // Saves and flushes one at a time, so that a run is always in the primary or the spool for Runs.
    std::mutex m_mutex;
    std::atomic<size_t> m_waiting{0};
};
