/*
 * Converts RunRecord to and from nlohmann ordered_json, keeping members in the order they are
 * written. Writing nests steps and their measurements. Reading lets a missing member leave its
 * field's default but refuses a wrong type, and reports the first bad member with a path such as
 * "steps[2].measurements[0].unit: not a text". Each reader returns bool and fills a shared error
 * string, and the readers are chained with && so reading stops at the first failure.
 * RunRecordJsonText and RunRecordOfJsonText wrap the conversions for text.
 */
#include "station/RecordJson.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

using Json = nlohmann::ordered_json;

namespace {

Json OptionalNumber(const std::optional<double>& value) {
    // JSON has no inf or NaN, so those are written as null. Reading null back gives an empty
    // optional.
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

Json MeasurementToJson(const Measurement& m) {
    Json out = Json::object();
    out["name"] = m.name;
    out["number"] = OptionalNumber(m.number);
    out["text"] = m.text;
    out["unit"] = m.unit;
    out["low"] = OptionalNumber(m.low);
    out["high"] = OptionalNumber(m.high);
    out["pattern"] = m.pattern;
    out["passed"] = m.passed;
    return out;
}

Json StepToJson(const StepRecord& step) {
    Json out = Json::object();
    out["index"] = step.index;
    out["name"] = step.name;
    out["kind"] = step.kind;
    out["outcome"] = StepOutcomeName(step.outcome);
    out["message"] = step.message;
    out["start_ms"] = step.startMs;
    out["end_ms"] = step.endMs;
    Json measurements = Json::array();
    for (const Measurement& m : step.measurements) {
        measurements.push_back(MeasurementToJson(m));
    }
    out["measurements"] = std::move(measurements);
    return out;
}

// Readers of one member each: true when it is missing (the target keeps its default) or of the right
// type; otherwise false with `error` naming the member within `where`.
bool Wrong(const std::string& where, const char* key, const char* expected, std::string& error) {
    // Returning false lets callers write "return Wrong(...)" or end a || chain with it.
    error = where + key + ": not " + expected;
    return false;
}

bool ReadText(const Json& object, const char* key, std::string& target, const std::string& where,
              std::string& error) {
    const auto member = object.find(key);
    // A missing member leaves the target untouched.
    if (member == object.end()) {
        return true;
    }
    if (!member->is_string()) {
        return Wrong(where, key, "a text", error);
    }
    target = member->get<std::string>();
    return true;
}

bool ReadInteger(const Json& object, const char* key, int64_t& target, const std::string& where,
                 std::string& error) {
    const auto member = object.find(key);
    if (member == object.end()) {
        return true;
    }
    // Floats are refused. So is an unsigned value above INT64_MAX, such as 9223372036854775808,
    // which the parser holds as unsigned.
    if (!member->is_number_integer() ||
        (member->is_number_unsigned() && member->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))) {
        return Wrong(where, key, "a whole number", error);
    }
    target = member->get<int64_t>();
    return true;
}

bool ReadNumber(const Json& object, const char* key, std::optional<double>& target, const std::string& where,
                std::string& error) {
    const auto member = object.find(key);
    // Unlike the other readers, a missing or null member resets the target to nothing. Integers
    // are accepted and converted to double.
    if (member == object.end() || member->is_null()) {
        target.reset();
        return true;
    }
    if (!member->is_number()) {
        return Wrong(where, key, "a number or null", error);
    }
    target = member->get<double>();
    return true;
}

bool ReadFlag(const Json& object, const char* key, bool& target, const std::string& where,
              std::string& error) {
    const auto member = object.find(key);
    if (member == object.end()) {
        return true;
    }
    if (!member->is_boolean()) {
        return Wrong(where, key, "true or false", error);
    }
    target = member->get<bool>();
    return true;
}

// The array member, or null when it is missing; false when it is something else.
bool FindArray(const Json& object, const char* key, const Json*& array, const std::string& where,
               std::string& error) {
    const auto member = object.find(key);
    array = member == object.end() ? nullptr : &*member;
    // A missing member or an array gives true; anything else falls through to Wrong and gives
    // false.
    return array == nullptr || array->is_array() || Wrong(where, key, "an array", error);
}

bool MeasurementFromJson(const Json& value, Measurement& m, const std::string& where, std::string& error) {
    if (!value.is_object()) {
        error = where + ": not an object";
        return false;
    }
    // The trailing dot joins member names onto the path, as in "steps[0].measurements[1].name".
    const std::string at = where + ".";
    return ReadText(value, "name", m.name, at, error) && ReadNumber(value, "number", m.number, at, error) &&
           ReadText(value, "text", m.text, at, error) && ReadText(value, "unit", m.unit, at, error) &&
           ReadNumber(value, "low", m.low, at, error) && ReadNumber(value, "high", m.high, at, error) &&
           ReadText(value, "pattern", m.pattern, at, error) && ReadFlag(value, "passed", m.passed, at, error);
}

bool StepOutcomeFromJson(const Json& value, StepOutcome& outcome, const std::string& at, std::string& error) {
    // The search starts from the current outcome's name, so a missing "outcome" keeps it. A name
    // that is given must be one StepOutcomeOfName knows.
    std::string name = StepOutcomeName(outcome);
    if (!ReadText(value, "outcome", name, at, error)) {
        return false;
    }
    const std::optional<StepOutcome> known = StepOutcomeOfName(name);
    if (!known) {
        error = at + "outcome: unknown outcome \"" + name + "\"";
        return false;
    }
    outcome = *known;
    return true;
}

bool StepFromJson(const Json& value, StepRecord& step, const std::string& where, std::string& error) {
    if (!value.is_object()) {
        error = where + ": not an object";
        return false;
    }
    const std::string at = where + ".";
    // The index is read as int64_t and then range-checked for int: 3000000000 gives "index: not an
    // index".
    int64_t index = step.index;
    const Json* measurements = nullptr;
    if (!ReadInteger(value, "index", index, at, error) || !ReadText(value, "name", step.name, at, error) ||
        !ReadText(value, "kind", step.kind, at, error) ||
        !StepOutcomeFromJson(value, step.outcome, at, error) ||
        !ReadText(value, "message", step.message, at, error) ||
        !ReadInteger(value, "start_ms", step.startMs, at, error) ||
        !ReadInteger(value, "end_ms", step.endMs, at, error) ||
        !FindArray(value, "measurements", measurements, at, error)) {
        return false;
    }
    if (index < INT_MIN || index > INT_MAX) {
        return Wrong(at, "index", "an index", error);
    }
    step.index = static_cast<int>(index);
    // Measurements are appended to whatever the step already holds.
    for (size_t i = 0; measurements != nullptr && i < measurements->size(); ++i) {
        Measurement m;
        if (!MeasurementFromJson((*measurements)[i], m, at + "measurements[" + std::to_string(i) + "]",
                                 error)) {
            return false;
        }
        step.measurements.push_back(std::move(m));
    }
    return true;
}

bool RunFieldsFromJson(const Json& value, RunRecord& run, std::string& error) {
    // keys and texts are parallel arrays and must stay in the same order. The empty where makes
    // messages bare key names such as "batch: not a text".
    const char* keys[] = {"id",          "station", "operator",      "batch",      "plan_name",
                          "plan_sha256", "port",    "module_serial", "device_info"};
    std::string* texts[] = {&run.id,         &run.station, &run.operatorName, &run.batch,     &run.planName,
                            &run.planSha256, &run.port,    &run.moduleSerial, &run.deviceInfo};
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (!ReadText(value, keys[i], *texts[i], "", error)) {
            return false;
        }
    }
    // The id is required: a missing id and an empty one are refused alike.
    if (run.id.empty()) {
        error = "id: missing";
        return false;
    }
    // Unlike a step's outcome, a run's outcome is required. Missing, not a string and unknown all
    // get the same message.
    const auto outcome = value.find("outcome");
    const std::optional<RunOutcome> known = outcome != value.end() && outcome->is_string()
                                                ? RunOutcomeOfName(outcome->get<std::string>())
                                                : std::nullopt;
    if (!known) {
        error = "outcome: not the outcome of a run";
        return false;
    }
    run.outcome = *known;
    // The times are optional and keep their defaults when missing.
    return ReadInteger(value, "start_ms", run.startMs, "", error) &&
           ReadInteger(value, "end_ms", run.endMs, "", error);
}

}  // namespace

Json RunRecordToJson(const RunRecord& run) {
    Json out = Json::object();
    out["id"] = run.id;
    out["station"] = run.station;
    out["operator"] = run.operatorName;
    out["batch"] = run.batch;
    out["plan_name"] = run.planName;
    out["plan_sha256"] = run.planSha256;
    out["port"] = run.port;
    out["module_serial"] = run.moduleSerial;
    out["device_info"] = run.deviceInfo;
    out["start_ms"] = run.startMs;
    out["end_ms"] = run.endMs;
    out["outcome"] = RunOutcomeName(run.outcome);
    Json steps = Json::array();
    for (const StepRecord& step : run.steps) {
        steps.push_back(StepToJson(step));
    }
    out["steps"] = std::move(steps);
    return out;
}

std::optional<RunRecord> RunRecordFromJson(const Json& value, std::string* error) {
    std::string failure;
    RunRecord run;
    const Json* steps = nullptr;
    bool ok = value.is_object();
    if (!ok) {
        failure = "not an object";
    }
    // Each part runs only if everything before it succeeded, and failure keeps the first message.
    ok = ok && RunFieldsFromJson(value, run, failure) && FindArray(value, "steps", steps, "", failure);
    // The loop stops after the first step that fails, and failure carries that step's path.
    for (size_t i = 0; ok && steps != nullptr && i < steps->size(); ++i) {
        StepRecord step;
        ok = StepFromJson((*steps)[i], step, "steps[" + std::to_string(i) + "]", failure);
        run.steps.push_back(std::move(step));
    }
    // On success the caller's error is set to the empty failure.
    if (error != nullptr) {
        *error = failure;
    }
    return ok ? std::optional<RunRecord>(std::move(run)) : std::nullopt;
}

std::string RunRecordJsonText(const RunRecord& run) {
    // dump(-1) writes compact output with no line breaks, which keeps one run per line in JSON
    // lines. The replace handler substitutes invalid UTF-8 rather than throwing.
    return RunRecordToJson(run).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RunRecord> RunRecordOfJsonText(const std::string& text, std::string* error) {
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        if (error != nullptr) {
            *error = "not JSON";
        }
        return std::nullopt;
    }
    return RunRecordFromJson(value, error);
}
