/*
 * Runs one plan step against a module and records the result. RunStep stamps wall-clock start and
 * end times around a dispatch on the step's kind. Each step function reports into the same
 * StepRecord through TakeOutcome, FailStep, ErrorStep and the Measure functions. Error outranks
 * Fail: once a record is an error, a later failure changes its message but not its outcome.
 */
#include "station/StepRun.h"

#include <chrono>
#include <cstdio>

#include "operations/Database.h"
#include "operations/Device.h"
#include "protocol/Commands.h"
#include "station/PatternMatch.h"
#include "station/Steps.h"

// This is system clock time, not steady time, so it moves back when the clock is set. The report
// clamps such durations to zero.
int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool TakeOutcome(StepRecord& record, const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Succeeded:
            // A message the step has already set, such as a measurement's failure, is kept over
            // the success text.
            if (record.message.empty()) {
                record.message = outcome.text;
            }
            return true;
        // A module refusing or declining is the module failing. Stopped and link failures are
        // errors of the run.
        case OutcomeKind::Refused:
        case OutcomeKind::Declined:
            FailStep(record, outcome.text);
            return false;
        case OutcomeKind::Stopped:
            ErrorStep(record, outcome.text.empty() ? "stopped" : outcome.text);
            return false;
        case OutcomeKind::LinkFailed:
            ErrorStep(record, outcome.text.empty() ? "the link failed" : outcome.text);
            return false;
    }
    // Any outcome kind outside the cases counts as not succeeded and leaves the record unchanged.
    return false;
}

void FailStep(StepRecord& record, const std::string& message) {
    // An error is never downgraded to a failure; only the message is replaced.
    if (record.outcome != StepOutcome::Error) {
        record.outcome = StepOutcome::Fail;
    }
    record.message = message;
}

void ErrorStep(StepRecord& record, const std::string& message) {
    record.outcome = StepOutcome::Error;
    record.message = message;
}

namespace {

std::string NumberText(double value) {
    char text[32];
    // %g drops trailing zeros: 2.50 prints as "2.5".
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string LimitsText(const Limits& limits) {
    if (limits.low && limits.high) {
        return NumberText(*limits.low) + " to " + NumberText(*limits.high);
    }
    // With both limits set the text reads "3 to 5". With only a low limit it reads "at least 3";
    // otherwise it reads "at most 5".
    return limits.low ? "at least " + NumberText(*limits.low) : "at most " + NumberText(*limits.high);
}

}  // namespace

void MeasureNumber(StepRecord& record, const std::string& name, double value, const std::string& unit,
                   const Limits& limits) {
    Measurement m;
    m.name = name;
    m.number = value;
    m.unit = unit;
    m.low = limits.low;
    m.high = limits.high;
    // The measurement is recorded whether it passed or not. A value of 5.5 with limits 3 to 5
    // fails the step with the message "voltage 5.5 is outside 3 to 5".
    m.passed = limits.Holds(value);
    record.measurements.push_back(m);
    if (!m.passed) {
        FailStep(record, name + " " + NumberText(value) + " is outside " + LimitsText(limits));
    }
}

void MeasureText(StepRecord& record, const std::string& name, const std::string& value,
                 const std::string& pattern) {
    Measurement m;
    m.name = name;
    m.text = value;
    m.pattern = pattern;
    // An empty pattern always passes. A PatternFound result with no value counts as no match.
    m.passed = pattern.empty() || PatternFound(value, pattern).value_or(false);
    record.measurements.push_back(m);
    if (!m.passed) {
        FailStep(record, name + " \"" + value + "\" does not match " + pattern);
    }
}

namespace {

void RunAdjustSensorStep(StepContext& context, StepRecord& record) {
    TakeOutcome(record, AdjustSensor(context.link, context.sink));
}

void RunEmptyDatabaseStep(StepContext& context, StepRecord& record) {
    const DeleteOutcome deleted = DeleteAll(context.link);
    // A module with no template is as empty as the step wants it.
    if (deleted.kind == OutcomeKind::Refused && deleted.result == ERR_ALL_TMPL_EMPTY) {
        record.message = "already empty";
        return;
    }
    TakeOutcome(record, deleted);
}

void RunStandbyStep(StepContext& context, StepRecord& record) {
    TakeOutcome(record, EnterStandby(context.link));
}

void RunStepOfKind(StepContext& context, const PlanStep& step, StepRecord& record) {
    switch (step.kind) {
        case StepKind::DeviceInfo:
            return RunDeviceInfoStep(context, step, record);
        case StepKind::Firmware:
            return RunFirmwareStep(context, step, record);
        case StepKind::Parameters:
            return RunParametersStep(context, step, record);
        case StepKind::SerialNumber:
            return RunSerialNumberStep(context, step, record);
        case StepKind::AdjustSensor:
            return RunAdjustSensorStep(context, record);
        case StepKind::Image:
            return RunImageStep(context, step, record);
        case StepKind::Smoke:
            return RunSmokeStep(context, step, record);
        case StepKind::Restore:
            return RunRestoreStep(context, step, record);
        case StepKind::EmptyDatabase:
            return RunEmptyDatabaseStep(context, record);
        case StepKind::Standby:
            return RunStandbyStep(context, record);
    }
}

}  // namespace

StepRecord RunStep(StepContext& context, const PlanStep& step, int index) {
    StepRecord record;
    record.index = index;
    // An unnamed step is recorded under its kind's name.
    record.name = step.name.empty() ? StepKindName(step.kind) : step.name;
    record.kind = StepKindName(step.kind);
    record.startMs = WallClockMs();
    // A step reached after the stop is recorded as the error "stopped" and never sends anything to
    // the module.
    if (context.cancel.Requested()) {
        ErrorStep(record, "stopped");
    } else {
        RunStepOfKind(context, step, record);
    }
    record.endMs = WallClockMs();
    return record;
}
