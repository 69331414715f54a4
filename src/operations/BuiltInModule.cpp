/*
 * Sets up the built-in simulated module. The constructor registers the module as drive "sim0" and
 * gives it an automatic finger press and a capture time. StartSerial serves it on its terminal
 * only once, and PrepareLink and ReleaseLink point a link at it. The port alias is set only while
 * the module is serving, so PrepareLink needs StartSerial to have run first.
 */
#include "operations/BuiltInModule.h"

#include <signal.h>

#include "protocol/Communication.h"

namespace {

// The finger lands 700 ms after the sensor is switched on and is held for 1000 ms.
constexpr int kPressAfterMs = 700;
constexpr int kPressHoldMs = 1000;
// Each capture attempt takes as long as a sensor's, so that a finger wait does not flood the link.
constexpr uint32_t kCaptureMs = 40;

}  // namespace

BuiltInModule::BuiltInModule() {
    m_drives.AddModuleDrive("sim0", m_module);
    SimAutoPress press;
    press.fingerId = 1;
    press.afterSensorOnMs = kPressAfterMs;
    press.holdMs = kPressHoldMs;
    press.liftOnCapture = true;
    m_module.SetAutoPress(press);
    m_module.SetCaptureTime(kCaptureMs);
}

BuiltInModule::~BuiltInModule() {
    m_endpoint.Stop();
}

int BuiltInModule::StartSerial() {
    if (m_serving) {
        return 0;
    }
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // SIGINT and SIGTERM are blocked while the endpoint starts, so any thread it makes inherits
    // that mask. The previous mask is restored right after.
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    const int error = m_endpoint.Start();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    m_serving = error == 0;
    return error;
}

void BuiltInModule::PrepareLink(CCommunication& link, int nMode, const std::string& portName) {
    if (m_serving) {
        link.SetPortAlias(portName, m_endpoint.DevicePath());
    }
    if (nMode == COMM_MODE_USB) {
        link.m_pDriveSource = &m_drives;
    } else {
        // Outside USB, the module's drive is taken off the link and raw bulk is switched off.
        ReleaseLink(link);
        m_module.SetRawBulk(false);
    }
}

void BuiltInModule::ReleaseLink(CCommunication& link) {
    if (link.m_pDriveSource == &m_drives) {
        link.m_pDriveSource = nullptr;
    }
}
