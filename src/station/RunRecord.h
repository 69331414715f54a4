#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a station keeps of each run: the run, its steps and their measurements, each value with the limits
// it was judged by, so that a record reads without its plan.

// A step passed, failed (a measurement outside its limits, the module's refusal), errored (the link failed,
// a file was unusable) or was not run.
enum class StepOutcome { Pass, Fail, Error, Skipped };
// A run passed when every step it ran passed; failed on a failed step; errored on an error; was aborted by
// a stop.
enum class RunOutcome { Pass, Fail, Error, Aborted };

const char* StepOutcomeName(StepOutcome outcome);  // "pass", "fail", "error", "skipped"
const char* RunOutcomeName(RunOutcome outcome);    // "pass", "fail", "error", "aborted"
std::optional<StepOutcome> StepOutcomeOfName(const std::string& name);
std::optional<RunOutcome> RunOutcomeOfName(const std::string& name);

struct Measurement {
    std::string name;              // "mean_grey"
    std::optional<double> number;  // a measured number
    std::string text;              // a measured text, when there is no number ("2.90")
    std::string unit;              // "", "%", "ms", "grey"
    std::optional<double> low;     // the limits of a number
    std::optional<double> high;
    std::string pattern;  // the regex a text had to match; empty for none
    bool passed = true;
};

struct StepRecord {
    int index = 0;  // 0-based place in the plan
    std::string name;
    std::string kind;  // StepKindName
    StepOutcome outcome = StepOutcome::Pass;
    std::string message;  // why it failed or errored; what it did otherwise
    int64_t startMs = 0;  // Unix time in milliseconds
    int64_t endMs = 0;
    std::vector<Measurement> measurements;
};

struct RunRecord {
    std::string id;  // unique over every station: "<station>-<start ms>-<random>"
    std::string station;
    std::string operatorName;
    std::string batch;
    std::string planName;
    std::string planSha256;
    std::string port;  // the serial device or USB drive the module was on
    std::string moduleSerial;
    std::string deviceInfo;
    int64_t startMs = 0;
    int64_t endMs = 0;
    RunOutcome outcome = RunOutcome::Pass;
    std::vector<StepRecord> steps;
    // The run's capture file when the plan asks for one ("captures/<id>.pcapng"), and why it could not be
    // written whole when it could not. Told with the run's end; the record stores do not keep them.
    std::string capture;
    std::string captureFailure;
};
