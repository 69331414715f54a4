#include "sim/SimSerialEndpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// How often the serving thread looks at the stop flag and at a pending hang-up while idle.
constexpr int kIdleWakeMs = 10;
// A write that makes no progress for this long is given up: nobody reads the line.
constexpr auto kWriteStall = std::chrono::seconds(2);
// Writes closer together than this continue one stream on the wire.
constexpr auto kWireGap = std::chrono::milliseconds(2);

struct SpeedEntry {
    speed_t code;
    uint32_t rate;
};

constexpr SpeedEntry kSpeeds[] = {{B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                                  {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};

speed_t SpeedCode(uint32_t rate) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.rate == rate) {
            return e.code;
        }
    }
    return B115200;
}

// Nanoseconds one byte takes on the wire: a start bit, 8 data bits and a stop bit.
std::chrono::nanoseconds ByteTime(uint32_t rate) {
    return std::chrono::nanoseconds(10'000'000'000ll / std::max<uint32_t>(rate, 1));
}

// The simulated module as the endpoint's packet handler: its answers go out at once.
class ModuleHandler : public SimPacketHandler {
public:
    explicit ModuleHandler(SimModule& module) : m_module(module) {}
    uint32_t LineRate() const override { return m_module.BaudRate(); }
    SimAnswer Answer(const uint8_t* bytes, size_t size) override {
        SimAnswer answer;
        for (SimPacket& packet : m_module.HandlePacket(bytes, size)) {
            answer.replies.push_back({std::move(packet), 0});
        }
        return answer;
    }

private:
    SimModule& m_module;
};

}  // namespace

SimSerialEndpoint::SimSerialEndpoint(SimModule& module)
    : m_moduleHandler(std::make_unique<ModuleHandler>(module)), m_handler(*m_moduleHandler) {}

SimSerialEndpoint::SimSerialEndpoint(SimPacketHandler& handler) : m_handler(handler) {}

SimSerialEndpoint::~SimSerialEndpoint() {
    Stop();
}

int SimSerialEndpoint::Start(const SimSerialOptions& options) {
    if (m_thread.joinable() || m_master >= 0) {
        return EBUSY;
    }
    m_options = options;
    char name[PATH_MAX] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        const int error = errno;
        m_master = m_slave = -1;
        return error;
    }
    m_path = name;
    // Raw at once, so that nothing the module sends is echoed or changed before the host sets the line.
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, SpeedCode(m_handler.LineRate()));
    cfsetospeed(&tio, SpeedCode(m_handler.LineRate()));
    tcsetattr(m_slave, TCSANOW, &tio);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        const int error = errno;
        CloseAll();
        return error;
    }
    if (!m_options.linkPath.empty()) {
        unlink(m_options.linkPath.c_str());
        if (symlink(m_path.c_str(), m_options.linkPath.c_str()) != 0) {
            const int error = errno;
            CloseAll();
            return error;
        }
    }
    m_reader.Reset();
    m_inClock = m_outClock = Clock::now();
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return 0;
}

void SimSerialEndpoint::Stop() {
    m_stop = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof(one));
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_running = false;
    CloseAll();
    if (!m_options.linkPath.empty()) {
        unlink(m_options.linkPath.c_str());
        m_options.linkPath.clear();
    }
}

void SimSerialEndpoint::CloseAll() {
    for (int* fd : {&m_master, &m_slave, &m_wake}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void SimSerialEndpoint::HangUp(bool drain) {
    // Closing the master side hangs the terminal up for every process that has it open, and drops
    // what the host has not read yet.
    // The bytes pass the kernel's buffers on their way to the host's read queue, so the queue must have
    // stayed empty for a while before they count as read; at most half a second is given.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
    Clock::time_point emptySince = Clock::now();
    while (drain && !m_stop && Clock::now() < until &&
           Clock::now() - emptySince < std::chrono::milliseconds(20)) {
        int unread = 0;
        if (ioctl(m_slave, FIONREAD, &unread) != 0) {
            break;
        }
        if (unread > 0) {
            emptySince = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_running = false;
    for (int* fd : {&m_master, &m_slave}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void SimSerialEndpoint::Run() {
    uint8_t buffer[4096];
    while (!m_stop && m_master >= 0) {
        if (m_faults.HangUpDue() || m_handler.HangUpDue()) {
            HangUp(false);
            break;
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = poll(fds, 2, kIdleWakeMs);
        if (ready <= 0 || (fds[0].revents & POLLIN) == 0) {
            if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0) {
                // Not expected while the endpoint keeps the slave open; never spin on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(kIdleWakeMs));
            }
            continue;
        }
        const ssize_t got = read(m_master, buffer, sizeof(buffer));
        if (got <= 0) {
            continue;
        }
        Serve(buffer, static_cast<size_t>(got), Clock::now());
    }
    m_running = false;
}

uint32_t SimSerialEndpoint::HostLineSpeed() const {
    // Terminal requests on the master side act on the slave: this is the host's setting.
    termios tio{};
    if (tcgetattr(m_master, &tio) != 0) {
        return 0;
    }
    const speed_t code = cfgetospeed(&tio);
    for (const SpeedEntry& e : kSpeeds) {
        if (e.code == code) {
            return e.rate;
        }
    }
    return 0;
}

void SimSerialEndpoint::Serve(const uint8_t* bytes, size_t size, Clock::time_point readAt) {
    const uint32_t rate = m_handler.LineRate();
    if (m_faults.IsFrozen() || HostLineSpeed() != rate) {
        // A frozen module takes nothing in; at another speed the bytes are noise to it.
        m_reader.Reset();
        return;
    }
    const Clock::time_point chunkStart = std::max(readAt, m_inClock);
    m_inClock = chunkStart + ByteTime(rate) * static_cast<long>(size);
    m_packets.clear();
    m_reader.Feed(bytes, size, m_packets);
    for (SimPacketReader::Packet& packet : m_packets) {
        if (m_options.pace) {
            SleepUntil(chunkStart + ByteTime(rate) * static_cast<long>(packet.completedAt));
        }
        if (m_stop || m_faults.IsFrozen()) {
            return;
        }
        // The answer goes out at the rate the packet came in at, even when it changes the rate.
        const uint32_t answerRate = m_handler.LineRate();
        const Clock::time_point arrivedAt = Clock::now();
        SimAnswer answer = m_handler.Answer(packet.bytes.data(), packet.bytes.size());
        if ((!answer.replies.empty() || answer.hangUpAfter) && !Answer(answer, answerRate, arrivedAt)) {
            return;
        }
    }
}

bool SimSerialEndpoint::Answer(SimAnswer& answer, uint32_t baudRate, Clock::time_point arrivedAt) {
    bool late = false;
    const uint32_t delayMs = m_faults.TakeAnswerDelay(late);
    if (delayMs > 0) {
        SleepUntil(Clock::now() + std::chrono::milliseconds(delayMs));
    }
    const bool open = SendAnswers(answer, baudRate, arrivedAt);
    if (late) {
        m_faults.LateAnswerSent();
    }
    return open;
}

bool SimSerialEndpoint::SendAnswers(SimAnswer& answer, uint32_t baudRate, Clock::time_point arrivedAt) {
    for (SimReply& reply : answer.replies) {
        if (reply.afterMs > 0) {
            SleepUntil(arrivedAt + std::chrono::milliseconds(reply.afterMs));
        }
        if (m_stop) {
            return false;
        }
        SimPacket& packet = reply.packet;
        const SimFaults::Outgoing out = m_faults.Next(packet);
        if (!out.send) {
            return true;
        }
        if (!out.foreign.empty() && !Write(out.foreign.data(), out.foreign.size(), baudRate)) {
            return false;
        }
        if (!Write(packet.data(), packet.size(), baudRate)) {
            return false;
        }
        if (out.hangUpAfter) {
            HangUp(true);
            return false;
        }
    }
    if (answer.hangUpAfter) {
        HangUp(true);
        return false;
    }
    return true;
}

bool SimSerialEndpoint::WaitWritable() {
    pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_wake, POLLIN, 0}};
    return poll(fds, 2, kIdleWakeMs) >= 0 && !m_stop;
}

bool SimSerialEndpoint::Write(const uint8_t* bytes, size_t size, uint32_t baudRate) {
    const std::chrono::nanoseconds byteTime = ByteTime(baudRate);
    // A write that follows closely on the last one continues its wire clock, so that the oversleep at the
    // end of one packet does not add to the next.
    const Clock::time_point now = Clock::now();
    // An answer never starts on the wire before the packet it answers has finished arriving.
    const Clock::time_point start = std::max(now <= m_outClock + kWireGap ? m_outClock : now, m_inClock);
    if (m_options.pace) {
        m_outClock = start + byteTime * static_cast<long>(size);
    }
    // Paced bytes leave in bursts of about a millisecond, each when its last byte has crossed the wire.
    const size_t burst = std::max<size_t>(1, baudRate / 10 / 1000);
    Clock::time_point progressAt = Clock::now();
    size_t sent = 0;
    while (sent < size) {
        if (m_stop || m_master < 0) {
            return false;
        }
        size_t due = size;
        if (m_options.pace) {
            const Clock::time_point at = Clock::now();
            due = at <= start ? 0 : std::min<size_t>(size, static_cast<size_t>((at - start) / byteTime));
            if (due <= sent) {
                SleepUntil(start + byteTime * static_cast<long>(std::min(size, sent + burst)));
                continue;
            }
        }
        const ssize_t written = write(m_master, bytes + sent, due - sent);
        if (written > 0) {
            sent += static_cast<size_t>(written);
            progressAt = Clock::now();
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (Clock::now() - progressAt > kWriteStall) {
            return false;
        }
        WaitWritable();
    }
    return true;
}

void SimSerialEndpoint::SleepUntil(Clock::time_point when) {
    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        if (now >= when) {
            return;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(when - now, std::chrono::milliseconds(kIdleWakeMs)));
    }
}
