/*
 * Owns the device link for one run. The constructor hands the link the edition, the capacity and
 * the stop signal. Open checks the port, attaches the trace and the capture, connects (through the
 * built-in simulator when the port names it) and sends failures to stderr. The destructor undoes
 * these steps in reverse order. Capacity and CountTemplates keep the first capacity found
 * successfully in m_capacity for later calls.
 */
#include "cli/LinkSession.h"

#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/ProgressBar.h"
#include "operations/BuiltInModule.h"
#include "operations/Conclude.h"
#include "operations/Connect.h"
#include "operations/Database.h"
#include "platform/ScsiBackend.h"
#include "platform/StopEvent.h"
#include "protocol/CaptureObserver.h"
#include "protocol/Communication.h"
#include "protocol/OpenFailureText.h"

LinkSession::LinkSession(CCommunication& link, const GlobalOptions& options, CliOutput& output,
                         ProgressBar& progress, LinkObserver* trace, CaptureWriter* capture)
    : m_link(link),
      m_options(options),
      m_output(output),
      m_progress(progress),
      m_trace(trace),
      m_captureWriter(capture) {
    m_link.SetLegacy(options.legacy);
    m_link.m_nFpCount = options.capacity;
    // The link reads the signal record and waits on the stop event's descriptor, so Ctrl+C ends a
    // wait for the module at once.
    m_link.m_pStop = &g_nStopSignal;
    m_link.SetStopFd(ProgramStopEvent().Fd());
}

LinkSession::~LinkSession() {
    // Only an opened link is closed and unhooked from the progress bar and the failure sink, both
    // of which refer to objects of this run.
    if (m_open) {
        m_link.SetProgressWindow(nullptr);
        m_link.CloseConnection();
        m_link.SetFailureSink(nullptr);
    }
    // Every packet of the run is in the capture before it is closed.
    m_capture.reset();
    if (m_trace != nullptr) {
        // Every packet of the run is traced before the run ends.
        m_output.SetBeforeWrite(nullptr);
        m_link.FlushObservers();
        m_link.Unsubscribe(m_trace);
    }
    // The simulator goes after the link that talked to it, and the link forgets it.
    if (m_simulator) {
        m_link.SetPortAlias(BUILT_IN_MODULE_PORT, "");
        m_simulator->ReleaseLink(m_link);
        // The program's drive source is cleared only if it still points at this simulator's
        // drives.
        if (&CurrentScsiDriveSource() == &m_simulator->Drives()) {
            SetScsiDriveSource(nullptr);
        }
        m_simulator.reset();
    }
}

const CapacityList& LinkSession::Capacities() const {
    return ::Capacities(m_options.legacy);
}

const CapacityOutcome& LinkSession::Capacity() {
    if (!m_capacityKnown) {
        // A given capacity sends nothing; otherwise DetectCapacity queries the module. Only a
        // successful outcome is kept, so a failed detection is tried again on the next call.
        m_capacity = m_options.capacityGiven ? GivenCapacity(m_options.capacity)
                                             : DetectCapacity(m_link, Capacities());
        m_capacityKnown = m_capacity.Ok();
        UseCapacity(m_link, m_capacity);
    }
    return m_capacity;
}

CountOutcome LinkSession::CountTemplates() {
    if (m_capacityKnown || m_options.capacityGiven) {
        const CapacityOutcome& capacity = Capacity();
        // A failed capacity becomes the count's outcome, and no count is made.
        return capacity.Ok() ? CountUsers(m_link) : Concluded<CountOutcome>(capacity);
    }
    // The count fills m_capacity as it goes, so no separate detection is needed.
    const CountOutcome counted = CountFindingCapacity(m_link, Capacities(), m_capacity);
    m_capacityKnown = m_capacity.Ok();
    return counted;
}

void LinkSession::PrepareDiscovery() {
    // Does nothing unless the port names the simulator and no simulator exists yet; Open then
    // reuses the one made here.
    if (m_options.port == BUILT_IN_MODULE_PORT && !m_simulator) {
        m_simulator = std::make_unique<BuiltInModule>();
        // Discovery that goes through no link (the udev rule) finds the simulated drive too.
        SetScsiDriveSource(&m_simulator->Drives());
        m_simulator->PrepareLink(m_link, COMM_MODE_USB, BUILT_IN_MODULE_PORT);
    }
}

ScsiDriveSource& LinkSession::DriveSource() {
    return m_simulator ? m_simulator->Drives() : CurrentScsiDriveSource();
}

void LinkSession::StartCapture() {
    if (m_captureWriter == nullptr || m_capture) {
        return;
    }
    // A real USB drive is named "usb" in the capture, while a serial port or the simulator keeps
    // its port name. Over USB the rate is 0.
    const std::string name = m_options.usb && m_options.port != BUILT_IN_MODULE_PORT ? "usb" : m_options.port;
    const uint32_t baud = m_options.usb ? 0 : BaudRateTable[m_options.baudIndex];
    m_capture = std::make_unique<LinkCapture>(
        m_link, *m_captureWriter, CaptureInterfaceFor(name, m_options.usb, baud, m_options.deviceId),
        m_options.usb);
}

int LinkSession::Open(std::string& failure) {
    if (m_open) {
        return CLI_EXIT_OK;
    }
    // These checks come before any subscribing or capture, so a usage error leaves the link
    // untouched.
    if (!m_options.usb && m_options.port.empty()) {
        failure = "no port: give --port PATH|COMn|Simulator or --usb, or set WHORLIX_PORT";
        return CLI_EXIT_USAGE;
    }
    if (!m_options.usb && m_link.DevicePath(m_options.port).empty() &&
        m_options.port != BUILT_IN_MODULE_PORT) {
        failure = "--port: " + m_options.port +
                  " is not a port: give a device path (/dev/ttyUSB0), COMn (COM1 is /dev/ttyS0) or Simulator";
        return CLI_EXIT_USAGE;
    }
    if (m_options.port == BUILT_IN_MODULE_PORT && !m_simulator) {
        m_simulator = std::make_unique<BuiltInModule>();
    }
    if (!m_simulator) {
        // Without the simulator, the link's USB discovery looks at the program's drives.
        m_link.m_pDriveSource = &CurrentScsiDriveSource();
    }
    if (m_trace != nullptr) {
        m_link.Subscribe(m_trace);
        // The link's observers are flushed before each write to the output, so the trace of
        // earlier packets is written before the output's next line.
        m_output.SetBeforeWrite([this] { m_link.FlushObservers(); });
    }
    // The capture starts before Connect, so the connection's own packets are in it.
    StartCapture();
    const LinkSettings settings{m_options.usb ? COMM_MODE_USB : COMM_MODE_SERIAL,
                                m_options.usb ? "" : m_options.port, m_options.usb ? 0 : m_options.baudIndex,
                                static_cast<uint8_t>(m_options.deviceId)};
    const ConnectOutcome outcome = Connect(m_link, settings, m_simulator.get(), false);
    if (!outcome.Ok()) {
        // When the failure has no text of its own, the outcome's text is the line.
        failure =
            outcome.failure.text.empty()
                ? outcome.text
                : OpenFailureOneLine(outcome.failure.text,
                                     OpenFailureReason{outcome.failure.reason, outcome.failure.hint, {}, {}});
        return CLI_EXIT_LINK;
    }
    // What the window shows in a message box (a data packet that did not come, a packet that could not be
    // sent) is a line on stderr here.
    m_link.SetFailureSink([this](const LinkFailure& linkFailure) {
        if (!linkFailure.text.empty()) {
            m_output.Warn(linkFailure.text);
        }
    });
    m_link.SetProgressWindow(&m_progress);
    // This is set last, so the destructor closes only a link that connected.
    m_open = true;
    return CLI_EXIT_OK;
}
