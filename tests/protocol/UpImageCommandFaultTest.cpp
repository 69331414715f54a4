#include <gtest/gtest.h>

#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimFaults.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "support/TestSupport.h"

namespace {

// An image upload that fails on a packet the host cannot take (its answer addressed to another host or
// damaged, a damaged data packet) leaves the module sending the rest of its image stream: it does not
// know. At the wire speed of a real line that stream goes on arriving for more than a second after the
// command failed; the host waits it out, so that the next command meets a quiet line.
TEST(UpImageCommandFault, TheRestOfTheStreamDoesNotMeetTheNextCommand) {
    const struct {
        const char* name;
        void (*apply)(SimFaults&);
    } faults[] = {
        {"answer addressed to another host", [](SimFaults& f) { f.AddressAnswersTo(9, 1); }},
        {"answer with a bad checksum", [](SimFaults& f) { f.CorruptByte(1); }},
        {"data packet with a bad checksum", [](SimFaults& f) { f.CorruptByte(3); }},
    };
    MessageBoxCapture boxes;
    for (const auto& fault : faults) {
        // Each fault on a line of its own, so that one that is not waited out cannot spoil the next.
        SimModule module;
        SimSerialEndpoint endpoint(module);
        SimSerialOptions options;
        options.pace = true;
        ASSERT_EQ(endpoint.Start(options), 0);
        CCommunication link;
        ASSERT_EQ(link.OpenConnection(COMM_MODE_SERIAL, endpoint.DevicePath(), 4, 0, module.DeviceId()),
                  OPEN_OK);
        ASSERT_EQ(link.SwitchSensor(1), 0);
        module.PressFinger(5);
        ASSERT_EQ(link.CaptureImage(), 0);

        fault.apply(endpoint.Faults());
        // A quarter image: 33 data packets, well over a second on the wire at 115200 baud.
        std::vector<uint8_t> image(64372);
        int width = 0, height = 0;
        EXPECT_EQ(link.UpImage(1, image.data(), static_cast<int>(image.size()), &width, &height), COMM_FAILED)
            << fault.name;
        endpoint.Faults().ClearFaults();
        EXPECT_EQ(link.TestConnection(), 0) << fault.name << ": the rest of the image met the next command";
        link.CloseConnection();
    }
}

}  // namespace
