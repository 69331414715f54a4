#pragma once
#include <string>

#include "operations/Cancel.h"
#include "operations/OperationSink.h"
#include "station/Plan.h"
#include "station/RunRecord.h"

class CCommunication;
class RecordStore;

// What a step runs with: the link to its module, the plan, the records (the serial-number counters), the
// run's record so far, where prompts go, and the stop.
struct StepContext {
    CCommunication& link;
    const Plan& plan;
    RecordStore* records;  // null: serial-number steps error
    RunRecord& run;
    OperationSink& sink;
    CancelToken cancel;
    std::string portName;  // the serial port the link opened, for following a new baud rate
};

// Runs one step of the plan and returns its record: pass, fail (a measurement outside its limits, the
// module's refusal) or error (the link failed, a file was unusable, a stop).
StepRecord RunStep(StepContext& context, const PlanStep& step, int index);

// Unix time now, in milliseconds.
int64_t WallClockMs();
