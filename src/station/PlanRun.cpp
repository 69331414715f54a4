/*
 * Drives one run of a plan on a module and records it. RunPlan fills a RunRecord, sets up a
 * RunCapture and reads the module's serial number and information. RunSteps then calls RunStep for
 * each plan step in order, framing each with StepStart and StepEnd events and deciding from its
 * outcome and the cancel token whether to go on. Afterwards the capture is finished, RunEnd is
 * sent, and KeepRecord hands the record to the store and reports the result as one more event.
 * Events point into the run record, so they hold only while it lives.
 */
#include "station/PlanRun.h"

#include <unistd.h>

#include <climits>

#include <cstdio>
#include <random>

#include "operations/Device.h"
#include "station/RecordStore.h"
#include "station/RunCapture.h"
#include "station/StepRun.h"

namespace {

// Prompts of the operations go out as events of the run.
class RunSink : public OperationSink {
public:
    // Holds references only: the sink must not outlive the events or the record it was given.
    RunSink(RunEvents& events, const RunRecord& run) : m_events(events), m_run(run) {}
    void Prompt(const std::string& text) override {
        RunEvent event;
        event.kind = RunEventKind::Prompt;
        event.port = m_run.port;
        event.run = &m_run;
        event.text = text;
        m_events.OnEvent(event);
    }

private:
    RunEvents& m_events;
    const RunRecord& m_run;
};

RunEvent EventOf(RunEventKind kind, const RunRecord& run) {
    RunEvent event;
    event.kind = kind;
    event.port = run.port;
    event.run = &run;
    return event;
}

// What the module says of itself before the first step, kept in the record; a module that does not say
// is left to the steps to find out.
void ReadModuleIdentity(CCommunication& link, RunRecord& run) {
    const SerialNumberOutcome serial = ReadSerialNumber(link);
    if (serial.Ok()) {
        run.moduleSerial = serial.serialNumber;
    }
    const DeviceInfoOutcome info = ReadDeviceInfo(link);
    if (info.Ok()) {
        run.deviceInfo = info.info;
    }
}

void SkipRest(const Plan& plan, size_t from, RunRecord& run) {
    for (size_t i = from; i < plan.steps.size(); ++i) {
        StepRecord skipped;
        skipped.index = static_cast<int>(i);
        skipped.name = plan.steps[i].name.empty() ? StepKindName(plan.steps[i].kind) : plan.steps[i].name;
        skipped.kind = StepKindName(plan.steps[i].kind);
        skipped.outcome = StepOutcome::Skipped;
        // Skipped steps take the run's end time as both start and end, so RunSteps sets endMs
        // before calling this.
        skipped.startMs = skipped.endMs = run.endMs;
        run.steps.push_back(skipped);
    }
}

// Runs the steps into the record and says where they ended.
void RunSteps(StepContext& context, RunEvents& events, const CancelToken& cancel) {
    RunRecord& run = context.run;
    const Plan& plan = context.plan;
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        RunEvent start = EventOf(RunEventKind::StepStart, run);
        start.stepIndex = static_cast<int>(i);
        start.stepCount = static_cast<int>(plan.steps.size());
        start.stepName = plan.steps[i].name.empty() ? StepKindName(plan.steps[i].kind) : plan.steps[i].name;
        events.OnEvent(start);

        // The step is pushed before the reference is taken; that reference, and end.step, hold
        // only until the steps vector grows again.
        run.steps.push_back(RunStep(context, plan.steps[i], static_cast<int>(i)));
        const StepRecord& step = run.steps.back();
        RunEvent end = EventOf(RunEventKind::StepEnd, run);
        end.step = &step;
        end.stepIndex = start.stepIndex;
        end.stepCount = start.stepCount;
        end.stepName = step.name;
        events.OnEvent(end);

        // Cancel is checked after each step, so a stop takes effect between steps and turns any
        // outcome, even a pass, into Aborted. A failure allowed to continue leaves the run at
        // Fail, since later passes do not touch the outcome.
        const bool stopped = cancel.Requested();
        if (step.outcome == StepOutcome::Error || stopped) {
            run.outcome = stopped ? RunOutcome::Aborted : RunOutcome::Error;
        } else if (step.outcome == StepOutcome::Fail) {
            run.outcome = RunOutcome::Fail;
            if (plan.steps[i].continueOnFail) {
                continue;
            }
        } else {
            continue;
        }
        // Reached only when the run ends early; endMs is set here so the skipped steps share it.
        run.endMs = WallClockMs();
        SkipRest(plan, i + 1, run);
        return;
    }
}

void KeepRecord(RecordStore* records, const RunRecord& run, RunEvents& events) {
    if (records == nullptr) {
        return;
    }
    const StoreResult kept = records->Save(run);
    // Three results: not saved, spooled while the server is out of reach, or kept; the text gives
    // the error or where the record was kept.
    const RunEventKind kind = !kept.ok       ? RunEventKind::RecordFailed
                              : kept.spooled ? RunEventKind::RecordWaiting
                                             : RunEventKind::RecordKept;
    RunEvent event = EventOf(kind, run);
    event.text = !kept.ok       ? kept.error
                 : kept.spooled ? "the server is out of reach: " + kept.error
                                : records->Where();
    events.OnEvent(event);
}

}  // namespace

std::string DefaultStationName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The zeroed array and the byte held back keep the name NUL-terminated even when gethostname
    // truncates; a failed or empty name gives "station".
    return gethostname(name, sizeof(name) - 1) == 0 && name[0] != '\0' ? name : "station";
}

std::string NewRunId(const std::string& station, int64_t startMs) {
    std::random_device random;
    char suffix[16];
    // Eight hex digits from one random_device draw, as in "st-5000-0000002a".
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(random()));
    return station + "-" + std::to_string(startMs) + "-" + suffix;
}

RunRecord RunPlan(CCommunication& link, const Plan& plan, const RunSetup& setup, RecordStore* records,
                  RunEvents& events, const CancelToken& cancel) {
    RunRecord run;
    run.startMs = WallClockMs();
    run.id = NewRunId(setup.station, run.startMs);
    run.station = setup.station;
    run.operatorName = setup.operatorName;
    run.batch = setup.batch;
    run.planName = plan.name;
    run.planSha256 = plan.sha256;
    run.port = setup.port;
    // Constructed before the first exchange with the module and finished only after the steps.
    RunCapture capture(link, plan, setup.port, run);
    ReadModuleIdentity(link, run);
    events.OnEvent(EventOf(RunEventKind::RunStart, run));

    RunSink sink(events, run);
    StepContext context{link, plan, records, run, sink, cancel, setup.portName};
    RunSteps(context, events, cancel);
    // A stop seen only after RunSteps returned still marks the run Aborted, unless a step already
    // ended it in Error.
    if (cancel.Requested() && run.outcome != RunOutcome::Error) {
        run.outcome = RunOutcome::Aborted;
    }
    // endMs is still 0 only when no step ended the run early.
    if (run.endMs == 0) {
        run.endMs = WallClockMs();
    }
    capture.Finish();
    events.OnEvent(EventOf(RunEventKind::RunEnd, run));
    // Kept after RunEnd, so listeners see the run end before they learn what became of its record.
    KeepRecord(records, run, events);
    return run;
}
