/*
 * Ties a pcapng capture to one run's lifetime. The constructor opens the writer and attaches a
 * LinkCapture to the link; Finish detaches it, closes the file and notes any failure in the run;
 * the destructor calls Finish. A null m_writer means there is no capture, so Finish can be called
 * more than once.
 */
#include "station/RunCapture.h"

#include "platform/FolderEntries.h"
#include "protocol/Communication.h"

std::string RunCapturePath(const CaptureSettings& settings, const std::string& runId) {
    return EntryPath(settings.folder, runId + ".pcapng");
}

RunCapture::RunCapture(CCommunication& link, const Plan& plan, const std::string& port, RunRecord& run)
    : m_run(run) {
    if (!plan.capture.enabled) {
        return;
    }
    m_writer = std::make_unique<CaptureWriter>(plan.capture.leaveOut);
    std::string failure;
    if (!m_writer->Open(RunCapturePath(plan.capture, run.id), failure)) {
        // The writer is dropped and no LinkCapture is made, so a later Finish does nothing.
        m_run.captureFailure = failure;
        m_writer.reset();
        return;
    }
    m_run.capture = m_writer->Path();
    const CaptureInterface interface =
        CaptureInterfaceFor(port, plan.link.usb, plan.link.usb ? 0 : plan.link.baud, plan.link.deviceId);
    m_capture = std::make_unique<LinkCapture>(link, *m_writer, interface, plan.link.usb);
}

void RunCapture::Finish() {
    if (!m_writer) {
        return;
    }
    // The listener goes first, so no packet reaches the writer after it is closed.
    m_capture.reset();
    std::string failure;
    if (!m_writer->Close(failure)) {
        m_run.captureFailure = failure;
    }
    m_writer.reset();
}
