// Answers the link did not wait for: an answer that comes after its command's time-out costs that command
// only, and packets for another command or another host are passed over within the same time-out, on the
// serial line and through the module's drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "sim/SimDriveSource.h"
#include "sim/SimFaults.h"
#include "sim/SimModule.h"
#include "sim/SimScsiBackend.h"
#include "sim/SimSerialEndpoint.h"
#include "sim/SimTemplate.h"
#include "support/NotifyRecorder.h"
#include "support/ObserverScope.h"
#include "support/SimLink.h"
#include "support/TestSupport.h"
#include "transport/UsbVendorCodes.h"

namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

constexpr int kEnrolledId = 3;
constexpr uint8_t kOtherHost = 9;
const std::array<uint8_t, MODULE_SN_SIZE> kSerialNumber = {'L', 'A', 'T', 'E', '-', '0', '0', '1',
                                                           'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};

// A module with something to tell apart in each answer: one template, loaded into RAM buffer 0 by the
// caller, and a serial number of its own.
void Prepare(SimModule& module) {
    module.EnrollFinger(kEnrolledId, 5);
    module.EnrollFinger(kEnrolledId + 4, 6);
    module.SetSerialNumber(kSerialNumber);
}

// Each runs one command and compares what the link hands back with what the module holds; empty when the
// answer is the command's own and right.
std::string UserCountIsRight(CCommunication& link, SimModule& module) {
    int count = -1;
    const int result = link.GetUserCount(1, SIM_CAPACITY, &count);
    if (result != 0) {
        return "GetUserCount returned " + std::to_string(result);
    }
    return count == module.TemplateCount() ? "" : "user count " + std::to_string(count);
}

std::string SerialNumberIsRight(CCommunication& link, SimModule&) {
    uint8_t serial[MODULE_SN_SIZE] = {};
    const int result = link.GetModuleSN(serial);
    if (result != 0) {
        return "GetModuleSN returned " + std::to_string(result);
    }
    return std::equal(kSerialNumber.begin(), kSerialNumber.end(), serial) ? "" : "another serial number";
}

std::string TemplateIsRight(CCommunication& link, SimModule& module) {
    uint8_t bytes[TEMPLATE_SIZE] = {};
    const int result = link.UpTemplate(0, bytes);
    if (result != 0) {
        return "UpTemplate returned " + std::to_string(result);
    }
    SimTemplate stored{};
    module.GetTemplate(kEnrolledId, stored);
    return std::equal(stored.begin(), stored.end(), bytes) ? "" : "another template";
}

uint16_t CommandOf(const LinkEvent& event) {
    return event.bytes.size() >= DATA_PACKET_HEAD_SIZE ? GetU16(event.bytes.data() + PKT_COMMAND) : 0;
}

std::vector<LinkEvent> WithFate(const std::vector<LinkEvent>& events, PacketFate fate) {
    std::vector<LinkEvent> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found), [fate](const LinkEvent& event) {
        return event.kind == LinkEventKind::Packet && event.direction == PacketDirection::Received &&
               event.fate == fate;
    });
    return found;
}

// The time-out the late commands get, and how much later than that the module answers: late enough that
// the host has given up on the command and sent the next one, whose own time-out is the default.
constexpr uint32_t kShortTimeoutMs = 300;
constexpr uint32_t kLateAfterTimeoutMs = 500;

TEST(LateAnswer, CostsOnlyTheCommandThatTimedOut) {
    const struct {
        const char* name;
        int (*late)(CCommunication&);
        uint16_t lateCommand;
        size_t latePackets;  // the response and the data packets behind it
        std::string (*next)(CCommunication&, SimModule&);
    } cases[] = {
        {"connection test, then the user count", [](CCommunication& link) { return link.TestConnection(); },
         CMD_TEST_CONNECTION, 1, UserCountIsRight},
        {"serial number with its data packet, then a template",
         [](CCommunication& link) {
             uint8_t serial[MODULE_SN_SIZE];
             return link.GetModuleSN(serial);
         },
         CMD_GET_MODULE_SN, 2, TemplateIsRight},
        {"template with its data packet, then the serial number",
         [](CCommunication& link) {
             uint8_t bytes[TEMPLATE_SIZE];
             return link.UpTemplate(0, bytes);
         },
         CMD_UP_TEMPLATE, 2, SerialNumberIsRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimSerialLink sim;
        ASSERT_TRUE(sim.connected);
        Prepare(sim.module);
        CCommunication& link = sim.link;
        ASSERT_EQ(link.LoadTemplate(kEnrolledId, 0), 0);
        SimFaults& faults = sim.endpoint.Faults();
        NotifyRecorder recorder;
        ObserverScope observing(link.State().m_observers, recorder);

        LinkTimeouts& timeouts = link.State().m_timeouts;
        timeouts.testConnectionMs = kShortTimeoutMs;
        timeouts.defaultMs = kShortTimeoutMs;
        faults.AnswerLate(kShortTimeoutMs + kLateAfterTimeoutMs);
        EXPECT_EQ(c.late(link), COMM_FAILED);
        EXPECT_EQ(link.LastFailure().kind, LinkFailureKind::NoAnswer);
        // Nothing of the answer has come yet: it lands while the next command waits.
        ASSERT_EQ(faults.LateAnswerState(), SimFaults::LateState::Held);

        timeouts = LinkTimeouts{};
        EXPECT_EQ(c.next(link, sim.module), "");
        EXPECT_FALSE(link.LastFailure()) << LinkFailureKindName(link.LastFailure().kind);
        EXPECT_EQ(faults.LateAnswerState(), SimFaults::LateState::None);
        for (auto* check : {UserCountIsRight, SerialNumberIsRight, TemplateIsRight}) {
            EXPECT_EQ(check(link, sim.module), "");
        }

        ASSERT_TRUE(observing.Flush());
        const std::vector<LinkEvent>& events = recorder.events;
        const std::vector<LinkEvent> stale = WithFate(events, PacketFate::Stale);
        ASSERT_EQ(stale.size(), c.latePackets);
        for (const LinkEvent& event : stale) {
            EXPECT_EQ(CommandOf(event), c.lateCommand) << "only the late answer is passed over";
        }
        EXPECT_EQ(GetU16(stale[0].bytes.data()), PREFIX_RESPONSE);
        EXPECT_TRUE(WithFate(events, PacketFate::Foreign).empty());
        // The late command, the next one, then the late answer while the next one waits.
        ASSERT_GT(events.size(), 2 + c.latePackets);
        EXPECT_EQ(NotifyRecorder::MessageOf(events[1]), NotifyRecorder::Sent);
        for (size_t i = 0; i < c.latePackets; ++i) {
            EXPECT_EQ(events[2 + i].fate, PacketFate::Stale) << i;
        }
    }
}

TEST(LateAnswer, AnswersToAnotherHostArePassedOverWithinTheSameTimeout) {
    constexpr uint32_t kTimeoutMs = 500;
    const struct {
        const char* name;
        void (*apply)(SimFaults&);
        int result;
        std::vector<PacketFate> fates;
    } cases[] = {
        {"every answer addressed to another host",
         [](SimFaults& f) { f.AddressAnswersTo(kOtherHost); },
         COMM_FAILED,
         {PacketFate::Foreign}},
        {"every answer after a copy for another host",
         [](SimFaults& f) { f.PrecedeAnswersWithForeign(kOtherHost); },
         0,
         {PacketFate::Foreign, PacketFate::Taken}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimSerialLink sim;
        ASSERT_TRUE(sim.connected);
        Prepare(sim.module);
        NotifyRecorder recorder;
        ObserverScope observing(sim.link.State().m_observers, recorder);
        sim.link.State().m_timeouts.defaultMs = kTimeoutMs;
        c.apply(sim.endpoint.Faults());

        const Clock::time_point start = Clock::now();
        int count = -1;
        EXPECT_EQ(sim.link.GetUserCount(1, SIM_CAPACITY, &count), c.result);
        const long ms = MillisecondsSince(start);
        EXPECT_LT(ms, 3 * static_cast<long>(kTimeoutMs));
        if (c.result == 0) {
            EXPECT_EQ(count, sim.module.TemplateCount());
        } else {
            EXPECT_EQ(sim.link.LastFailure().kind, LinkFailureKind::NoAnswer);
            EXPECT_GE(ms, static_cast<long>(kTimeoutMs) * 9 / 10) << "the whole time-out is waited";
            EXPECT_EQ(count, -1);
        }
        ASSERT_TRUE(observing.Flush());
        std::vector<PacketFate> fates;
        for (const LinkEvent& event : recorder.events) {
            if (event.direction == PacketDirection::Received) {
                fates.push_back(event.fate);
                EXPECT_EQ(CommandOf(event), CMD_GET_USER_COUNT);
            }
        }
        EXPECT_EQ(fates, c.fates);

        sim.endpoint.Faults().ClearFaults();
        EXPECT_EQ(UserCountIsRight(sim.link, sim.module), "");
    }
}

// The module streams a whole image to another host, paced at the line rate, for longer than three
// time-outs: packet after packet arrives while the link waits for its answer, and not one of them gives
// the wait more time.
TEST(LateAnswer, AStreamOfPacketsPassedOverDoesNotProlongTheWait) {
    constexpr uint32_t kTimeoutMs = 500;
    SimSerialLink sim(5, true);  // 230400 baud: the image takes about 2.9 s
    ASSERT_TRUE(sim.connected);
    SimModule& module = sim.module;
    SimSerialEndpoint& endpoint = sim.endpoint;
    CCommunication& link = sim.link;
    module.PressFinger(5);
    ASSERT_EQ(link.SwitchSensor(1), 0);
    ASSERT_EQ(link.CaptureImage(), 0);
    NotifyRecorder recorder;
    ObserverScope observing(link.State().m_observers, recorder);
    link.State().m_timeouts.defaultMs = kTimeoutMs;
    // When the wait for the answer failed, as it happened.
    long failedAfterMs = -1;
    const Clock::time_point start = Clock::now();
    link.SetFailureSink([&](const LinkFailure& failure) {
        if (failedAfterMs < 0 && failure.kind == LinkFailureKind::NoAnswer) {
            failedAfterMs = MillisecondsSince(start);
        }
    });
    endpoint.Faults().AddressAnswersTo(kOtherHost);

    std::vector<uint8_t> image(64372);
    int width = 0, height = 0;
    EXPECT_EQ(link.UpImage(0, image.data(), static_cast<int>(image.size()), &width, &height), COMM_FAILED);
    const long streamMs = MillisecondsSince(start);
    link.SetFailureSink({});
    EXPECT_GE(failedAfterMs, 0);
    EXPECT_LT(failedAfterMs, 3 * static_cast<long>(kTimeoutMs));
    // The rest of the stream was waited out before the call returned: it went on past the bound above.
    EXPECT_GE(streamMs, 3 * static_cast<long>(kTimeoutMs));

    ASSERT_TRUE(observing.Flush());
    const std::vector<LinkEvent> foreign = WithFate(recorder.events, PacketFate::Foreign);
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(CommandOf(foreign[0]), CMD_UP_IMAGE);
    EXPECT_EQ(foreign[0].bytes[PKT_DST_ID], kOtherHost);
    EXPECT_GE(WithFate(recorder.events, PacketFate::Stale).size(), 2u) << "data packets of the stream";
    EXPECT_TRUE(WithFate(recorder.events, PacketFate::Taken).empty());

    endpoint.Faults().ClearFaults();
    link.State().m_timeouts = LinkTimeouts{};
    EXPECT_EQ(link.TestConnection(), 0) << "nothing of the stream meets the next command";
    link.CloseConnection();
}

// The module's drive keeps an answer the host did not fetch and hands it out before the answer to the next
// command, as a drive does when a poll is lost. Requests pass through to the simulated drive otherwise.
class KeepsUnfetchedAnswers : public ScsiBackend {
public:
    explicit KeepsUnfetchedAnswers(UsbHandle drive) : m_drive(std::move(drive)) {}

    // The next response poll is lost: it does not complete, and the answer stays in the drive.
    void LoseNextPoll() { m_losePoll = true; }

    ScsiOutcome Issue(const uint8_t (&cdb)[6], ScsiDirection direction, uint8_t* buffer, uint32_t count,
                      uint32_t timeoutSeconds) override {
        const uint8_t subCode = cdb[1];
        if (subCode == USB_RECEIVE_RESPONSE && m_losePoll) {
            m_losePoll = false;
            return {};
        }
        if (subCode == USB_SEND_COMMAND) {
            // The simulated drive drops what was waiting when a new packet arrives: keep it first.
            const uint8_t poll[6] = {USB_VENDOR_OPCODE, USB_RECEIVE_RESPONSE, 0, 0, 0, 0};
            std::vector<uint8_t> waiting(FIXED_PACKET_SIZE);
            const ScsiOutcome taken =
                m_drive->Issue(poll, ScsiDirection::In, waiting.data(), FIXED_PACKET_SIZE, timeoutSeconds);
            if (taken.completed && taken.status == 0 && GetU16(waiting.data()) == PREFIX_RESPONSE) {
                m_kept = waiting;
            }
        }
        if (subCode == USB_RECEIVE_RESPONSE && !m_kept.empty() && count >= m_kept.size()) {
            std::copy(m_kept.begin(), m_kept.end(), buffer);
            const auto moved = static_cast<uint32_t>(m_kept.size());
            m_kept.clear();
            return {true, 0, moved};
        }
        return m_drive->Issue(cdb, direction, buffer, count, timeoutSeconds);
    }

private:
    UsbHandle m_drive;
    bool m_losePoll = false;
    std::vector<uint8_t> m_kept;
};

TEST(LateAnswer, AnAnswerLeftInTheDriveIsPassedOverByTheNextCommand) {
    const struct {
        const char* name;
        int (*unfetched)(CCommunication&);
        uint16_t unfetchedCommand;
        std::string (*next)(CCommunication&, SimModule&);
    } cases[] = {
        {"empty ID, then the user count",
         [](CCommunication& link) {
             int id = 0;
             return link.GetEmptyId(1, SIM_CAPACITY, &id);
         },
         CMD_GET_EMPTY_ID, UserCountIsRight},
        {"connection test, then the serial number with its data packet",
         [](CCommunication& link) { return link.TestConnection(); }, CMD_TEST_CONNECTION,
         SerialNumberIsRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTime time;  // the pauses between polls
        SimModule module;
        Prepare(module);
        SimDriveSource drives;
        drives.AddModuleDrive("sdc", module);
        CCommunication link;
        link.m_pDriveSource = &drives;
        ASSERT_EQ(link.OpenConnection(COMM_MODE_USB, "", 0, 0, module.DeviceId()), OPEN_OK);
        auto drive = std::make_unique<KeepsUnfetchedAnswers>(std::move(link.m_hUsbDevice));
        KeepsUnfetchedAnswers& keeping = *drive;
        link.m_hUsbDevice = std::move(drive);
        NotifyRecorder recorder;
        ObserverScope observing(link.State().m_observers, recorder);

        keeping.LoseNextPoll();
        EXPECT_EQ(c.unfetched(link), COMM_FAILED);
        EXPECT_EQ(link.LastFailure().kind, LinkFailureKind::NoAnswer);
        EXPECT_EQ(c.next(link, module), "");
        EXPECT_FALSE(link.LastFailure());
        EXPECT_EQ(UserCountIsRight(link, module), "");

        ASSERT_TRUE(observing.Flush());
        const std::vector<LinkEvent> stale = WithFate(recorder.events, PacketFate::Stale);
        ASSERT_EQ(stale.size(), 1u);
        EXPECT_EQ(CommandOf(stale[0]), c.unfetchedCommand);
        // Sent the unfetched command, sent the next, then the answer left behind.
        ASSERT_GE(recorder.events.size(), 4u);
        EXPECT_EQ(recorder.events[2].fate, PacketFate::Stale);
        EXPECT_EQ(recorder.events[2].direction, PacketDirection::Received);
        link.CloseConnection();
    }
}

}  // namespace
