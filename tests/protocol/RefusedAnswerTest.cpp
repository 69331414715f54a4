#include <gtest/gtest.h>

#include <vector>

#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "sim/SimFaults.h"
#include "sim/SimModule.h"
#include "sim/SimSerialEndpoint.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"

namespace {

int UpQuarterImage(CCommunication& link) {
    std::vector<uint8_t> image(64372);
    int width = 0, height = 0;
    return link.UpImage(1, image.data(), static_cast<int>(image.size()), &width, &height);
}

int UpTemplate(CCommunication& link) {
    uint8_t bytes[TEMPLATE_SIZE];
    return link.UpTemplate(0, bytes);
}

int GetDeviceInfo(CCommunication& link) {
    char text[256];
    return link.GetDeviceInfo(text, sizeof(text));
}

int GetEnrolledIdList(CCommunication& link) {
    std::vector<int> ids(5000);
    int count = 0;
    return link.GetEnrolledIdList(&count, ids.data(), static_cast<int>(ids.size()));
}

// An answer the host refuses (addressed to another host, damaged, cut short) leaves the module sending the
// rest of it: the data packet behind the response, the rest of an image stream. The module does not know.
// At the wire speed of a real line that rest goes on arriving after the command has failed; the host
// waits it out, so that the next command meets a quiet line.
TEST(RefusedAnswer, TheRestOfItDoesNotMeetTheNextCommand) {
    const struct {
        const char* name;
        // The line's rate, by the index of the baud list: slow enough that the rest takes a while.
        int baudIndex;
        void (*apply)(SimFaults&);
        int (*command)(CCommunication&);
    } cases[] = {
        // A quarter image: 33 data packets, well over a second on the wire at 115200 baud.
        {"image up, answer addressed to another host", 4, [](SimFaults& f) { f.AddressAnswersTo(9, 1); },
         UpQuarterImage},
        {"image up, answer with a bad checksum", 4, [](SimFaults& f) { f.CorruptByte(1); }, UpQuarterImage},
        {"image up, data packet with a bad checksum", 4, [](SimFaults& f) { f.CorruptByte(3); },
         UpQuarterImage},
        // At 9600 baud a template's data packet takes half a second, the enrolled-ID bitmap 0.4 s, the
        // information text 0.1 s.
        {"template up, answer addressed to another host", 0, [](SimFaults& f) { f.AddressAnswersTo(9, 1); },
         UpTemplate},
        {"template up, answer a byte short", 0, [](SimFaults& f) { f.DropByte(1, 20); }, UpTemplate},
        {"enrolled IDs, answer with a bad checksum", 0, [](SimFaults& f) { f.CorruptByte(1); },
         GetEnrolledIdList},
        {"device information, answer with a bad checksum", 0, [](SimFaults& f) { f.CorruptByte(1); },
         GetDeviceInfo},
    };
    MessageBoxCapture boxes;
    for (const auto& c : cases) {
        // Each case on a line of its own, so that a rest not waited out cannot spoil the next case.
        SimSerialLink sim(c.baudIndex, true);
        ASSERT_TRUE(sim.connected) << c.name;
        CCommunication& link = sim.link;
        SimSerialEndpoint& endpoint = sim.endpoint;
        sim.module.EnrollFinger(1, 5);
        sim.module.PressFinger(5);
        ASSERT_EQ(link.SwitchSensor(1), 0);
        ASSERT_EQ(link.CaptureImage(), 0);
        ASSERT_EQ(link.LoadTemplate(1, 0), 0);

        c.apply(endpoint.Faults());
        EXPECT_EQ(c.command(link), COMM_FAILED) << c.name;
        endpoint.Faults().ClearFaults();
        EXPECT_EQ(link.TestConnection(), 0) << c.name << ": the rest of the answer met the next command";
        link.CloseConnection();
    }
}

}  // namespace
