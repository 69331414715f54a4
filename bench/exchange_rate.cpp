// Connection tests per second over a pseudo-terminal against the unpaced simulated module: what the host's
// packet layer and serial driver add to each exchange.
#include <chrono>
#include <cstdio>
#include <memory>

#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "transport/Serial.h"

namespace {

// True only when the packet goes out and the module's answer carries result 0; any other outcome
// counts as a failed exchange.
bool ConnectionTest(LinkState& link) {
    MakeCommandPacket(link, CMD_TEST_CONNECTION, 0, 1);
    return SendCommandPacket(link, CMD_TEST_CONNECTION, 0, 1) && link.PacketResult() == 0;
}

}  // namespace

int main() {
    SimModule module;
    SimSerialEndpoint endpoint(module);
    const auto link = std::make_unique<LinkState>();
    CSerial& port = link->m_serialPort;
    // The port is set to the module's own rate, 8 data bits, no parity and one stop bit, so both
    // ends frame bytes alike.
    if (endpoint.Start() != 0 || port.Open(endpoint.DevicePath().c_str(), 2048, 2048, true) != 0 ||
        port.Setup(module.BaudRate(), 8, SerialParityNone, SerialStopOne) != 0) {
        std::fprintf(stderr, "exchange_rate: cannot reach the simulated module\n");
        return 1;
    }
    // Untimed warm-up of 200 exchanges whose results are ignored.
    for (int i = 0; i < 200; ++i) {
        ConnectionTest(*link);
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(3);
    long exchanges = 0;
    // A failed exchange ends the run with exit 1, naming how many succeeded before it.
    while (Clock::now() < end) {
        if (!ConnectionTest(*link)) {
            std::fprintf(stderr, "exchange_rate: connection test %ld failed\n", exchanges);
            return 1;
        }
        ++exchanges;
    }
    // Divides by the time actually elapsed, since the last exchange ends past the deadline: 30000
    // exchanges in 3.0 s print 10000 per_s.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("exchange_rate: %.0f per_s\n", exchanges / seconds);
    port.Close();
    return 0;
}
