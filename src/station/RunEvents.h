#pragma once
#include <string>

#include "station/RunRecord.h"

// What the runs of a station tell their front ends as they go: a terminal line per module, JSON events, the
// operator's tiles.
enum class RunEventKind {
    Waiting,        // the port has no module that answers yet; text says why
    RunStart,       // run holds the record begun
    Prompt,         // the module's user has something to do (text: "Input your finger")
    StepStart,      // stepIndex of stepCount, stepName
    StepEnd,        // step holds its record
    RunEnd,         // run holds the whole record
    RecordKept,     // the run's record is kept; text says where
    RecordWaiting,  // the run's record waits in the local spool for the server; text says how many wait
    RecordFailed,   // the run's record could not be kept; text says why
};

struct RunEvent {
    RunEventKind kind = RunEventKind::Waiting;
    std::string port;
    const RunRecord* run = nullptr;    // from RunStart on
    const StepRecord* step = nullptr;  // StepEnd
    int stepIndex = -1;
    int stepCount = 0;
    std::string stepName;
    std::string text;
};

// Runs on several threads tell the same receiver: it must take events from any thread at once. The
// pointers in an event are valid during the call only.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    virtual void OnEvent(const RunEvent& event) = 0;
};
