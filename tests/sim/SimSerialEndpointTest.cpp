/*
 * Tests the simulated serial endpoint the way a host reaches it: through its terminal device,
 * opened and set raw with termios. HostLine writes command packets and reads answers by expected
 * length and deadline, seeing hang-ups as they come. The fixtures start an endpoint on a SimModule
 * before each test. The tests cover plain answers, reopening, wrong and changed baud rates, a long
 * image stream, the fault set, a device link option and paced timing at 9600 baud. Fault tests arm
 * faults through endpoint.Faults() and clear them before checking that the line works again.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "SimTestPackets.h"
#include "protocol/Commands.h"
#include "sim/SimSerialEndpoint.h"

using namespace simtest;

namespace {

using Clock = std::chrono::steady_clock;

// Only the three rates the tests use are mapped; any other rate falls back to B115200.
speed_t Speed(uint32_t rate) {
    switch (rate) {
        case 9600:
            return B9600;
        case 921600:
            return B921600;
        default:
            return B115200;
    }
}

// The host's side of the line: the terminal device opened and set up with plain termios calls.
class HostLine {
public:
    explicit HostLine(const std::string& path, uint32_t rate = 115200) {
        // Opened non-blocking and without becoming the controlling terminal. If open fails, m_fd
        // stays negative and IsOpen reports false.
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        SetRate(rate);
    }
    ~HostLine() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool IsOpen() const { return m_fd >= 0; }

    // Raw mode stops the terminal from translating or echoing bytes. Input and output get the same
    // speed, and the settings apply at once with TCSANOW.
    void SetRate(uint32_t rate) {
        termios tio{};
        tcgetattr(m_fd, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, Speed(rate));
        cfsetospeed(&tio, Speed(rate));
        tcsetattr(m_fd, TCSANOW, &tio);
    }

    // Returns true only if a single write takes every byte.
    bool Send(const Bytes& bytes) {
        return write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Reads until count bytes have come or the time is up. hungUp tells whether the line was closed.
    Bytes Receive(size_t count, int timeoutMs, bool* hungUp = nullptr) {
        Bytes got;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) {
                break;
            }
            pollfd fd = {m_fd, POLLIN, 0};
            // A poll that times out or fails just loops back to the deadline check. The loop
            // therefore ends only on count, deadline or hang-up.
            if (poll(&fd, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            uint8_t buffer[4096];
            // Asks for no more than is still wanted, so bytes of a following answer stay on the
            // line for the next call.
            const ssize_t n = read(m_fd, buffer, std::min(sizeof(buffer), count - got.size()));
            // A read of nothing with EAGAIN is a spurious wake-up and the loop goes on. A read of
            // nothing with any other errno counts as a hang-up and stops reading. Data read
            // together with POLLHUP is still kept.
            if (n <= 0 || (fd.revents & (POLLHUP | POLLERR))) {
                if (n <= 0 && errno != EAGAIN) {
                    if (hungUp != nullptr) {
                        *hungUp = true;
                    }
                    break;
                }
            }
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
            }
        }
        return got;
    }

private:
    int m_fd = -1;
};

// module is declared before endpoint, so it is built first and the endpoint is made on it. SetUp
// starts the endpoint before each test and requires a device path.
class SimSerial : public ::testing::Test {
protected:
    void SetUp() override {
        module.SetAdjustSensorTime(0);
        ASSERT_EQ(endpoint.Start(), 0);
        ASSERT_FALSE(endpoint.DevicePath().empty());
    }
    SimModule module;
    SimSerialEndpoint endpoint{module};
};

// The answer is one 26-byte packet. It echoes the command code at offset 4, has result 0 at offset
// 8, and byte 3 is 0. Other tests set byte 3 through Command's host argument and read it back
// there.
TEST_F(SimSerial, ConnectionTestOverThePty) {
    HostLine host(endpoint.DevicePath());
    ASSERT_TRUE(host.IsOpen());
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    const Bytes answer = host.Receive(26, 2000);
    ASSERT_EQ(answer.size(), 26u);
    EXPECT_TRUE(IsIntactAnswer(answer));
    EXPECT_EQ(Get16(answer, 4), CMD_TEST_CONNECTION);
    EXPECT_EQ(Get16(answer, 8), 0);
    EXPECT_EQ(answer[3], 0);
    EXPECT_TRUE(host.Receive(1, 100).empty()) << "nothing more, no echo";
}

TEST_F(SimSerial, SurvivesTheHostClosingAndReopening) {
    for (int i = 0; i < 3; ++i) {
        HostLine host(endpoint.DevicePath());
        ASSERT_TRUE(host.IsOpen());
        ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
        EXPECT_EQ(host.Receive(26, 2000).size(), 26u) << i;
    }
    EXPECT_TRUE(endpoint.IsRunning());
}

// Bytes sent at 9600 are not taken as a command by a module at 115200, so nothing comes within 300
// ms. Once the host's rate matches, the next command is answered.
TEST_F(SimSerial, HostAtAnotherRateGetsNoAnswer) {
    HostLine host(endpoint.DevicePath(), 9600);
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_TRUE(host.Receive(26, 300).empty());
    host.SetRate(115200);
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_EQ(host.Receive(26, 2000).size(), 26u);
}

// The baud-rate change is answered at the old rate and takes effect only afterwards. A host still
// at 115200 then gets no answer, while one at 921600 does.
TEST_F(SimSerial, BaudRateChangesAfterTheAnswer) {
    HostLine host(endpoint.DevicePath());
    ASSERT_TRUE(host.Send(Command(CMD_SET_PARAM, {PARAM_BAUDRATE, 8, 0, 0, 0})));
    const Bytes answer = host.Receive(26, 2000);
    ASSERT_EQ(answer.size(), 26u);
    EXPECT_EQ(Get16(answer, 8), 0);
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_TRUE(host.Receive(26, 300).empty()) << "still at 115200";
    host.SetRate(921600);
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION, {}, 0, 0)));
    EXPECT_EQ(host.Receive(26, 2000).size(), 26u);
}

TEST_F(SimSerial, ImageStreamArrivesWhole) {
    module.PressFinger(2);
    HostLine host(endpoint.DevicePath());
    ASSERT_TRUE(host.Send(Command(CMD_SWITCH_SENSOR, Words({1}))));
    ASSERT_EQ(host.Receive(26, 2000).size(), 26u);
    ASSERT_TRUE(host.Send(Command(CMD_CAPTURE_IMAGE)));
    ASSERT_EQ(host.Receive(26, 2000).size(), 26u);
    ASSERT_TRUE(host.Send(Command(CMD_UP_IMAGE, {0})));
    // Expected size: the 26-byte response, 129 data packets of 10 + 2 + 2 + 496 = 510 bytes, and a
    // last packet of 402. That is 26 + 65790 + 402 = 66218 bytes, read within five seconds.
    const size_t total = 26 + 129 * (10 + 2 + 2 + 496) + (10 + 2 + 2 + 388);
    const Bytes stream = host.Receive(total, 5000);
    ASSERT_EQ(stream.size(), total);
    EXPECT_EQ(Get16(stream, 10), 242);
    EXPECT_EQ(Get16(stream, 12), 266);
}

// count is how many bytes to wait for after one connection test under the fault, and check judges
// what arrived.
struct FaultCase {
    const char* name;
    void (*set)(SimFaults&);
    // Bytes the module sends for one connection test with the fault.
    size_t count;
    // Checks those bytes.
    bool (*check)(const Bytes&);
};

// A dropped byte leaves 25. A corrupted byte fails the integrity check, and at offset 8 it becomes
// 0xFF. Readdressing sets byte 3 to 9. A foreign answer first gives two intact answers, to host 9
// and then host 0 at offset 26 + 3 = 29. Silence and an immediate stall send nothing.
const FaultCase kFaults[] = {
    {"drop a byte", [](SimFaults& f) { f.DropByte(1); }, 25, [](const Bytes& b) { return b.size() == 25; }},
    {"corrupt the checksum", [](SimFaults& f) { f.CorruptByte(1); }, 26,
     [](const Bytes& b) { return b.size() == 26 && !IsIntactAnswer(b); }},
    {"corrupt a value", [](SimFaults& f) { f.CorruptByte(1, 8); }, 26,
     [](const Bytes& b) { return b.size() == 26 && !IsIntactAnswer(b) && b[8] == 0xFF; }},
    {"answer another host", [](SimFaults& f) { f.AddressAnswersTo(9, 1); }, 26,
     [](const Bytes& b) { return b.size() == 26 && IsIntactAnswer(b) && b[3] == 9; }},
    {"foreign answer first", [](SimFaults& f) { f.PrecedeAnswersWithForeign(9, 1); }, 52,
     [](const Bytes& b) {
         return b.size() == 52 && b[3] == 9 && b[29] == 0 &&
                IsIntactAnswer(Bytes(b.begin(), b.begin() + 26)) &&
                IsIntactAnswer(Bytes(b.begin() + 26, b.end()));
     }},
    {"silent", [](SimFaults& f) { f.SetSilent(true); }, 0, [](const Bytes& b) { return b.empty(); }},
    {"stall at once", [](SimFaults& f) { f.StallAfter(0); }, 0, [](const Bytes& b) { return b.empty(); }},
};

// The faulted answer is read by its own length, so that only a module that sends nothing is waited for;
// a byte too many would come first in the next answer and spoil it.
TEST_F(SimSerial, OneFaultThenTheLineWorksAgain) {
    HostLine host(endpoint.DevicePath());
    for (const FaultCase& c : kFaults) {
        c.set(endpoint.Faults());
        ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
        // For a count of 0 one byte is asked for, so the read lasts the full 300 ms and shows that
        // nothing came.
        const Bytes got = host.Receive(std::max<size_t>(c.count, 1), 300);
        EXPECT_TRUE(c.check(got)) << c.name << ": " << got.size() << " bytes";
        // After clearing, the next connection test must get an intact answer addressed to host 0,
        // so no fault outlasts ClearFaults.
        endpoint.Faults().ClearFaults();
        ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
        const Bytes next = host.Receive(26, 2000);
        EXPECT_TRUE(next.size() == 26 && IsIntactAnswer(next) && next[3] == 0) << c.name << ": next command";
    }
}

TEST_F(SimSerial, StallAfterTheResponseDiscardsTheData) {
    HostLine host(endpoint.DevicePath());
    // StallAfter(1) lets the GetModuleSN response through but not its data packet. While stalled,
    // the module takes in no further command until faults are cleared.
    endpoint.Faults().StallAfter(1);
    ASSERT_TRUE(host.Send(Command(CMD_GET_MODULE_SN)));
    EXPECT_EQ(host.Receive(100, 300).size(), 26u) << "the response, not its data packet";
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_TRUE(host.Receive(26, 300).empty());
    EXPECT_EQ(module.ReceivedCommands().size(), 1u) << "a stalled module takes nothing in";
    endpoint.Faults().ClearFaults();
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_EQ(host.Receive(26, 2000).size(), 26u);
}

TEST_F(SimSerial, DelayHoldsTheAnswerBack) {
    HostLine host(endpoint.DevicePath());
    endpoint.Faults().SetDelay(200);
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_EQ(host.Receive(26, 2000).size(), 26u);
    // Timed from before the send, so the 200 ms covers the whole exchange.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
}

// The answers are told apart by the host ID they are addressed to: each command comes from another host.
// The late answer is held back 600 ms, cleared faults or not once it has begun; the command sent meanwhile
// is answered right after it, and the one after that on time.
TEST_F(SimSerial, LateAnswerHoldsBackOnlyTheNextCommand) {
    HostLine host(endpoint.DevicePath());
    SimFaults& faults = endpoint.Faults();
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "faults cleared while it is held back" : "faults left as they are");
        faults.AnswerLate(600);
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION, {}, 1)));
        EXPECT_TRUE(host.Receive(1, 300).empty()) << "held back";
        if (clear) {
            faults.ClearFaults();
        }
        EXPECT_EQ(faults.LateAnswerState(), SimFaults::LateState::Held);
        ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION, {}, 2)));
        const Bytes late = host.Receive(26, 3000);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
        ASSERT_EQ(late.size(), 26u);
        EXPECT_TRUE(IsIntactAnswer(late));
        EXPECT_EQ(late[3], 1);
        const Bytes meanwhile = host.Receive(26, 300);
        ASSERT_EQ(meanwhile.size(), 26u) << "the command sent meanwhile, right after the late answer";
        EXPECT_EQ(meanwhile[3], 2);
        // Once the late answer and the one sent meanwhile have both gone, the state is None again.
        // A third command is then answered within 300 ms.
        EXPECT_EQ(faults.LateAnswerState(), SimFaults::LateState::None);
        ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION, {}, 3)));
        const Bytes next = host.Receive(26, 300);
        ASSERT_EQ(next.size(), 26u) << "held back once only";
        EXPECT_EQ(next[3], 3);
    }
}

TEST_F(SimSerial, LateAnswerNotYetBegunIsTakenBackByClearFaults) {
    HostLine host(endpoint.DevicePath());
    // Cleared before any command arrives, the late answer is withdrawn at once. The answer
    // therefore comes within 400 ms instead of after 600.
    endpoint.Faults().AnswerLate(600);
    endpoint.Faults().ClearFaults();
    EXPECT_EQ(endpoint.Faults().LateAnswerState(), SimFaults::LateState::None);
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_EQ(host.Receive(26, 400).size(), 26u);
}

TEST_F(SimSerial, HangUpAfterAPacket) {
    HostLine host(endpoint.DevicePath());
    // Only the response packet goes out before the hang-up. Receive stops on the hang-up well
    // short of the 100 bytes asked, and the endpoint stops serving.
    endpoint.Faults().HangUpAfter(1);
    ASSERT_TRUE(host.Send(Command(CMD_GET_MODULE_SN)));
    bool hungUp = false;
    const Bytes got = host.Receive(100, 2000, &hungUp);
    EXPECT_EQ(got.size(), 26u);
    EXPECT_TRUE(hungUp);
    EXPECT_FALSE(endpoint.IsRunning());
}

TEST_F(SimSerial, HangUpAtOnce) {
    HostLine host(endpoint.DevicePath());
    // With a count of 0 the line hangs up before any packet, so even a read with nothing sent sees
    // it.
    endpoint.Faults().HangUpAfter(0);
    bool hungUp = false;
    const Clock::time_point start = Clock::now();
    host.Receive(1, 2000, &hungUp);
    EXPECT_TRUE(hungUp);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000))
        << "a hang-up is seen at once, not as a time-out";
}

TEST(SimSerialOptions, LinkPointsToTheDeviceAndGoesAtStop) {
    // The process ID in the link path keeps concurrent test runs from sharing one link.
    const std::string link = "/tmp/whorlix-sim-test-link-" + std::to_string(getpid());
    SimModule module;
    SimSerialEndpoint endpoint(module);
    SimSerialOptions options;
    options.linkPath = link;
    ASSERT_EQ(endpoint.Start(options), 0);
    // The zeroed buffer and size minus one keep a terminating zero, since readlink adds none.
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof(target) - 1), 0);
    EXPECT_EQ(std::string(target), endpoint.DevicePath());
    HostLine host(link);
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_EQ(host.Receive(26, 2000).size(), 26u);
    endpoint.Stop();
    struct stat st;
    // lstat fails once Stop has removed the link, while a target still in place would make it
    // succeed.
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    EXPECT_FALSE(endpoint.IsRunning());
}

// The module paced at 9600 baud, the slowest rate, with the host's line at the same.
class SimSerialPaced : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.SetParam(PARAM_BAUDRATE, 1));
        SimSerialOptions options;
        options.pace = true;
        ASSERT_EQ(endpoint.Start(options), 0);
    }
    SimModule module;
    SimSerialEndpoint endpoint{module};
};

// At 9600 baud the enrolled-ID list's data packet (388 bytes) takes about 400 ms behind its response: the
// late answer is going from its first packet until its last has gone.
TEST_F(SimSerialPaced, LateAnswerIsGoingFromItsFirstPacketToItsLast) {
    HostLine host(endpoint.DevicePath(), 9600);
    SimFaults& faults = endpoint.Faults();
    // AnswerLate marks the answer Held at once, before any command. After the 26-byte response has
    // come it is Going, while the 388-byte data packet is still on its way at 9600 baud.
    faults.AnswerLate(100);
    EXPECT_EQ(faults.LateAnswerState(), SimFaults::LateState::Held);
    ASSERT_TRUE(host.Send(Command(CMD_GET_ENROLLED_ID_LIST)));
    ASSERT_EQ(host.Receive(26, 2000).size(), 26u);
    EXPECT_EQ(faults.LateAnswerState(), SimFaults::LateState::Going);
    EXPECT_EQ(host.Receive(388, 3000).size(), 388u);
    // The serving thread marks the answer gone once its write returns, which may be just after the host
    // has read the last byte.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    while (faults.LateAnswerState() != SimFaults::LateState::None && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(faults.LateAnswerState(), SimFaults::LateState::None);
}

// Pacing is checked only against the wire time it must at least take: 26 bytes each way at 9600 baud,
// 10 bits a byte, is 54 ms.
TEST_F(SimSerialPaced, ExchangeTakesAtLeastItsWireTime) {
    HostLine host(endpoint.DevicePath(), 9600);
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(host.Send(Command(CMD_TEST_CONNECTION)));
    EXPECT_EQ(host.Receive(26, 2000).size(), 26u);
    // 2 × 26 × 10 × 1000000 / 9600 = 54166 µs in integer arithmetic, the least time the two
    // packets can take at 9600 baud.
    EXPECT_GE(Clock::now() - start, std::chrono::microseconds(2 * 26 * 10 * 1000000 / 9600));
}

}  // namespace
