/*
 * Runs the connection-test command at the framing level. A LinkState's serial port is opened on
 * the SimSerialEndpoint's pseudo-terminal, and each test picks a line rate with Setup before
 * RunTest builds and sends the packet. The tests check answers at the module's rate, recovery
 * after a corrupted answer, the time-out with a silent module or a wrong rate, and which
 * destination IDs the module answers.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "protocol/Commands.h"
#include "protocol/LinkState.h"
#include "protocol/Packet.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "transport/Serial.h"

namespace {

// The connection test end to end: the host's framing and serial driver against the simulated module on a
// real pseudo-terminal.
class ConnectionTestExchange : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_endpoint.Start(), 0);
        ASSERT_EQ(m_link.m_serialPort.Open(m_endpoint.DevicePath().c_str(), 2048, 2048, true), 0);
    }
    void TearDown() override { m_link.m_serialPort.Close(); }

    bool RunTest(uint8_t dstId = 1) {
        MakeCommandPacket(m_link, CMD_TEST_CONNECTION, 0, dstId);
        // Success needs both a completed exchange and a zero result in the answer packet.
        return SendCommandPacket(m_link, CMD_TEST_CONNECTION, 0, dstId) && m_link.PacketResult() == 0;
    }

    // Runs a connection test that must fail, and gives the time it took in milliseconds.
    long FailingTestMs(uint8_t dstId = 1) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(RunTest(dstId));
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    }

    SimModule m_module;
    SimSerialEndpoint m_endpoint{m_module};
    LinkState m_link;
};

TEST_F(ConnectionTestExchange, SucceedsAtTheModulesRateAndAgainAfterAFailure) {
    ASSERT_EQ(m_link.m_serialPort.Setup(115200, 8, SerialParityNone, SerialStopOne), 0);
    EXPECT_TRUE(RunTest());
    EXPECT_EQ(m_link.m_packetBuffer[2], 1);  // answered by device 1
    EXPECT_EQ(m_link.m_packetBuffer[3], 0);  // to this host
    // The corruption touches only the next answer: the third RunTest passes without clearing it.
    m_endpoint.Faults().CorruptByte(1);
    EXPECT_FALSE(RunTest());
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::BadAnswer);
    EXPECT_TRUE(RunTest());
}

TEST_F(ConnectionTestExchange, SilentModuleFailsWithinTheTimeout) {
    ASSERT_EQ(m_link.m_serialPort.Setup(115200, 8, SerialParityNone, SerialStopOne), 0);
    m_endpoint.Faults().SetSilent(true);
    const long ms = FailingTestMs();
    // Bounds of 1950 to 3000 ms bracket a time-out of about two seconds, with slack for
    // scheduling.
    EXPECT_GE(ms, 1950);
    EXPECT_LT(ms, 3000);
    EXPECT_EQ(m_link.m_failure.kind, LinkFailureKind::NoAnswer);
}

TEST_F(ConnectionTestExchange, ModuleAtAnotherRateFailsWithinTheTimeout) {
    ASSERT_EQ(m_link.m_serialPort.Setup(9600, 8, SerialParityNone, SerialStopOne), 0);
    // At 9600 the test fails within 3000 ms. Setup alone then restores the rate, without reopening
    // the port.
    EXPECT_LT(FailingTestMs(), 3000);
    ASSERT_EQ(m_link.m_serialPort.Setup(115200, 8, SerialParityNone, SerialStopOne), 0);
    EXPECT_TRUE(RunTest());
}

TEST_F(ConnectionTestExchange, ModuleAnswersOnlyItsOwnIdAndTheBroadcastId) {
    ASSERT_EQ(m_link.m_serialPort.Setup(115200, 8, SerialParityNone, SerialStopOne), 0);
    // Destination 0 is answered as well as the module's own ID 1, while ID 2 gets no answer and
    // fails within 3000 ms.
    EXPECT_TRUE(RunTest(0));
    EXPECT_LT(FailingTestMs(2), 3000);
}

}  // namespace
