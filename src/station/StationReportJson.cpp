// The report as one JSON object, for scripts.
#include "station/StationReport.h"

using Json = nlohmann::ordered_json;

// ordered_json keeps keys in insertion order, so the object lists them exactly as assigned here.
Json StationReportJson(const StationReport& report) {
    Json out = Json::object();
    out["runs"] = report.runs;
    out["passed"] = report.passed;
    out["failed"] = report.failed;
    out["errored"] = report.errored;
    out["aborted"] = report.aborted;
    out["modules"] = report.modules;
    out["first_pass_modules"] = report.firstPassModules;
    // An empty optional becomes JSON null rather than 0, so scripts can tell a report with no
    // modules from a yield of zero.
    out["first_pass_yield"] = report.firstPassYield ? Json(*report.firstPassYield) : Json(nullptr);
    Json failures = Json::array();
    for (const StepFailures& entry : report.failuresByStep) {
        // The key is "failures", not "count" as the field is named.
        failures.push_back(Json{{"step", entry.step}, {"failures", entry.count}});
    }
    out["failures_by_step"] = std::move(failures);
    Json times = Json::array();
    for (const StepTimes& entry : report.stepTimes) {
        times.push_back(Json{{"step", entry.step},
                             {"count", entry.count},
                             {"p50", entry.p50Ms},
                             {"p90", entry.p90Ms},
                             {"p99", entry.p99Ms}});
    }
    // Both arrays keep the report's own order: failures by count, then name, and times by name.
    out["step_times_ms"] = std::move(times);
    return out;
}
