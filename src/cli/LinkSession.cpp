#include "cli/LinkSession.h"

#include <cstring>

#include "cli/BuiltInSimulator.h"
#include "cli/ExitCodes.h"
#include "cli/LinkOpener.h"
#include "cli/ProgressBar.h"
#include "protocol/Communication.h"

LinkSession::LinkSession(CCommunication& link, const GlobalOptions& options, MessageBoxRedirect& boxes,
                         ProgressBar& progress)
    : m_link(link), m_options(options), m_boxes(boxes), m_progress(progress) {}

LinkSession::~LinkSession() {
    if (m_open) {
        m_link.SetProgressWindow(nullptr);
        m_link.CloseConnection();
    }
    // The simulator goes after the link that talked to it.
    m_simulator.reset();
}

void LinkSession::PrepareDiscovery() {
    if (m_options.port == SIMULATOR_PORT && !m_simulator) {
        m_simulator = std::make_unique<BuiltInSimulator>();
        m_simulator->InstallDrive();
    }
}

int LinkSession::StartSimulator(std::string& failure) {
    if (m_options.port != SIMULATOR_PORT) {
        return CLI_EXIT_OK;
    }
    if (m_options.usb) {
        PrepareDiscovery();
        return CLI_EXIT_OK;
    }
    m_simulator = std::make_unique<BuiltInSimulator>();
    const int error = m_simulator->StartSerial();
    if (error != 0) {
        failure = std::string("the simulated module does not start: ") + std::strerror(error);
        return CLI_EXIT_LINK;
    }
    return CLI_EXIT_OK;
}

int LinkSession::Open(std::string& failure) {
    if (m_open) {
        return CLI_EXIT_OK;
    }
    if (!m_options.usb && m_options.port.empty()) {
        failure = "no port: give --port PATH|COMn|Simulator or --usb, or set WHORLIX_PORT";
        return CLI_EXIT_USAGE;
    }
    int status = StartSimulator(failure);
    if (status == CLI_EXIT_OK) {
        status = OpenLink(m_link, m_options, m_boxes, failure);
    }
    if (status != CLI_EXIT_OK) {
        return status;
    }
    m_link.SetProgressWindow(&m_progress);
    m_open = true;
    return CLI_EXIT_OK;
}
