/*
 * Saves runs to a primary store and, when the primary does not take them, to a local spool that
 * FlushLocked later empties into the primary. Save, Flush and Runs hold m_mutex, so no run is
 * between the two stores while another of them works. Recount refreshes the atomic m_waiting from
 * the spool after each change, so Waiting can read it without the lock.
 */
#include "station/SpoolingRecordStore.h"

#include <algorithm>
#include <climits>
#include <set>

SpoolingRecordStore::SpoolingRecordStore(std::unique_ptr<RecordStore> primary,
                                         std::unique_ptr<SqliteRecordFile> spool)
    : m_primary(std::move(primary)), m_spool(std::move(spool)) {
    Recount();
}

// A spool that cannot be counted leaves the last known count.
void SpoolingRecordStore::Recount() {
    const std::optional<size_t> count = m_spool->RunCount();
    if (count) {
        m_waiting = *count;
    }
}

size_t SpoolingRecordStore::Waiting() {
    Recount();
    return m_waiting;
}

StoreResult SpoolingRecordStore::Flush() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return FlushLocked();
}

StoreResult SpoolingRecordStore::FlushLocked() {
    StoreResult result;
    std::string failure;
    // Every spooled run, whatever its time. A failed read sends none.
    const std::vector<RunRecord> waiting = m_spool->Runs(INT64_MIN, INT64_MAX, &failure);
    if (!failure.empty()) {
        result.ok = false;
        result.error = "cannot read the spool: " + failure;
        return result;
    }
    for (const RunRecord& run : waiting) {
        const StoreResult sent = m_primary->Save(run);
        // A run leaves the spool only after the primary took it. The result keeps only the first
        // error.
        const StoreResult removed = sent.ok ? m_spool->Remove(run.id) : sent;
        if (!removed.ok && result.ok) {
            result.ok = false;
            result.error = removed.error;
        }
        // An unreachable primary ends the flush rather than costing one try per remaining run. A
        // refused run is passed over and stays spooled.
        if (sent.unreachable) {
            result.unreachable = true;
            break;
        }
    }
    Recount();
    return result;
}

StoreResult SpoolingRecordStore::Save(const RunRecord& run) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The runs that wait go first; when the server could not be reached for them, it is not tried again.
    StoreResult primary = FlushLocked();
    // When the flush found the server unreachable, this run goes straight to the spool.
    if (!primary.unreachable) {
        primary = m_primary->Save(run);
        if (primary.ok) {
            return primary;
        }
    }
    const StoreResult kept = m_spool->Save(run);
    Recount();
    StoreResult result;
    result.unreachable = primary.unreachable;
    // A spooled run still carries the primary's error, telling why it waits. When both stores
    // fail, the two reasons are joined.
    if (!kept.ok) {
        result.ok = false;
        result.error = primary.error + "; nor could the spool keep it: " + kept.error;
    } else {
        result.spooled = true;
        result.error = primary.error;
    }
    return result;
}

SerialDraw SpoolingRecordStore::DrawSerial(const std::string& counter, int64_t first) {
    SerialDraw draw = m_primary->DrawSerial(counter, first);
    // There is no spool fallback here; counter values come from the primary alone.
    if (!draw.value) {
        draw.error = "no serial number without the records server: " + draw.error;
    }
    return draw;
}

std::vector<RunRecord> SpoolingRecordStore::Runs(int64_t fromMs, int64_t toMs, std::string* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string failure;
    std::vector<RunRecord> runs = m_primary->Runs(fromMs, toMs, &failure);
    std::vector<RunRecord> spooled;
    // The spool is read only after the primary was read. Either failure returns no runs.
    if (failure.empty()) {
        spooled = m_spool->Runs(fromMs, toMs, &failure);
    }
    if (error != nullptr) {
        *error = failure;
    }
    if (!failure.empty()) {
        return {};
    }
    std::set<std::string> ids;
    for (const RunRecord& run : runs) {
        ids.insert(run.id);
    }
    // A run found in both stores keeps the primary's copy.
    for (RunRecord& run : spooled) {
        if (ids.count(run.id) == 0) {
            runs.push_back(std::move(run));
        }
    }
    std::stable_sort(runs.begin(), runs.end(), [](const RunRecord& a, const RunRecord& b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs : a.id < b.id;
    });
    return runs;
}
