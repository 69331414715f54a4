#include "cli/Interrupt.h"

#include <signal.h>

#include "cli/ExitCodes.h"
#include "platform/StopEvent.h"

volatile std::sig_atomic_t g_nStopSignal = 0;

namespace {

// Made before the handlers are installed, and never destroyed: a handler may run at any moment.
const StopEvent* g_pStopEvent = nullptr;

void OnStopSignal(int signal) {
    if (g_nStopSignal != 0) {
        // Asked twice: the user does not want to wait for the module.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_nStopSignal = signal;
    if (g_pStopEvent != nullptr) {
        g_pStopEvent->Raise();
    }
}

}  // namespace

const StopEvent& ProgramStopEvent() {
    static const StopEvent* const event = new StopEvent();
    return *event;
}

void InstallStopHandlers() {
    g_pStopEvent = &ProgramStopEvent();
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART needed: the serial driver retries an interrupted wait itself.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe on stdout must not end a workflow before it has switched the sensor off.
    ::signal(SIGPIPE, SIG_IGN);
}

int StoppedExitStatus() {
    return CLI_EXIT_SIGNAL_BASE + (g_nStopSignal != 0 ? g_nStopSignal : SIGINT);
}
