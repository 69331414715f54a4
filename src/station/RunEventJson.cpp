/*
 * Turns one run event into the JSON lines of an event stream. RunEventArtifacts picks the
 * artifacts for the event's kind, then wraps each one in a line carrying a running sequence
 * number, a UTC timestamp, the port and, when the event has a run, its id. Step starts and ends
 * become testStepArtifact objects, RecordKept becomes none, and every other kind becomes one
 * testRunArtifact. The caller's sequence counter advances once per line written, so the numbers
 * stay consecutive across calls.
 */
#include "station/RunEventJson.h"

#include <ctime>

using Json = nlohmann::ordered_json;

namespace {

// Whole seconds go through gmtime_r and the milliseconds are appended: 1500 gives
// "1970-01-01T00:00:01.500Z".
std::string IsoTime(int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
    char millis[8];
    std::snprintf(millis, sizeof(millis), ".%03dZ", static_cast<int>((ms % 1000 + 1000) % 1000));
    return std::string(text, length) + millis;
}

// Pass and Fail both mean the step ran to completion; which of the two it was goes in StepResult.
// The return after the switch covers a value outside the enum.
const char* StepStatus(StepOutcome outcome) {
    switch (outcome) {
        case StepOutcome::Pass:
        case StepOutcome::Fail:
            return "COMPLETE";
        case StepOutcome::Error:
            return "ERROR";
        case StepOutcome::Skipped:
            return "SKIP";
    }
    return "ERROR";
}

// Error and Skipped both map to NOT_APPLICABLE.
const char* StepResult(StepOutcome outcome) {
    return outcome == StepOutcome::Pass ? "PASS" : outcome == StepOutcome::Fail ? "FAIL" : "NOT_APPLICABLE";
}

// "value" holds the number when there is one, otherwise the text. A validator is added only for
// each limit that is set and for a non-empty pattern, so "validators" may be an empty array.
Json MeasurementJson(const Measurement& m) {
    Json json;
    json["name"] = m.name;
    if (m.number) {
        json["value"] = *m.number;
    } else {
        json["value"] = m.text;
    }
    json["unit"] = m.unit;
    Json validators = Json::array();
    if (m.low) {
        validators.push_back({{"type", "GREATER_THAN_OR_EQUAL"}, {"value", *m.low}});
    }
    if (m.high) {
        validators.push_back({{"type", "LESS_THAN_OR_EQUAL"}, {"value", *m.high}});
    }
    if (!m.pattern.empty()) {
        validators.push_back({{"type", "REGEX_MATCH"}, {"value", m.pattern}});
    }
    json["validators"] = validators;
    json["passed"] = m.passed;
    return json;
}

Json RunArtifact(const RunEvent& event) {
    // A run-level event without a run becomes an INFO log of its text, whatever its kind.
    if (event.run == nullptr) {
        return {{"log", {{"severity", "INFO"}, {"message", event.text}}}};
    }
    const RunRecord& run = *event.run;
    switch (event.kind) {
        case RunEventKind::RunStart:
            return {{"testRunStart",
                     {{"name", run.planName},
                      {"planSha256", run.planSha256},
                      {"station", run.station},
                      {"operator", run.operatorName},
                      {"batch", run.batch},
                      {"dutInfo", {{"serialNumber", run.moduleSerial}, {"deviceInfo", run.deviceInfo}}}}}};
        case RunEventKind::RunEnd: {
            // Only Pass and Fail count as COMPLETE. "outcome" keeps the exact outcome name next to
            // the coarser status and result.
            const bool complete = run.outcome == RunOutcome::Pass || run.outcome == RunOutcome::Fail;
            Json end = {{"status", complete ? "COMPLETE" : "ERROR"},
                        {"result", run.outcome == RunOutcome::Pass   ? "PASS"
                                   : run.outcome == RunOutcome::Fail ? "FAIL"
                                                                     : "NOT_APPLICABLE"},
                        {"outcome", RunOutcomeName(run.outcome)},
                        {"serialNumber", run.moduleSerial}};
            if (!run.capture.empty()) {
                end["capture"] = run.capture;
            }
            if (!run.captureFailure.empty()) {
                end["captureFailure"] = run.captureFailure;
            }
            return {{"testRunEnd", end}};
        }
        case RunEventKind::RecordFailed:
            return {{"error", {{"symptom", "record-not-kept"}, {"message", event.text}}}};
        case RunEventKind::RecordWaiting:
            return {
                {"log",
                 {{"severity", "WARNING"}, {"message", "record waiting in the local spool: " + event.text}}}};
        default:
            return {{"log", {{"severity", "INFO"}, {"message", event.text}}}};
    }
}

// The artifacts of a step's end: its measurements, then the end itself.
void StepEndArtifacts(const RunEvent& event, std::vector<Json>& artifacts) {
    // Dereferences event.step, so a StepEnd event needs one. The step id is the index as text, and
    // durationMs is end minus start: 1200 and 1750 give 550.
    const std::string id = std::to_string(event.stepIndex);
    for (const Measurement& m : event.step->measurements) {
        artifacts.push_back(
            {{"testStepArtifact", {{"testStepId", id}, {"measurement", MeasurementJson(m)}}}});
    }
    artifacts.push_back({{"testStepArtifact",
                          {{"testStepId", id},
                           {"testStepEnd",
                            {{"name", event.step->name},
                             {"status", StepStatus(event.step->outcome)},
                             {"result", StepResult(event.step->outcome)},
                             {"message", event.step->message},
                             {"durationMs", event.step->endMs - event.step->startMs}}}}}});
}

}  // namespace

// Every line of one event gets the same timestamp. RecordKept yields no lines and leaves
// `sequence` unchanged.
std::vector<Json> RunEventArtifacts(const RunEvent& event, int64_t& sequence, int64_t nowMs) {
    std::vector<Json> artifacts;
    switch (event.kind) {
        case RunEventKind::StepStart:
            artifacts.push_back({{"testStepArtifact",
                                  {{"testStepId", std::to_string(event.stepIndex)},
                                   {"testStepStart", {{"name", event.stepName}, {"of", event.stepCount}}}}}});
            break;
        case RunEventKind::StepEnd:
            StepEndArtifacts(event, artifacts);
            break;
        case RunEventKind::RecordKept:
            break;
        default:
            artifacts.push_back({{"testRunArtifact", RunArtifact(event)}});
            break;
    }
    std::vector<Json> lines;
    for (Json& artifact : artifacts) {
        Json line;
        line["sequenceNumber"] = sequence++;
        line["timestamp"] = IsoTime(nowMs);
        line["port"] = event.port;
        if (event.run != nullptr) {
            line["runId"] = event.run->id;
        }
        // The artifact's keys are copied after the common fields; ordered_json keeps insertion
        // order, so the common fields come first on each line.
        for (auto& [key, value] : artifact.items()) {
            line[key] = value;
        }
        lines.push_back(line);
    }
    return lines;
}
