// Finding the module's capacity: the status queries the module answers or refuses, what each costs, and how
// the detection ends when the module answers none or the link fails.
#include <gtest/gtest.h>

#include <vector>

#include "operations/Capacity.h"
#include "operations/Database.h"
#include "operations/ModuleCapacity.h"
#include "operations/Texts.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/PacketFormat.h"
#include "sim/SimModule.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"

namespace {

// The IDs of the status queries the module took in, in order; no other command may have been sent.
std::vector<int> QueriedIds(const SimModule& module) {
    std::vector<int> ids;
    for (const SimPacket& packet : module.ReceivedCommandPackets()) {
        EXPECT_EQ(GetU16(packet.data() + PKT_COMMAND), CMD_GET_STATUS);
        ids.push_back(GetU16(packet.data() + PKT_DATA));
    }
    return ids;
}

TEST(CapacityDetection, TheFirstCapacityWhoseHighestIdTheModuleAnswersIsItsOwn) {
    struct Case {
        const char* name;
        int moduleCapacity;
        bool earlierEdition;
        uint16_t refusedStatus;  // the module's answer to every status query; 0: it answers them
        int capacity;
        CapacitySource source;
        std::vector<int> queried;
    };
    const Case cases[] = {
        {"3000", 3000, false, 0, 3000, CapacitySource::Module, {3000}},
        {"2000", 2000, false, 0, 2000, CapacitySource::Module, {3000, 2000}},
        {"1000", 1000, false, 0, 1000, CapacitySource::Module, {3000, 2000, 1700, 1000}},
        {"500", 500, false, 0, 500, CapacitySource::Module, {3000, 2000, 1700, 1000, 500}},
        // A capacity between two of the list's: the lower one, which the module surely holds.
        {"1500", 1500, false, 0, 1000, CapacitySource::Module, {3000, 2000, 1700, 1000}},
        {"below every capacity", 200, false, 0, 500, CapacitySource::Fallback, {3000, 2000, 1700, 1000, 500}},
        {"no status command",
         3000,
         false,
         ERR_INVALID_OPERATION_MODE,
         500,
         CapacitySource::Fallback,
         {3000, 2000, 1700, 1000, 500}},
        {"earlier edition, 1700", 1700, true, 0, 1700, CapacitySource::Module, {3000, 2000, 1700}},
        {"earlier edition, below", 1000, true, 0, 2000, CapacitySource::Fallback, {3000, 2000, 1700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTime time;
        SimUsbLink sim;
        ASSERT_TRUE(sim.connected);
        ASSERT_TRUE(sim.module.SetCapacity(c.moduleCapacity));
        // The information text still says "capacity 3000": it is not read.
        ASSERT_NE(sim.module.DeviceInfo().find("capacity 3000"), std::string::npos);
        sim.module.RefuseCommand(CMD_GET_STATUS, c.refusedStatus);
        sim.link.SetLegacy(c.earlierEdition);
        sim.link.m_nFpCount = 42;
        sim.module.ClearReceivedCommands();

        const CapacityOutcome outcome = DetectCapacity(sim.link, Capacities(c.earlierEdition));
        EXPECT_TRUE(outcome.Ok()) << outcome.text;
        EXPECT_EQ(outcome.capacity, c.capacity);
        EXPECT_EQ(outcome.source, c.source);
        EXPECT_EQ(outcome.queries, static_cast<int>(c.queried.size()));
        EXPECT_EQ(QueriedIds(sim.module), c.queried);
        EXPECT_EQ(outcome.text, CapacityText(c.capacity, CapacitySourceText(c.source)));
        // Detection sets nothing on the link; UseCapacity makes it the top of every range sent.
        EXPECT_EQ(sim.link.m_nFpCount, 42);
        UseCapacity(sim.link, outcome);
        EXPECT_EQ(sim.link.m_nFpCount, c.capacity);
    }
}

TEST(CapacityDetection, AFailedExchangeEndsItAsALinkFailureAndLeavesTheLinksCapacity) {
    VirtualTime time;
    SimUsbLink sim;
    ASSERT_TRUE(sim.connected);
    ASSERT_TRUE(sim.module.SetCapacity(1000));
    SimScsiBackend* drive = sim.Drive();
    ASSERT_NE(drive, nullptr);
    drive->SetCorruptChecksums(true);
    const CapacityOutcome outcome = DetectCapacity(sim.link, Capacities(false));
    drive->SetCorruptChecksums(false);
    EXPECT_EQ(outcome.kind, OutcomeKind::LinkFailed);
    EXPECT_EQ(outcome.result, COMM_FAILED);
    EXPECT_EQ(outcome.queries, 1);
    const int before = sim.link.m_nFpCount;
    UseCapacity(sim.link, outcome);
    EXPECT_EQ(sim.link.m_nFpCount, before);
}

// With the capacity found, the whole-range queries reach the module's last ID.
TEST(CapacityDetection, TheFoundCapacityBoundsTheWholeRangeQueries) {
    VirtualTime time;
    SimUsbLink sim;
    ASSERT_TRUE(sim.connected);
    for (const int id : {3, 501, 2999}) {
        ASSERT_TRUE(sim.module.EnrollFinger(id, static_cast<uint32_t>(id)));
    }
    sim.link.m_nFpCount = Capacities(false).Initial();
    EXPECT_EQ(CountUsers(sim.link).count, 1);
    UseCapacity(sim.link, DetectCapacity(sim.link, Capacities(false)));
    EXPECT_EQ(CountUsers(sim.link).count, 3);
    EXPECT_EQ(ListEnrolledIds(sim.link).ids, (std::vector<int>{3, 501, 2999}));
    EXPECT_TRUE(DeleteAll(sim.link).Ok());
    EXPECT_EQ(sim.module.TemplateCount(), 0);
}

}  // namespace
