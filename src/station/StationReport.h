#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "station/RunRecord.h"

// Figures of a period's runs: how many ended how, the first-pass yield of the modules, which steps fail
// and how long each step takes.

struct StepFailures {
    std::string step;  // the step's name
    size_t count = 0;  // its runs that failed or errored
};

// Durations of a step's runs (end less start; a step that was skipped does not count), by nearest rank:
// the smallest duration at least p% of them do not exceed.
struct StepTimes {
    std::string step;
    size_t count = 0;
    int64_t p50Ms = 0;
    int64_t p90Ms = 0;
    int64_t p99Ms = 0;
};

struct StationReport {
    size_t runs = 0;
    size_t passed = 0;
    size_t failed = 0;
    size_t errored = 0;
    size_t aborted = 0;
    // Modules by serial number; a run without one is a module of its own. A module passed first time
    // when the earliest of its runs in the period passed.
    size_t modules = 0;
    size_t firstPassModules = 0;
    std::optional<double> firstPassYield;      // firstPassModules / modules; nothing without modules
    std::vector<StepFailures> failuresByStep;  // most failures first, then by name
    std::vector<StepTimes> stepTimes;          // by name
};

StationReport MakeStationReport(const std::vector<RunRecord>& runs);

// The value at nearest rank p (0 < p <= 100) of sorted values; 0 for none.
int64_t NearestRank(const std::vector<int64_t>& sorted, int percent);

// The report as aligned tables of text, lines ended by '\n'.
std::string StationReportText(const StationReport& report);
// The report as one JSON object: "runs", "passed", ..., "first_pass_yield" (null without modules),
// "failures_by_step" [{"step", "failures"}], "step_times_ms" [{"step", "count", "p50", "p90", "p99"}].
nlohmann::ordered_json StationReportJson(const StationReport& report);
