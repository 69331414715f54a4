// The station at full load, on paced simulated modules at 115200:
//   station_parallel_ratio   one plan (parameters, serial number, image, enroll-verify-delete, restore 50
//                            templates) on 8 modules at once, the wall time over one module's alone, both
//                            with records in SQLite; 1.00 means 8 modules cost no more time than one
//   station_record_overhead  the run on 8 modules with records in SQLite over the same run with none kept
// Medians of three rounds, each running the three cases in turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "StationBench.h"
#include "station/SqliteRecordStore.h"
#include "station/Station.h"

namespace {

using namespace station_bench;
using Clock = std::chrono::steady_clock;

constexpr int kModules = 8;
constexpr int kRounds = 3;

struct Module {
    SimModule module;
    SimSerialEndpoint endpoint{module};
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds of one station run over the first `count` modules; negative when a run did not pass.
double RunOn(const std::vector<std::unique_ptr<Module>>& modules, int count, const Plan& plan,
             RecordStore& records) {
    StationOptions options;
    for (int i = 0; i < count; ++i) {
        options.ports.push_back({modules[static_cast<size_t>(i)]->endpoint.DevicePath(), false});
    }
    NoEvents events;
    options.plan = &plan;
    options.setup.station = "bench";
    options.records = &records;
    options.events = &events;
    const auto start = Clock::now();
    const StationSummary summary = RunStation(options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (summary.passed != count) {
        for (const RunRecord& run : summary.runs) {
            for (const StepRecord& step : run.steps) {
                if (step.outcome != StepOutcome::Pass) {
                    std::fprintf(stderr, "station: %s: %s: %s\n", run.port.c_str(), step.name.c_str(),
                                 step.message.c_str());
                }
            }
        }
        return -1;
    }
    return seconds;
}

}  // namespace

int main() {
    const TempFolder folder("whorlix-bench-station");
    const std::string backup = folder / "site.fpdb";
    if (!WriteSiteBackup(backup)) {
        std::fprintf(stderr, "station: cannot write the site's backup\n");
        return 1;
    }
    std::vector<std::unique_ptr<Module>> modules;
    SimSerialOptions paced;
    paced.pace = true;
    for (int i = 0; i < kModules; ++i) {
        modules.push_back(std::make_unique<Module>());
        PrepareModule(modules.back()->module);
        if (modules.back()->endpoint.Start(paced) != 0) {
            std::fprintf(stderr, "station: cannot start simulated module %d\n", i);
            return 1;
        }
    }
    const Plan plan = BenchPlan(backup, modules[0]->module.DeviceId());
    std::string error;
    const std::unique_ptr<RecordStore> sqlite = OpenSqliteRecordStore(folder / "records.sqlite", &error);
    if (sqlite == nullptr) {
        std::fprintf(stderr, "station: %s\n", error.c_str());
        return 1;
    }
    NoRecords none;
    std::vector<double> parallel;
    std::vector<double> overhead;
    for (int round = 0; round < kRounds; ++round) {
        const double alone = RunOn(modules, 1, plan, *sqlite);
        const double together = RunOn(modules, kModules, plan, *sqlite);
        const double unrecorded = RunOn(modules, kModules, plan, none);
        if (alone <= 0 || together <= 0 || unrecorded <= 0) {
            std::fprintf(stderr, "station: a run did not pass in round %d\n", round);
            return 1;
        }
        std::fprintf(stderr, "station: round %d: one %.3f s, eight %.3f s, eight unrecorded %.3f s\n", round,
                     alone, together, unrecorded);
        parallel.push_back(together / alone);
        overhead.push_back(together / unrecorded);
    }
    std::printf("station_parallel_ratio: %.3f\n", Median(parallel));
    std::printf("station_record_overhead: %.3f\n", Median(overhead));
    return 0;
}
