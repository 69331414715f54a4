/*
 * Builds sample measurements, steps and runs for the record tests, and compares two runs field by
 * field with gtest expectations. Number and Text make the two kinds of measurement, Step wraps
 * them in a step record, and FullRun puts three steps into a run whose texts hold commas, quotes,
 * line breaks and non-ASCII letters. ExpectSameRun walks down through ExpectSameStep to
 * ExpectSameMeasurement, so a mismatch is reported at the field where it occurs.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/RunRecord.h"

// Runs as a station keeps them, for the tests of the records: every field set, texts of every kind.
namespace samples {

// Every number measurement gets the unit grey; its text and pattern stay as a default Measurement
// holds them.
inline Measurement Number(const std::string& name, double value, std::optional<double> low,
                          std::optional<double> high, bool passed = true) {
    Measurement m;
    m.name = name;
    m.number = value;
    m.unit = "grey";
    m.low = low;
    m.high = high;
    m.passed = passed;
    return m;
}

inline Measurement Text(const std::string& name, const std::string& text, const std::string& pattern,
                        bool passed = true) {
    Measurement m;
    m.name = name;
    m.text = text;
    m.pattern = pattern;
    m.passed = passed;
    return m;
}

// The kind repeats the name, and the message is the outcome's name, then " at ", then the name;
// for example Skipped and smoke give "skipped at smoke".
inline StepRecord Step(int index, const std::string& name, StepOutcome outcome, int64_t startMs,
                       int64_t endMs, std::vector<Measurement> measurements = {}) {
    StepRecord step;
    step.index = index;
    step.name = name;
    step.kind = name;
    step.outcome = outcome;
    step.message = std::string(StepOutcomeName(outcome)) + " at " + name;
    step.startMs = startMs;
    step.endMs = endMs;
    step.measurements = std::move(measurements);
    return step;
}

// A run with every field set: unicode, quotes, commas and line breaks in its texts; numbers large and
// small, limits open on either side, a text measurement, a step without measurements.
inline RunRecord FullRun(const std::string& id = "line-3-1765848000123-a1b2",
                         int64_t startMs = 1765848000123) {
    RunRecord run;
    run.id = id;
    run.station = "line-3";
    run.operatorName = "Zoë \"Z\" Ångström, 王";
    run.batch = "B-2026-12\nsecond line";
    run.planName = "fm-220 final";
    // Sixty-four hex characters, the length of a SHA-256 digest written in hex.
    run.planSha256 = std::string(64, 'e');
    run.port = "/dev/ttyUSB0";
    run.moduleSerial = "FM220-000042";
    run.deviceInfo = "FM220 v2.90, 3000 templates; \"quoted\"\r\nend";
    run.startMs = startMs;
    // The run ends 4321 ms after it starts, later than its last step, which ends at startMs +
    // 2000.
    run.endMs = startMs + 4321;
    // The run outcome is set directly, not derived from the step outcomes.
    run.outcome = RunOutcome::Fail;
    run.steps.push_back(Step(0, "device-info", StepOutcome::Pass, startMs, startMs + 120,
                             {Text("version", "2.90", "^2\\.9[0-9]$"), Text("info", "", "")}));
    run.steps.push_back(Step(1, "image", StepOutcome::Fail, startMs + 120, startMs + 2000,
                             {Number("mean_grey", 131.25, 60.0, 200.0),
                              Number("grey_spread", -0.000123456789012345, std::nullopt, 3.5e300, false),
                              Number("coverage", 1e-300, 0.5, std::nullopt, false),
                              Number("count", 9007199254740992.0, std::nullopt, std::nullopt)}));
    // A step whose start and end times are equal and which has no measurements.
    run.steps.push_back(Step(2, "smoke", StepOutcome::Skipped, startMs + 2000, startMs + 2000));
    return run;
}

inline void ExpectSameMeasurement(const Measurement& a, const Measurement& b) {
    EXPECT_EQ(a.name, b.name);
    // The optional values are compared with ==, so two absent values match, and a present value
    // must be exactly equal.
    EXPECT_EQ(a.number, b.number) << a.name;
    EXPECT_EQ(a.text, b.text) << a.name;
    EXPECT_EQ(a.unit, b.unit) << a.name;
    EXPECT_EQ(a.low, b.low) << a.name;
    EXPECT_EQ(a.high, b.high) << a.name;
    EXPECT_EQ(a.pattern, b.pattern) << a.name;
    EXPECT_EQ(a.passed, b.passed) << a.name;
}

inline void ExpectSameStep(const StepRecord& a, const StepRecord& b) {
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.outcome, b.outcome) << a.name;
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.startMs, b.startMs);
    EXPECT_EQ(a.endMs, b.endMs);
    // ASSERT_EQ in a void helper returns only from the helper; the calling test goes on with its
    // other checks.
    ASSERT_EQ(a.measurements.size(), b.measurements.size()) << a.name;
    for (size_t i = 0; i < a.measurements.size(); ++i) {
        ExpectSameMeasurement(a.measurements[i], b.measurements[i]);
    }
}

// Every field of the two runs, each named in a failure.
inline void ExpectSameRun(const RunRecord& a, const RunRecord& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.station, b.station);
    EXPECT_EQ(a.operatorName, b.operatorName);
    EXPECT_EQ(a.batch, b.batch);
    EXPECT_EQ(a.planName, b.planName);
    EXPECT_EQ(a.planSha256, b.planSha256);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.moduleSerial, b.moduleSerial);
    EXPECT_EQ(a.deviceInfo, b.deviceInfo);
    EXPECT_EQ(a.startMs, b.startMs);
    EXPECT_EQ(a.endMs, b.endMs);
    EXPECT_EQ(a.outcome, b.outcome);
    ASSERT_EQ(a.steps.size(), b.steps.size());
    for (size_t i = 0; i < a.steps.size(); ++i) {
        ExpectSameStep(a.steps[i], b.steps[i]);
    }
}

}  // namespace samples
