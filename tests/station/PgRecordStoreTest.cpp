// The records on a PostgreSQL server of the tests' own: what is saved reads back whole from another
// station, a run is kept once and in full or not at all, two stations never draw the same serial number,
// the station logs in with a password that it never shows, and a server that went away is reached again.
#include "station/PgRecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

#include "station/PgServer.h"
#include "station/RecordSamples.h"

namespace {

class PgRecordStoreTest : public PgServerTest {
protected:
    std::unique_ptr<RecordStore> Open() {
        std::string error = "untouched";
        std::unique_ptr<RecordStore> store = OpenPgRecordStore(Url(), &error);
        EXPECT_NE(store, nullptr) << error;
        EXPECT_EQ(error, "");
        return store;
    }
};

std::vector<RunRecord> AllRuns(RecordStore& store) {
    std::string error = "untouched";
    std::vector<RunRecord> runs = store.Runs(INT64_MIN, INT64_MAX, &error);
    EXPECT_EQ(error, "");
    return runs;
}

// Neither the station's password nor the wrong one of a test, as written or as a URL holds it.
void ExpectNoPassword(const std::string& text) {
    for (const char* secret :
         {PgServer::kStationPassword, PgServer::kStationPasswordInUrl, "Wr0ng:pass", "Wr0ng%3Apass"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

TEST_F(PgRecordStoreTest, SavedRunReadsBackWithEveryFieldAtAnotherStation) {
    RunRecord run = samples::FullRun();
    // Numbers without end too, which the server keeps as such.
    run.steps[1].measurements.push_back(samples::Number("open", INFINITY, -INFINITY, std::nullopt));
    {
        std::unique_ptr<RecordStore> station = Open();
        ASSERT_NE(station, nullptr);
        EXPECT_EQ(station->Where(), Shown());
        const StoreResult saved = station->Save(run);
        ASSERT_TRUE(saved.ok) << saved.error;
        EXPECT_FALSE(saved.spooled);
    }
    std::unique_ptr<RecordStore> other = Open();
    ASSERT_NE(other, nullptr);
    const std::vector<RunRecord> runs = AllRuns(*other);
    ASSERT_EQ(runs.size(), 1u);
    samples::ExpectSameRun(runs[0], run);
    EXPECT_EQ(Number("SELECT count(*) FROM measurements WHERE number IS NULL AND text = '2.90'"), 1);
    EXPECT_EQ(Number("SELECT count(*) FROM measurements WHERE number = 'Infinity' AND low = '-Infinity'"), 1);
}

TEST_F(PgRecordStoreTest, RunsAreThoseStartedInTheRangeOldestFirst) {
    std::unique_ptr<RecordStore> store = Open();
    ASSERT_NE(store, nullptr);
    // Saved out of order; two runs start at the same time and come by id, in byte order.
    for (const auto& [id, start] : std::vector<std::pair<std::string, int64_t>>{
             {"e", 5000}, {"a", 1000}, {"d", 3000}, {"C", 3000}, {"b", 2000}}) {
        ASSERT_TRUE(store->Save(samples::FullRun(id, start)).ok);
    }
    const struct {
        int64_t from;
        int64_t to;
        std::string ids;
    } cases[] = {
        {INT64_MIN, INT64_MAX, "abCde"},
        {2000, 5000, "bCd"},
        {2001, 5001, "Cde"},
        {3000, 3001, "Cd"},
        {6000, 7000, ""},
        {3000, 3000, ""},
    };
    for (const auto& c : cases) {
        std::string error = "untouched";
        std::string ids;
        for (const RunRecord& run : store->Runs(c.from, c.to, &error)) {
            ids += run.id;
            EXPECT_EQ(run.steps.size(), 3u) << run.id;
        }
        EXPECT_EQ(ids, c.ids) << c.from << " to " << c.to;
        EXPECT_EQ(error, "");
    }
}

TEST_F(PgRecordStoreTest, SecondSaveOfTheSameRunChangesNothing) {
    std::unique_ptr<RecordStore> store = Open();
    std::unique_ptr<RecordStore> otherStation = Open();
    ASSERT_NE(store, nullptr);
    ASSERT_NE(otherStation, nullptr);
    const RunRecord run = samples::FullRun();
    ASSERT_TRUE(store->Save(run).ok);
    RunRecord changed = run;
    changed.moduleSerial = "other";
    changed.steps.pop_back();
    changed.steps[0].measurements.clear();
    for (RecordStore* station : {store.get(), otherStation.get()}) {
        for (const RunRecord* again : std::initializer_list<const RunRecord*>{&changed, &run}) {
            const StoreResult saved = station->Save(*again);
            EXPECT_TRUE(saved.ok) << saved.error;
        }
    }
    const std::vector<RunRecord> runs = AllRuns(*otherStation);
    ASSERT_EQ(runs.size(), 1u);
    samples::ExpectSameRun(runs[0], run);
    EXPECT_EQ(Number("SELECT count(*) FROM steps"), 3);
    EXPECT_EQ(Number("SELECT count(*) FROM measurements"), 6);
}

TEST_F(PgRecordStoreTest, FailedSaveLeavesNothingOfTheRun) {
    std::unique_ptr<RecordStore> store = Open();
    ASSERT_NE(store, nullptr);
    RunRecord twoAtOnePlace = samples::FullRun();
    // Two steps at one place: the second step's row is refused, after the run's and the first's.
    twoAtOnePlace.steps[2].index = 1;
    const struct {
        RunRecord run;
        std::string error;
    } cases[] = {
        {twoAtOnePlace, "cannot keep run line-3-1765848000123-a1b2 on " + Shown() +
                            ": duplicate key value violates unique constraint \"steps_pkey\""},
        {samples::FullRun(""), "a run without an id is not kept"},
    };
    for (const auto& c : cases) {
        const StoreResult saved = store->Save(c.run);
        EXPECT_FALSE(saved.ok);
        // The server refused the run: it was reached.
        EXPECT_FALSE(saved.unreachable);
        EXPECT_EQ(saved.error, c.error);
        EXPECT_EQ(Number("SELECT count(*) FROM runs"), 0);
        EXPECT_EQ(Number("SELECT count(*) FROM steps"), 0);
        EXPECT_EQ(Number("SELECT count(*) FROM measurements"), 0);
    }
    // The connection is usable afterwards.
    EXPECT_TRUE(store->Save(samples::FullRun()).ok);
    EXPECT_EQ(AllRuns(*store).size(), 1u);
}

TEST_F(PgRecordStoreTest, DrawsFromTwoStationsOnManyThreadsAreDistinctAndConsecutive) {
    constexpr int kStations = 2;
    constexpr int kThreadsEach = 3;
    constexpr int kDraws = 40;
    constexpr int64_t kFirst = 1000;
    std::unique_ptr<RecordStore> stations[kStations] = {Open(), Open()};
    ASSERT_NE(stations[0], nullptr);
    ASSERT_NE(stations[1], nullptr);
    std::vector<std::vector<int64_t>> drawn(kStations * kThreadsEach);
    std::vector<std::string> errors(drawn.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < drawn.size(); ++t) {
        // Each station's threads share its one connection.
        threads.emplace_back([&, t] {
            RecordStore& station = *stations[t % kStations];
            for (int i = 0; i < kDraws; ++i) {
                const SerialDraw draw = station.DrawSerial("fm220", kFirst);
                if (!draw.value) {
                    errors[t] = draw.error;
                    break;
                }
                drawn[t].push_back(*draw.value);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<int64_t> all;
    for (size_t t = 0; t < drawn.size(); ++t) {
        EXPECT_EQ(errors[t], "") << "thread " << t;
        EXPECT_TRUE(std::is_sorted(drawn[t].begin(), drawn[t].end())) << "thread " << t;
        all.insert(all.end(), drawn[t].begin(), drawn[t].end());
    }
    std::sort(all.begin(), all.end());
    std::vector<int64_t> expected(drawn.size() * kDraws);
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = kFirst + static_cast<int64_t>(i);
    }
    EXPECT_EQ(all, expected);
    // Another counter starts at its own first value; the first one goes on where it was; the last value
    // of all is never drawn, as from a records file.
    const struct {
        const char* counter;
        int64_t first;
        std::optional<int64_t> value;
    } cases[] = {
        {"other", 7, 7},
        {"other", 1, 8},
        {"fm220", 1, kFirst + static_cast<int64_t>(expected.size())},
        {"end", INT64_MAX - 1, INT64_MAX - 1},
        {"end", 1, std::nullopt},
        {"beyond", INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        const SerialDraw draw = stations[1]->DrawSerial(c.counter, c.first);
        EXPECT_EQ(draw.value, c.value) << c.counter;
        EXPECT_EQ(draw.error.empty(), c.value.has_value()) << draw.error;
    }
}

TEST_F(PgRecordStoreTest, PasswordLoginWorksAndThePasswordIsNeverShown) {
    const std::string where = "/" + m_database + "?" + m_server->HostParameter();
    const struct {
        std::string url;
        std::string shown;
        const char* refusal;  // null when the store opens
    } cases[] = {
        {Url(), Shown(), nullptr},
        {"postgres://station@" + where + "&password=" + PgServer::kStationPasswordInUrl,
         "postgres://station@" + where, nullptr},
        {"postgresql://station:Wr0ng%3Apass@" + where, Shown(), "password authentication failed"},
        // Without a password the server asks for one: it does not trust the station.
        {"postgresql://station@" + where, Shown(), "no password supplied"},
        {"postgresql://station:Wr0ng%3Apass%zz@" + where, Shown(), "cannot be read"},
    };
    for (const auto& c : cases) {
        std::string error = "untouched";
        std::unique_ptr<RecordStore> store = OpenPgRecordStore(c.url, &error);
        ExpectNoPassword(error);
        if (c.refusal != nullptr) {
            EXPECT_EQ(store, nullptr) << c.url;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_NE(error.find(c.shown), std::string::npos) << error;
            continue;
        }
        ASSERT_NE(store, nullptr) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(store->Where(), c.shown);
        ExpectNoPassword(store->Where());
        EXPECT_TRUE(store->Save(samples::FullRun()).ok);
        EXPECT_TRUE(store->DrawSerial("fm220", 1).value.has_value());
    }
    // What is no postgresql:// URL is not tried, nor shown.
    std::string error;
    EXPECT_EQ(OpenPgRecordStore(std::string("host=/tmp password=") + PgServer::kStationPassword, &error),
              nullptr);
    EXPECT_EQ(error, "the records server is named by a postgresql:// URL");
}

TEST_F(PgRecordStoreTest, ServerThatWentAwayIsReachedAgainWhenItIsBack) {
    std::unique_ptr<RecordStore> store = Open();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Save(samples::FullRun("run-1", 1000)).ok);

    ASSERT_TRUE(m_server->Stop()) << m_server->Error();
    const StoreResult refused = store->Save(samples::FullRun("run-2", 2000));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.unreachable);
    EXPECT_EQ(refused.error.rfind("cannot reach the records server " + Shown() + ": ", 0), 0u)
        << refused.error;
    const SerialDraw draw = store->DrawSerial("fm220", 1);
    EXPECT_FALSE(draw.value.has_value());
    EXPECT_EQ(draw.error.rfind("cannot reach the records server " + Shown() + ": ", 0), 0u) << draw.error;
    std::string error;
    EXPECT_TRUE(store->Runs(INT64_MIN, INT64_MAX, &error).empty());
    EXPECT_NE(error.find("cannot reach"), std::string::npos) << error;
    for (const std::string& text : {refused.error, draw.error, error}) {
        ExpectNoPassword(text);
    }

    // Back: the broken connection is made again.
    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    const StoreResult saved = store->Save(samples::FullRun("run-2", 2000));
    EXPECT_TRUE(saved.ok) << saved.error;
    // Away and back between two uses, which the connection shows only once its input is read.
    ASSERT_TRUE(m_server->Stop()) << m_server->Error();
    ASSERT_TRUE(m_server->Start()) << m_server->Error();
    const StoreResult again = store->Save(samples::FullRun("run-3", 3000));
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(store->DrawSerial("fm220", 1).value, std::optional<int64_t>(1));
    EXPECT_EQ(AllRuns(*store).size(), 3u);
}

}  // namespace
