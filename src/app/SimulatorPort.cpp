#include "app/SimulatorPort.h"

#include "app/dialog/PortList.h"
#include "protocol/Communication.h"

namespace {

// A finger lands a moment after the sensor is switched on and stays for a second, so every workflow can
// be tried by hand. Once captured it lifts and lands again as long after, so the three captures of Enroll
// are three presses.
constexpr int AUTO_PRESS_AFTER_MS = 700;
constexpr int AUTO_PRESS_HOLD_MS = 1000;

}  // namespace

SimulatorPort& SimulatorPort::Instance() {
    static SimulatorPort port;
    return port;
}

SimulatorPort::SimulatorPort() {
    m_drives.AddModuleDrive("sim0", m_module);
    SimAutoPress press;
    press.fingerId = 1;
    press.afterSensorOnMs = AUTO_PRESS_AFTER_MS;
    press.holdMs = AUTO_PRESS_HOLD_MS;
    press.liftOnCapture = true;
    m_module.SetAutoPress(press);
}

bool SimulatorPort::Start() {
    if (!m_started) {
        m_started = m_endpoint.Start() == 0;
    }
    return m_started;
}

void SimulatorPort::PrepareFor(CCommunication& link, int nMode) {
    link.SetPortAlias(kSimulatorPort.toStdString(), m_endpoint.DevicePath());
    if (nMode == COMM_MODE_USB) {
        link.m_pDriveSource = &m_drives;
    } else {
        Release(link);
        m_module.SetRawBulk(false);
    }
}

void SimulatorPort::Release(CCommunication& link) {
    // Only the simulator's own drives are taken away; a source someone else gave the link stays.
    if (link.m_pDriveSource == &Instance().m_drives) {
        link.m_pDriveSource = nullptr;
    }
}
