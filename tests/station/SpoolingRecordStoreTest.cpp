// A station's records on the server with a local spool: while the server is down the runs wait in the
// spool and the operator is told so; when it is back each reaches it once, and the spool is emptied.
#include "station/SpoolingRecordStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "protocol/Commands.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "station/Station.h"

#include "station/PgRecordStore.h"
#include "station/PgServer.h"
#include "station/RecordSamples.h"
#include "station/ServerRecordStore.h"
#include "store/ScratchFolder.h"
#include "support/FileKinds.h"

namespace {

class SpoolingRecordStoreTest : public PgServerTest {
protected:
    std::unique_ptr<SpoolingRecordStore> Open(std::string* note = nullptr) {
        std::string error = "untouched";
        std::unique_ptr<SpoolingRecordStore> store = OpenServerRecordStore(Url(), SpoolPath(), &error);
        EXPECT_NE(store, nullptr) << error;
        if (note != nullptr) {
            *note = error;
        }
        return store;
    }
    std::string SpoolPath() const { return m_folder.Path("whorlix/station-spool.sqlite"); }
    // The spool's bytes, its write-ahead log's included.
    std::string SpoolBytes() const {
        return filekinds::ContentOf(SpoolPath()) + filekinds::ContentOf(SpoolPath() + "-wal");
    }
    // Every run on the server once, each with all its rows.
    void ExpectOnServer(int64_t runs) {
        EXPECT_EQ(Number("SELECT count(*) FROM runs"), runs);
        EXPECT_EQ(Number("SELECT count(*) FROM steps"), runs * 3);
        EXPECT_EQ(Number("SELECT count(*) FROM measurements"), runs * 6);
    }

    ScratchFolder m_folder;
};

void ExpectNoPassword(const std::string& text) {
    EXPECT_EQ(text.find(PgServer::kStationPassword), std::string::npos) << text;
    EXPECT_EQ(text.find(PgServer::kStationPasswordInUrl), std::string::npos) << text;
}

TEST_F(SpoolingRecordStoreTest, RunsWaitWhileTheServerIsDownAndEachReachesItOnceWhenItIsBack) {
    std::string note;
    std::unique_ptr<SpoolingRecordStore> store = Open(&note);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(note, "");
    EXPECT_EQ(store->Where(), Shown());
    EXPECT_EQ(store->SpoolWhere(), SpoolPath());
    std::vector<RunRecord> runs;
    for (int i = 1; i <= 5; ++i) {
        runs.push_back(samples::FullRun("run-" + std::to_string(i), i * 1000));
    }
    StoreResult saved = store->Save(runs[0]);
    EXPECT_TRUE(saved.ok) << saved.error;
    EXPECT_FALSE(saved.spooled);
    EXPECT_EQ(store->Waiting(), 0u);

    ASSERT_TRUE(m_server->Stop()) << m_server->Error();
    for (size_t i = 1; i <= 3; ++i) {
        saved = store->Save(runs[i]);
        EXPECT_TRUE(saved.ok) << saved.error;
        EXPECT_TRUE(saved.spooled);
        EXPECT_TRUE(saved.unreachable);
        EXPECT_EQ(saved.error.rfind("cannot reach the records server " + Shown() + ": ", 0), 0u)
            << saved.error;
        ExpectNoPassword(saved.error);
        EXPECT_EQ(store->Waiting(), i);
    }
    // A run saved twice waits once.
    EXPECT_TRUE(store->Save(runs[1]).spooled);
    EXPECT_EQ(store->Waiting(), 3u);
    // Without the server: no serial number, no runs to read, nothing flushed.
    const SerialDraw draw = store->DrawSerial("fm220", 1);
    EXPECT_FALSE(draw.value.has_value());
    const std::string noSerial =
        "no serial number without the records server: cannot reach the records server ";
    EXPECT_EQ(draw.error.rfind(noSerial + Shown() + ": ", 0), 0u) << draw.error;
    std::string error;
    EXPECT_TRUE(store->Runs(INT64_MIN, INT64_MAX, &error).empty());
    EXPECT_NE(error, "");
    const StoreResult flushed = store->Flush();
    EXPECT_FALSE(flushed.ok);
    EXPECT_TRUE(flushed.unreachable);
    EXPECT_EQ(store->Waiting(), 3u);
    for (const std::string& text : {draw.error, error, flushed.error, SpoolBytes()}) {
        ExpectNoPassword(text);
    }
    EXPECT_NE(SpoolBytes().find("run-3"), std::string::npos);

    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    // As a flush cut short would leave it: the server took run-2, the spool still holds it.
    std::unique_ptr<RecordStore> direct = OpenPgRecordStore(Url(), &error);
    ASSERT_NE(direct, nullptr) << error;
    ASSERT_TRUE(direct->Save(runs[1]).ok);
    EXPECT_EQ(store->Waiting(), 3u);

    const StoreResult back = store->Flush();
    EXPECT_TRUE(back.ok) << back.error;
    EXPECT_EQ(store->Waiting(), 0u);
    ExpectOnServer(4);
    // Again: nothing waits, nothing changes; a new run goes straight to the server.
    EXPECT_TRUE(store->Flush().ok);
    saved = store->Save(runs[4]);
    EXPECT_TRUE(saved.ok) << saved.error;
    EXPECT_FALSE(saved.spooled);
    ExpectOnServer(5);
    const std::vector<RunRecord> read = store->Runs(INT64_MIN, INT64_MAX, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(read.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        samples::ExpectSameRun(read[i], runs[i]);
    }
    // The spool holds no run any more.
    std::unique_ptr<SqliteRecordFile> spool = OpenSqliteRecordFile(SpoolPath(), &error);
    ASSERT_NE(spool, nullptr) << error;
    EXPECT_EQ(spool->RunCount(), std::optional<size_t>(0));
}

TEST_F(SpoolingRecordStoreTest, OpensWithoutTheServerAndSendsWhatWaitsWhenItIsBack) {
    ASSERT_TRUE(m_server->Stop()) << m_server->Error();
    {
        // An earlier session, which never saw the server.
        std::string note;
        std::unique_ptr<SpoolingRecordStore> store = Open(&note);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(note.rfind("cannot reach the records server " + Shown() + ": ", 0), 0u) << note;
        ExpectNoPassword(note);
        EXPECT_EQ(store->Where(), Shown());
        const StoreResult saved = store->Save(samples::FullRun("run-1", 1000));
        EXPECT_TRUE(saved.ok) << saved.error;
        EXPECT_TRUE(saved.spooled);
        EXPECT_EQ(store->Waiting(), 1u);
    }
    std::string note;
    std::unique_ptr<SpoolingRecordStore> store = Open(&note);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->Save(samples::FullRun("run-2", 2000)).spooled);
    EXPECT_EQ(store->Waiting(), 2u);

    // The first save once the server is back sends what waits, then its own run.
    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    const StoreResult saved = store->Save(samples::FullRun("run-3", 3000));
    EXPECT_TRUE(saved.ok) << saved.error;
    EXPECT_FALSE(saved.spooled);
    EXPECT_EQ(store->Waiting(), 0u);
    ExpectOnServer(3);

    // A session that opens with the server there sends at once what an earlier one left.
    ASSERT_TRUE(m_server->Stop()) << m_server->Error();
    EXPECT_TRUE(store->Save(samples::FullRun("run-4", 4000)).spooled);
    store.reset();
    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    store = Open(&note);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(note, "");
    EXPECT_EQ(store->Waiting(), 0u);
    ExpectOnServer(4);
}

TEST(ServerRecordStore, RefusesWhatItCannotUse) {
    ScratchFolder folder;
    const std::string unreachable = "postgresql://station:" + std::string(PgServer::kStationPasswordInUrl) +
                                    "@/records?host=" + folder.Path("nothing-here");
    const struct {
        std::string url;
        std::string spool;
        std::string error;
    } cases[] = {
        {"host=/tmp dbname=records", folder.Path("spool.sqlite"),
         "the records server is named by a postgresql:// URL"},
        {unreachable, folder.Path(),
         "cannot use " + folder.Path() + " for the records: it is not a regular file"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(OpenServerRecordStore(c.url, c.spool, &error), nullptr) << c.url;
        EXPECT_EQ(error, c.error);
    }
}

// The server stops while two modules are in the middle of their runs, after each drew its serial number, and
// is started again once both records wait in the spool: each run reaches it exactly once.
class ServerStopsMidRun : public RunEvents {
public:
    ServerStopsMidRun(PgServer& server, int runs) : m_server(server), m_runs(runs) {}

    void OnEvent(const RunEvent& event) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (event.kind == RunEventKind::StepStart && event.stepIndex == 1) {
            // The last run to get here stops the server; the others wait for that.
            if (++m_arrived == m_runs) {
                stopped = m_server.Stop();
                m_changed.notify_all();
            }
            m_changed.wait(lock, [this] { return m_arrived == m_runs; });
        } else if (event.kind == RunEventKind::RecordWaiting) {
            ++waiting;
        } else if (event.kind == RunEventKind::RecordKept || event.kind == RunEventKind::RecordFailed) {
            ++notWaiting;
        }
    }

    bool stopped = false;
    int waiting = 0;
    int notWaiting = 0;

private:
    PgServer& m_server;
    const int m_runs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
};

TEST_F(SpoolingRecordStoreTest, AServerStoppedInTheMiddleOfRunsLosesNoRecordAndDoublesNone) {
    constexpr int kModules = 2;
    struct Module {
        SimModule module;
        SimSerialEndpoint endpoint{module};
    };
    std::vector<std::unique_ptr<Module>> modules;
    StationOptions options;
    for (int i = 0; i < kModules; ++i) {
        modules.push_back(std::make_unique<Module>());
        modules.back()->module.SetParam(PARAM_BAUDRATE, 5);
        ASSERT_EQ(modules.back()->endpoint.Start(), 0);
        options.ports.push_back({modules.back()->endpoint.DevicePath(), false});
    }
    Plan plan;
    plan.name = "mid-run";
    plan.link.baud = 115200;
    PlanStep serial;
    serial.kind = StepKind::SerialNumber;
    serial.serialNumber.pattern = "M-{counter}";
    PlanStep info;
    info.kind = StepKind::DeviceInfo;
    PlanStep standby;
    standby.kind = StepKind::Standby;
    plan.steps = {serial, info, standby};
    std::unique_ptr<SpoolingRecordStore> store = Open();
    ASSERT_NE(store, nullptr);
    ServerStopsMidRun events(*m_server, kModules);
    options.plan = &plan;
    options.records = store.get();
    options.events = &events;
    const StationSummary summary = RunStation(options);
    ASSERT_TRUE(events.stopped) << m_server->Error();
    EXPECT_EQ(summary.passed, kModules);
    EXPECT_EQ(events.waiting, kModules);
    EXPECT_EQ(events.notWaiting, 0);
    EXPECT_EQ(store->Waiting(), static_cast<size_t>(kModules));

    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    EXPECT_TRUE(store->Flush().ok);
    EXPECT_TRUE(store->Flush().ok);
    EXPECT_EQ(store->Waiting(), 0u);
    EXPECT_EQ(Number("SELECT count(*) FROM runs"), kModules);
    EXPECT_EQ(Number("SELECT count(DISTINCT module_serial) FROM runs"), kModules);
    EXPECT_EQ(Number("SELECT count(*) FROM steps"), kModules * 3);
    std::set<std::string> ids;
    for (const RunRecord& run : summary.runs) {
        ids.insert(run.id);
    }
    std::string error;
    for (const RunRecord& run : store->Runs(INT64_MIN, INT64_MAX, &error)) {
        EXPECT_EQ(ids.erase(run.id), 1u) << run.id;
        EXPECT_EQ(run.outcome, RunOutcome::Pass);
    }
    EXPECT_TRUE(ids.empty());
}

}  // namespace
