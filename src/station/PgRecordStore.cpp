#include "station/PgRecordStore.h"

#include <mutex>

#include "station/PgQuery.h"
#include "station/PgRecordRows.h"
#include "station/PgUrl.h"

namespace {

class PgRecordStore : public RecordStore {
public:
    explicit PgRecordStore(const std::string& url) : m_url(url), m_where(PgUrlWithoutPassword(url)) {}
    ~PgRecordStore() override { PQfinish(m_conn); }
    PgRecordStore(const PgRecordStore&) = delete;
    PgRecordStore& operator=(const PgRecordStore&) = delete;

    bool Connect(std::string& error) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Ready(error);
    }

    StoreResult Save(const RunRecord& run) override;
    SerialDraw DrawSerial(const std::string& counter, int64_t first) override;
    std::vector<RunRecord> Runs(int64_t fromMs, int64_t toMs, std::string* error) override;
    std::string Where() const override { return m_where; }

private:
    template <typename Work>
    bool Attempt(const std::string& what, Work work, std::string& error, bool* unreachable = nullptr);
    bool Ready(std::string& error);
    bool Reached();

    const std::string m_url;  // holds the password: never shown
    const std::string m_where;
    std::mutex m_mutex;
    PGconn* m_conn = nullptr;
    bool m_tablesMade = false;
};

// The settings of every connection, before the URL's own (which take their place when it has them), then
// those the station needs whatever the URL says. The keepalives find a server that vanished mid-answer.
PGconn* ConnectTo(const std::string& url) {
    const char* const keywords[] = {
        "connect_timeout",           "keepalives_idle", "keepalives_interval", "keepalives_count",
        "fallback_application_name", "dbname",          "client_encoding",     nullptr};
    const char* const values[] = {"5", "10", "5", "3", "whorlix station", url.c_str(), "UTF8", nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

// The server's notices ("relation already exists, skipping") are no news to the station.
void IgnoreNotice(void*, const char*) {}

// A connection that is up, made when there was none and made again once when it broke, with the tables
// made on the first one.
bool PgRecordStore::Ready(std::string& error) {
    const bool fresh = !Reached();
    if (m_conn == nullptr) {
        m_conn = ConnectTo(m_url);
        PQsetNoticeProcessor(m_conn, IgnoreNotice, nullptr);
    } else if (fresh) {
        PQreset(m_conn);
    }
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
        error = "cannot reach the records server " + m_where + ": " + PgConnectionMessage(m_conn);
        return false;
    }
    if (fresh) {
        // Numbers come back as the very numbers that were written, from a server of any version.
        const PgResult digits = PgExec(m_conn, "SET extra_float_digits = 3");
        if (!PgSucceeded(digits.get())) {
            error = "cannot set up the connection to " + m_where + ": " + PgFailure(m_conn, digits.get());
            return false;
        }
    }
    if (!m_tablesMade && !CreatePgRecordTables(m_conn, error)) {
        error = "cannot make the records tables on " + m_where + ": " + error;
        return false;
    }
    m_tablesMade = true;
    return true;
}

// Whether the connection is up. One the server closed may look sound until its input is read to the end:
// what is there is read, without waiting for more.
bool PgRecordStore::Reached() {
    return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK && PQconsumeInput(m_conn) == 1 &&
           PQstatus(m_conn) == CONNECTION_OK;
}

// Runs the work on a connection that is ready; when the connection broke on the way, once more on a new
// one (the work is a transaction: it happened in full or not at all). `unreachable` tells a failure to
// reach the server from the server's refusal of the work.
template <typename Work>
bool PgRecordStore::Attempt(const std::string& what, Work work, std::string& error, bool* unreachable) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string failure;
        if (!Ready(failure)) {
            error = failure;  // about the server, not the work
            break;
        }
        if (work(m_conn, failure)) {
            error.clear();
            return true;
        }
        error = what + " on " + m_where + ": " + failure;
        if (Reached()) {
            return false;
        }
    }
    if (unreachable != nullptr) {
        *unreachable = true;
    }
    return false;
}

StoreResult PgRecordStore::Save(const RunRecord& run) {
    StoreResult result;
    if (run.id.empty()) {
        result.ok = false;
        result.error = "a run without an id is not kept";
        return result;
    }
    result.ok = Attempt(
        "cannot keep run " + run.id,
        [&run](PGconn* conn, std::string& error) {
            PgTransaction transaction(conn);
            bool added = false;
            return transaction.Begin(error) && InsertPgRun(conn, run, added, error) &&
                   transaction.Commit(error);
        },
        result.error, &result.unreachable);
    return result;
}

// One statement, so one transaction: the row is locked from the read of its value to the write of the
// next, and a second station's draw waits for the first's to end. A draw whose answer was lost with the
// connection is drawn again: its value is skipped, never given twice.
SerialDraw PgRecordStore::DrawSerial(const std::string& counter, int64_t first) {
    SerialDraw draw;
    int64_t value = 0;
    const bool drawn = Attempt(
        "cannot draw from counter " + counter,
        [&](PGconn* conn, std::string& error) {
            PgParams params;
            params.Text(counter).Int(first);
            const PgResult result = PgExec(conn,
                                           "INSERT INTO counters (name, next) VALUES ($1, $2::bigint + 1) "
                                           "ON CONFLICT (name) DO UPDATE SET next = counters.next + 1 "
                                           "RETURNING next - 1",
                                           params);
            if (!PgSucceeded(result.get()) || PQntuples(result.get()) != 1) {
                error = PgFailure(conn, result.get());
                return false;
            }
            if (!PgInt(result.get(), 0, 0, value)) {
                error = "the server's answer is no number";
                return false;
            }
            return true;
        },
        draw.error);
    if (drawn) {
        draw.value = value;
    }
    return draw;
}

std::vector<RunRecord> PgRecordStore::Runs(int64_t fromMs, int64_t toMs, std::string* error) {
    std::vector<RunRecord> runs;
    std::string failure;
    const bool read = Attempt(
        "cannot read the runs",
        [&](PGconn* conn, std::string& why) {
            // One snapshot for the runs, their steps and their measurements.
            PgTransaction transaction(conn);
            return transaction.Begin(why, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") &&
                   ReadPgRuns(conn, fromMs, toMs, runs, why) && transaction.Commit(why);
        },
        failure);
    if (!read) {
        runs.clear();
    }
    if (error != nullptr) {
        *error = failure;
    }
    return runs;
}

// Whether libpq can read the URL. Its own message is not shown: it may quote the password.
bool Readable(const std::string& url) {
    PQconninfoOption* options = PQconninfoParse(url.c_str(), nullptr);
    PQconninfoFree(options);
    return options != nullptr;
}

}  // namespace

std::unique_ptr<RecordStore> OpenPgRecordStore(const std::string& url, std::string* error, PgOpen open) {
    std::string failure;
    std::unique_ptr<PgRecordStore> store;
    if (!IsPgUrl(url)) {
        failure = "the records server is named by a postgresql:// URL";
    } else if (!Readable(url)) {
        failure = "the URL of the records server cannot be read: " + PgUrlWithoutPassword(url);
    } else {
        store = std::make_unique<PgRecordStore>(url);
        if (!store->Connect(failure) && open == PgOpen::RequireServer) {
            store.reset();
        }
    }
    if (error != nullptr) {
        *error = failure;
    }
    return store;
}
