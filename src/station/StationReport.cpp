/*
 * Builds a StationReport from run records in three passes, and each pass fills its own fields. The
 * first counts outcomes, the second finds each module's first run for the first-pass yield, and
 * the third gathers step failures and durations by step name. NearestRank picks the percentiles
 * from each step's sorted durations.
 */
#include "station/StationReport.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// A module: by its serial number, or by the run's id when the run has none.
using ModuleKey = std::pair<bool, std::string>;

// The leading bool keeps a run without a serial from ever sharing a key with a serial-numbered
// module, even when its id equals some serial.
ModuleKey ModuleOf(const RunRecord& run) {
    return run.moduleSerial.empty() ? ModuleKey(false, run.id) : ModuleKey(true, run.moduleSerial);
}

void CountOutcomes(const std::vector<RunRecord>& runs, StationReport& report) {
    report.runs = runs.size();
    for (const RunRecord& run : runs) {
        switch (run.outcome) {
            case RunOutcome::Pass:
                ++report.passed;
                break;
            case RunOutcome::Fail:
                ++report.failed;
                break;
            case RunOutcome::Error:
                ++report.errored;
                break;
            case RunOutcome::Aborted:
                ++report.aborted;
                break;
        }
    }
}

void CountFirstPasses(const std::vector<RunRecord>& runs, StationReport& report) {
    // Each module's earliest run, by start and then id, whatever order the runs came in.
    std::map<ModuleKey, const RunRecord*> first;
    for (const RunRecord& run : runs) {
        // operator[] inserts null for a module not seen yet, so the first run found for it always
        // fills the slot.
        const RunRecord*& earliest = first[ModuleOf(run)];
        if (earliest == nullptr ||
            std::make_pair(run.startMs, run.id) < std::make_pair(earliest->startMs, earliest->id)) {
            earliest = &run;
        }
    }
    report.modules = first.size();
    for (const auto& [module, run] : first) {
        report.firstPassModules += run->outcome == RunOutcome::Pass ? 1 : 0;
    }
    if (report.modules > 0) {
        report.firstPassYield =
            static_cast<double>(report.firstPassModules) / static_cast<double>(report.modules);
    }
}

void CountSteps(const std::vector<RunRecord>& runs, StationReport& report) {
    std::map<std::string, size_t> failures;
    std::map<std::string, std::vector<int64_t>> durations;
    for (const RunRecord& run : runs) {
        for (const StepRecord& step : run.steps) {
            if (step.outcome == StepOutcome::Fail || step.outcome == StepOutcome::Error) {
                ++failures[step.name];
            }
            if (step.outcome != StepOutcome::Skipped) {
                // A clock set back while the step ran counts as no time rather than a negative one.
                durations[step.name].push_back(std::max<int64_t>(0, step.endMs - step.startMs));
            }
        }
    }
    for (const auto& [step, count] : failures) {
        report.failuresByStep.push_back({step, count});
    }
    // The map leaves failures in name order. The stable sort by count, descending, keeps that
    // order among equal counts, which gives most failures first, then by name.
    std::stable_sort(report.failuresByStep.begin(), report.failuresByStep.end(),
                     [](const StepFailures& a, const StepFailures& b) { return a.count > b.count; });
    for (auto& [step, times] : durations) {
        std::sort(times.begin(), times.end());
        report.stepTimes.push_back(
            {step, times.size(), NearestRank(times, 50), NearestRank(times, 90), NearestRank(times, 99)});
    }
}

}  // namespace

int64_t NearestRank(const std::vector<int64_t>& sorted, int percent) {
    if (sorted.empty()) {
        return 0;
    }
    // The rank is ceil(p/100 * n), at least 1.
    const size_t rank = (static_cast<size_t>(percent) * sorted.size() + 99) / 100;
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

StationReport MakeStationReport(const std::vector<RunRecord>& runs) {
    StationReport report;
    CountOutcomes(runs, report);
    CountFirstPasses(runs, report);
    CountSteps(runs, report);
    return report;
}
