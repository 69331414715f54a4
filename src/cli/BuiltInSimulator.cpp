#include "cli/BuiltInSimulator.h"

#include <signal.h>

#include "platform/ScsiBackend.h"

namespace {

// A finger lands this long after the sensor is switched on and stays for a second; once captured it lifts
// and lands again as long after, so that the captures of an enrollment are separate presses.
constexpr int kPressAfterMs = 700;
constexpr int kPressHoldMs = 1000;

}  // namespace

BuiltInSimulator::BuiltInSimulator() {
    SimAutoPress press;
    press.fingerId = 1;
    press.afterSensorOnMs = kPressAfterMs;
    press.holdMs = kPressHoldMs;
    press.liftOnCapture = true;
    m_module.SetAutoPress(press);
}

BuiltInSimulator::~BuiltInSimulator() {
    if (m_driveInstalled) {
        SetScsiDriveSource(nullptr);
    }
    m_endpoint.Stop();
}

int BuiltInSimulator::StartSerial() {
    m_module.SetRawBulk(false);
    // The module's thread takes no stop signal: the command in the main thread handles it.
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    const int error = m_endpoint.Start();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

void BuiltInSimulator::AddDrive() {
    m_drives.AddModuleDrive("sim0", m_module);
    SetScsiDriveSource(&m_drives);
    m_driveInstalled = true;
}
