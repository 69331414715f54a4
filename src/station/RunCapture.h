#pragma once
#include <memory>
#include <string>

#include "protocol/CaptureObserver.h"
#include "protocol/CaptureWriter.h"
#include "station/Plan.h"
#include "station/RunRecord.h"

class CCommunication;

// The capture of one run, when the plan asks for one: "<folder>/<run id>.pcapng", written from the run's
// first packet to its last. A capture that cannot be made or written whole does not stop the run: the
// record says why (RunRecord::captureFailure).
class RunCapture {
public:
    // Starts the capture of the run (run.id set) on the link; notes its path or failure in the record.
    RunCapture(CCommunication& link, const Plan& plan, const std::string& port, RunRecord& run);
    // Stops listening and ends the file; notes a failure to write it in the record.
    void Finish();
    ~RunCapture() { Finish(); }
    RunCapture(const RunCapture&) = delete;
    RunCapture& operator=(const RunCapture&) = delete;

private:
    RunRecord& m_run;
    std::unique_ptr<CaptureWriter> m_writer;
    std::unique_ptr<LinkCapture> m_capture;
};

// Where the run's capture goes: "<folder>/<run id>.pcapng".
std::string RunCapturePath(const CaptureSettings& settings, const std::string& runId);
