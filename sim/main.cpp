// whorlix-sim: runs the simulated fingerprint module, or plays the module's side of a capture, on a
// pseudo-terminal and prints its device path.

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "platform/Ticks.h"
#include "sim/SimModule.h"
#include "sim/SimProgramOptions.h"
#include "sim/SimPtyLink.h"
#include "sim/SimReplay.h"
#include "sim/SimReplayScript.h"
#include "sim/SimSerialEndpoint.h"

#ifndef WHORLIX_VERSION
#define WHORLIX_VERSION "unknown"
#endif

namespace {

// How often the wait for a signal looks whether the line was hung up.
constexpr long kHangUpCheckNs = 100'000'000;

// How long a finger laid with Enter stays on the sensor.
constexpr uint64_t kEnterFingerMs = 1000;

void SetUpModule(const SimProgramOptions& options, SimModule& module) {
    module.SetParam(PARAM_BAUDRATE, SimBaudIndex(options.baud));
    module.SetParam(PARAM_DEVICE_ID, options.deviceId);
    module.SetCaptureTime(options.captureMs);
    module.SetCapacity(static_cast<int>(options.capacity));
    if (options.fingerEvery == 0 && options.fingerAfter == 0) {
        return;
    }
    SimAutoPress press;
    press.fingerId = options.finger;
    press.liftOnCapture = true;
    if (options.fingerEvery > 0) {
        press.everyMs = static_cast<int>(options.fingerEvery);
        press.holdMs =
            static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(options.fingerEvery / 2, 1), 1000));
    }
    if (options.fingerAfter > 0) {
        press.afterSensorOnMs = static_cast<int>(options.fingerAfter);
        press.holdMs = 1000;
    }
    module.SetAutoPress(press);
}

// Enter on the terminal lays the finger on the sensor for a second. Without a terminal on stdin nothing
// is read.
class EnterLaysFinger {
public:
    EnterLaysFinger(SimModule& module, uint32_t finger) : m_module(module), m_finger(finger) {
        m_active = isatty(STDIN_FILENO) == 1;
    }

    // Tells how fingers are laid; on a terminal only.
    void Explain(const SimProgramOptions& options) const {
        if (!m_active) {
            return;
        }
        const bool timed = options.fingerEvery > 0 || options.fingerAfter > 0;
        std::fprintf(stderr, "%sPress Enter to lay finger %u on the sensor for a second.\n",
                     timed ? "Fingers are laid as --finger-every or --finger-after says. "
                           : "No finger is laid by itself (see --finger-every and --finger-after). ",
                     m_finger);
    }

    // Reads what the terminal has and lifts a finger whose second is over.
    void Poll() {
        if (!m_active) {
            return;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n <= 0) {
                m_active = false;  // the terminal is gone
            } else if (std::find(buffer, buffer + n, '\n') != buffer + n) {
                m_module.PressFinger(m_finger);
                m_liftAt = GetTickCount64() + kEnterFingerMs;
                std::fprintf(stderr, "finger %u laid on the sensor\n", m_finger);
            }
        }
        if (m_liftAt != 0 && GetTickCount64() >= m_liftAt) {
            m_module.LiftFinger();
            m_liftAt = 0;
        }
    }

private:
    SimModule& m_module;
    uint32_t m_finger;
    bool m_active;
    uint64_t m_liftAt = 0;
};

// Waits for SIGINT or SIGTERM, or until the module hung the line up. True for a signal.
bool WaitForEnd(const sigset_t& signals, const SimSerialEndpoint& endpoint, EnterLaysFinger* enter) {
    const timespec tick = {0, kHangUpCheckNs};
    while (endpoint.IsRunning()) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0) {
            return true;
        }
        if (enter != nullptr) {
            enter->Poll();
        }
    }
    return false;
}

// Serves the endpoint, with the link the options ask for, until a signal or a hang-up.
int Serve(const SimProgramOptions& options, const sigset_t& signals, SimSerialEndpoint& endpoint,
          EnterLaysFinger* enter) {
    ApplySimFaults(options, endpoint.Faults());
    SimSerialOptions serial;
    serial.pace = options.pace;
    const int error = endpoint.Start(serial);
    if (error != 0) {
        std::fprintf(stderr, "whorlix-sim: cannot start the simulated module: %s\n", std::strerror(error));
        return 1;
    }
    SimPtyLink link;
    if (!options.link.empty()) {
        const std::string why = link.Create(options.link, endpoint.DevicePath());
        if (!why.empty()) {
            std::fprintf(stderr, "whorlix-sim: --link %s: %s\n", options.link.c_str(), why.c_str());
            endpoint.Stop();
            return 2;
        }
    }
    std::printf("%s\n", endpoint.DevicePath().c_str());
    std::fflush(stdout);

    if (enter != nullptr) {
        enter->Explain(options);
    }
    if (!WaitForEnd(signals, endpoint, enter)) {
        std::fprintf(stderr, "whorlix-sim: the module hung the line up\n");
    }
    link.Remove();
    endpoint.Stop();
    return 0;
}

// Plays the module's side of the capture the options name.
int Replay(const SimProgramOptions& options, const sigset_t& signals) {
    SimReplayScript script;
    const std::string why = LoadReplayScript(options.replay, options.replayInterface, script);
    if (!why.empty()) {
        std::fprintf(stderr, "whorlix-sim: --replay %s\n", why.c_str());
        return 2;
    }
    for (const std::string& note : ReplayScriptNotes(script)) {
        std::fprintf(stderr, "whorlix-sim: %s\n", note.c_str());
    }
    SimReplayOptions replayOptions;
    replayOptions.keepTiming = options.replayTiming;
    replayOptions.lineRate = options.baud;
    if (options.baudGiven) {
        script.lineRate = 0;
    }
    SimReplay replay(std::move(script), replayOptions, [](const std::string& line) {
        std::fprintf(stderr, "whorlix-sim: %s\n", line.c_str());
    });
    SimSerialEndpoint endpoint(replay);
    return Serve(options, signals, endpoint, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    SimProgramOptions options;
    const std::string wrong = ParseSimProgramOptions(argc, argv, options);
    if (!wrong.empty()) {
        std::fprintf(stderr, "whorlix-sim: %s\n%s\n", wrong.c_str(), SIM_PROGRAM_USAGE);
        return 2;
    }
    if (options.help) {
        std::printf("%s\n%s", SIM_PROGRAM_USAGE, SIM_PROGRAM_HELP);
        return 0;
    }
    if (options.version) {
        std::printf("whorlix-sim %s\n", WHORLIX_VERSION);
        return 0;
    }

    // The serving thread inherits the blocked signals; this thread takes them with sigtimedwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!options.replay.empty()) {
        return Replay(options, signals);
    }
    SimModule module;
    SetUpModule(options, module);
    SimSerialEndpoint endpoint(module);
    EnterLaysFinger enter(module, options.finger);
    return Serve(options, signals, endpoint, &enter);
}
