#pragma once
#include <string>

#include "operations/Cancel.h"
#include "station/Plan.h"
#include "station/RunEvents.h"
#include "station/RunRecord.h"

class CCommunication;
class RecordStore;

// Who runs a plan, where, and on which port: what each run's record keeps beside the plan and the module.
struct RunSetup {
    std::string station;
    std::string operatorName;
    std::string batch;
    std::string port;      // as the record names it
    std::string portName;  // as the link opens it again after a new baud rate
};

// Runs the plan's steps in order on the module the link reaches, telling the events as it goes, and keeps
// the record in the records (when given). A failed step ends the run unless the plan lets it go on; an error
// or a stop always ends it; the steps not run are recorded as skipped. The record is returned whatever
// became of keeping it.
RunRecord RunPlan(CCommunication& link, const Plan& plan, const RunSetup& setup, RecordStore* records,
                  RunEvents& events, const CancelToken& cancel);

// The name a station goes by when it is given none: the host's.
std::string DefaultStationName();

// A run's unique id: the station, the start and a random part.
std::string NewRunId(const std::string& station, int64_t startMs);
