// Connecting: to the built-in module on either line, and the failures a front end shows.
#include <gtest/gtest.h>

#include "operations/BuiltInModule.h"
#include "operations/Connect.h"
#include "protocol/Communication.h"

namespace {

// Runs once per line, each time with a fresh module and link. Serial uses the built-in module's
// port and USB an empty path; the device ID is taken from the module itself. The link is closed
// before the module releases it.
TEST(Connect, ReachesTheBuiltInModuleOnEitherLine) {
    for (const int mode : {COMM_MODE_SERIAL, COMM_MODE_USB}) {
        SCOPED_TRACE(mode);
        BuiltInModule module;
        CCommunication link;
        const LinkSettings settings{mode, mode == COMM_MODE_SERIAL ? BUILT_IN_MODULE_PORT : "", 4,
                                    static_cast<uint8_t>(module.Module().DeviceId())};
        const ConnectOutcome outcome = Connect(link, settings, &module, true);
        EXPECT_TRUE(outcome.Ok()) << outcome.text;
        EXPECT_TRUE(outcome.opened);
        EXPECT_EQ(link.IsUsb(), mode == COMM_MODE_USB);
        link.CloseConnection();
        module.ReleaseLink(link);
    }
}

// No built-in module is passed, so the serial port must really open. The failure must name the
// path it tried.
TEST(Connect, APortThatDoesNotOpenSaysWhy) {
    CCommunication link;
    const ConnectOutcome outcome =
        Connect(link, LinkSettings{COMM_MODE_SERIAL, "/nonexistent/tty", 4, 1}, nullptr, true);
    EXPECT_EQ(outcome.kind, OutcomeKind::LinkFailed);
    EXPECT_FALSE(outcome.opened);
    EXPECT_EQ(outcome.failure.kind, LinkFailureKind::PortNotOpened);
    EXPECT_NE(outcome.failure.reason.find("/nonexistent/tty"), std::string::npos) << outcome.failure.reason;
}

}  // namespace
