#pragma once
#include "operations/Outcome.h"
#include "station/StepRun.h"

// The steps of each kind; each fills in the outcome, message and measurements of the record it is given,
// which starts as a pass with no message.

void RunDeviceInfoStep(StepContext& context, const PlanStep& step, StepRecord& record);
void RunFirmwareStep(StepContext& context, const PlanStep& step, StepRecord& record);
void RunParametersStep(StepContext& context, const PlanStep& step, StepRecord& record);
void RunSerialNumberStep(StepContext& context, const PlanStep& step, StepRecord& record);
void RunImageStep(StepContext& context, const PlanStep& step, StepRecord& record);
void RunSmokeStep(StepContext& context, const PlanStep& step, StepRecord& record);
void RunRestoreStep(StepContext& context, const PlanStep& step, StepRecord& record);

// Takes an operation's outcome as the step's: a success passes (its text kept as the message), the
// module's refusal or an operation's own no fails, a failed link or a stop errors. False when it did not
// pass.
bool TakeOutcome(StepRecord& record, const Outcome& outcome);
// Ends the step as failed or errored with the message.
void FailStep(StepRecord& record, const std::string& message);
void ErrorStep(StepRecord& record, const std::string& message);

// A measured number with its limits; a failed one fails the step (whose message names it).
void MeasureNumber(StepRecord& record, const std::string& name, double value, const std::string& unit,
                   const Limits& limits);
// A measured text against a pattern (empty: any).
void MeasureText(StepRecord& record, const std::string& name, const std::string& value,
                 const std::string& pattern);
