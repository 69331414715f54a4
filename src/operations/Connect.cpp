/*
 * Opens a link to a module. The built-in simulated module is reached first when one is given, and
 * the connection is tested when asked. Each failure is concluded into the ConnectOutcome together
 * with its text.
 */
#include "operations/Connect.h"

#include <cstring>

#include "operations/BuiltInModule.h"
#include "operations/Conclude.h"
#include "operations/Device.h"
#include "operations/Texts.h"
#include "protocol/Communication.h"

int ReachBuiltInModule(BuiltInModule& module, CCommunication& link, int mode) {
    // Only the serial mode needs the terminal served; USB reaches the simulated drive without it.
    if (mode == COMM_MODE_SERIAL) {
        const int error = module.StartSerial();
        if (error != 0) {
            return error;
        }
    }
    module.PrepareLink(link, mode, BUILT_IN_MODULE_PORT);
    return 0;
}

ConnectOutcome Connect(CCommunication& link, const LinkSettings& settings, BuiltInModule* builtIn,
                       bool testConnection) {
    ConnectOutcome outcome;
    if (builtIn != nullptr) {
        const int error = ReachBuiltInModule(*builtIn, link, settings.mode);
        if (error != 0) {
            // A terminal that cannot be made is reported as PortNotOpened with its errno, before
            // the link is opened.
            outcome.failure = MakeLinkFailure(LinkFailureKind::PortNotOpened, error);
            Conclude(outcome, LinkFailedOutcome(std::string(texts::BUILT_IN_MODULE_DOES_NOT_START) + ": " +
                                                std::strerror(error)));
            return outcome;
        }
    }
    if (link.OpenConnection(settings.mode, settings.port, settings.baudIndex, 0, settings.deviceId) !=
        OPEN_OK) {
        outcome.failure = link.LastFailure();
        Conclude(outcome, LinkFailedOutcome(outcome.failure.text));
        return outcome;
    }
    outcome.opened = true;
    if (testConnection) {
        const Outcome test = TestConnection(link);
        if (!test.Ok()) {
            // A failed test overwrites the outcome's kind, result and text, but leaves opened set.
            Conclude(outcome, test);
        }
    }
    return outcome;
}
