#include "station/RunCapture.h"

#include "protocol/Communication.h"

std::string RunCapturePath(const CaptureSettings& settings, const std::string& runId) {
    const std::string& folder = settings.folder;
    const bool slash = !folder.empty() && folder.back() == '/';
    return folder + (folder.empty() || slash ? "" : "/") + runId + ".pcapng";
}

RunCapture::RunCapture(CCommunication& link, const Plan& plan, const std::string& port, RunRecord& run)
    : m_link(link), m_run(run) {
    if (!plan.capture.enabled) {
        return;
    }
    m_writer = std::make_unique<CaptureWriter>(plan.capture.leaveOut);
    std::string failure;
    if (!m_writer->Open(RunCapturePath(plan.capture, run.id), failure)) {
        m_run.captureFailure = failure;
        m_writer.reset();
        return;
    }
    m_run.capture = m_writer->Path();
    const CaptureInterface interface =
        CaptureInterfaceFor(port, plan.link.usb, plan.link.usb ? 0 : plan.link.baud, plan.link.deviceId);
    m_observer = std::make_unique<CaptureObserver>(*m_writer, interface, plan.link.usb);
    m_link.Subscribe(m_observer.get());
}

void RunCapture::Finish() {
    if (!m_writer) {
        return;
    }
    m_link.FlushObservers();
    m_link.Unsubscribe(m_observer.get());
    std::string failure;
    if (!m_writer->Close(failure)) {
        m_run.captureFailure = failure;
    }
    m_observer.reset();
    m_writer.reset();
}
