// The observers of a link, against the simulated module on a real pseudo-terminal: each is told every
// packet in order, one that is slow or stuck neither fails nor slows the exchange, and one that left is
// called no more.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Ticks.h"
#include "protocol/Bytes.h"
#include "protocol/Commands.h"
#include "protocol/Communication.h"
#include "protocol/LinkState.h"
#include "sim/SimModule.h"
#include "support/NotifyRecorder.h"
#include "support/ObserverScope.h"
#include "support/SimLink.h"

namespace {

using Clock = std::chrono::steady_clock;

// Holds the link's delivery thread in its first call until released, or for two seconds at most.
class BlockingObserver : public LinkObserver {
public:
    void OnLinkEvent(const LinkEvent& event) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(2), [this] { return m_released; });
        m_inside = false;
        m_changed.notify_all();
    }
    // Waits until a call has begun; false when none did within the time.
    bool WaitInside(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_inside; });
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool Inside() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }
    bool Released() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_released;
    }
    std::vector<LinkEvent> Events() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<LinkEvent> m_events;
    bool m_inside = false;
    bool m_released = false;
};

// Three commands, one with a data phase: seven packets, sent and received by turns until the data packet.
void RunCommands(CCommunication& link, SimModule& module) {
    EXPECT_EQ(link.TestConnection(), 0);
    int count = -1;
    EXPECT_EQ(link.GetUserCount(1, SIM_CAPACITY, &count), 0);
    EXPECT_EQ(count, module.TemplateCount());
    uint8_t serial[MODULE_SN_SIZE] = {};
    EXPECT_EQ(link.GetModuleSN(serial), 0);
}

const std::vector<NotifyRecorder::Message> kSevenPackets = {
    NotifyRecorder::Sent, NotifyRecorder::Received, NotifyRecorder::Sent,     NotifyRecorder::Received,
    NotifyRecorder::Sent, NotifyRecorder::Received, NotifyRecorder::Received,
};

std::vector<NotifyRecorder::Message> Messages(const std::vector<LinkEvent>& events) {
    std::vector<NotifyRecorder::Message> messages;
    for (const LinkEvent& event : events) {
        messages.push_back(NotifyRecorder::MessageOf(event));
    }
    return messages;
}

void ExpectSameEvents(const std::vector<LinkEvent>& a, const std::vector<LinkEvent>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].kind, b[i].kind) << i;
        EXPECT_EQ(a[i].direction, b[i].direction) << i;
        EXPECT_EQ(a[i].fate, b[i].fate) << i;
        EXPECT_EQ(a[i].timeMs, b[i].timeMs) << i;
        EXPECT_EQ(a[i].bytes, b[i].bytes) << i;
    }
}

TEST(LinkObservers, EachObserverIsToldEveryPacketInOrder) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    sim.module.EnrollFinger(4, 7);
    sim.module.ClearReceivedCommands();
    NotifyRecorder first;
    NotifyRecorder second;
    ObserverScope observingFirst(sim.link.State().m_observers, first);
    ObserverScope observingSecond(sim.link.State().m_observers, second);

    const uint64_t before = GetTickCount64();
    RunCommands(sim.link, sim.module);
    const uint64_t after = GetTickCount64();
    ASSERT_TRUE(sim.link.FlushObservers());

    ASSERT_EQ(Messages(first.events), kSevenPackets);
    ExpectSameEvents(first.events, second.events);
    // What the observers saw sent is what reached the module, packet for packet.
    std::vector<std::vector<uint8_t>> sent;
    for (const LinkEvent& event : first.events) {
        if (event.direction == PacketDirection::Sent) {
            sent.push_back(event.bytes);
        }
    }
    const std::vector<SimPacket> received = sim.module.ReceivedCommandPackets();
    EXPECT_EQ(sent, std::vector<std::vector<uint8_t>>(received.begin(), received.end()));
    // Each answer as it came: the user count's value, the serial number's data packet.
    EXPECT_EQ(GetU16(first.events[3].bytes.data() + PKT_COMMAND), CMD_GET_USER_COUNT);
    EXPECT_EQ(GetU16(first.events[3].bytes.data() + PKT_VALUE), 1);
    EXPECT_EQ(first.events[6].bytes.size(), static_cast<size_t>(DATA_PACKET_OVERHEAD + 2 + MODULE_SN_SIZE));
    uint64_t last = before;
    for (const LinkEvent& event : first.events) {
        EXPECT_EQ(event.kind, LinkEventKind::Packet);
        EXPECT_EQ(event.fate, PacketFate::Taken);
        EXPECT_GE(event.timeMs, last) << "in the order they passed";
        EXPECT_LE(event.timeMs, after);
        last = event.timeMs;
    }
    EXPECT_EQ(sim.link.State().m_observers.Dropped(), 0u);
}

TEST(LinkObservers, AStuckObserverNeitherFailsNorSlowsTheExchange) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    sim.module.EnrollFinger(4, 7);
    BlockingObserver stuck;
    NotifyRecorder beside;
    ObserverScope observingStuck(sim.link.State().m_observers, stuck);
    ObserverScope observingBeside(sim.link.State().m_observers, beside);

    const Clock::time_point start = Clock::now();
    RunCommands(sim.link, sim.module);
    const auto elapsed = Clock::now() - start;
    EXPECT_FALSE(sim.link.LastFailure());
    // Every command returned while the observer was still held in its first call (which its delivery
    // thread may only now be entering).
    EXPECT_TRUE(stuck.WaitInside(1000));
    EXPECT_FALSE(stuck.Released());
    EXPECT_LT(elapsed, std::chrono::milliseconds(TIMEOUT_TEST_CONNECTION_MS));

    stuck.Release();
    ASSERT_TRUE(sim.link.FlushObservers());
    EXPECT_EQ(Messages(stuck.Events()), kSevenPackets) << "nothing was lost while it was stuck";
    ExpectSameEvents(stuck.Events(), beside.events);
}

TEST(LinkObservers, AnObserverThatLeftIsCalledNoMore) {
    SimSerialLink sim;
    ASSERT_TRUE(sim.connected);
    NotifyRecorder staying;
    NotifyRecorder leaving;
    ObserverScope observingStaying(sim.link.State().m_observers, staying);
    sim.link.Subscribe(&leaving);
    ASSERT_EQ(sim.link.TestConnection(), 0);
    // Events not yet handed on when it leaves are not its any more: let it have these first.
    ASSERT_TRUE(sim.link.FlushObservers());
    sim.link.Unsubscribe(&leaving);
    ASSERT_EQ(sim.link.TestConnection(), 0);
    ASSERT_TRUE(sim.link.FlushObservers());
    EXPECT_EQ(staying.events.size(), 4u);
    EXPECT_EQ(Messages(leaving.events),
              (std::vector<NotifyRecorder::Message>{NotifyRecorder::Sent, NotifyRecorder::Received}))
        << "the packets before it left, and none after";

    // Leaving while a call is under way waits for that call to end.
    BlockingObserver stuck;
    sim.link.Subscribe(&stuck);
    ASSERT_EQ(sim.link.TestConnection(), 0);
    ASSERT_TRUE(stuck.WaitInside(2000));
    std::thread releaser([&stuck] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stuck.Release();
    });
    sim.link.Unsubscribe(&stuck);
    EXPECT_TRUE(stuck.Released()) << "left before its call ended";
    EXPECT_FALSE(stuck.Inside());
    releaser.join();
    const size_t calls = stuck.Events().size();
    ASSERT_EQ(sim.link.TestConnection(), 0);
    ASSERT_TRUE(sim.link.FlushObservers());
    EXPECT_EQ(stuck.Events().size(), calls);
    EXPECT_EQ(staying.events.size(), 8u);
}

}  // namespace
