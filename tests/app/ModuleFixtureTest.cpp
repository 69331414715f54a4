/*
 * Checks that serial and USB each connect to a fresh simulated module, which then receives only
 * the one test-connection command sent afterwards.
 */
#include "tests/app/ModuleFixture.h"

namespace {

using FreshModule = ModuleFixture;

TEST_F(FreshModule, ConnectsOverSerial) {
    ConnectSerial();
    EXPECT_EQ(m_dlg->m_link.TestConnection(), 0);
    // ConnectAndCheck cleared the commands sent by the connect click, so only this
    // TestConnection's command is left.
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_TEST_CONNECTION});
}

TEST_F(FreshModule, ConnectsOverUsb) {
    ConnectUsb();
    EXPECT_EQ(m_dlg->m_link.TestConnection(), 0);
    EXPECT_EQ(m_module.ReceivedCommands(), std::vector<uint16_t>{CMD_TEST_CONNECTION});
}

}  // namespace
